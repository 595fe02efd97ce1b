// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

// The rotation's interval as people write it: a number of seconds, as it always was, or a number
// with a unit ("45 s", "10 min", "2 h", "1 d"); and the same back for the interval field and the
// tray icon's hint. The interval itself is always kept and stored in seconds.

enum class IntervalUnit
{
    Bare, // a number alone: seconds
    Seconds,
    Minutes,
    Hours,
    Days
};

struct TypedInterval
{
    qint64 seconds = 0;
    IntervalUnit unit = IntervalUnit::Bare;
};

// Reads the interval field: integer text (seconds; see system/IntegerText.h), or decimal digits
// and a unit with or without spaces between them, in any case: s, sec, second(s); m, min,
// minute(s); h, hr, hour(s); d, day(s). Nothing may follow the unit, as nothing may follow the
// digits of a bare number. Whether the seconds are usable (more than 0, at most a week) is the
// rotation's to say. Any other text gives nothing.
std::optional<TypedInterval> readInterval(QStringView text);

// Seconds in one of the unit (1 for Bare and Seconds).
qint64 unitSeconds(IntervalUnit unit);

// The largest of minutes, hours and days that holds the seconds exactly; Bare when none does.
IntervalUnit naturalUnit(qint64 seconds);

// The seconds written in a unit, as the field shows them: "10 min", "2 h", "1 d", "45 s", or "45"
// for Bare. A unit that does not hold them exactly gives the bare seconds.
QString intervalText(qint64 seconds, IntervalUnit unit);

// How often, for a sentence, in the natural unit: "every 45 s", "every 10 min", "every 2 h",
// "every 3 days"; one of a unit is "every second", "every minute", "every hour", "every day".
QString everyInterval(qint64 seconds);
