#pragma once

#include "wallpaper/WallpaperItem.h"

#include <QString>

// The display text of a style: "Center", "Tile", "Stretch", or "Unknown" for any other code.
QString StyleName(TWallpaperStyle Style);
