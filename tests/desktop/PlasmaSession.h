#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>
#include <vector>

// A headless KDE Plasma shell for the tests and the benchmark: a private Xvfb (with GLX, which
// the shell's Qt Quick scene needs), a private session bus, the activity manager and
// plasmashell, started with this process's HOME and XDG folders (run-isolated.sh makes them
// private). The services they start on demand (kded5, kglobalaccel5, kscreen, KIO workers)
// daemonise; this process makes itself their subreaper, so Stop() finds every one of them
// among its own descendants and ends each by its process id.
class PlasmaSession
{
public:
    PlasmaSession() = default;
    PlasmaSession(const PlasmaSession &) = delete;
    PlasmaSession &operator=(const PlasmaSession &) = delete;
    ~PlasmaSession() { Stop(); }

    // Starts everything on a Width x Height screen and sets DISPLAY, DBUS_SESSION_BUS_ADDRESS
    // and the KDE session variables in this process's environment, before anything here has
    // connected to a bus. Returns once the shell runs a script that sees a desktop; an empty
    // text then, else what failed.
    QString Start(int Width = 800, int Height = 600);
    // Ends the shell only (the bus and the server stay).
    void StopShell();
    // Ends every process started here, and every one they started, by process id; the last
    // started first, the X server last.
    void Stop();

    QByteArray Display() const { return m_display; }
    // What the screen shows.
    QImage Screenshot() const;
    // The shell's log, for a failure's message.
    QByteArray ShellLog() const;

private:
    pid_t spawn(const std::vector<QByteArray> &argv, const QString &log, int passFd = -1);
    QString startShell();

    QTemporaryDir m_logs;
    QByteArray m_display;
    pid_t m_xvfb = 0;
    pid_t m_bus = 0;
    pid_t m_shell = 0;
};
