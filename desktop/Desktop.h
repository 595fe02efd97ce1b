// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "picture/DesktopStyle.h"

// The word the desktops' own tools (pcmanfm, pcmanfm-qt, sway, swaybg) use for Style; pcmanfm
// and pcmanfm-qt have words of their own for Fill.
inline const char *styleWord(DesktopStyle Style)
{
    switch (Style) {
    case DesktopStyle::Tile:
        return "tile";
    case DesktopStyle::Stretch:
        return "stretch";
    case DesktopStyle::Fit:
        return "fit";
    case DesktopStyle::Fill:
        return "fill";
    case DesktopStyle::Center:
        break;
    }
    return "center";
}

// A wallpaper as a desktop shows it. An empty FileName means no picture that this program can
// name (none at all, a mode of the desktop's own, or a setter we do not know).
struct ShownWallpaper
{
    QByteArray FileName;
    DesktopStyle Style = DesktopStyle::Center;
};

// Something that makes the desktop redraw itself from its current settings, where the desktop
// has such a thing. Created for one request and released right after it.
class DesktopRefresher
{
public:
    virtual ~DesktopRefresher() = default;
    virtual void ApplyChanges() = 0;
};

// The session's desktop, asked in wallpapers: show this picture in this style on every monitor,
// and what do you show. One object per session, chosen once at start.
//
// Failures are thrown as AppError with a text the user can read.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // The desktop's name as the user knows it ("bare X11", "GNOME", "XFCE", ...).
    virtual QString name() const = 0;

    // Makes every monitor show Wallpaper.FileName in Wallpaper.Style.
    virtual void showWallpaper(const ShownWallpaper &wallpaper) = 0;
    // What the desktop shows now.
    virtual ShownWallpaper currentWallpaper() = 0;

    // Whether the desktop keeps its wallpaper from one session to the next. Where it does not (an
    // X server's root starts empty, a drawing process ends with the session), nothing shown at
    // start-up means the wallpaper was lost, not that the user chose none.
    virtual bool keepsWallpaper() const { return true; }

    // The desktop's refresher, or null where it has none (most have none: they redraw as they
    // are told to show a picture).
    virtual std::unique_ptr<DesktopRefresher> createRefresher() { return nullptr; }
};
