// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>

// A headless KDE Plasma shell for the tests and the benchmark: a private Xvfb (with GLX, which
// the shell's Qt Quick scene needs) or, for more than one screen, a virtual kwin_wayland with as
// many outputs; a private session bus, the activity manager and plasmashell, started with this process's HOME
// and XDG folders (run-isolated.sh makes them private). The services they start on demand (kded5,
// kglobalaccel5, kscreen, KIO workers) daemonise; this process makes itself their subreaper, so Stop() finds
// every one of them among its own descendants and ends each by its process id.
class PlasmaSession
{
public:
    PlasmaSession() = default;
    PlasmaSession(const PlasmaSession &) = delete;
    PlasmaSession &operator=(const PlasmaSession &) = delete;
    ~PlasmaSession() { stop(); }

    // Starts everything on Screens screens of Width x Height and sets DISPLAY (or
    // WAYLAND_DISPLAY), DBUS_SESSION_BUS_ADDRESS and the KDE session variables in this process's
    // environment, before anything here has connected to a bus. Returns once the shell runs a
    // script that sees a desktop on every screen; an empty text then, else what failed.
    QString start(int width = 800, int height = 600, int screens = 1);
    // Ends the shell only (the bus and the server stay).
    void stopShell();
    // Ends every process started here, and every one they started, by process id; the last
    // started first, the X server last.
    void stop();

    // How many processes started here are still running (none, after Stop()).
    static int processesLeft();

    QByteArray display() const { return m_display; }
    // What the screen shows (on Xvfb; null on Wayland).
    QImage screenshot() const;
    // What every desktop holds, as the shell's own script reads it: one object per desktop with
    // screen, plugin, image (the Image setting) and fillMode; empty when the shell did not answer.
    static QJsonArray wallpaperPerDesktop();
    // The shell's log, for a failure's message.
    QByteArray shellLog() const;

private:
    pid_t spawn(const std::vector<QByteArray> &argv, const QString &log, int passFd = -1);
    QString startX(int width, int height);
    QString startWayland(int width, int height, int screens);
    QString startShell(int screens);

    QTemporaryDir m_logs;
    QByteArray m_display;
    pid_t m_server = 0; // Xvfb or kwin_wayland
    pid_t m_bus = 0;
    pid_t m_shell = 0;
};
