#pragma once

#include <QtGlobal>

// How a picture sits on the screen. One byte: codes 3..255 can come back from stored settings
// and are treated as Center everywhere except where they are shown ("Unknown").
using TWallpaperStyle = quint8;

namespace WallpaperStyle {
constexpr TWallpaperStyle Center = 0;
constexpr TWallpaperStyle Tile = 1;
constexpr TWallpaperStyle Stretch = 2;
} // namespace WallpaperStyle
