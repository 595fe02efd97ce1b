// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SwaybgDesktop.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "desktop/DesktopCall.h"
#include "desktop/PixbufFormats.h"
#include "desktop/ScreenWatch.h"
#include "desktop/SwaybgProcesses.h"
#include "desktop/WaylandProbe.h"
#include "system/AppError.h"

namespace {

// Our swaybg processes carry this variable, valued with the compositor's socket.
const QByteArray kMarker = QByteArrayLiteral("TAPESTREL_WALLPAPER_FOR");
// swaybg that cannot reach the compositor, or finds no layer-shell there, ends within about a
// tenth of a second; one that lives longer has connected and drawn.
constexpr int kStartMs = 200;
// How long an ended swaybg may take to go before it is killed.
constexpr int kEndMs = 1000;

// The compositor's socket as clients find it: WAYLAND_DISPLAY is a name in XDG_RUNTIME_DIR, or
// a path of its own.
QByteArray waylandSocket(const QMap<QString, QString> &environment)
{
    const QByteArray display
        = environment.value(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")).toLocal8Bit();
    if (display.startsWith('/'))
        return display;
    return environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit() + '/' + display;
}

// What swaybg said last, without its time stamp and source position.
QString lastWords(int fd)
{
    QByteArray said;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    QList<QByteArray> lines = said.trimmed().split('\n');
    QByteArray last = lines.isEmpty() ? QByteArray() : lines.last().trimmed();
    if (const qsizetype source = last.indexOf("] "); last.indexOf(" - [") >= 0 && source >= 0)
        last = last.mid(source + 2);
    return QString::fromLocal8Bit(last);
}

// How a child ended, from its wait status: "exit status 1", "signal 11 (Segmentation fault)".
QString howItEnded(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
}

bool exited(pid_t pid, int *status)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0; // not our child (any more)
    }
}

class SpawnSettings
{
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// swaybg's arguments for one output ("*": every output without arguments of its own).
QList<QByteArray> outputArguments(const QByteArray &output, const ShownWallpaper &wallpaper)
{
    return { "-o", output, "-i", wallpaper.FileName, "-m", styleWord(wallpaper.Style) };
}

} // namespace

SwaybgDesktop::SwaybgDesktop(QString Name, QMap<QString, QString> environment, QGuiApplication *Screens)
    : m_name(std::move(Name))
    , m_screens(Screens)
    , m_marker(waylandSocket(environment))
{
    environment.insert(QString::fromLatin1(kMarker), QString::fromLocal8Bit(m_marker));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        m_environment << (it.key() + QLatin1Char('=') + it.value()).toLocal8Bit();
    keepScreens();
}

QString SwaybgDesktop::name() const
{
    return m_name;
}

bool SwaybgDesktop::showsWebP() const
{
    return pixbufLoadsWebP();
}

void SwaybgDesktop::reap()
{
    int status = 0;
    if (m_child > 0 && exited(m_child, &status))
        m_child = 0;
}

ShownWallpaper SwaybgDesktop::current()
{
    reap();
    // Ours, or one a previous run of the program left to keep the wallpaper on screen.
    const QList<pid_t> ours = SwaybgProcesses::find(kMarker, m_marker);
    if (ours.isEmpty())
        return {};
    return SwaybgProcesses::shown(SwaybgProcesses::arguments(ours.last()));
}

void SwaybgDesktop::keepScreens()
{
    std::vector<DesktopMonitor> monitors;
    if (m_screens && QGuiApplication::platformName() == QLatin1String("wayland")) {
        for (const QScreen *screen : QGuiApplication::screens()) {
            if (!screen->name().isEmpty())
                monitors.push_back({ screen->name().toUtf8(), screen->geometry(), false });
        }
        sortMonitors(monitors);
    }
    const std::lock_guard<std::mutex> hold(m_keptLock);
    m_kept = std::move(monitors);
}

std::vector<DesktopMonitor> SwaybgDesktop::monitors()
{
    const std::lock_guard<std::mutex> hold(m_keptLock);
    return m_kept;
}

std::unique_ptr<MonitorWatch> SwaybgDesktop::watchMonitors()
{
    if (!m_screens || QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    // The watch runs on the application's thread: it reads the screens there as they change.
    return std::make_unique<ScreenWatch>(m_screens, [this] {
        keepScreens();
        return monitors();
    });
}

pid_t SwaybgDesktop::start(const QList<QByteArray> &outputs)
{
    QList<QByteArray> arguments = QList<QByteArray> { "swaybg" } + outputs;
    arguments << "-c"
              << "#000000";
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &e : m_environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // What swaybg says goes to a file in memory: read when it ends at once, and never a pipe
    // that would stop it once full.
    const int said = ::memfd_create("swaybg", MFD_CLOEXEC);
    if (said < 0)
        throw AppError(
            QStringLiteral("Cannot start swaybg: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    SpawnSettings spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, said, 2);
    // It outlives the program: it must hold none of the program's files or sockets open.
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    // A session of its own (it outlives the program and its terminal), with no signal blocked or
    // ignored that the program blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    sigset_t usual;
    sigemptyset(&usual);
    for (int s : { SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD })
        sigaddset(&usual, s);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &usual);
    posix_spawnattr_setflags(
        &spawn.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error
        = ::posix_spawnp(&pid, argv[0], &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    if (error != 0) {
        ::close(said);
        if (error == ENOENT)
            throw AppError(QStringLiteral("Cannot show the wallpaper on %1: swaybg, which draws it there, is "
                                          "not installed (on Debian it is the package swaybg)")
                               .arg(m_name));
        throw AppError(
            QStringLiteral("Cannot start swaybg: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (clock.elapsed() < kStartMs) {
        if (exited(pid, &status)) {
            const QString words = lastWords(said);
            ::close(said);
            throw AppError(QStringLiteral("Cannot show the wallpaper on %1: swaybg, which draws it there, "
                                          "ended at once (%2). The desktop must let programs draw the "
                                          "background (the layer-shell interface of wlroots-based desktops).")
                               .arg(m_name,
                                   words.isEmpty() ? howItEnded(status)
                                                   : howItEnded(status) + QStringLiteral(": ") + words));
        }
        QThread::msleep(10);
    }
    ::close(said);
    return pid;
}

void SwaybgDesktop::end(pid_t pid)
{
    ::kill(pid, SIGTERM);
    if (pid != m_child)
        return; // left by an earlier run: no longer anyone's child but init's
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (!exited(pid, &status)) {
        if (clock.elapsed() > kEndMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(5);
    }
    m_child = 0;
}

void SwaybgDesktop::show(const ShownWallpaper &wallpaper)
{
    showOutputs(outputArguments("*", wallpaper));
}

void SwaybgDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    // The primary's first: the read-back gives it, and outputs that come later show it.
    QList<QByteArray> outputs = outputArguments("*", primaryWallpaper(wallpapers)->wallpaper);
    for (const MonitorWallpaper &w : wallpapers) {
        if (!w.monitor.name.isEmpty())
            outputs += outputArguments(w.monitor.name, w.wallpaper);
    }
    showOutputs(outputs);
}

void SwaybgDesktop::showOutputs(const QList<QByteArray> &outputs)
{
    reap();
    // swaybg would wait for ever for a compositor that takes its connection and never answers.
    requireWaylandAnswer(m_marker, DesktopCallTimeoutMs);
    const pid_t shown = start(outputs);
    for (const pid_t earlier : SwaybgProcesses::find(kMarker, m_marker)) {
        if (earlier != shown)
            end(earlier);
    }
    // An earlier child that had already ended is waited for here.
    reap();
    m_child = shown;
}
