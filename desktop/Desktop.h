// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QRect>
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
    // With no FileName: the desktop shows a picture that another program set, which it keeps.
    bool Foreign = false;
};

// One monitor of the desktop: its name as the desktop knows it (a RandR monitor, a sway output),
// where it lies on the desktop, and whether it is the primary one.
struct DesktopMonitor
{
    QByteArray name;
    QRect geometry;
    bool primary = false;

    bool operator==(const DesktopMonitor &) const = default;
};

// A picture for one monitor.
struct MonitorWallpaper
{
    DesktopMonitor monitor;
    ShownWallpaper wallpaper;
};

// Tells when the desktop's monitors changed: one added, removed, moved or resized. A burst of
// the desktop's own notices gives one signal, once the layout differs from the one told before.
class MonitorWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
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
    // What the desktop shows now; with a picture for each monitor, the primary monitor's.
    virtual ShownWallpaper currentWallpaper() = 0;

    // Whether the desktop keeps its wallpaper from one session to the next. Where it does not (an
    // X server's root starts empty, a drawing process ends with the session), nothing shown at
    // start-up means the wallpaper was lost, not that the user chose none.
    virtual bool keepsWallpaper() const { return true; }
    // The monitors, left to right and then top to bottom (sortedMonitors); empty where the
    // desktop has one picture for all of them and no way to tell them apart.
    virtual std::vector<DesktopMonitor> monitors() { return {}; }
    // Makes each monitor show its own picture. Wallpapers holds the monitors as monitors() gave
    // them. A desktop with one picture for all of them shows the primary monitor's.
    virtual void showWallpapers(const std::vector<MonitorWallpaper> &wallpapers);
    // A watch on the monitors, or null where the desktop tells nothing of them.
    virtual std::unique_ptr<MonitorWatch> watchMonitors() { return nullptr; }

    // The desktop's refresher, or null where it has none (most have none: they redraw as they
    // are told to show a picture).
    virtual std::unique_ptr<DesktopRefresher> createRefresher() { return nullptr; }
};

// Monitors in the order they take pictures: left to right, then top to bottom.
void sortMonitors(std::vector<DesktopMonitor> &monitors);
// The wallpaper of the primary monitor, or of the first where none is primary; empty for none.
const MonitorWallpaper *primaryWallpaper(const std::vector<MonitorWallpaper> &wallpapers);
