#include "wallpaper/WPProc.h"

QString StyleName(TWallpaperStyle Style)
{
    switch (Style) {
    case WallpaperStyle::Center:
        return QStringLiteral("Center");
    case WallpaperStyle::Tile:
        return QStringLiteral("Tile");
    case WallpaperStyle::Stretch:
        return QStringLiteral("Stretch");
    default:
        return QStringLiteral("Unknown");
    }
}
