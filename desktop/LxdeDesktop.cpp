// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/LxdeDesktop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QFile>

#include "desktop/ComposedMonitors.h"
#include "desktop/DesktopCall.h"
#include "desktop/PixbufFormats.h"
#include "desktop/SessionFolders.h"
#include "desktop/X11MonitorWatch.h"
#include "desktop/X11Monitors.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"

// Sets LXDE's wallpaper by running pcmanfm as a child process, and learns what is shown by reading
// the desktop's own settings file. Both show and showEach end in hand, which checks the socket
// file, runs the command under a time limit, then polls the settings file until it names the new
// picture and mode. Reading back goes through the same parser, so current and hand compare the
// same raw bytes. m_composed and m_composedPrimary tie the two directions together: they let
// current turn a composed picture back into the primary monitor's.
extern char **environ;

namespace {

using namespace std::chrono_literals;

// What the desktop keeps in its file's "[*]" group, byte for byte as pcmanfm writes it.
struct DesktopItems
{
    QByteArray wallpaper;
    // Stays empty when the group has no such key; current then reports no wallpaper, as for an
    // unknown mode.
    QByteArray mode;
};

// Scans line by line and keeps only keys that follow a "[*]" header, until the next line starting
// with "[". If a key occurs twice, the later one wins.
DesktopItems readDesktopItems(const QString &file)
{
    DesktopItems items;
    bool inCommonGroup = false;
    for (const QByteArray &line : readWholeFile(file).bytes.split('\n')) {
        if (line.startsWith('[')) {
            inCommonGroup = line == "[*]";
            continue;
        }
        if (!inCommonGroup)
            continue;
        // The "=" is part of the prefix, so "wallpaper_mode=crop" fails this test and reaches the
        // next one. The numbers passed to mid are the prefix lengths, 10 and 15.
        if (line.startsWith("wallpaper="))
            items.wallpaper = line.mid(10);
        else if (line.startsWith("wallpaper_mode="))
            items.mode = line.mid(15);
    }
    return items;
}

// Keeps fractions for the error messages: 2500 ms gives "2.5", 8000 ms gives "8".
QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0);
}

// Runs Arguments (Arguments[0] looked up on PATH) with no input or output, and waits for it
// within Limit; past that it is killed by its process id. Returns the exit status, or nothing
// when it was killed.
std::optional<int> runWithin(const QList<QByteArray> &arguments, std::chrono::milliseconds limit)
{
    // The pointers lead into the byte arrays of arguments, which must stay alive and unchanged
    // until the spawn has returned. The list ends with a null pointer, as exec requires.
    std::vector<char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Signals as a new program expects them, whatever this process blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the mask and the default set stored above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // The spawn functions return the error number instead of setting errno, so it is this result
    // that goes into the message.
    const int error = ::posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0)
        throw AppError(QStringLiteral("Cannot run %1 to give LXDE its wallpaper: %2")
                           .arg(QString::fromUtf8(arguments.first()), qt_error_string(error)));

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 at once while the child runs. The child is looked at before the clock,
        // so one that has just ended still counts even at the deadline.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A child ended by a signal reports as a shell would: SIGTERM (15) gives 143. That is
        // never 0, so hand treats it as a failure.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The child's status cannot be had, so a non-zero status stands in for it. An interrupted
        // call goes on to the deadline check and is tried again.
        if (done < 0 && errno != EINTR)
            return 127;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie; a signal
            // arriving meanwhile only restarts the wait.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            return std::nullopt;
        }
        std::this_thread::sleep_for(2ms);
    }
}

} // namespace

QString pcmanfmSocketFile(const SessionEnvironment &environment)
{
    // pcmanfm splits DISPLAY at its last ':' into host and number ("host:10.0" -> "host", 10).
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    // For ":0" the host is empty and the number 0, so the name ends in "pcmanfm-socket--0".
    // Without a colon the result is the same.
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    QString host;
    int number = 0;
    if (colon >= 0) {
        host = display.left(colon);
        const QString rest = display.mid(colon + 1);
        qsizetype digits = 0;
        while (digits < rest.size() && rest[digits].isDigit())
            ++digits;
        // Stops at the screen part: "10.0" has two leading digits and gives 10. No digits at all
        // give 0.
        number = rest.left(digits).toInt();
    }
    return QStringLiteral("%1/pcmanfm-socket-%2-%3").arg(sessionRuntimeFolder(environment), host).arg(number);
}

// The folder "LXDE" in the settings path must match the --profile option in hand, or the poll
// there would watch a different file from the one written.
LxdeDesktop::LxdeDesktop(const SessionEnvironment &environment)
    : LxdeDesktop(sessionConfigFolder(environment) + QStringLiteral("/pcmanfm/LXDE/desktop-items-0.conf"),
        pcmanfmSocketFile(environment), std::chrono::milliseconds(DesktopCallTimeoutMs),
        environment.value(QStringLiteral("DISPLAY")).toLocal8Bit(),
        sessionCacheFolder(environment) + QStringLiteral("/tapestrel"))
{ }

