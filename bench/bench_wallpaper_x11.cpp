// Setting a 6000x4000 photograph-like JPEG as the wallpaper on a 1920x1080 X root: this program
// (resident, the way it runs in the tray) beside xwallpaper and feh, in the same run, on the same
// private Xvfb. Prints median wall times, the paired ratio to xwallpaper and peak memory. Then the
// same for a 6000x4000 PNG and WebP in Stretch, and the cost of a JPEG's EXIF orientation.
//
// Usage: bench_wallpaper_x11 [runs]   (needs Xvfb, xwallpaper, feh)
#include "BenchFigures.h"
#include "BenchProcess.h"
#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "platform/desktop/X11Desktop.h"
#include "wallpaper/WPProc.h"

namespace {

// Forgets the peak so far: VmHWM starts again from the current RSS.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;
    for (const char *tool : { "Xvfb", "xwallpaper", "feh" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 2;
        }
    }

    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path())); // feh writes ~/.fehbg unless told not to

    // A private 1920x1080 server that keeps the root pixmap after the last client leaves.
    PrivateXServer xvfb(QSize(1920, 1080));
    if (xvfb.Display().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(xvfb.Error()));
        return 2;
    }
    const QByteArray display = xvfb.Display();
    qputenv("DISPLAY", display);

    const QByteArray picture = QFile::encodeName(dir.filePath(QStringLiteral("big.jpg")));
    {
        const QByteArray jpeg = EncodeJpeg(NoisyPicture(6000, 4000, 42, 10), 90);
        WriteBytes(picture, jpeg);
        std::printf("picture: 6000x4000 JPEG q90, %.2f MB; root 1920x1080x24 on Xvfb %s; %d runs per cell\n",
            jpeg.size() / 1e6, display.constData(), runs);
    }

    X11Desktop desktop(display);
    // Memory is counted from here: before the first change, as the tray program is before its
    // first timer tick. The peak then covers every buffer the changes need, kept ones included.
    resetPeak();
    const qint64 baseKiB = statusKiB("VmRSS");
    struct Style
    {
        const char *name;
        TWallpaperStyle style;
        const char *xwallpaper;
        const char *feh;
    };
    const Style styles[] = { { "Stretch", WallpaperStyle::Stretch, "--stretch", "--bg-scale" },
        { "Center", WallpaperStyle::Center, "--center", "--bg-center" },
        { "Tile", WallpaperStyle::Tile, "--tile", "--bg-tile" } };

    std::printf("\n%-8s %10s %12s %9s %15s %6s | %12s %14s %9s %7s\n", "style", "ours ms", "xwallpaper ms",
        "feh ms", "ours/xwallpaper", "target", "ours +MiB", "xwallpaper MiB", "feh MiB", "limit");
    for (const Style &s : styles) {
        const QString file = QString::fromLocal8Bit(picture);
        const QStringList xw = { QStringLiteral("xwallpaper"), QString::fromLatin1(s.xwallpaper), file };
        const QStringList fh
            = { QStringLiteral("feh"), QStringLiteral("--no-fehbg"), QString::fromLatin1(s.feh), file };

        // Warm the page cache and every buffer once.
        SetWallpaper(desktop, picture, s.style);
        runChild(xw);
        runChild(fh);

        std::vector<double> ours, peer, fehTimes, ratios, peerPeak, fehPeak;
        bool peersOk = true;
        for (int i = 0; i < runs; ++i) {
            // Paired: ours and xwallpaper one after the other, so load changes hit both.
            QElapsedTimer clock;
            clock.start();
            SetWallpaper(desktop, picture, s.style);
            const double t = clock.nsecsElapsed() / 1e9;
            const ChildRun p = runChild(xw);
            const ChildRun f = runChild(fh);
            peersOk = peersOk && p.ok && f.ok;
            ours.push_back(t);
            peer.push_back(p.seconds);
            fehTimes.push_back(f.seconds);
            ratios.push_back(t / p.seconds);
            peerPeak.push_back(p.peakMiB);
            fehPeak.push_back(f.peakMiB);
        }
        const double extraMiB = (statusKiB("VmHWM") - baseKiB) / 1024.0;
        std::printf("%-8s %10.1f %12.1f %9.1f %15.2f %6s | %12.1f %14.1f %9.1f %7s%s\n", s.name,
            median(ours) * 1e3, median(peer) * 1e3, median(fehTimes) * 1e3, median(ratios), "<=0.60",
            extraMiB, median(peerPeak), median(fehPeak), "<25", peersOk ? "" : "  (a peer failed)");
    }
    // PNG and WebP of the same kind of picture, and a JPEG turned by its EXIF orientation.
    const QByteArray png = QFile::encodeName(dir.filePath(QStringLiteral("big.png")));
    const QByteArray webp = QFile::encodeName(dir.filePath(QStringLiteral("big.webp")));
    const QByteArray turned = QFile::encodeName(dir.filePath(QStringLiteral("big-o6.jpg")));
    {
        const QImage noisy = NoisyPicture(6000, 4000, 42, 10);
        WriteBytes(png, EncodePng(noisy));
        WriteBytes(webp, EncodeWebp(noisy));
        QFile plain(QString::fromLocal8Bit(picture));
        plain.open(QIODevice::ReadOnly);
        WriteBytes(turned, WithExifOrientation(plain.readAll(), 6));
    }
    malloc_trim(0);
    std::printf("\nStretch of the same 6000x4000 picture as PNG (%.1f MB) and WebP (%.1f MB); xwallpaper reads no "
                "WebP, so its figure there is for the PNG\n",
        QFileInfo(QString::fromLocal8Bit(png)).size() / 1e6, QFileInfo(QString::fromLocal8Bit(webp)).size() / 1e6);
    std::printf("%-8s %10s %12s %9s %15s %6s | %12s %14s %9s %7s\n", "file", "ours ms", "xwallpaper ms", "feh ms",
        "ours/xwallpaper", "target", "ours +MiB", "xwallpaper MiB", "feh MiB", "limit");
    struct Kind
    {
        const char *name;
        QByteArray file;
        QByteArray peerFile;
        const char *target;
    };
    for (const Kind &k : { Kind { "PNG", png, png, "<=0.80" }, Kind { "WebP", webp, png, "<=0.60" } }) {
        const QStringList xw
            = { QStringLiteral("xwallpaper"), QStringLiteral("--stretch"), QString::fromLocal8Bit(k.peerFile) };
        const QStringList fh = { QStringLiteral("feh"), QStringLiteral("--no-fehbg"), QStringLiteral("--bg-scale"),
            QString::fromLocal8Bit(k.file) };
        SetWallpaper(desktop, k.file, WallpaperStyle::Stretch);
        runChild(xw);
        runChild(fh);
        malloc_trim(0);
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        std::vector<double> ours, peer, fehTimes, ratios, peerPeak, fehPeak;
        bool peersOk = true;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            SetWallpaper(desktop, k.file, WallpaperStyle::Stretch);
            const double t = clock.nsecsElapsed() / 1e9;
            const ChildRun p = runChild(xw);
            const ChildRun f = runChild(fh);
            peersOk = peersOk && p.ok;
            ours.push_back(t);
            peer.push_back(p.seconds);
            fehTimes.push_back(f.ok ? f.seconds : 0);
            ratios.push_back(t / p.seconds);
            peerPeak.push_back(p.peakMiB);
            fehPeak.push_back(f.ok ? f.peakMiB : 0);
        }
        const double extraMiB = (statusKiB("VmHWM") - before) / 1024.0;
        std::printf("%-8s %10.1f %12.1f %9.1f %15.2f %6s | %12.1f %14.1f %9.1f %7s%s\n", k.name, median(ours) * 1e3,
            median(peer) * 1e3, median(fehTimes) * 1e3, median(ratios), k.target, extraMiB, median(peerPeak),
            median(fehPeak), "<=30", peersOk ? "" : "  (a peer failed)");
    }

    // The same JPEG with EXIF orientation 6 (shown as a 4000x6000 portrait) beside it without.
    {
        std::vector<double> plainTimes, turnedTimes, ratios;
        SetWallpaper(desktop, turned, WallpaperStyle::Stretch);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            SetWallpaper(desktop, picture, WallpaperStyle::Stretch);
            const double a = clock.nsecsElapsed() / 1e9;
            clock.restart();
            SetWallpaper(desktop, turned, WallpaperStyle::Stretch);
            const double b = clock.nsecsElapsed() / 1e9;
            plainTimes.push_back(a);
            turnedTimes.push_back(b);
            ratios.push_back(b / a);
        }
        std::printf("\nJPEG Stretch, orientation 6 %.1f ms beside none %.1f ms: %.2f (target <=1.10)\n",
            median(turnedTimes) * 1e3, median(plainTimes) * 1e3, median(ratios));
    }

    std::printf(
        "\nours: SetWallpaper in this process; peers: whole process (start, decode, publish).\n"
        "ours/xwallpaper: median of per-pair ratios. +MiB: this process's peak RSS so far above its RSS "
        "before the first change.\n");
    return 0;
}
