// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QTimer>

#include "desktop/Desktop.h"

class QSocketNotifier;

// Follows sway's output events on a connection of its own (SUBSCRIBE ["output"]): an output
// added, removed or changed. Once the events of one change have settled, the outputs are read
// again (Read) and told when they differ from before. sway 1.7 has no output events (it answers
// that subscription with "success": false): the outputs are also read once a second, one round
// trip on a local socket.
class SwayOutputWatch : public MonitorWatch
{
public:
    using Read = std::function<std::vector<DesktopMonitor>()>;
    // Null when sway cannot be reached or does not subscribe us.
    static std::unique_ptr<SwayOutputWatch> create(const QByteArray &socketPath, Read read);
    ~SwayOutputWatch() override;

    static constexpr int SettleMilliseconds = 200;
    static constexpr int PollMilliseconds = 1000;

private:
    SwayOutputWatch(int fd, Read read);
    void readEvents();
    void settle();

    int m_fd;
    Read m_read;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    QTimer m_poll;
    std::vector<DesktopMonitor> m_told;
};
