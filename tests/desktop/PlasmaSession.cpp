// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlasmaSession.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

// Runs a Plasma session of its own for tests: a message bus, then a display server (Xvfb for one
// screen, a virtual kwin_wayland for more), then kactivitymanagerd and plasmashell. The order
// matters, because each step puts addresses into this process's environment that later children
// inherit through environ. Once the shell answers, scripts sent over D-Bus read its state.
// Stopping goes the other way round and finds processes by walking /proc rather than from a list,
// so services started by the bus are ended too. A stored process id of 0 means not running.
extern char **environ;

namespace {

// xcb allocates its replies with malloc, so a unique_ptr that holds one has to release it with
// free().
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// One line from Fd, waited for up to TimeoutMs; empty when none came.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.endsWith('\n')) {
        // The limit covers the whole line, not each byte: with 10000 ms allowed and 4000 gone,
        // poll() waits at most 6000 more.
        const int left = timeoutMs - int(clock.elapsed());
        pollfd p = { fd, POLLIN, 0 };
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return {};
        char c;
        // Reads byte by byte so as to take nothing past the newline. End of file, as when the
        // writer died, also gives an empty result, without waiting out the time.
        if (::read(fd, &c, 1) != 1)
            return {};
        line += c;
    }
    return line.trimmed();
}

// Every process below this one: the parent of each is read from /proc/PID/stat.
std::vector<pid_t> descendants()
{
    std::multimap<pid_t, pid_t> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "PID (NAME) STATE PPID ...": the name may hold anything, so read after its last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // After the last ')' and the space, field 0 is the state and field 1 the parent: "42 (a)
        // b) S 7 ..." leaves "S 7 ...", so 42 is filed under 7.
        if (fields.size() > 1)
            children.emplace(pid_t(fields[1].toInt()), pid);
    }
    std::vector<pid_t> found;
    // Walks down from this process, which is not itself in the result; each child found becomes a
    // parent to look up in turn.
    std::vector<pid_t> parents = { ::getpid() };
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second);
        }
    }
    return found;
}

void reapAll()
{
    // Takes any ended child, including those adopted as subreaper. WNOHANG makes it stop, without
    // blocking, once no ended child is left.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
}

// An ended child keeps its process id until it is reaped and would still answer signal 0, so
// reaping has to come first.
bool alive(pid_t pid)
{
    reapAll();
    return ::kill(pid, 0) == 0;
}

// Ends Pids with SIGTERM, and with SIGKILL those still there after a while.
void endAll(const std::vector<pid_t> &pids)
{
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        bool any = false;
        for (pid_t pid : pids)
            any = any || alive(pid);
        // An empty list ends here at once, so callers need not check for one.
        if (!any)
            return;
        if (clock.elapsed() > 3000)
            break;
        QThread::msleep(20);
    }
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    // SIGKILL takes effect a little later, so this waits for each process to be gone, with no time
    // limit.
    for (pid_t pid : pids) {
        while (alive(pid))
            QThread::msleep(10);
    }
}

QString kactivitymanagerd()
{
    // Debian keeps it in the multiarch folder's libexec.
    for (const QString &dir : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/%1/libexec/kactivitymanagerd").arg(dir);
        if (QFile::exists(path))
            return path;
    }
    return QStringLiteral("/usr/libexec/kactivitymanagerd");
}

} // namespace

