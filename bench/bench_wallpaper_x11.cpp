// SPDX-License-Identifier: GPL-3.0-or-later
// Setting the wallpaper on a bare X root: this program (resident, the way it runs in the tray)
// beside xwallpaper, feh and hsetroot, and beside the limit: djpeg decoding what is needed at
// the needed scale, or the read of the BMP bytes needed. The matrix: 1920x1080, 3840x2160 and
// 6000x4000 JPEGs and 1920x1080 and 6000x4000 24-bit BMPs, in Center, Tile and Stretch, and the
// JPEGs and a 4000x6000 portrait JPEG in Fit and Fill, on private Xvfb roots of 1920x1080 and
// 3840x2160; then a 6000x4000 PNG and WebP in Stretch, and the cost of a JPEG's EXIF orientation.
//
// Every cell runs its rounds interleaved (ours, the floor, our render alone, each peer, the
// limit; again), so that a change of load hits all of them, and prints medians and the medians
// of per-round ratios. Each change of the root is timed right after the same untimed change.
//
// The floor is what any change costs on that root before a single pixel of the picture is read:
// ours setting a one-pixel BMP in Center, so that the X server makes a root-sized pixmap, fills
// it, publishes it, paints the root with it and frees the one before. The limit counts none of
// that; "work/limit" sets ours less the floor beside the limit.
//
// Usage: bench_wallpaper_x11 [runs] [word...]
//   runs   rounds per cell, at least 7 (default 7)
//   word   run only the rows whose label holds every word, e.g.
//          bench_wallpaper_x11 7 Stretch "on 3840x2160"     bench_wallpaper_x11 9 BMP
// Needs Xvfb, xwallpaper, feh, hsetroot and djpeg (scripts/setup.sh installs them).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "BenchProcess.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "desktop/WPProc.h"
#include "desktop/X11Desktop.h"
#include "picture/ImageDecode.h"
#include "picture/ScaledPlacement.h"
#include "picture/WallpaperRender.h"

