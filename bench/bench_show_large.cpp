// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window's event loop goes without answering while a 10000 x 10000 PNG is shown on
// the bare X root and drawn in the edit dialog's preview: shown in place on the loop's thread (as
// before the desktop worker), through the desktop worker, the preview as the dialog draws it, and
// beside them the same loop left idle for as long, which is this machine's own jitter. Rounds are
// interleaved; the figures are medians in milliseconds. Target: the loop answers within 100 ms
// during the worker's show and the preview.
// Usage: bench_show_large [ROUNDS]   (default 3; a private Xvfb is started)

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "LoopGaps.h"
#include "PrivateXServer.h"
#include "desktop/DesktopWorker.h"
#include "desktop/WPProc.h"
#include "desktop/X11Desktop.h"
#include "gui/dialogs/EditUnit.h"

namespace {

// The loop left alone for Milliseconds: its longest gap.
double idleGap(int milliseconds)
{
    const LoopGaps gaps;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return double(gaps.longest());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QByteArray png = QFile::encodeName(dir.filePath(QStringLiteral("large.png")));
    {
        // Bands of colour: quick to write, and decoded at full cost like any PNG.
        QImage picture(10000, 10000, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y) {
            const QRgb colour = qRgb(y % 256, (y / 40) % 256, 128);
            auto *line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                line[3 * x] = uchar(qRed(colour) + x);
                line[3 * x + 1] = uchar(qGreen(colour));
                line[3 * x + 2] = uchar(qBlue(colour));
            }
        }
        QImageWriter writer(QFile::decodeName(png), "png");
        writer.setCompression(1);
        if (!writer.write(picture)) {
            std::fprintf(stderr, "cannot write %s\n", png.constData());
            return 2;
        }
    }

    PrivateXServer x(QSize(1920, 1080));
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    X11Desktop inPlace(x.display());
    DesktopWorker worker(std::make_unique<X11Desktop>(x.display()));

    std::printf(
        "10000x10000 PNG on a 1920x1080 root; load average at the start: %s\n", loadAverage().c_str());
    std::vector<double> inPlaceGap, workerGap, previewGap, idle, showMs, workerMs, previewMs;
    for (int round = 0; round < rounds; ++round) {
        for (const TWallpaperStyle style : { WallpaperStyle::Stretch, WallpaperStyle::Center }) {
            QElapsedTimer clock;
            clock.start();
            {
                const LoopGaps gaps;
                SetWallpaper(inPlace, png, style);
                inPlaceGap.push_back(double(gaps.longest()));
            }
            const int took = int(clock.elapsed());
            showMs.push_back(double(took));
            {
                const LoopGaps gaps;
                clock.restart();
                worker.show([&](Desktop &desktop) { SetWallpaper(desktop, png, style); }, {});
                workerMs.push_back(double(clock.elapsed()));
                workerGap.push_back(double(gaps.longest()));
            }
            {
                TEditForm form(nullptr, QColor(Qt::black), [] { return QSize(1920, 1080); });
                form.SetFileName(png);
                form.SetStyle(style);
                form.PreviewBox->setChecked(true);
                const LoopGaps gaps;
                clock.restart();
                form.show();
                form.previewPicture();
                previewMs.push_back(double(clock.elapsed()));
                previewGap.push_back(double(gaps.longest()));
            }
            idle.push_back(idleGap(took));
        }
    }
    std::printf("show in place: %.0f ms (the loop's gap)\n", median(inPlaceGap));
    std::printf("longest gap, show through the worker: %.0f ms (the show took %.0f ms)\n", median(workerGap),
        median(workerMs));
    std::printf("longest gap, preview drawn by the dialog: %.0f ms (the drawing took %.0f ms)\n",
        median(previewGap), median(previewMs));
    std::printf("longest gap, the idle loop for as long: %.0f ms (the machine's own)\n", median(idle));
    std::printf(
        "target: under 100 ms during the worker's show and the preview; load average at the end: %s\n",
        loadAverage().c_str());
    return 0;
}
