// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QMap>
#include <QString>

#include "desktop/Desktop.h"
#include "desktop/DesktopProbes.h"

class QGuiApplication;

// The session's environment, name to value. Passed in so the choice can be made (and tested)
// from any environment, not only the process's own.
using SessionEnvironment = QMap<QString, QString>;

// The families of desktops told apart by how their wallpaper is set.
enum class DesktopFamily
{
    None, // nothing found
    UnknownWayland, // a Wayland session we do not recognise: the X root would never show
    BareX11,
    Gnome, // also Ubuntu, Budgie, Unity, Pantheon
    Cinnamon,
    Mate,
    Xfce,
    Plasma,
    Lxqt,
    Lxde,
    Sway,
    Hyprland,
    Wlroots, // Wayfire, labwc, river: layer-shell, no wallpaper interface of their own
    Enlightenment, // draws its own background and lets no program set it
    CoveredX11, // an X session whose root a desktop window we do not know covers
};

struct DetectedDesktop
{
    DesktopFamily Family = DesktopFamily::None;
    QString Name; // as the user knows it: "GNOME", "KDE Plasma", "bare X11", ...
    QString Clue; // what gave it away, e.g. "XDG_CURRENT_DESKTOP=ubuntu:GNOME"
};

// Finds the desktop from the session, in this order: SWAYSOCK (when sway answers there),
// HYPRLAND_INSTANCE_SIGNATURE, each element of XDG_CURRENT_DESKTOP, E_START, KDE_SESSION_VERSION,
// the desktops' names on the session bus, then a Wayland session (WAYLAND_DISPLAY or
// XDG_SESSION_TYPE), then DISPLAY, where a desktop window over the root names the desktop.
DetectedDesktop detectDesktop(const SessionEnvironment &environment, const DesktopProbes &probes);

// The backend for the session's desktop, chosen once at start. Never null: where no desktop can
// be set, the object returned fails every use with a message saying which desktop was found and
// why its wallpaper cannot be set. Screens: the program's own screens, where it has them; the
// Wayland backends learn from them when outputs change and what they are named.
std::unique_ptr<Desktop> selectDesktop(
    const SessionEnvironment &environment, const DesktopProbes &probes, QGuiApplication *Screens = nullptr);
// The same, asking the session itself (sessionProbes).
std::unique_ptr<Desktop> selectDesktop(
    const SessionEnvironment &environment, QGuiApplication *Screens = nullptr);

// This process's environment.
SessionEnvironment currentSessionEnvironment();
