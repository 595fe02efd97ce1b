// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "desktop/Desktop.h"
#include "desktop/WallpaperStyle.h"

// The desktop's current wallpaper as GetWallpaper reads it.
struct TWPItem
{
    QByteArray FileName;
    TWallpaperStyle Style = WallpaperStyle::Center;
};

// Makes FileName the desktop wallpaper in Style (codes 5..255 are set as Center). An empty
// FileName does nothing at all; any other path is handed over exactly as given.
void SetWallpaper(Desktop &desktop, const QByteArray &FileName, TWallpaperStyle Style);

// Makes each monitor show its own wallpaper, as SetWallpaper does for all of them.
void SetWallpapers(Desktop &desktop, const std::vector<MonitorWallpaper> &wallpapers);
// A list entry's file and style as the desktop is given them.
ShownWallpaper shownWallpaperOf(const QByteArray &FileName, TWallpaperStyle Style);

// Reads the wallpaper the desktop shows now into Item. Throws AppError when the desktop cannot be
// asked; Item must not be used then.
void GetWallpaper(Desktop &desktop, TWPItem &Item);

// The display text of a style: "Center", "Tile", "Stretch", "Fit", "Fill", or "Unknown" for any other code.
QString StyleName(TWallpaperStyle Style);

// Whether FileName's extension (from its last ".", not inside a folder name) is ".bmp", ".jpg",
// ".jpeg", ".png" or ".webp", ASCII letters in either case. Looks at the text only, never at the file.
bool IsImageFile(const QByteArray &FileName);
