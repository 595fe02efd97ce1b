// SPDX-License-Identifier: GPL-3.0-or-later
// A picture for each of three 1920x1080 monitors against three changes of one monitor each, of
// the same three pictures (6000x4000 photograph-like JPEGs, Stretch), interleaved: on the bare X
// root (a private 5760x1080 Xvfb laid out as three monitors beside a 1920x1080 one), and for the
// picture composed across the monitors for GNOME, Cinnamon and MATE beside three renders of one
// monitor each, each pair taken one way round and the other in turn. Printed: the medians of wall
// and CPU time, the median of the per-run ratios beside the limit of 1 (no more than the sum of
// the three), and the extra peak of resident memory of a change beside its limit of 25 MiB.
//
// Usage: bench_each_monitor [runs]   (needs Xvfb and xrandr)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "desktop/ComposedMonitors.h"
#include "desktop/WPProc.h"
#include "desktop/X11Desktop.h"
#include "picture/WallpaperRender.h"

namespace {

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Run
{
    double wall = 0;
    double cpu = 0;
    double extraPeakMiB = 0;
};

template<typename F> Run measure(F &&work)
{
    Run run;
    run.extraPeakMiB = extraPeakMiB([&] {
        const double wall = wallSeconds(), cpu = cpuSeconds();
        work();
        run.wall = wallSeconds() - wall;
        run.cpu = cpuSeconds() - cpu;
    });
    return run;
}

struct Series
{
    std::vector<double> wall, cpu, peak;
    void add(const Run &r)
    {
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        peak.push_back(r.extraPeakMiB);
    }
};

void print(const char *what, const Series &each, const Series &three)
{
    std::printf("%-26s %9.1f %9.1f %11.1f %11.1f %7.2f %7.2f %7s %8.1f %8.1f %6s\n", what,
        median(each.wall) * 1e3, median(each.cpu) * 1e3, median(three.wall) * 1e3, median(three.cpu) * 1e3,
        medianRatio(each.wall, three.wall), medianRatio(each.cpu, three.cpu), "<=1.00",
        *std::max_element(each.peak.begin(), each.peak.end()), median(three.peak), "<=25");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    const QRect monitors[] = { { 0, 0, 1920, 1080 }, { 1920, 0, 1920, 1080 }, { 3840, 0, 1920, 1080 } };
    PrivateXServer three(QSize(5760, 1080));
    PrivateXServer one(QSize(1920, 1080));
    if (three.display().isEmpty() || one.display().isEmpty()
        || !three.setMonitors({ monitors[0], monitors[1], monitors[2] })) {
        std::fprintf(stderr, "%s\n", qPrintable(three.error() + one.error()));
        return 2;
    }
    QTemporaryDir dir;
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("photo%1.jpg").arg(i)));
        writeBytes(path, encodeJpeg(noisyPicture(6000, 4000, quint32(42 + i), 10), 90));
        pictures.push_back(path);
    }
    X11Desktop threeDesktop(three.display());
    X11Desktop oneDesktop(one.display());
    std::vector<MonitorWallpaper> wallpapers;
    const std::vector<DesktopMonitor> listed = threeDesktop.monitors();
    for (size_t i = 0; i < listed.size() && i < pictures.size(); ++i)
        wallpapers.push_back({ listed[i], { pictures[i], DesktopStyle::Stretch } });
    const QString cache = dir.filePath(QStringLiteral("cache"));

    // One change of each first: the files are read from the disk cache from then on.
    SetWallpapers(threeDesktop, wallpapers);
    for (const QByteArray &p : pictures)
        SetWallpaper(oneDesktop, p, WallpaperStyle::Stretch);

    Series xEach, xThree, composedEach, composedThree;
    const auto xEachRun = [&] {
        xEach.add(measure([&] { SetWallpapers(threeDesktop, wallpapers); }));
    };
    const auto xThreeRun = [&] {
        xThree.add(measure([&] {
            for (const QByteArray &p : pictures)
                SetWallpaper(oneDesktop, p, WallpaperStyle::Stretch);
        }));
    };
    const auto composedEachRun = [&] {
        composedEach.add(measure([&] { removeComposedExcept(cache, composeMonitors(wallpapers, cache)); }));
    };
    const auto composedThreeRun = [&] {
        composedThree.add(measure([&] {
            QImage canvas(1920, 1080, QImage::Format_RGB32);
            for (const QByteArray &p : pictures)
                renderWallpaper(p, DesktopStyle::Stretch, qRgb(0, 0, 0), canvas);
        }));
    };
    // Every other run takes each pair the other way round, so that neither side always comes
    // first (after the X server's work, or with the caches as the other side left them).
    const auto inTurn = [](int run, const auto &first, const auto &second) {
        if (run % 2 == 0) {
            first();
            second();
        } else {
            second();
            first();
        }
    };
    for (int run = 0; run < runs; ++run) {
        inTurn(run, xEachRun, xThreeRun);
        inTurn(run, composedEachRun, composedThreeRun);
    }
    std::printf("three 6000x4000 JPEGs q90, Stretch; %d runs, interleaved; load average before: %s\n\n", runs,
        loadAverage().c_str());
    std::printf("%-26s %9s %9s %11s %11s %7s %7s %7s %8s %8s %6s\n", "", "each ms", "each cpu", "3 x one ms",
        "3 x one cpu", "wall", "cpu", "limit", "+MiB", "one +MiB", "limit");
    print("X root, three monitors", xEach, xThree);
    print("composed for GNOME", composedEach, composedThree);
    std::printf("\nload average after: %s\n"
                "each: one change with a picture for each of three 1920x1080 monitors; 3 x one: the same "
                "three pictures as three changes of one 1920x1080 monitor (X root) or three renders at "
                "1920x1080 (composed). wall, cpu: medians of the per-run ratios each / 3 x one. +MiB: the "
                "largest extra peak of resident memory of a change, beside the median for 3 x one.\n",
        loadAverage().c_str());
    return 0;
}
