// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QByteArray>
#include <QMap>
#include <QString>

// What finding the desktop may ask the running session, where its variables are stale or say
// too little. Passed in, so that detection can be tried against any session, real or made up.
struct DesktopProbes
{
    // Whether sway answers on the socket SWAYSOCK names: one left from an ended session is gone
    // or refuses.
    std::function<bool(const QByteArray &socketPath)> SwayAnswers;
    // Whether a program owns Name on the session bus now (desktops that are started, never
    // names a bus could start on demand).
    std::function<bool(const QString &Name)> BusNameOwned;
    // The class in WM_CLASS of a window of type _NET_WM_WINDOW_TYPE_DESKTOP that covers the
    // whole X root (a file manager's desktop hides the root's picture), or empty.
    std::function<QByteArray()> X11DesktopWindow;
};

// The probes that ask the session described by Environment (DISPLAY for the X server; the
// session bus is the process's own).
DesktopProbes sessionProbes(const QMap<QString, QString> &environment);
