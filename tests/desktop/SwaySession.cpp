// SPDX-License-Identifier: GPL-3.0-or-later
#include "SwaySession.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include "desktop/SwayIpc.h"
#include "desktop/SwaybgProcesses.h"
#include "system/AppError.h"

namespace {

// sway drops no privileges: as root it would refuse to start.
constexpr uid_t kUnprivileged = 65534;

bool asRoot()
{
    return ::geteuid() == 0;
}

// The command line prefix that runs a program as the compositor's uid.
QStringList asCompositorUser()
{
    // An empty prefix lets callers append the program and its arguments in either case; the first
    // element is then the program itself.
    if (!asRoot())
        return {};
    return { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kUnprivileged),
        QStringLiteral("--regid=%1").arg(kUnprivileged), QStringLiteral("--clear-groups") };
}

} // namespace

// Writes the configuration, spawns sway and blocks until its IPC socket answers, it exits or 10
// seconds pass. Failure is told through m_error, not by an exception, so error() is to be read
// before the session is used.
SwaySession::SwaySession(const QByteArray &extraConfig)
{
    const QByteArray home = folder();
    m_runtime = home + "/run";
    ::chmod(home.constData(), 0755);
    ::mkdir(m_runtime.constData(), 0700);
    QFile config(QString::fromLocal8Bit(home + "/config"));
    config.open(QIODevice::WriteOnly);
    // The extra lines first: sway reads swaybg_command only for outputs configured after it.
    config.write(extraConfig + "\nxwayland disable\noutput * resolution 640x480 bg #203040 solid_color\n");
    // Closed, and so flushed, before sway is spawned to read it.
    config.close();
    // sway makes its sockets in the runtime folder, which is mode 0700: under another uid it could
    // not even enter it unless it owned it.
    if (asRoot()) {
        for (const QByteArray &p : { home, m_runtime, home + "/config" }) {
            if (::chown(p.constData(), kUnprivileged, kUnprivileged) != 0)
                m_error = QStringLiteral("cannot hand %1 to uid %2")
                              .arg(QString::fromLocal8Bit(p))
                              .arg(kUnprivileged);
        }
    }

    // sway's swaybg is double-forked: this process adopts it, so that it can be waited for and
    // leaves no zombie behind.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QStringList command = asCompositorUser();
    command << QStringLiteral("sway") << QStringLiteral("-c") << QString::fromLocal8Bit(home + "/config");
    QList<QByteArray> argvBytes;
    for (const QString &c : command)
        argvBytes << c.toLocal8Bit();
    // These pointers reach into argvBytes, which must stay alive and unchanged until the spawn
    // below; the same holds for envp and envBytes.
    std::vector<char *> argv;
    for (QByteArray &a : argvBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The whole environment, nothing inherited: a DISPLAY or WAYLAND_DISPLAY of the caller's
    // session does not reach sway.
    QList<QByteArray> envBytes
        = { "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + m_runtime,
              "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman" };
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = home + "/sway.log";
    // The actions run in this order in the child: standard output goes to the log first, then
    // standard error is made a copy of it. The other way round, errors would miss the log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A command a file name smuggles in would run here, where the test looks for what it made.
    posix_spawn_file_actions_addchdir_np(&actions, home.constData());
    const int spawned = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno. The id is cleared because
    // the destructor signals whatever is above 0.
    if (spawned != 0) {
        m_pid = 0;
        m_error = QStringLiteral("cannot start sway (%1): install the test packages (scripts/setup.sh)")
                      .arg(QString::fromLocal8Bit(strerror(spawned)));
        return;
    }

    // Running once its IPC socket answers; the Wayland socket is made before it.
    QElapsedTimer clock;
    clock.start();
    // A socket's name can appear before anyone listens on it, so both names are needed and then an
    // answer. QDir::System lists sockets and leaves out the plain lock file beside the Wayland
    // one.
    while (clock.elapsed() < 10000) {
        const QDir run(QString::fromLocal8Bit(m_runtime));
        const QStringList sockets = run.entryList({ QStringLiteral("sway-ipc.*.sock") }, QDir::System);
        const QStringList displays = run.entryList({ QStringLiteral("wayland-*") }, QDir::System);
        if (!sockets.isEmpty() && !displays.isEmpty()) {
            m_socket = m_runtime + '/' + sockets.first().toLocal8Bit();
            m_display = displays.first().toLocal8Bit();
            if (SwayIpc::answers(m_socket))
                return;
        }
        int status = 0;
        // An early exit ends the wait at once. The child is reaped here, so its id may be used
        // again by the system and must not be signalled later.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            break;
        }
        QThread::msleep(20);
    }
    // Reached after an early exit or after the 10 seconds; in the second case m_pid is still set
    // and the destructor ends sway. The log's last 2000 bytes go into the message.
    QFile written(QString::fromLocal8Bit(log));
    written.open(QIODevice::ReadOnly);
    m_error
        = QStringLiteral("sway did not start: %1").arg(QString::fromLocal8Bit(written.readAll().right(2000)));
}

