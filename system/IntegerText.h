// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Integer text: the one form in which numbers are read from text anywhere in the program.
//   optional leading spaces, then either
//   - an optional '+' or '-' and decimal digits, in -2147483648..2147483647, or
//   - (no sign) '$', 'x', 'X', '0x' or '0X' and hexadecimal digits whose value fits in 32 bits,
//     taken as a two's-complement pattern ("$FFFFFFFF" is -1);
//   and nothing after the digits. Anything else, the empty text included, is not integer text.
std::optional<qint32> tryStrToInt(QByteArrayView text);

// As tryStrToInt, but text that is not integer text raises
// "'<text>' is not a valid integer value".
qint32 strToInt(QByteArrayView text);

// As tryStrToInt, with a fallback for text that is not integer text.
qint32 strToIntDef(QByteArrayView text, qint32 fallback);

// Numbers are always written as plain signed decimal text.
QByteArray intToStr(qint64 value);
