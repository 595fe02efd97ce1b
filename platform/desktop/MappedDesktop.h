#pragma once

#include <QMap>

#include "platform/desktop/Desktop.h"

// How a desktop backend places the picture. Backends translate it into their own modes.
enum class DesktopStyle
{
    Center,
    Tile,
    Stretch
};

// What a desktop shows now, in the backend's own terms. An empty FileName means no picture
// that this program can name (none at all, a foreign mode, or a setter we do not know).
struct ShownWallpaper
{
    QByteArray FileName;
    DesktopStyle Style = DesktopStyle::Center;
};

// The common half of every real backend: keeps the three wallpaper values while they are open,
// maps them onto a file and a style when the desktop is asked to take them up, and maps what the
// desktop shows back into the three values when they are opened. The file is checked before any
// desktop sees it (CheckWallpaperFile), so that every backend refuses the same files alike.
//
//   "Wallpaper"       the path, unchanged
//   "TileWallpaper"   "1" for Tile, else "0"
//   "WallpaperStyle"  "2" for Stretch, else "0"
class MappedDesktop : public Desktop
{
public:
    void OpenKey() override;
    QByteArray ReadString(const QByteArray &Name, const QByteArray &Default) override;
    void WriteString(const QByteArray &Name, const QByteArray &Value) override;
    void CloseKey() override;
    void TakeUp() override;

    // The translation both ways, shared by every backend and tested once.
    static QMap<QByteArray, QByteArray> ValuesOf(const ShownWallpaper &Shown);
    static ShownWallpaper WallpaperOf(const QMap<QByteArray, QByteArray> &Values);

protected:
    // Whether the desktop can show WebP pictures; the others we read, it always can.
    virtual bool ShowsWebP() const { return true; }
    // What the desktop shows now.
    virtual ShownWallpaper Current() = 0;
    // Makes the desktop show FileName in Style; throws AppError when it cannot.
    virtual void Show(const ShownWallpaper &Wallpaper) = 0;

private:
    QMap<QByteArray, QByteArray> m_open;
    bool m_readCurrent = false;
    QMap<QByteArray, QByteArray> m_closed;
};
