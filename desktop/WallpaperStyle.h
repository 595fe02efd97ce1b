// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// How a picture sits on the screen. One byte: codes 5..255 can come back from stored settings
// and are treated as Center everywhere except where they are shown ("Unknown").
using TWallpaperStyle = quint8;

namespace WallpaperStyle {
constexpr TWallpaperStyle Center = 0;
constexpr TWallpaperStyle Tile = 1;
constexpr TWallpaperStyle Stretch = 2;
constexpr TWallpaperStyle Fit = 3;
constexpr TWallpaperStyle Fill = 4;
// The last code with a style of its own.
constexpr TWallpaperStyle Last = Fill;
} // namespace WallpaperStyle
