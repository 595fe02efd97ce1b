// SPDX-License-Identifier: GPL-3.0-or-later
// LXDE: the time from the call until pcmanfm's desktop reports the new picture (its
// desktop-items-0.conf names it), this program's backend beside a bare
// `pcmanfm --profile=LXDE --set-wallpaper=FILE --wallpaper-mode=MODE` with the same polling of
// the file, interleaved, median of 11. Our backend runs that very command, so the two should
// match: the figure shows what the checks around it (socket, file check, time limit) cost.
//
// Usage: tests/run-isolated.sh --x11 build/bench/bench_desktop_lxde
//        (a private X server; starts its own pcmanfm --desktop)
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "BenchFigures.h"
#include "PcmanfmSession.h"
#include "PictureFixtures.h"
#include "desktop/DesktopSelector.h"

namespace {

double ours(Desktop &desktop, const QByteArray &path)
{
    QElapsedTimer clock;
    clock.start();
    desktop.showWallpaper({ path, DesktopStyle::Center });
    if (desktop.currentWallpaper().FileName != path)
        std::printf("  ours: %s is not reported\n", path.constData());
    return clock.nsecsElapsed() / 1e6;
}

double bare(const PcmanfmDesktop &pcmanfm, const QByteArray &path)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral("pcmanfm"),
        { QStringLiteral("--profile=LXDE"), QStringLiteral("--set-wallpaper=") + QString::fromUtf8(path),
            QStringLiteral("--wallpaper-mode=center") });
    tool.waitForFinished(30000);
    while (pcmanfm.lxdeValue("wallpaper") != path || pcmanfm.lxdeValue("wallpaper_mode") != "center") {
        if (clock.elapsed() > 30000) {
            std::printf("  bare: the file never named %s\n", path.constData());
            break;
        }
        QThread::usleep(500);
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 11;
    PcmanfmDesktop pcmanfm(PcmanfmDesktop::Lxde);
    if (const QString error = pcmanfm.start(); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SessionEnvironment environment = currentSessionEnvironment();
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXDE"));
    const std::unique_ptr<Desktop> desktop = selectDesktop(environment);

    const QByteArray jpeg = encodeJpeg(noisyPicture(1920, 1080, 7), 90);
    const QByteArray folder = testPicture("first.jpg").chopped(9);
    auto picture = [&](const char *who, int i) {
        const QByteArray path = folder + who + QByteArray::number(i) + ".jpg";
        writeBytes(path, jpeg);
        return path;
    };

    std::printf("LXDE (pcmanfm --desktop), a 1920x1080 JPEG in Center on a 1024x768 screen, median of %d, "
                "interleaved\n",
        runs);
    std::printf("load average: %s\n", loadAverage().c_str());
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(ours(*desktop, picture("ours", i)));
        b.push_back(bare(pcmanfm, picture("bare", i)));
    }
    std::printf("ours %7.1f ms   bare pcmanfm --set-wallpaper %7.1f ms   ours/bare %.2f\n", median(a),
        median(b), median(a) / median(b));
    std::printf("load average: %s\n", loadAverage().c_str());
    pcmanfm.stop();
    return 0;
}
