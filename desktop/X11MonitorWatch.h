// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QTimer>

#include "desktop/Desktop.h"

class QSocketNotifier;

// Watches an X screen's monitors through RandR's notices on a connection of its own: an output
// plugged or unplugged, a CRTC moved or resized, the screen resized. The notices of one change
// come in a burst; once they have settled, the monitors are read again and told when they differ
// from before. Monitors set or deleted by a client (xrandr --setmonitor, as people split one wide
// monitor in two) send no RandR notice, but the server tells of them with a ConfigureNotify of
// the root window, which the watch also asks for. Nothing is read while nothing changes.
class X11MonitorWatch : public MonitorWatch
{
public:
    // Null when the display cannot be reached or has no RandR.
    static std::unique_ptr<X11MonitorWatch> create(const QByteArray &displayName);
    ~X11MonitorWatch() override;

    // How long the notices must have been quiet before the monitors are read again.
    static constexpr int SettleMilliseconds = 200;

private:
    explicit X11MonitorWatch(xcb_connection_t *connection, xcb_window_t root);
    void readNotices();
    void settle();
    std::vector<DesktopMonitor> readMonitors();

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    std::vector<DesktopMonitor> m_told;
};
