#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

// Something that makes the desktop redraw itself from its current settings, where the desktop
// has such a thing. Created for one request and released right after it.
class DesktopRefresher
{
public:
    virtual ~DesktopRefresher() = default;
    virtual void ApplyChanges() = 0;
};

// The desktop's wallpaper values and the request to take them up: the place where the
// wallpaper routines keep "Wallpaper", "TileWallpaper" and "WallpaperStyle", whatever the
// desktop underneath really stores. One object per session, chosen once at start.
//
// Failures are thrown as AppError with a text the user can read.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // The desktop's name as the user knows it ("bare X11", "GNOME", "XFCE", ...).
    virtual QString Name() const = 0;

    // Opens the values. Reads what the desktop shows now, so that ReadString sees it.
    virtual void OpenKey() = 0;
    // The value's text, or Default when the desktop has no such value.
    virtual QByteArray ReadString(const QByteArray &Name, const QByteArray &Default) = 0;
    virtual void WriteString(const QByteArray &Name, const QByteArray &Value) = 0;
    // Ends the opened values; what was written is what the next TakeUp applies.
    virtual void CloseKey() = 0;

    // Makes the desktop show the values written and closed last.
    virtual void TakeUp() = 0;

    // The desktop's refresher, or null where it has none (most have none: they redraw on TakeUp).
    virtual std::unique_ptr<DesktopRefresher> CreateRefresher() { return nullptr; }
};
