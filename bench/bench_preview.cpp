// SPDX-License-Identifier: GPL-3.0-or-later
// The edit dialog's preview, updated for a 6000 x 4000 photograph-like JPEG in each style on a
// 1920 x 1080 screen, beside a full-size decode of the same file by Qt's reader (the least a
// preview that decodes the whole picture can cost), alternated pair by pair in the same run.
// Then Tile and Center of a 3 x 3 picture: 30,351 tiles beside one drawing, and beside drawing
// the picture once per tile as a plain tiling loop would.
// Targets: an update under 0.6 of the full-size decode, and under 40 MiB of extra peak memory.
// Usage: bench_preview [FOLDER]   (default: a temporary folder)

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "PictureFixtures.h"
#include "gui/dialogs/EditUnit.h"

namespace {

constexpr int kRuns = 15;
constexpr int kWarmups = 2;
const QSize kScreen(1920, 1080);

template<typename F> double timedMs(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The 3 x 3 picture scaled into each of the 201 x 151 one-pixel tiles, one drawing per tile.
void tilePerDrawing(const QImage &picture)
{
    QImage canvas(201, 151, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int top = 0; top < canvas.height(); ++top) {
        for (int left = 0; left < canvas.width(); ++left)
            painter.drawImage(QRect(left, top, 1, 1), picture);
    }
}

QImage fullDecode(const QString &file)
{
    QImageReader reader(file);
    return reader.read();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The peer reads the whole picture, past Qt's default limit of 128 MB.
    QImageReader::setAllocationLimit(0);

    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const QByteArray big = QFile::encodeName(folder + QStringLiteral("/big.jpg"));
    const QByteArray tiny = QFile::encodeName(folder + QStringLiteral("/tiny.bmp"));
    {
        const QByteArray jpeg = encodeJpeg(noisyPicture(6000, 4000, 7), 90);
        if (!writeBytes(big, jpeg) || !quadrantPicture(3, 3).save(QFile::decodeName(tiny), "BMP")) {
            std::fprintf(stderr, "cannot write the pictures to %s\n", qPrintable(folder));
            return 1;
        }
        std::printf("big.jpg: 6000x4000, %.2f MB; screen %dx%d; median of %d pairs after %d warm-ups\n\n",
            double(jpeg.size()) / 1e6, kScreen.width(), kScreen.height(), kRuns, kWarmups);
    }
    malloc_trim(0);

    TEditForm form(nullptr, QColor(Qt::black), [] { return kScreen; });
    form.show();
    // One update: the Preview box checked again reads and draws the file anew (away from the
    // dialog's thread: the update ends when the drawing is back).
    const auto update = [&form] {
        form.PreviewBox->setChecked(false);
        return timedMs([&form] {
            form.PreviewBox->setChecked(true);
            form.previewPicture();
        });
    };

    std::printf("%-22s %12s %14s %8s %14s %14s\n", "big.jpg", "update ms", "full read ms", "ratio",
        "update +MiB", "full read +MiB");
    form.SetFileName(big);
    const char *const styles[] = { "Center", "Tile", "Stretch" };
    double worstRatio = 0;
    double worstPeak = 0;
    for (int style = 0; style < 3; ++style) {
        form.SetStyle(TWallpaperStyle(style));
        std::vector<double> ours, peer, ratios;
        for (int i = 0; i < kWarmups + kRuns; ++i) {
            const double a = update();
            const double b = timedMs([&big] { (void)fullDecode(QFile::decodeName(big)); });
            if (i < kWarmups)
                continue;
            ours.push_back(a);
            peer.push_back(b);
            ratios.push_back(a / b);
        }
        const double ourPeak = extraPeakMiB(update);
        const double peerPeak = extraPeakMiB([&big] { (void)fullDecode(QFile::decodeName(big)); });
        worstRatio = std::max(worstRatio, median(ratios));
        worstPeak = std::max(worstPeak, ourPeak);
        std::printf("%-22s %12.1f %14.1f %8.2f %14.1f %14.1f\n", styles[style], median(ours), median(peer),
            median(ratios), ourPeak, peerPeak);
    }
    std::printf("worst ratio %.2f (target < 0.60), worst extra peak %.1f MiB (target < 40)\n\n", worstRatio,
        worstPeak);

    // A 3 x 3 picture: Tile draws 30,351 tiles of 1 x 1, Center a single 1 x 1 rectangle.
    form.SetFileName(tiny);
    const QImage three = quadrantPicture(3, 3);
    std::vector<double> tile, centre, loop, ratios;
    for (int i = 0; i < kWarmups + kRuns; ++i) {
        form.SetStyle(WallpaperStyle::Tile);
        const double a = update();
        form.SetStyle(WallpaperStyle::Center);
        const double b = update();
        const double c = timedMs([&three] { tilePerDrawing(three); });
        if (i < kWarmups)
            continue;
        tile.push_back(a);
        centre.push_back(b);
        loop.push_back(c);
        ratios.push_back(a / b);
    }
    std::printf(
        "%-22s %12s %14s %8s %16s\n", "tiny.bmp (3x3)", "Tile ms", "Center ms", "ratio", "tile loop ms");
    std::printf("%-22s %12.3f %14.3f %8.2f %16.3f\n", "30,351 tiles vs one", median(tile), median(centre),
        median(ratios), median(loop));
    return 0;
}
