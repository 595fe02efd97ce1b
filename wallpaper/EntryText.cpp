/*
 * Converts a wallpaper entry between a "key=style,file!name" line and a TWallpaperItem; EntryText
 * writes only the part after the "=".
 */
#include "wallpaper/EntryText.h"

#include "platform/IntegerText.h"

TWallpaperItem ParseEntryLine(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    QByteArrayView text = line.sliced(equals + 1); // the whole line if it has no "="
    // Cut before splitting, so the limit covers style, path and name together and an overlong
    // entry loses its tail.
    if (text.size() > kMaxEntryTextLength)
        text.truncate(kMaxEntryTextLength);

    TWallpaperItem item;
    if (const qsizetype comma = text.indexOf(','); comma >= 0) {
        // Keeps the low byte: 258 becomes 2, Stretch.
        item.Style = TWallpaperStyle(quint32(StrToInt(text.first(comma))) & 0xFFu);
        text = text.sliced(comma + 1);
    } else {
        item.Style = WallpaperStyle::Center;
    }

    // The first "!" ends the path; later ones stay in the name.
    if (const qsizetype bang = text.indexOf('!'); bang >= 0) {
        item.FileName = text.first(bang).toByteArray();
        item.Name = text.sliced(bang + 1).toByteArray();
    } else {
        item.FileName = text.toByteArray();
        item.Name = item.FileName;
    }
    return item;
}

QByteArray EntryText(const TWallpaperItem &item)
{
    const QByteArray style = IntToStr(item.Style);
    QByteArray text;
    text.reserve(style.size() + item.FileName.size() + item.Name.size() + 2);
    text.append(style).append(',').append(item.FileName).append('!').append(item.Name);
    return text;
}
