// SPDX-License-Identifier: GPL-3.0-or-later
// Two 1920x1080 monitors side by side on one X root (a private 3840x1080 Xvfb laid out with
// xrandr) and a 6000x4000 photograph-like JPEG, in each style: this program (resident, the way it
// runs in the tray) beside xwallpaper and feh, interleaved, with the median of the per-pair
// ratios and the extra peak memory of a change. Then what the second monitor costs: the same
// change on a root that is one 1920x1080 monitor, interleaved with the two-monitor one; about 1
// when both monitors share one decode.
//
// Last, the way pixels travel: shared memory beside PutImage on a 3840x2160 root, for the
// 6000x4000 JPEG in Stretch and for a 64x48 one in Tile, where the upload is nearly all the work.
//
// xwallpaper lays a picture out per RandR CRTC, and Xvfb has one CRTC spanning its root: on this
// server xwallpaper shows one picture across both monitors. feh lays out per monitor, as we do.
//
// Usage: bench_monitors_x11 [runs]   (needs Xvfb, xrandr, xwallpaper, feh)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "BenchProcess.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "desktop/WPProc.h"
#include "desktop/X11Desktop.h"

namespace {

struct Style
{
    const char *name;
    TWallpaperStyle style;
    const char *xwallpaper;
    const char *feh;
};
const Style kStyles[] = { { "Stretch", WallpaperStyle::Stretch, "--stretch", "--bg-scale" },
    { "Center", WallpaperStyle::Center, "--center", "--bg-center" },
    { "Tile", WallpaperStyle::Tile, "--tile", "--bg-tile" } };

// One change of ours: its wall time, and the peak of resident memory it adds.
struct OurRun
{
    double seconds = 0;
    double extraPeakMiB = 0;
};

OurRun change(X11Desktop &desktop, const QByteArray &picture, TWallpaperStyle style)
{
    OurRun run;
    run.extraPeakMiB = extraPeakMiB([&] {
        QElapsedTimer clock;
        clock.start();
        SetWallpaper(desktop, picture, style);
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
    });
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(7, std::atoi(argv[1])) : 11;
    for (const char *tool : { "Xvfb", "xrandr", "xwallpaper", "feh" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 2;
        }
    }
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path())); // feh writes ~/.fehbg unless told not to

    PrivateXServer two(QSize(3840, 1080));
    PrivateXServer one(QSize(1920, 1080));
    if (two.display().isEmpty() || one.display().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(two.error() + one.error()));
        return 2;
    }
    if (!two.setMonitors({ QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) })) {
        std::fprintf(stderr, "%s\n", qPrintable(two.error()));
        return 2;
    }
    qputenv("DISPLAY", two.display()); // for the peers

    const QByteArray picture = QFile::encodeName(dir.filePath(QStringLiteral("big.jpg")));
    {
        const QByteArray jpeg = encodeJpeg(noisyPicture(6000, 4000, 42, 10), 90);
        writeBytes(picture, jpeg);
        std::printf("picture: 6000x4000 JPEG q90, %.2f MB; root 3840x1080x24 on Xvfb %s as two 1920x1080 "
                    "monitors; %d runs per cell, interleaved; load average before: %s\n",
            double(jpeg.size()) / 1e6, two.display().constData(), runs, loadAverage().c_str());
    }

    X11Desktop desktop(two.display());
    std::printf("\n%-8s %9s %14s %8s %16s %7s %9s | %10s %15s %8s %6s\n", "style", "ours ms", "xwallpaper ms",
        "feh ms", "ours/xwallpaper", "target", "ours/feh", "ours +MiB", "xwallpaper MiB", "feh MiB", "limit");
    for (const Style &s : kStyles) {
        const QString file = QString::fromLocal8Bit(picture);
        const QStringList xw = { QStringLiteral("xwallpaper"), QString::fromLatin1(s.xwallpaper), file };
        const QStringList fh
            = { QStringLiteral("feh"), QStringLiteral("--no-fehbg"), QString::fromLatin1(s.feh), file };

        // Warm the page cache once for everyone.
        SetWallpaper(desktop, picture, s.style);
        runChild(xw);
        runChild(fh);

        std::vector<double> ours, peer, fehTimes, ratios, fehRatios, peerPeak, fehPeak;
        double extraPeak = 0;
        bool peersOk = true;
        for (int i = 0; i < runs; ++i) {
            const OurRun o = change(desktop, picture, s.style);
            const ChildRun p = runChild(xw);
            const ChildRun f = runChild(fh);
            peersOk = peersOk && p.ok && f.ok;
            ours.push_back(o.seconds);
            peer.push_back(p.seconds);
            fehTimes.push_back(f.seconds);
            ratios.push_back(o.seconds / p.seconds);
            fehRatios.push_back(o.seconds / f.seconds);
            peerPeak.push_back(p.peakMiB);
            fehPeak.push_back(f.peakMiB);
            extraPeak = std::max(extraPeak, o.extraPeakMiB);
        }
        std::printf("%-8s %9.1f %14.1f %8.1f %16.2f %7s %9.2f | %10.1f %15.1f %8.1f %6s%s\n", s.name,
            median(ours) * 1e3, median(peer) * 1e3, median(fehTimes) * 1e3, median(ratios), "<=0.60",
            median(fehRatios), extraPeak, median(peerPeak), median(fehPeak), "<=25",
            peersOk ? "" : "  (a peer failed)");
    }

    // The second monitor's cost: two 1920x1080 monitors beside one, A B A B.
    X11Desktop single(one.display());
    std::printf("\n%-8s %16s %15s %12s\n", "style", "two monitors ms", "one monitor ms", "two/one");
    for (const Style &s : kStyles) {
        SetWallpaper(single, picture, s.style);
        std::vector<double> twoTimes, oneTimes, ratios;
        for (int i = 0; i < runs; ++i) {
            const double a = change(desktop, picture, s.style).seconds;
            const double b = change(single, picture, s.style).seconds;
            twoTimes.push_back(a);
            oneTimes.push_back(b);
            ratios.push_back(a / b);
        }
        std::printf("%-8s %16.1f %15.1f %12.2f\n", s.name, median(twoTimes) * 1e3, median(oneTimes) * 1e3,
            median(ratios));
    }

    // Shared memory beside PutImage, A B A B, on a 4K root of its own.
    PrivateXServer large(QSize(3840, 2160));
    if (large.display().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(large.error()));
        return 2;
    }
    const QByteArray small = QFile::encodeName(dir.filePath(QStringLiteral("small.jpg")));
    writeBytes(small, encodeJpeg(quadrantPicture(64, 48)));
    X11Desktop shared(large.display(), X11Upload::SharedMemoryWhereOffered);
    X11Desktop putImage(large.display(), X11Upload::PutImage);
    std::printf(
        "\n%-24s %17s %12s %15s\n", "3840x2160 root", "shared memory ms", "PutImage ms", "shared/PutImage");
    for (const auto &[name, file, style] :
        { std::tuple { "6000x4000 JPEG Stretch", picture, WallpaperStyle::Stretch },
            std::tuple { "64x48 JPEG Tile", small, WallpaperStyle::Tile } }) {
        SetWallpaper(shared, file, style);
        SetWallpaper(putImage, file, style);
        std::vector<double> sharedTimes, putTimes, ratios;
        for (int i = 0; i < runs; ++i) {
            const double a = change(shared, file, style).seconds;
            const double b = change(putImage, file, style).seconds;
            sharedTimes.push_back(a);
            putTimes.push_back(b);
            ratios.push_back(a / b);
        }
        std::printf("%-24s %17.1f %12.1f %15.2f\n", name, median(sharedTimes) * 1e3, median(putTimes) * 1e3,
            median(ratios));
    }

    std::printf("\nload average after: %s\n"
                "ours: SetWallpaper in this process; peers: whole process (start, decode, publish).\n"
                "ratios: medians of per-pair ratios. +MiB: the largest peak of resident memory a change "
                "added over the resident memory before it.\n",
        loadAverage().c_str());
    return 0;
}
