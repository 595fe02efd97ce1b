// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/EntryText.h"

#include <charconv>
#include <cstring>

#include "system/IntegerText.h"

// Turns stored text into an entry and back. Reading drops the value's name, then splits at the
// first comma and at the first "!" after it; writing puts both separators in every time, so
// "1,/a.jpg" comes back as "1,/a.jpg!/a.jpg".
TWallpaperItem parseEntryLine(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    return parseEntryText(line.sliced(equals + 1)); // the whole line if it has no "="
}

TWallpaperItem parseEntryText(QByteArrayView text)
{
    if (text.size() > kMaxEntryTextLength)
        text.truncate(kMaxEntryTextLength);

    TWallpaperItem item;
    if (const qsizetype comma = text.indexOf(','); comma >= 0) {
        // Going through quint32 lets the mask keep the low byte of negative numbers too: -1 gives
        // 255, and 257 gives 1.
        item.Style = TWallpaperStyle(quint32(strToInt(text.first(comma))) & 0xFFu);
        text = text.sliced(comma + 1);
    } else {
        item.Style = WallpaperStyle::Center;
    }

    if (const qsizetype bang = text.indexOf('!'); bang >= 0) {
        item.FileName = text.first(bang).toByteArray();
        item.Name = text.sliced(bang + 1).toByteArray();
    } else {
        item.FileName = text.toByteArray();
        item.Name = item.FileName;
    }
    return item;
}

QByteArray entryText(const TWallpaperItem &item)
{
    QByteArray text;
    // Three bytes hold the longest style, 255, and two the separators, so the append fits without
    // growing the text.
    text.reserve(3 + item.FileName.size() + item.Name.size() + 2);
    appendEntryText(text, item);
    return text;
}

void appendEntryText(QByteArray &out, const TWallpaperItem &item)
{
    char style[4];
    const qsizetype styleLength
        = std::to_chars(style, style + sizeof style, unsigned(item.Style)).ptr - style;
    // One resize and plain copies: a save makes a million of these into one reused text.
    const qsizetype at = out.size();
    out.resize(at + styleLength + 1 + item.FileName.size() + 1 + item.Name.size());
    // Taken after the resize, which may move the buffer.
    char *p = out.data() + at;
    const auto put = [&p](const char *bytes, qsizetype n) {
        std::memcpy(p, bytes, size_t(n));
        p += n;
    };
    put(style, styleLength);
    put(",", 1);
    put(item.FileName.constData(), item.FileName.size());
    put("!", 1);
    put(item.Name.constData(), item.Name.size());
}
