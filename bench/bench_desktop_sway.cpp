// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a picture on sway: this program (SwayDesktop, over the IPC socket) beside sway's own
// `swaymsg output * bg PATH MODE`, on the same headless sway with two outputs, interleaved. Each
// time runs from the call until sway's new swaybg runs with the new picture (read from its
// /proc/PID/cmdline, the only place sway reports it). Prints medians of the runs, the median of
// the paired ratios and the load average.
//
// Usage: bench_desktop_sway [runs]   (needs sway, swaybg, swaymsg)
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "BenchFigures.h"
#include "PictureFixtures.h"
#include "SwaySession.h"
#include "desktop/SwayDesktop.h"
#include "desktop/SwaybgProcesses.h"

extern char **environ;

namespace {

// Polls sway's newest swaybg until it shows Path; false after five seconds.
bool waitForSwaybg(const QByteArray &socket, const QByteArray &path)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        const QList<pid_t> swaybg = SwaybgProcesses::find("SWAYSOCK", socket);
        if (!swaybg.isEmpty() && SwaybgProcesses::arguments(swaybg.last()).contains(path))
            return true;
        QThread::usleep(200);
    }
    return false;
}

bool runSwaymsg(const QByteArray &socket, const QByteArray &path)
{
    QList<QByteArray> bytes
        = { "swaymsg", "-q", "-s", socket, "output", "*", "bg", path, "stretch", "#000000" };
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;
    SwaySession sway;
    if (!sway.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(sway.error()));
        return 2;
    }
    sway.addOutput();

    // Pictures sway's uid can read; each run shows another one than the run before.
    const QByteArray folder = sway.folder();
    QList<QByteArray> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures << folder + "/photo" + QByteArray::number(i) + ".jpg";
        writeBytes(pictures.last(), encodeJpeg(noisyPicture(1920, 1080, quint32(i + 1), 10), 90));
        ::chmod(pictures.last().constData(), 0644);
    }
    std::printf("sway 1.7 headless, %lld outputs of 640x480; 1920x1080 JPEGs; %d runs each, interleaved\n",
        static_cast<long long>(sway.outputs().size()), runs);
    std::printf("load average before: %s\n", loadAverage().c_str());

    SwayDesktop desktop(sway.socket());
    int next = 0;
    const auto ours = [&]() {
        const QByteArray &p = pictures[next++ % pictures.size()];
        QElapsedTimer clock;
        clock.start();
        desktop.showWallpaper({ p, DesktopStyle::Stretch });
        const bool ok = waitForSwaybg(sway.socket(), p);
        const double t = clock.nsecsElapsed() / 1e9;
        SwaySession::reapAdopted();
        return ok ? t : -1;
    };
    const auto theirs = [&]() {
        const QByteArray &p = pictures[next++ % pictures.size()];
        QElapsedTimer clock;
        clock.start();
        const bool ok = runSwaymsg(sway.socket(), p) && waitForSwaybg(sway.socket(), p);
        const double t = clock.nsecsElapsed() / 1e9;
        SwaySession::reapAdopted();
        return ok ? t : -1;
    };
    // Warm the page cache, swaybg's libraries and the socket once.
    ours();
    theirs();

    std::vector<double> a, b, ratios;
    bool failed = false;
    for (int i = 0; i < runs; ++i) {
        // A B, then B A: neither always goes first.
        double x = 0, y = 0;
        if (i % 2 == 0) {
            x = ours();
            y = theirs();
        } else {
            y = theirs();
            x = ours();
        }
        failed = failed || x < 0 || y < 0;
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
    }
    std::printf("\n%-28s %12s %14s %14s %8s\n", "until the new swaybg runs", "ours ms", "swaymsg ms",
        "ours/swaymsg", "target");
    std::printf("%-28s %12.1f %14.1f %14.2f %8s%s\n", "Stretch, every output", median(a) * 1e3,
        median(b) * 1e3, median(ratios), "<=1.00", failed ? "  (a run timed out)" : "");
    std::printf("load average after: %s\n", loadAverage().c_str());
    return failed ? 1 : 0;
}
