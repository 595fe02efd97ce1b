// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "core/WallpaperItem.h"

// How one entry of the collection is stored: one value of the "List" section whose text is
// "style,path!name", e.g. 1,/home/ana/Pictures/sea.jpg!Sea. Nothing is escaped, so a path that
// contains "!" comes back split at it; saving it again writes the same text.

// The longest entry text that is read; anything beyond it (the end of a very long name) is lost.
// It holds the longest path Linux allows (PATH_MAX, 4,096 bytes) whole, with a name as long again,
// as a folder import gives (the name is the path): "-2147483648," + path + "!" + name.
constexpr qsizetype kMaxPathLength = 4096;
constexpr qsizetype kMaxEntryTextLength = 11 + 1 + kMaxPathLength + 1 + kMaxPathLength;

// Parses one "name=text" line of the section (the value's name plays no part): the text after
// the first "=", cut to kMaxEntryTextLength bytes; before its first "," the style, which must be
// integer text ("'<text>' is not a valid integer value" otherwise) and of which the low 8 bits
// are kept, Center when there is no ","; then the path before the first "!" and the name after
// it, both the whole rest when there is no "!".
TWallpaperItem parseEntryLine(QByteArrayView line);
// The same for the text alone (what follows the line's first "=").
TWallpaperItem parseEntryText(QByteArrayView text);

// The stored text of an entry: its style as decimal text, ",", its path, "!", its name.
QByteArray entryText(const TWallpaperItem &item);
// The same, appended to out (a save writes a million of them without a text each).
void appendEntryText(QByteArray &out, const TWallpaperItem &item);
