// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/IntervalText.h"

#include <array>
#include <limits>

#include "system/IntegerText.h"

namespace {

// Reads a typed interval into seconds and the unit it was typed in, and writes seconds back as
// short field text or as an "every ..." phrase. Reading tries a bare integer first, then digits
// followed by a word from one table. Both directions convert through unitSeconds(), and a unit
// that does not divide the seconds evenly is not used for writing, so no text rounds an interval.
constexpr qint64 Minute = 60;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

struct UnitWord
{
    QStringView word;
    IntervalUnit unit;
};

// Compared as whole words, ignoring case, so "m" does not catch "min" and the order of the rows
// does not matter.
constexpr std::array UnitWords {
    UnitWord { u"s", IntervalUnit::Seconds },
    UnitWord { u"sec", IntervalUnit::Seconds },
    UnitWord { u"secs", IntervalUnit::Seconds },
    UnitWord { u"second", IntervalUnit::Seconds },
    UnitWord { u"seconds", IntervalUnit::Seconds },
    UnitWord { u"m", IntervalUnit::Minutes },
    UnitWord { u"min", IntervalUnit::Minutes },
    UnitWord { u"mins", IntervalUnit::Minutes },
    UnitWord { u"minute", IntervalUnit::Minutes },
    UnitWord { u"minutes", IntervalUnit::Minutes },
    UnitWord { u"h", IntervalUnit::Hours },
    UnitWord { u"hr", IntervalUnit::Hours },
    UnitWord { u"hrs", IntervalUnit::Hours },
    UnitWord { u"hour", IntervalUnit::Hours },
    UnitWord { u"hours", IntervalUnit::Hours },
    UnitWord { u"d", IntervalUnit::Days },
    UnitWord { u"day", IntervalUnit::Days },
    UnitWord { u"days", IntervalUnit::Days },
};

} // namespace

qint64 unitSeconds(IntervalUnit unit)
{
    switch (unit) {
    case IntervalUnit::Minutes:
        return Minute;
    case IntervalUnit::Hours:
        return Hour;
    case IntervalUnit::Days:
        return Day;
    case IntervalUnit::Bare:
    case IntervalUnit::Seconds:
        break;
    }
    return 1;
}

namespace {

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ');
}

} // namespace

std::optional<TypedInterval> readInterval(QStringView text)
{
    // A bare number reads as it always did, hexadecimal and sign included.
    if (const auto seconds = tryStrToInt(text.toUtf8()))
        return TypedInterval { *seconds, IntervalUnit::Bare };

    qsizetype at = 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    const qsizetype digitsStart = at;
    qint64 count = 0;
    // The limit is 31,536,000,000, tested before a digit is added, so count ends at
    // 315,360,000,009 at most. Even as days that is about 2.7e16 seconds, which qint64 holds; a
    // further digit sets huge instead.
    bool huge = false;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) {
        // Past any usable interval already: the value only has to stay out of range.
        if (count > Day * 365 * 1000)
            huge = true;
        else
            count = count * 10 + (text[at].unicode() - '0');
        ++at;
    }
    // Only the bare read takes a sign: "-5 min" has no digit here and gives nothing.
    if (at == digitsStart)
        return std::nullopt;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    // Empty when no word follows the digits; that matches no row, so such a text is refused.
    const QStringView word = text.sliced(at);
    for (const UnitWord &unitWord : UnitWords) {
        if (word.compare(unitWord.word, Qt::CaseInsensitive) == 0) {
            const qint64 seconds
                = huge ? std::numeric_limits<qint64>::max() : count * unitSeconds(unitWord.unit);
            return TypedInterval { seconds, unitWord.unit };
        }
    }
    return std::nullopt;
}

IntervalUnit naturalUnit(qint64 seconds)
{
    // Zero divides evenly by every unit and would otherwise come out as days.
    if (seconds <= 0)
        return IntervalUnit::Bare;
    // Largest first: 7200 gives hours rather than minutes, while 90 fits none and stays Bare.
    for (const IntervalUnit unit : { IntervalUnit::Days, IntervalUnit::Hours, IntervalUnit::Minutes }) {
        if (seconds % unitSeconds(unit) == 0)
            return unit;
    }
    return IntervalUnit::Bare;
}

QString intervalText(qint64 seconds, IntervalUnit unit)
{
    // 120 in minutes gives "2 min", but 90 gives plain "90".
    if (unit == IntervalUnit::Bare || seconds % unitSeconds(unit) != 0)
        return QString::number(seconds);
    const QString count = QString::number(seconds / unitSeconds(unit));
    switch (unit) {
    case IntervalUnit::Seconds:
        return count + QStringLiteral(" s");
    case IntervalUnit::Minutes:
        return count + QStringLiteral(" min");
    case IntervalUnit::Hours:
        return count + QStringLiteral(" h");
    case IntervalUnit::Days:
        return count + QStringLiteral(" d");
    case IntervalUnit::Bare:
        break;
    }
    return QString::number(seconds);
}

QString everyInterval(qint64 seconds)
{
    const IntervalUnit unit = naturalUnit(seconds);
    const qint64 count = seconds / unitSeconds(unit);
    if (count == 1) {
        switch (unit) {
        case IntervalUnit::Bare:
        case IntervalUnit::Seconds:
            return QStringLiteral("every second");
        case IntervalUnit::Minutes:
            return QStringLiteral("every minute");
        case IntervalUnit::Hours:
            return QStringLiteral("every hour");
        case IntervalUnit::Days:
            return QStringLiteral("every day");
        }
    }
    // "2 d" reads well in a field, not in a sentence.
    if (unit == IntervalUnit::Days)
        return QStringLiteral("every %1 days").arg(count);
    // Bare becomes Seconds so that the number keeps a unit in the sentence: 90 gives "every 90 s".
    return QStringLiteral("every ")
        + intervalText(seconds, unit == IntervalUnit::Bare ? IntervalUnit::Seconds : unit);
}
