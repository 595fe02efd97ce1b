// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"

// XFCE: the desktop keeps one picture per monitor and workspace in the xfconf channel
// "xfce4-desktop" (…/last-image and …/image-style under /backdrop); xfdesktop redraws when xfconfd
// tells it they changed. Talked to over D-Bus with typed calls.
//
// A picture for each monitor goes to that monitor's own properties,
// /backdrop/screen0/monitor<NAME>/workspace<N>, where NAME is the RandR name xfdesktop uses too;
// the monitors are those of the X display X11Display. Without one, every monitor shows the
// primary monitor's picture.
class XfconfDesktop : public CheckedDesktop
{
public:
    explicit XfconfDesktop(QByteArray x11Display = {});

    QString name() const override;
    std::vector<DesktopMonitor> monitors() override;
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    // The desktop draws the picture through GDK-PixBuf.
    bool showsWebP() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    QByteArray m_x11Display;
    // The primary monitor's name when each monitor was given its own picture: its backdrop is
    // the one read back.
    QByteArray m_primary;
};