namespace {

double seconds(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

enum class Kind
{
    Jpeg,
    Bmp,
    Png,
    WebP
};

struct Picture
{
    const char *name;
    Kind kind;
    QSize size;
    QByteArray path; // made on first use
};

struct Style
{
    const char *name;
    TWallpaperStyle style;
    DesktopStyle render;
    const char *xwallpaper;
    const char *feh;
    const char *hsetroot;
};

const Style Styles[] = {
    { "Center", WallpaperStyle::Center, DesktopStyle::Center, "--center", "--bg-center", "-center" },
    { "Tile", WallpaperStyle::Tile, DesktopStyle::Tile, "--tile", "--bg-tile", "-tile" },
    { "Stretch", WallpaperStyle::Stretch, DesktopStyle::Stretch, "--stretch", "--bg-scale", "-fill" },
    // hsetroot's -fill stretches; -cover is its Fill.
    { "Fit", WallpaperStyle::Fit, DesktopStyle::Fit, "--maximize", "--bg-max", "-full" },
    { "Fill", WallpaperStyle::Fill, DesktopStyle::Fill, "--zoom", "--bg-fill", "-cover" },
};

const char *const PeerNames[] = { "xwallpaper", "feh", "hsetroot" };
constexpr int PeerCount = 3;

QStringList peerCommand(int peer, const Style &style, const QString &file)
{
    switch (peer) {
    case 0:
        return { QStringLiteral("xwallpaper"), QString::fromLatin1(style.xwallpaper), file };
    case 1:
        return { QStringLiteral("feh"), QStringLiteral("--no-fehbg"), QString::fromLatin1(style.feh), file };
    default:
        return { QStringLiteral("hsetroot"), QString::fromLatin1(style.hsetroot), file };
    }
}

// The part of the picture Center or Tile shows on the root, as the renderer places it.
QRect visiblePart(QSize picture, QSize root, const Style &style)
{
    const int w = std::min(picture.width(), root.width());
    const int h = std::min(picture.height(), root.height());
    if (style.render == DesktopStyle::Center)
        return { (picture.width() - w) / 2, (picture.height() - h) / 2, w, h };
    return { 0, 0, w, h };
}

// The least work that gives what the root shows, or nothing where there is no such figure.
std::function<bool()> limitOf(const Picture &picture, QSize root, const Style &style)
{
    const QString file = QString::fromLocal8Bit(picture.path);
    if (picture.kind == Kind::Jpeg) {
        QStringList argv = { QStringLiteral("djpeg") };
        if (scalesPicture(style.render)) {
            // The part shown, at the reduction at which it still covers what it is drawn on.
            const ScaledPlacement place = scaledPlacement(picture.size, root, style.render);
            const int k = coveringReduction(place.part.width(), place.part.height(), place.block);
            argv << QStringLiteral("-scale") << QStringLiteral("1/%1").arg(k);
            if (place.part.size() != picture.size)
                argv << QStringLiteral("-crop")
                     << QStringLiteral("%1x%2+%3+%4")
                            .arg((place.part.width() + k - 1) / k)
                            .arg((place.part.height() + k - 1) / k)
                            .arg(place.part.x() / k)
                            .arg(place.part.y() / k);
        } else {
            const QRect part = visiblePart(picture.size, root, style);
            argv << QStringLiteral("-crop")
                 << QStringLiteral("%1x%2+%3+%4")
                        .arg(part.width())
                        .arg(part.height())
                        .arg(part.x())
                        .arg(part.y());
        }
        argv << QStringLiteral("-outfile") << QStringLiteral("/dev/null") << file;
        return [argv] {
            return runChild(argv).ok;
        };
    }
    if (picture.kind != Kind::Bmp)
        return {};
    // A 24-bit BMP with the usual 54-byte header: the bytes of the rows and columns shown (every
    // one for Stretch), one read per row, as a reader with no decoding at all would read them.
    const QRect part = style.render == DesktopStyle::Stretch ? QRect(QPoint(0, 0), picture.size)
                                                             : visiblePart(picture.size, root, style);
    const qint64 stride = (qint64(picture.size.width()) * 3 + 3) / 4 * 4;
    const QByteArray path = picture.path;
    const int height = picture.size.height();
    return [path, part, stride, height] {
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::vector<char> row(size_t(part.width()) * 3);
        bool ok = true;
        for (int y = part.top(); y <= part.bottom() && ok; ++y) {
            const qint64 at = 54 + stride * (height - 1 - y) + qint64(part.x()) * 3;
            ok = pread(fd, row.data(), row.size(), at) == qint64(row.size());
        }
        close(fd);
        return ok;
    };
}

struct Figures
{
    std::vector<double> ours, render, limit, floor, peers[PeerCount];
    bool peerOk[PeerCount] = { true, true, true };
    bool limitOk = true;
    double extraMiB = 0;
};

// The median of the per-round ratios A[i] / B[i].
double pairedRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i] / b[i]);
    return median(ratios);
}

void printHeader()
{
    std::printf("\n%-38s %8s %8s %8s %8s %8s %8s %7s %10s %11s %10s %6s  %s\n", "cell", "ours", "render",
        "xwallp", "feh", "hsetroot", "limit", "floor", "ours/peer", "ours/limit", "work/limit", "+MiB",
        "misses");
}

class Bench
{
public:
    Bench(int runs, QStringList words, QTemporaryDir &dir)
        : m_runs(runs)
        , m_words(std::move(words))
        , m_dir(dir)
        , m_onePixel(QFile::encodeName(dir.filePath(QStringLiteral("one-pixel.bmp"))))
    {
        QImage pixel(1, 1, QImage::Format_RGB888);
        pixel.fill(qRgb(40, 80, 120));
        pixel.save(QString::fromLocal8Bit(m_onePixel), "BMP");
    }

    bool wanted(const QString &label) const
    {
        for (const QString &w : m_words) {
            if (!label.contains(w, Qt::CaseInsensitive))
                return false;
        }
        return true;
    }

