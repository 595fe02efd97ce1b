// SPDX-License-Identifier: GPL-3.0-or-later
// Changing the wallpaper on KDE Plasma: the time from the call until the shell's own script reads
// the new picture back, for this program's backend beside the shell's own tool
// (plasma-apply-wallpaperimage), interleaved in the same run on the same headless shell. Prints
// medians, the median of the paired ratios and the load average.
//
// Usage: tests/run-isolated.sh build/bench/bench_desktop_plasma [runs]
//   (starts its own Xvfb, session bus and plasmashell; needs plasma-workspace)
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "PictureFixtures.h"
#include "PlasmaSession.h"
#include "desktop/PlasmaDesktop.h"
#include "system/AppError.h"

extern char **environ;

namespace {

// The file the first screen's desktop holds, as the shell's script reads it.
QByteArray shownFile()
{
    return plasmaImageFile(runPlasmaScript(QStringLiteral(R"(var d = desktops().filter(function (d) {
            return d.screen == 0; })[0];
        d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
        print(d.readConfig("Image"));)")));
}

// Polls the read-back until it names File; false after ten seconds.
bool waitUntilShown(const QByteArray &file)
{
    QElapsedTimer clock;
    clock.start();
    while (shownFile() != file) {
        if (clock.elapsed() > 10000)
            return false;
    }
    return true;
}

// Runs a tool directly (argument vector, no shell) and waits for it; its exit status.
bool runTool(const std::vector<QByteArray> &argv)
{
    std::vector<char *> args;
    for (const QByteArray &a : argv)
        args.push_back(const_cast<char *>(a.constData()));
    args.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;
    if (QStandardPaths::findExecutable(QStringLiteral("plasma-apply-wallpaperimage")).isEmpty()) {
        std::fprintf(stderr, "plasma-apply-wallpaperimage is not installed (package plasma-workspace)\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") || !qEnvironmentVariableIsSet("HOME")) {
        std::fprintf(stderr, "run it through tests/run-isolated.sh: the shell writes to HOME\n");
        return 2;
    }

    PlasmaSession session;
    const QString failed = session.start(1920, 1080);
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failed));
        return 2;
    }

    // Two photograph-like 1920x1080 JPEGs for each side, so that every call is a change.
    QTemporaryDir dir;
    QByteArray ours[2], theirs[2];
    for (int i = 0; i < 2; ++i) {
        ours[i] = QFile::encodeName(dir.filePath(QStringLiteral("ours-%1.jpg").arg(i)));
        theirs[i] = QFile::encodeName(dir.filePath(QStringLiteral("theirs-%1.jpg").arg(i)));
        writeBytes(ours[i], encodeJpeg(noisyPicture(1920, 1080, quint32(1 + i), 10), 90));
        writeBytes(theirs[i], encodeJpeg(noisyPicture(1920, 1080, quint32(11 + i), 10), 90));
    }

    PlasmaDesktop desktop(PlasmaDesktop::imagePluginFolder(QStringLiteral("5")));
    const auto setOurs = [&](const QByteArray &file) {
        desktop.showWallpaper({ file, DesktopStyle::Stretch });
        return waitUntilShown(file);
    };
    const auto setTheirs = [&](const QByteArray &file) {
        return runTool({ "plasma-apply-wallpaperimage", file }) && waitUntilShown(file);
    };

    std::printf(
        "KDE Plasma 5 headless on Xvfb 1920x1080, 1920x1080 JPEGs, %d runs, interleaved; load average "
        "before: %s\n",
        runs, loadAverage().c_str());
    bool ok = true;
    try {
        // Warm both: the tool's libraries in the page cache, the shell's script engine.
        ok = setOurs(ours[1]) && setTheirs(theirs[1]);
        std::vector<double> ourTimes, theirTimes, ratios;
        for (int i = 0; ok && i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            ok = setOurs(ours[i % 2]);
            const double a = clock.nsecsElapsed() / 1e6;
            clock.restart();
            ok = ok && setTheirs(theirs[i % 2]);
            const double b = clock.nsecsElapsed() / 1e6;
            ourTimes.push_back(a);
            theirTimes.push_back(b);
            ratios.push_back(a / b);
        }
        if (ok) {
            std::printf("\n%-36s %10s %28s %12s %7s\n", "change until the shell reads it back", "ours ms",
                "plasma-apply-wallpaperimage ms", "ours/theirs", "target");
            std::printf("%-36s %10.1f %28.1f %12.2f %7s\n", "median", median(ourTimes), median(theirTimes),
                median(ratios), "<=1.00");
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        ok = false;
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    session.stop();
    if (!ok) {
        std::fprintf(stderr, "a change was not read back within 10 s\n");
        return 1;
    }
    return 0;
}