pid_t PlasmaSession::spawn(const std::vector<QByteArray> &argv, const QString &log, int passFd)
{
    // The pointers lead into the caller's byte arrays, which outlive the call; the list must end
    // with a null pointer.
    std::vector<char *> args;
    for (const QByteArray &a : argv)
        args.push_back(const_cast<char *>(a.constData()));
    args.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(m_logs.filePath(log));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Has to follow the opening of 1, so that errors land in the same log as normal output.
    // O_APPEND keeps what an earlier start wrote to that log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child finds the descriptor as number 3, which the command lines name. The copy stays
    // open across exec, while the pipe's own ends are close-on-exec.
    if (passFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

QString PlasmaSession::start(int width, int height, int screens)
{
    // Whatever daemonises below us comes back to us, not to init, so Stop() can find it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe");
    m_bus = spawn({ "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3" },
        QStringLiteral("bus.log"), pipeFds[1]);
    ::close(pipeFds[1]);
    // Our copy of the write end is closed by now, so a bus that dies early shows as end of file
    // rather than as a full 10 s wait.
    const QByteArray address = readLine(pipeFds[0], 10000);
    ::close(pipeFds[0]);
    // From here on, a failed start leaves running what was already started, until stop() is
    // called.
    if (m_bus == 0 || address.isEmpty())
        return QStringLiteral("dbus-daemon did not start");

    // What a Plasma session's programs find in their environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_FULL_SESSION", "true");
    qputenv("KDE_SESSION_VERSION", "5");
    if (const QString failed = screens > 1 ? startWayland(width, height, screens) : startX(width, height);
        !failed.isEmpty())
        return failed;

    // The process id is not kept; stop() finds this process among the descendants.
    if (spawn({ kactivitymanagerd().toLocal8Bit() }, QStringLiteral("kactivitymanagerd.log")) == 0)
        return QStringLiteral(
            "kactivitymanagerd did not start (is the package kactivitymanagerd installed?)");
    return startShell(screens);
}

QString PlasmaSession::startX(int width, int height)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe");
    // With -displayfd Xvfb picks a free display number itself and writes it to descriptor 3 once
    // it accepts clients, so reading that line is also the wait for readiness. 800 by 600 gives
    // the screen "800x600x24".
    m_server = spawn({ "Xvfb", "-displayfd", "3", "-screen", "0",
                         QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24", "-nolisten",
                         "tcp", "-noreset", "+extension", "GLX" },
        QStringLiteral("xvfb.log"), pipeFds[1]);
    ::close(pipeFds[1]);
    const QByteArray number = readLine(pipeFds[0], 10000);
    ::close(pipeFds[0]);
    if (m_server == 0 || number.isEmpty())
        return QStringLiteral("Xvfb did not start (is the package xvfb installed?)");
    m_display = ':' + number;
    qputenv("DISPLAY", m_display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return {};
}

QString PlasmaSession::startWayland(int width, int height, int screens)
{
    // kwin_wayland carries a file capability that a container refuses to grant; a copy has none
    // and keeps the name kwin_wayland, which kwin looks for.
    const QString bin = m_logs.filePath(QStringLiteral("bin"));
    const QString kwin = bin + QStringLiteral("/kwin_wayland");
    QDir().mkpath(bin);
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), kwin))
        return QStringLiteral("no /usr/bin/kwin_wayland to copy (is the package kwin-wayland installed?)");
    QFile::setPermissions(kwin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Keeps kwin and the programs after it from inheriting an X display.
    qunsetenv("DISPLAY");
    const QByteArray socket = "tapestrel-kwin";
    m_server = spawn(
        { QFile::encodeName(kwin), "--virtual", "--socket", socket, "--width", QByteArray::number(width),
            "--height", QByteArray::number(height), "--output-count", QByteArray::number(screens) },
        QStringLiteral("kwin.log"));
    // kwin is given no descriptor to report on, so the appearance of its socket in the runtime
    // folder is the sign that it is up.
    const QString path
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + QString::fromLatin1(socket);
    QElapsedTimer clock;
    clock.start();
    while (m_server != 0 && !QFile::exists(path)) {
        // Gives up at once when kwin has ended, instead of waiting out the 20 s.
        if (clock.elapsed() > 20000 || !alive(m_server))
            return QStringLiteral("kwin_wayland did not start");
        QThread::msleep(20);
    }
    qputenv("WAYLAND_DISPLAY", socket);
    qputenv("QT_QPA_PLATFORM", "wayland");
    return {};
}

namespace {

// Only builds the message; the caller sends it and picks the timeout, and startShell() sends the
// same one repeatedly.
QDBusMessage evaluateScript(const QString &script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
        QStringLiteral("evaluateScript"));
    call.setArguments({ script });
    return call;
}

} // namespace

