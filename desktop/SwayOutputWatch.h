// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QTimer>

#include "desktop/Desktop.h"

class QGuiApplication;
class QScreen;
class QSocketNotifier;

// Follows sway's outputs: an output added, removed, moved or resized. Once the notices of one
// change have settled, the outputs are read again over sway's IPC (Read) and told when they
// differ from before.
//
// The notices come from sway's output events on a connection of its own (SUBSCRIBE ["output"])
// and from the program's own screens: sway 1.7 has no output events (it answers that subscription
// with "success": false), but every output is also a screen of this program (a wl_output on the
// Wayland platform, an Xwayland RandR output on X11), and Qt tells when one comes, goes or changes
// its geometry. So an idle program wakes for nothing. Without the program's screens (Screens
// null) the outputs are read once a second instead, one round trip on a local socket.
class SwayOutputWatch : public MonitorWatch
{
public:
    using Read = std::function<std::vector<DesktopMonitor>()>;
    // Null when sway cannot be reached or does not subscribe us.
    static std::unique_ptr<SwayOutputWatch> create(
        const QByteArray &socketPath, Read read, QGuiApplication *Screens);
    ~SwayOutputWatch() override;

    static constexpr int SettleMilliseconds = 200;
    static constexpr int PollMilliseconds = 1000;

    // How often the outputs were read over the IPC since the watch began.
    int reads() const { return m_reads; }

private:
    SwayOutputWatch(int fd, Read read, QGuiApplication *Screens);
    void followScreen(QScreen *screen);
    void readEvents();
    void settle();

    int m_fd;
    Read m_read;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    QTimer m_poll;
    std::vector<DesktopMonitor> m_told;
    int m_reads = 0;
};