    const QByteArray &path(Picture &p)
    {
        if (!p.path.isEmpty())
            return p.path;
        const QImage noisy = noisyPicture(p.size.width(), p.size.height(), 42, 10);
        static const char *const extension[] = { "jpg", "bmp", "png", "webp" };
        p.path = QFile::encodeName(
            m_dir.filePath(QStringLiteral("%1.%2").arg(QString::fromLatin1(p.name), extension[int(p.kind)])));
        switch (p.kind) {
        case Kind::Jpeg:
            writeBytes(p.path, encodeJpeg(noisy, 90));
            break;
        case Kind::Bmp:
            noisy.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(p.path), "BMP");
            break;
        case Kind::Png:
            writeBytes(p.path, encodePng(noisy));
            break;
        case Kind::WebP:
            writeBytes(p.path, encodeWebp(noisy));
            break;
        }
        std::printf("  (made %s: %.1f MB)\n", p.path.constData(),
            QFileInfo(QString::fromLocal8Bit(p.path)).size() / 1e6);
        return p.path;
    }

    // One cell: Picture in Style on the root Desktop draws on, rounds interleaved.
    // Memory is counted from BaseKiB, this process's RSS before the root's first change (as the
    // tray program is before its first timer tick): buffers kept between changes count too.
    void cell(Desktop &desktop, QImage &canvas, qint64 baseKiB, QSize root, Picture &picture,
        const Style &style, double peerTarget, double limitTarget)
    {
        const QString label = QStringLiteral("%1 %2 %3 on %4x%5")
                                  .arg(QString::fromLatin1(picture.name),
                                      QString::fromLatin1(picture.kind == Kind::Jpeg ? "JPEG"
                                              : picture.kind == Kind::Bmp            ? "BMP"
                                              : picture.kind == Kind::Png            ? "PNG"
                                                                                     : "WebP"),
                                      QString::fromLatin1(style.name))
                                  .arg(root.width())
                                  .arg(root.height());
        if (!wanted(label))
            return;
        const QByteArray file = path(picture);
        const QString fileName = QString::fromLocal8Bit(file);
        const std::function<bool()> limit = limitOf(picture, root, style);

        // Warm the page cache and every buffer once.
        SetWallpaper(desktop, file, style.style);
        renderWallpaper(file, style.render, qRgb(0, 0, 0), canvas);
        Figures f;
        // A peer that cannot show the picture (xwallpaper reads no BMP) is left out of the cell.
        for (int p = 0; p < PeerCount; ++p)
            f.peerOk[p] = runChild(peerCommand(p, style, fileName)).ok;
        if (limit)
            limit();

        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        {
            // Every change on the root is timed right after the same untimed change (ours, of
            // the one-pixel picture): how long the X server takes to make a root-sized pixmap
            // depends on what the change before it left (whether its allocator hands back
            // memory it has, or maps fresh pages and faults every one in), and each setter
            // should meet the same server.
            const auto settle = [&] {
                SetWallpaper(desktop, m_onePixel, WallpaperStyle::Center);
            };
            for (int i = 0; i < m_runs; ++i) {
                settle();
                f.ours.push_back(seconds([&] { SetWallpaper(desktop, file, style.style); }));
                settle();
                f.floor.push_back(
                    seconds([&] { SetWallpaper(desktop, m_onePixel, WallpaperStyle::Center); }));
                f.render.push_back(
                    seconds([&] { renderWallpaper(file, style.render, qRgb(0, 0, 0), canvas); }));
                for (int p = 0; p < PeerCount; ++p) {
                    if (!f.peerOk[p])
                        continue;
                    settle();
                    const ChildRun run = runChild(peerCommand(p, style, fileName));
                    f.peers[p].push_back(run.seconds);
                    f.peerOk[p] = f.peerOk[p] && run.ok;
                }
                if (limit) {
                    bool ok = true;
                    f.limit.push_back(seconds([&] { ok = limit(); }));
                    f.limitOk = f.limitOk && ok;
                }
            }
        }
        f.extraMiB = double(statusKiB("VmHWM") - baseKiB) / 1024.0;
        print(label, f, peerTarget, limitTarget);
    }