QJsonArray PlasmaSession::wallpaperPerDesktop()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(evaluateScript(QStringLiteral(R"(
        print(JSON.stringify(desktops().map(function (d) {
            d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
            return { screen: d.screen, plugin: d.wallpaperPlugin, image: d.readConfig("Image"),
                     fillMode: d.readConfig("FillMode") };
        })));)")));
    // The reply's first argument is the text the script printed. An error reply or text that is
    // not JSON gives an empty array.
    return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
}

QString PlasmaSession::startShell(int screens)
{
    m_shell = spawn({ "plasmashell", "--no-respawn" }, QStringLiteral("plasmashell.log"));
    if (m_shell == 0)
        return QStringLiteral("plasmashell did not start (is the package plasma-workspace installed?)");
    // The bus name comes before the desktops: ready when a script sees one for every screen.
    const QDBusMessage count = evaluateScript(QStringLiteral("print(desktops().length)"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        // Checked on each round, so a crash at start is reported with the end of its log instead
        // of as a timeout.
        if (!alive(m_shell))
            return QStringLiteral("plasmashell ended at start:\n")
                + QString::fromLocal8Bit(shellLog().right(2000));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(count, QDBus::Block, 2000);
        // Until the shell has its bus name the call returns an error, which counts as not ready;
        // so does a reply with too few desktops.
        if (reply.type() == QDBusMessage::ReplyMessage
            && reply.arguments().value(0).toString().toInt() >= screens)
            return {};
        QThread::msleep(50);
    }
    return QStringLiteral("plasmashell showed no desktop within 30 s:\n")
        + QString::fromLocal8Bit(shellLog().right(2000));
}

void PlasmaSession::stopShell()
{
    if (m_shell == 0)
        return;
    endAll({ m_shell });
    // Cleared so that a second call does nothing and the old id, which the system may reuse, is
    // not signalled again.
    m_shell = 0;
    // Gone from the bus, too, before anyone asks for it.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QElapsedTimer clock;
    clock.start();
    // The bus drops the name only when it notices the closed connection, which can be after the
    // process has ended. The wait is limited to 5 s.
    while (bus && bus->isServiceRegistered(QStringLiteral("org.kde.plasmashell")) && clock.elapsed() < 5000)
        QThread::msleep(20);
}

void PlasmaSession::stop()
{
    if (m_bus == 0)
        return;
    stopShell();
    // The bus and the display server are spared in this first round, so that the other programs
    // can still reach them while they shut down.
    std::vector<pid_t> rest;
    for (pid_t pid : descendants()) {
        if (pid != m_bus && pid != m_server)
            rest.push_back(pid);
    }
    endAll(rest);
    // Whatever those left behind (a service the bus started as they went), then the bus and the
    // server.
    rest.clear();
    for (pid_t pid : descendants()) {
        if (pid != m_server)
            rest.push_back(pid);
    }
    endAll(rest);
    // By now this is the display server and anything that appeared in the meantime.
    endAll(descendants());
    m_bus = 0;
    m_server = 0;
}

int PlasmaSession::processesLeft()
{
    // Ended children still have a /proc entry until they are reaped and would be counted
    // otherwise.
    reapAll();
    return int(descendants().size());
}

QImage PlasmaSession::screenshot() const
{
    // Only startX() sets the display name, so a Wayland session gives a null image.
    if (m_display.isEmpty())
        return {};
    xcb_connection_t *c = xcb_connect(m_display.constData(), nullptr);
    // xcb_connect() returns an object even when it fails, so the error has to be asked for, and
    // the object released, in that case too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> r(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
            screen->height_in_pixels, ~0u),
        nullptr));
    QImage image;
    // The QImage constructor only wraps the reply's memory, which is freed on return; copy() gives
    // the result pixels of its own. Without a reply the image stays null.
    if (r)
        image = QImage(xcb_get_image_data(r.get()), screen->width_in_pixels, screen->height_in_pixels,
            QImage::Format_RGB32)
                    .copy();
    xcb_disconnect(c);
    return image;
}

// Holds the output of every shell start in this session, since the log is appended to; empty when
// it cannot be opened.
QByteArray PlasmaSession::shellLog() const
{
    QFile log(m_logs.filePath(QStringLiteral("plasmashell.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}