SwaySession::~SwaySession()
{
    // sway's own swaybg is double-forked: not sway's child, so ended by its own id.
    const QList<pid_t> swaybg
        = m_socket.isEmpty() ? QList<pid_t>() : SwaybgProcesses::find("SWAYSOCK", m_socket);
    // The swaybg list above is taken first, while sway still runs and its children can be found.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // Adopted by this process, so waitpid works on them; one that ended along with sway remains a
    // zombie until then, and its id is not given to another process.
    for (const pid_t p : swaybg) {
        ::kill(p, SIGTERM);
        int status = 0;
        ::waitpid(p, &status, 0);
    }
}

// Takes every ended child of this process, not swaybg alone, so call it when no other child's exit
// status is still wanted. It does not block: 0 (none has ended) or -1 (no children) stops the
// loop.
int SwaySession::reapAdopted()
{
    int reaped = 0;
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0)
        ++reaped;
    return reaped;
}

QMap<QString, QString> SwaySession::environment() const
{
    return { { QStringLiteral("WAYLAND_DISPLAY"), QString::fromLocal8Bit(m_display) },
        { QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLocal8Bit(m_runtime) },
        { QStringLiteral("SWAYSOCK"), QString::fromLocal8Bit(m_socket) } };
}

QByteArray SwaySession::folder() const
{
    return QFile::encodeName(m_dir.path());
}

bool SwaySession::run(const QByteArray &command)
{
    try {
        // sway answers with one result for each command in the text, so one failure among several
        // fails the call; so does an empty answer or an IPC error.
        const QJsonArray results = SwayIpc::ask(m_socket, SwayIpc::RunCommand, command).array();
        for (const QJsonValue &r : results) {
            if (!r.toObject().value(QLatin1String("success")).toBool())
                return false;
        }
        return !results.isEmpty();
    } catch (const AppError &) {
        return false;
    }
}

QList<QByteArray> SwaySession::outputs()
{
    // An IPC error gives an empty list, the same as no outputs.
    QList<QByteArray> names;
    try {
        for (const QJsonValue &o : SwayIpc::ask(m_socket, SwayIpc::GetOutputs, {}).array())
            names << o.toObject().value(QLatin1String("name")).toString().toUtf8();
    } catch (const AppError &) { }
    return names;
}

QByteArray SwaySession::addOutput()
{
    // The new name is found by comparing the outputs before and after: with A before and A and B
    // after, it returns B. Empty when the command failed or no new name showed up.
    const QList<QByteArray> before = outputs();
    if (!run("create_output"))
        return {};
    for (const QByteArray &name : outputs()) {
        if (!before.contains(name))
            return name;
    }
    return {};
}

QImage SwaySession::screenshot(const QByteArray &output) const
{
    QProcess grim;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLocal8Bit(m_runtime));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLocal8Bit(m_display));
    grim.setProcessEnvironment(env);
    QStringList command = asCompositorUser();
    command << QStringLiteral("grim") << QStringLiteral("-o") << QString::fromLocal8Bit(output)
            << QStringLiteral("-");
    // start() takes the arguments by reference, so it sees the list after takeFirst() has removed
    // the program from it.
    grim.start(command.takeFirst(), command);
    // A timeout or a failed grim gives a null image.
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PNG");
}
