// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QList>

#include "desktop/Desktop.h"

// The swaybg processes that draw a Wayland session's wallpaper, found through /proc: sway starts
// its own (double-forked, so not its child), the other wlroots desktops get ours. What swaybg
// shows is in its arguments; no compositor keeps it anywhere else.
namespace SwaybgProcesses {

// The running swaybg processes whose environment holds Variable=Value (sway's children inherit
// SWAYSOCK, ours carry a marker), oldest first. Processes that ended (zombies included) are not
// listed.
QList<pid_t> find(const QByteArray &variable, const QByteArray &Value);

// When a process started, and the time now, in the kernel's clock ticks since boot.
quint64 startTime(pid_t pid);
quint64 now();

// A process's arguments as it was started; empty once it ended.
QList<QByteArray> arguments(pid_t pid);

// What a swaybg command line shows: its groups ("-o OUTPUT -i PATH -m MODE -c COLOUR"; options
// before the first -o are for every output) read as one wallpaper. The group for every output
// ("*") wins, else the first group with a picture. Modes that scale the picture (fill, fit) read
// as Stretch; a plain colour or an unknown mode is no picture.
ShownWallpaper shown(const QList<QByteArray> &arguments);

} // namespace SwaybgProcesses
