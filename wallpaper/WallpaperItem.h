#pragma once

#include <QByteArray>
#include <QtGlobal>

// How a picture sits on the screen. One byte: codes 3..255 can come back from stored settings
// and are treated as Center everywhere except where they are shown ("Unknown").
using TWallpaperStyle = quint8;

namespace WallpaperStyle {
constexpr TWallpaperStyle Center = 0;
constexpr TWallpaperStyle Tile = 1;
constexpr TWallpaperStyle Stretch = 2;
} // namespace WallpaperStyle

// One entry of the collection. Texts are the system's 8-bit strings (UTF-8 here), kept as bytes
// so that any stored name or path survives a load and a save unchanged.
struct TWallpaperItem
{
    QByteArray Name;
    QByteArray FileName;
    TWallpaperStyle Style = WallpaperStyle::Center;
};