// An empty x11Display or cacheFolder makes monitors return an empty list; without cacheFolder,
// showEach also falls back to the primary picture.
LxdeDesktop::LxdeDesktop(QString configFile, QString socketFile, std::chrono::milliseconds timeLimit,
    QByteArray x11Display, QString cacheFolder)
    : m_configFile(std::move(configFile))
    , m_socketFile(std::move(socketFile))
    , m_timeLimit(timeLimit)
    , m_x11Display(std::move(x11Display))
    , m_cacheFolder(std::move(cacheFolder))
{ }

std::vector<DesktopMonitor> LxdeDesktop::monitors()
{
    if (m_x11Display.isEmpty() || m_cacheFolder.isEmpty())
        return {};
    return x11DisplayMonitors(m_x11Display);
}

std::unique_ptr<MonitorWatch> LxdeDesktop::watchMonitors()
{
    if (m_x11Display.isEmpty())
        return nullptr;
    return X11MonitorWatch::create(m_x11Display);
}

QString LxdeDesktop::name() const
{
    return QStringLiteral("LXDE");
}

bool LxdeDesktop::showsWebP() const
{
    return pixbufLoadsWebP();
}

ShownWallpaper LxdeDesktop::current()
{
    const DesktopItems items = readDesktopItems(m_configFile);
    if (items.wallpaper.isEmpty())
        return {};
    // Our composed picture reads back as the primary monitor's.
    if (!m_composed.isEmpty() && items.wallpaper == m_composed && items.mode == "screen")
        return m_composedPrimary;
    ShownWallpaper shown;
    shown.FileName = items.wallpaper;
    if (items.mode == "center")
        shown.Style = DesktopStyle::Center;
    else if (items.mode == "tile")
        shown.Style = DesktopStyle::Tile;
    // "screen" stretches one picture over all monitors together: Stretch on one screen.
    else if (items.mode == "stretch" || items.mode == "screen")
        shown.Style = DesktopStyle::Stretch;
    else if (items.mode == "fit")
        shown.Style = DesktopStyle::Fit;
    else if (items.mode == "crop")
        shown.Style = DesktopStyle::Fill;
    else // "color" (no picture) or something unknown
        return {};
    return shown;
}

void LxdeDesktop::show(const ShownWallpaper &wallpaper)
{
    // pcmanfm calls Fill "crop" (zoom or crop).
    hand(wallpaper.FileName, wallpaper.Style == DesktopStyle::Fill ? "crop" : styleWord(wallpaper.Style));
    // Reached only when hand succeeded; if it throws, a composed picture still on screen keeps
    // being recognised.
    m_composed.clear();
}

void LxdeDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    const ShownWallpaper &primary = primaryWallpaper(wallpapers)->wallpaper;
    if (m_cacheFolder.isEmpty() || wallpapers.size() == 1) {
        show(primary);
        return;
    }
    // Both members change only after the composed picture was accepted, so a failure leaves the
    // previous pair intact.
    m_composed = showComposed(
        wallpapers, m_cacheFolder, [this](const QByteArray &composed) { hand(composed, "screen"); });
    m_composedPrimary = primary;
}

void LxdeDesktop::hand(const QByteArray &fileName, const QByteArray &mode)
{
    const QString name = QString::fromUtf8(fileName);
    if (fileName.contains('\n'))
        throw AppError(
            QStringLiteral("Cannot give \"%1\" to LXDE: pcmanfm cannot take a file name with a line break")
                .arg(name));
    if (!QFile::exists(m_socketFile))
        throw AppError(QStringLiteral("LXDE's desktop is not running: pcmanfm's socket %1 does not exist "
                                      "(pcmanfm --desktop draws LXDE's wallpaper)")
                           .arg(m_socketFile));

    // Taken before the command starts, so its running time counts against the poll below: with a
    // limit of 8 s, a command that takes 3 s leaves about 5 s.
    const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
    // The name goes inside the option's own argument, so that one starting with "-" is never
    // read as an option.
    const std::optional<int> status = runWithin(
        { "pcmanfm", "--profile=LXDE", "--set-wallpaper=" + fileName, "--wallpaper-mode=" + mode },
        m_timeLimit);
    if (!status)
        throw AppError(
            QStringLiteral("pcmanfm did not hand the wallpaper to LXDE's desktop within %1 s and was "
                           "stopped (is the desktop, pcmanfm --desktop, still running?)")
                .arg(seconds(m_timeLimit)));
    if (*status != 0)
        throw AppError(
            QStringLiteral("pcmanfm could not hand the wallpaper to LXDE's desktop (exit status %1)")
                .arg(*status));

    // The desktop writes its file after pcmanfm has returned.
    for (;;) {
        // Both values must match, since a new mode for the same picture changes only one of them.
        // The file is read before the clock is checked, so it is read at least once even if the
        // command used up the limit.
        const DesktopItems items = readDesktopItems(m_configFile);
        if (items.wallpaper == fileName && items.mode == mode)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw AppError(
                QStringLiteral("LXDE's desktop did not take \"%1\" as the wallpaper within %2 s: %3 "
                               "names \"%4\" in mode \"%5\"")
                    .arg(name, seconds(m_timeLimit), m_configFile, QString::fromUtf8(items.wallpaper),
                        QString::fromUtf8(items.mode)));
        std::this_thread::sleep_for(5ms);
    }
}
