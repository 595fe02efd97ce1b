// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"

class QGuiApplication;

// sway: told over its IPC socket to show the picture on every output ("output * bg"), which it
// also merges into the outputs its configuration names one by one; sway then starts its own
// swaybg with the new arguments. sway keeps no query for the wallpaper, so what it shows is read
// from that swaybg's command line.
class SwayDesktop : public CheckedDesktop
{
public:
    // SocketPath as in SWAYSOCK. Screens: the program's own screens, which tell when sway's
    // outputs change (see SwayOutputWatch); null where the program has none.
    explicit SwayDesktop(QByteArray socketPath, QGuiApplication *Screens = nullptr);

    QString name() const override;
    bool keepsWallpaper() const override { return false; }
    // The active outputs, by name; sway has no primary output, so the leftmost takes the current
    // entry.
    std::vector<DesktopMonitor> monitors() override;
    // Follows sway's output events and the program's screens.
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    // swaybg draws the picture through GDK-PixBuf.
    bool showsWebP() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    // "output <name> bg" for each; "output * bg" gets the primary's first, so that outputs
    // without a picture of their own and the read-back show it.
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    void run(const QByteArray &command, const ShownWallpaper &shown);

    QByteArray m_socket;
    QGuiApplication *m_screens;
    // What this program last showed, and when: the answer while sway runs no swaybg for this
    // session (its swaybg_command may name another program), and while the swaybg sway started
    // before it is still ending.
    ShownWallpaper m_shown;
    quint64 m_shownAt = 0;
};
