// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/CheckedDesktop.h"

#include "picture/PictureCheck.h"
#include "system/AppError.h"

void CheckedDesktop::showWallpaper(const ShownWallpaper &wallpaper)
{
    check(wallpaper);
    show(wallpaper);
}

void CheckedDesktop::showWallpapers(const std::vector<MonitorWallpaper> &wallpapers)
{
    for (const MonitorWallpaper &w : wallpapers)
        check(w.wallpaper);
    // An empty list changes nothing: showEach() is never handed one, in which it would find no
    // primary wallpaper.
    if (!wallpapers.empty())
        showEach(wallpapers);
}

void CheckedDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    // Calls show() and not showWallpaper(), as showWallpapers() has already checked this file.
    show(primaryWallpaper(wallpapers)->wallpaper);
}

void CheckedDesktop::check(const ShownWallpaper &wallpaper)
{
    // The file check comes first and runs for every kind; showsWebP() is asked only about a WebP
    // picture, so another kind passes even where it is false.
    if (checkWallpaperFile(wallpaper.FileName) == PictureKind::WebP && !showsWebP())
        throw AppError(
            QStringLiteral("Cannot show \"%1\" as the wallpaper: %2 cannot show WebP pictures on this "
                           "system (%3)")
                .arg(QString::fromUtf8(wallpaper.FileName), name(), missingWebPReader()));
}

// check() puts this in the parentheses that end its message.
QString CheckedDesktop::missingWebPReader() const
{
    return QStringLiteral("GDK-PixBuf has no WebP loader; on Debian it is the package webp-pixbuf-loader");
}
