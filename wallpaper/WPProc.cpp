#include "wallpaper/WPProc.h"

#include "platform/IntegerText.h"
#include "platform/desktop/Desktop.h"

namespace {

const QByteArray kWallpaper = QByteArrayLiteral("Wallpaper");
const QByteArray kTileWallpaper = QByteArrayLiteral("TileWallpaper");
const QByteArray kWallpaperStyle = QByteArrayLiteral("WallpaperStyle");

} // namespace

void SetWallpaper(Desktop &desktop, const QByteArray &FileName, TWallpaperStyle Style)
{
    if (FileName.isEmpty())
        return;

    const int tile = Style == WallpaperStyle::Tile ? 1 : 0;
    const int style = Style == WallpaperStyle::Stretch ? 2 : 0;

    desktop.OpenKey();
    try {
        // Always in this order: a desktop that reacts to each value sees the path first.
        desktop.WriteString(kWallpaper, FileName);
        desktop.WriteString(kTileWallpaper, IntToStr(tile));
        desktop.WriteString(kWallpaperStyle, IntToStr(style));
    } catch (...) {
        desktop.CloseKey();
        throw;
    }
    // The desktop is asked to take the values up only once they are closed, and not at all when
    // a write failed.
    desktop.CloseKey();
    desktop.TakeUp();

    // Where a refresher exists it redraws from the values just taken up; where none exists
    // there is nothing to refresh and nothing to report.
    if (const auto refresher = desktop.CreateRefresher())
        refresher->ApplyChanges();
}

void GetWallpaper(Desktop &desktop, TWPItem &Item)
{
    desktop.OpenKey();
    try {
        Item.FileName = desktop.ReadString(kWallpaper, "");
        // Both numbers are converted before either is looked at, so a bad style text fails the
        // read even where the tile flag alone would decide.
        const qint32 tile = StrToInt(desktop.ReadString(kTileWallpaper, "0"));
        const qint32 style = StrToInt(desktop.ReadString(kWallpaperStyle, "0"));
        if (tile != 0)
            Item.Style = WallpaperStyle::Tile;
        else if (style == 2)
            Item.Style = WallpaperStyle::Stretch;
        else
            Item.Style = WallpaperStyle::Center;
    } catch (...) {
        desktop.CloseKey();
        throw;
    }
    desktop.CloseKey();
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
