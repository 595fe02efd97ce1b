// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>
#include <xcb/xcb.h>

#include <QRect>

#include "desktop/Desktop.h"

// The monitors of an X screen as RandR 1.5 lists the active ones, each cut to the screen, in the
// server's order. A wallpaper is laid out within each of them, as other root setters do, not
// once across the whole root. The whole screen is one monitor when the server has no RandR 1.5
// or lists no monitor that lies on the screen.
std::vector<QRect> x11Monitors(xcb_connection_t *connection, xcb_window_t root, QSize screen);

// The same monitors with their names (the RandR monitor's atom name) and which is primary, left
// to right and then top to bottom. The whole screen is one monitor named "screen" when RandR lists
// none.
std::vector<DesktopMonitor> x11DesktopMonitors(xcb_connection_t *connection, xcb_window_t root, QSize screen);

// The monitors of the X display DisplayName (as in DISPLAY), as x11DesktopMonitors gives them;
// none when the display cannot be reached.
std::vector<DesktopMonitor> x11DisplayMonitors(const QByteArray &displayName);
