// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/WPProc.h"

#include "desktop/Desktop.h"

namespace {

// The one place where the list's style codes meet the desktop's styles. Codes past the last
// style are shown centred.
DesktopStyle desktopStyleOf(TWallpaperStyle Style)
{
    switch (Style) {
    case WallpaperStyle::Tile:
        return DesktopStyle::Tile;
    case WallpaperStyle::Stretch:
        return DesktopStyle::Stretch;
    case WallpaperStyle::Fit:
        return DesktopStyle::Fit;
    case WallpaperStyle::Fill:
        return DesktopStyle::Fill;
    default:
        return DesktopStyle::Center;
    }
}

TWallpaperStyle wallpaperStyleOf(DesktopStyle Style)
{
    switch (Style) {
    case DesktopStyle::Tile:
        return WallpaperStyle::Tile;
    case DesktopStyle::Stretch:
        return WallpaperStyle::Stretch;
    case DesktopStyle::Fit:
        return WallpaperStyle::Fit;
    case DesktopStyle::Fill:
        return WallpaperStyle::Fill;
    case DesktopStyle::Center:
        break;
    }
    return WallpaperStyle::Center;
}

} // namespace

void SetWallpaper(Desktop &desktop, const QByteArray &FileName, TWallpaperStyle Style)
{
    if (FileName.isEmpty())
        return;

    desktop.showWallpaper({ FileName, desktopStyleOf(Style) });

    // Where a refresher exists it redraws from the wallpaper just shown; where none exists
    // there is nothing to refresh and nothing to report.
    if (const auto refresher = desktop.createRefresher())
        refresher->ApplyChanges();
}

void SetWallpapers(Desktop &desktop, const std::vector<MonitorWallpaper> &wallpapers)
{
    desktop.showWallpapers(wallpapers);
    if (const auto refresher = desktop.createRefresher())
        refresher->ApplyChanges();
}

ShownWallpaper shownWallpaperOf(const QByteArray &FileName, TWallpaperStyle Style)
{
    return { FileName, desktopStyleOf(Style) };
}

void GetWallpaper(Desktop &desktop, TWPItem &Item)
{
    const ShownWallpaper shown = desktop.currentWallpaper();
    Item.FileName = shown.FileName;
    Item.Style = wallpaperStyleOf(shown.Style);
}

QString StyleName(TWallpaperStyle Style)
{
    switch (Style) {
    case WallpaperStyle::Center:
        return QStringLiteral("Center");
    case WallpaperStyle::Tile:
        return QStringLiteral("Tile");
    case WallpaperStyle::Stretch:
        return QStringLiteral("Stretch");
    case WallpaperStyle::Fit:
        return QStringLiteral("Fit");
    case WallpaperStyle::Fill:
        return QStringLiteral("Fill");
    default:
        return QStringLiteral("Unknown");
    }
}

bool IsImageFile(const QByteArray &FileName)
{
    // The extension starts at the last ".", unless a separator comes after it: then the dot
    // belongs to a folder's name and there is no extension. "\" and ":" separate on the
    // platform the names may come from, "/" separates here.
    const qsizetype last = [&FileName] {
        for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
            const char c = FileName.at(i);
            if (c == '.' || c == '\\' || c == ':' || c == '/')
                return i;
        }
        return qsizetype(-1);
    }();
    if (last < 0 || FileName.at(last) != '.')
        return false;

    QByteArray extension = FileName.mid(last);
    for (char &c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return extension == ".bmp" || extension == ".jpg" || extension == ".jpeg" || extension == ".png"
        || extension == ".webp";
}
