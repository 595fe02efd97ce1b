// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QTimer>

#include "desktop/Desktop.h"

class QGuiApplication;
class QScreen;

// Follows the monitors through the program's own screens, where those are the desktop's monitors
// (on the Wayland platform, each screen is one of the compositor's outputs): Qt tells when a
// screen comes, goes or changes its geometry. Once the notices of one change have settled, the
// monitors are read again (Read) and told when they differ from before. Nothing runs meanwhile.
class ScreenWatch : public MonitorWatch
{
public:
    using Read = std::function<std::vector<DesktopMonitor>()>;
    ScreenWatch(QGuiApplication *Screens, Read read);

    static constexpr int SettleMilliseconds = 200;

private:
    void followScreen(QScreen *screen);
    void settle();

    Read m_read;
    QTimer m_settle;
    std::vector<DesktopMonitor> m_told;
};
