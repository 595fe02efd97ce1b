// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/IntegerText.h"

#include "system/AppError.h"

namespace {

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<qint32> tryStrToInt(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i == n)
        return std::nullopt;

    // Hexadecimal: "$", "x", "X", "0x" or "0X", no sign.
    qsizetype hexStart = -1;
    // The length test lets a lone "0" fall through to the decimal branch.
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;
    if (hexStart >= 0) {
        if (hexStart == n)
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype j = hexStart; j < n; ++j) {
            const int d = hexDigit(text[j]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            // Checked after each digit, so the 64-bit value cannot wrap however long the text is,
            // and leading zeros cost nothing.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // The 32 bits are reinterpreted as signed: "$80000000" gives -2147483648.
        return qint32(quint32(value));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    // The digits are gathered as a magnitude, and the negative range reaches one further than the
    // positive.
    const quint64 limit = negative ? 2147483648ull : 2147483647ull;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    // Negated in 64 bits, because the magnitude 2147483648 does not fit a qint32 before its sign
    // is applied.
    return negative ? qint32(-qint64(value)) : qint32(value);
}

qint32 strToInt(QByteArrayView text)
{
    if (const auto value = tryStrToInt(text))
        return *value;
    throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(text)));
}

qint32 strToIntDef(QByteArrayView text, qint32 fallback)
{
    // Out-of-range numbers get the fallback too: "2147483648" with fallback 7 gives 7.
    return tryStrToInt(text).value_or(fallback);
}

QByteArray intToStr(qint64 value)
{
    return QByteArray::number(value);
}