private:
    void print(const QString &label, const Figures &f, double peerTarget, double limitTarget)
    {
        // The fastest peer that shows the picture: the lowest median among those that never
        // failed.
        int fastest = -1;
        QString peers;
        for (int p = 0; p < PeerCount; ++p) {
            peers += f.peerOk[p] ? QStringLiteral(" %1").arg(median(f.peers[p]) * 1e3, 8, 'f', 1)
                                 : QStringLiteral(" %1").arg(QStringLiteral("fails"), 8);
            if (f.peerOk[p] && (fastest < 0 || median(f.peers[p]) < median(f.peers[fastest])))
                fastest = p;
        }
        const bool haveLimit = !f.limit.empty() && f.limitOk;
        const double toPeer = fastest >= 0 ? pairedRatio(f.ours, f.peers[fastest]) : 0;
        const double toLimit = haveLimit ? pairedRatio(f.ours, f.limit) : 0;
        std::vector<double> work;
        for (size_t i = 0; i < f.ours.size(); ++i)
            work.push_back(f.ours[i] - f.floor[i]);
        const double workToLimit = haveLimit ? pairedRatio(work, f.limit) : 0;
        QStringList misses;
        if (fastest >= 0 && toPeer > peerTarget)
            misses << QStringLiteral("peer>%1").arg(peerTarget, 0, 'f', 2);
        if (haveLimit && limitTarget > 0 && toLimit > limitTarget)
            misses << QStringLiteral("limit>%1").arg(limitTarget, 0, 'f', 1);
        if (f.extraMiB > 25)
            misses << QStringLiteral("MiB>25");
        const QString toPeerText = fastest >= 0 ? QStringLiteral("%1 %2")
                                                      .arg(toPeer, 0, 'f', 2)
                                                      .arg(QString::fromLatin1(PeerNames[fastest]).left(4))
                                                : QStringLiteral("-");
        std::printf("%-38s %8.1f %8.1f%s %8s %7.1f %10s %11s %10s %6.1f  %s\n", qPrintable(label),
            median(f.ours) * 1e3, median(f.render) * 1e3, qPrintable(peers),
            haveLimit ? qPrintable(QString::number(median(f.limit) * 1e3, 'f', 1)) : "-",
            median(f.floor) * 1e3, qPrintable(toPeerText),
            haveLimit ? qPrintable(QString::number(toLimit, 'f', 2)) : "-",
            haveLimit ? qPrintable(QString::number(workToLimit, 'f', 2)) : "-", f.extraMiB,
            misses.isEmpty() ? "" : qPrintable(misses.join(QLatin1Char(' '))));
        std::fflush(stdout);
    }

    int m_runs;
    QStringList m_words;
    QTemporaryDir &m_dir;
    QByteArray m_onePixel;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(7, atoi(argv[1])) : 7;
    QStringList words;
    for (int i = 2; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    for (const char *tool : { "Xvfb", "xwallpaper", "feh", "hsetroot", "djpeg" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (scripts/setup.sh installs it)\n", tool);
            return 2;
        }
    }

    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path())); // feh writes ~/.fehbg unless told not to
    std::printf("%d rounds per cell%s%s; load average at the start: %s\n", runs,
        words.isEmpty() ? "" : ", rows holding: ", qPrintable(words.join(QStringLiteral(" + "))),
        loadAverage().c_str());

    Bench bench(runs, words, dir);
    Picture pictures[] = {
        { "1920x1080", Kind::Jpeg, { 1920, 1080 }, {} }, { "3840x2160", Kind::Jpeg, { 3840, 2160 }, {} },
        { "6000x4000", Kind::Jpeg, { 6000, 4000 }, {} }, { "1920x1080", Kind::Bmp, { 1920, 1080 }, {} },
        { "6000x4000", Kind::Bmp, { 6000, 4000 }, {} },
        { "4000x6000", Kind::Jpeg, { 4000, 6000 }, {} }, // a portrait photo, for Fit and Fill
    };
    Picture png { "6000x4000", Kind::Png, { 6000, 4000 }, {} };
    Picture webp { "6000x4000", Kind::WebP, { 6000, 4000 }, {} };

    for (const QSize root : { QSize(1920, 1080), QSize(3840, 2160) }) {
        PrivateXServer x(root);
        if (x.display().isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 2;
        }
        qputenv("DISPLAY", x.display());
        // Our render alone (no X server) draws into this canvas, made before memory is counted.
        QImage canvas(root, QImage::Format_RGB32);
        canvas.fill(0);
        X11Desktop desktop(x.display());
        malloc_trim(0);
        const qint64 baseKiB = statusKiB("VmRSS");
        std::printf("\nroot %dx%dx24 on Xvfb %s", root.width(), root.height(), x.display().constData());
        printHeader();
        for (Picture &picture : pictures) {
            for (const Style &style : Styles) {
                // Fit and Fill for the JPEGs; the portrait for them alone.
                const bool keepsShape
                    = style.render == DesktopStyle::Fit || style.render == DesktopStyle::Fill;
                if (keepsShape ? picture.kind != Kind::Jpeg : picture.size.height() > picture.size.width())
                    continue;
                bench.cell(desktop, canvas, baseKiB, root, picture, style, 0.6,
                    picture.kind == Kind::Jpeg ? 1.3 : 2.0);
            }
        }
        if (root.width() != 1920)
            continue;
        // PNG and WebP, where xwallpaper reads no WebP: there it fails and is left out.
        bench.cell(desktop, canvas, baseKiB, root, png, Styles[2], 0.8, 0);
        bench.cell(desktop, canvas, baseKiB, root, webp, Styles[2], 0.6, 0);

        // The 6000x4000 JPEG with EXIF orientation 6 (shown as a 4000x6000 portrait) beside it
        // without.
        if (!bench.wanted(QStringLiteral("EXIF orientation 6 Stretch on 1920x1080")))
            continue;
        const QByteArray plain = bench.path(pictures[2]);
        const QByteArray turned = QFile::encodeName(dir.filePath(QStringLiteral("turned.jpg")));
        {
            QFile f(QString::fromLocal8Bit(plain));
            f.open(QIODevice::ReadOnly);
            writeBytes(turned, withExifOrientation(f.readAll(), 6));
        }
        std::vector<double> plainTimes, turnedTimes;
        SetWallpaper(desktop, turned, WallpaperStyle::Stretch);
        for (int i = 0; i < runs; ++i) {
            plainTimes.push_back(seconds([&] { SetWallpaper(desktop, plain, WallpaperStyle::Stretch); }));
            turnedTimes.push_back(seconds([&] { SetWallpaper(desktop, turned, WallpaperStyle::Stretch); }));
        }
        std::printf(
            "\nJPEG Stretch on 1920x1080, EXIF orientation 6 %.1f ms beside none %.1f ms: %.2f (target "
            "<=1.10)\n",
            median(turnedTimes) * 1e3, median(plainTimes) * 1e3, pairedRatio(turnedTimes, plainTimes));
    }

    std::printf(
        "\nms: medians. ours: SetWallpaper in this process, X upload included; render: the same picture "
        "drawn "
        "into a canvas, no X server; peers: whole process (start, decode, publish); limit: djpeg decoding "
        "the "
        "shown part at the scale ours decodes to (a process, output to /dev/null), or this process reading "
        "the BMP bytes shown, a row at a time. floor: ours setting a one-pixel BMP in Center on the same "
        "root.\n"
        "ours/peer: median of per-round ratios to the peer with the lowest median among those that show the "
        "picture (target <=0.60, PNG <=0.80); ours/limit: the same to the limit (targets JPEG <=1.3, BMP "
        "<=2.0); work/limit: the same for ours less the floor of the same round. +MiB: this process's peak "
        "RSS during the cell above its RSS before the root's first change "
        "(target <=25).\n"
        "load average at the end: %s\n",
        loadAverage().c_str());
    return 0;
}
