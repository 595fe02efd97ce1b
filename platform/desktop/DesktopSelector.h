#pragma once

#include <memory>

#include <QMap>
#include <QString>

#include "platform/desktop/Desktop.h"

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
};

struct DetectedDesktop
{
    DesktopFamily Family = DesktopFamily::None;
    QString Name; // as the user knows it: "GNOME", "KDE Plasma", "bare X11", ...
    QString Clue; // what gave it away, e.g. "XDG_CURRENT_DESKTOP=ubuntu:GNOME"
};

// Finds the desktop from the session, in this order: SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, each
// element of XDG_CURRENT_DESKTOP, KDE_SESSION_VERSION, then DISPLAY (outside Wayland).
DetectedDesktop DetectDesktop(const SessionEnvironment &Environment);

// The backend for the session's desktop, chosen once at start. Never null: where no desktop can
// be set, the object returned fails every use with a message saying what was looked for.
std::unique_ptr<Desktop> SelectDesktop(const SessionEnvironment &Environment);

// This process's environment.
SessionEnvironment CurrentSessionEnvironment();
