// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <sys/types.h>
#include <vector>

#include <QMap>

#include "desktop/CheckedDesktop.h"

class QGuiApplication;

// Wayland desktops built like sway but without its IPC (Wayfire, labwc, river, Hyprland, and
// others that offer the layer-shell interface): the picture is drawn by our own swaybg
// ("swaybg -o * -i PATH -m MODE -c #000000"), started from an argument vector, never a shell.
//
// A new swaybg is started for every change; once it has run for a moment (swaybg that cannot
// draw ends at once) the one before is ended by its process id, so the screen never goes blank in
// between. The last one is left running when the program ends: the wallpaper must stay on
// screen after the program quits, as it does on every other desktop. It runs in a session of its
// own, so closing the terminal the program was started from does not end it either, and it
// carries a marker in its environment, so the next start of the program finds it, reads what it
// shows and ends it in turn. Children are always waited for: none is left a zombie.
//
// A picture for each monitor is one swaybg given "-o NAME -i PATH -m MODE" for each output, after
// "-o *" with the primary's picture for outputs that come later. The outputs' names are those
// of the program's own screens on the Wayland platform (each one a wl_output of the compositor);
// on X11 through Xwayland the screens are named after Xwayland's outputs, not the compositor's,
// and every output shows the primary's picture.
class SwaybgDesktop : public CheckedDesktop
{
public:
    // Name as the user knows the desktop; Environment is the session's (WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR say where the compositor is), and swaybg runs with it. Screens: the
    // program's own screens, null where it has none.
    SwaybgDesktop(QString Name, QMap<QString, QString> environment, QGuiApplication *Screens = nullptr);

    QString name() const override;
    bool keepsWallpaper() const override { return false; }
    // The program's screens where they are the compositor's outputs (the Wayland platform), by
    // output name; none elsewhere.
    std::vector<DesktopMonitor> monitors() override;
    // Follows the program's screens where they are the compositor's outputs.
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    // swaybg draws the picture through GDK-PixBuf.
    bool showsWebP() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    // Shows the pictures of Outputs ("-o", output, "-i", path, "-m", mode, ...) in a new swaybg
    // and ends the ones before.
    void showOutputs(const QList<QByteArray> &outputs);
    // Starts swaybg with Outputs; returns its process id once it has outlived the start, or
    // throws with what swaybg said when it ended at once.
    pid_t start(const QList<QByteArray> &outputs);
    // Ends a swaybg of ours by its process id, and waits for it when it is our child.
    void end(pid_t pid);
    // Waits for our last child if it has ended.
    void reap();
    // Reads the program's screens: on the thread of the application only, where Qt keeps them.
    // The calls that set the wallpaper may come from another thread, and read what was kept.
    void keepScreens();

    QString m_name;
    QGuiApplication *m_screens;
    std::mutex m_keptLock;
    std::vector<DesktopMonitor> m_kept; // the screens as keepScreens last read them
    QByteArray m_marker; // the compositor's socket: marks our swaybg processes for this session
    QList<QByteArray> m_environment;
    pid_t m_child = 0;
};
