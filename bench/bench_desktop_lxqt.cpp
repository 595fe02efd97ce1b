// SPDX-License-Identifier: GPL-3.0-or-later
// LXQt: the time from the call until pcmanfm-qt reports the new picture (its settings file
// names it), this program's backend beside pcmanfm-qt's own `--set-wallpaper` in the same run,
// interleaved, median of 11. pcmanfm-qt saves its settings before it answers the D-Bus call, so
// for ours the report is there when the call returns; for its command line it is polled.
//
// Two cases: a mode other than pcmanfm-qt's saved one (both give pcmanfm-qt the file), and the
// saved mode after another one (where pcmanfm-qt ignores the mode: ours draws the picture at the
// size of the screen, the command line shows it in the wrong mode).
//
// Usage: tests/run-isolated.sh --x11 build/bench/bench_desktop_lxqt
//        (a private X server and session bus; starts its own pcmanfm-qt --desktop)
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include "BenchFigures.h"
#include "PcmanfmSession.h"
#include "PictureFixtures.h"
#include "desktop/DesktopSelector.h"

namespace {

QByteArray named(const PcmanfmDesktop &desktop)
{
    return desktop.lxqtValue(QStringLiteral("Wallpaper")).toUtf8();
}

// Ours: the call, then the read-back, which reads pcmanfm-qt's settings file as for the
// command line (and our record).
double ours(Desktop &desktop, const QByteArray &path, DesktopStyle style)
{
    QElapsedTimer clock;
    clock.start();
    desktop.showWallpaper({ path, style });
    // Where pcmanfm-qt was given a picture drawn at the size of the screen, its settings name
    // that one: our record names the picture asked for.
    if (desktop.currentWallpaper().FileName != path)
        std::printf("  ours: %s is not reported\n", path.constData());
    return clock.nsecsElapsed() / 1e6;
}

// pcmanfm-qt's command line, which forwards the request to the running desktop over D-Bus.
double theirs(const PcmanfmDesktop &pcmanfm, const QByteArray &path, const char *mode)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral("pcmanfm-qt"),
        { QStringLiteral("--set-wallpaper=") + QString::fromUtf8(path),
            QStringLiteral("--wallpaper-mode=") + QLatin1String(mode) });
    tool.waitForFinished(30000);
    while (named(pcmanfm) != path) {
        if (clock.elapsed() > 30000) {
            std::printf("  theirs: the settings never named %s\n", path.constData());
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
    PcmanfmDesktop pcmanfm(PcmanfmDesktop::Lxqt);
    if (const QString error = pcmanfm.start(); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SessionEnvironment environment = currentSessionEnvironment();
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXQt"));
    const std::unique_ptr<Desktop> desktop = selectDesktop(environment);

    // Photograph-like 1920x1080 JPEGs, a new name for every call (pcmanfm-qt skips a file it
    // already shows).
    const QByteArray jpeg = encodeJpeg(noisyPicture(1920, 1080, 7), 90);
    const QByteArray folder = testPicture("first.jpg").chopped(9);
    auto picture = [&](const char *who, int i) {
        const QByteArray path = folder + who + QByteArray::number(i) + ".jpg";
        writeBytes(path, jpeg);
        return path;
    };

    std::printf(
        "LXQt (pcmanfm-qt --desktop), a 1920x1080 JPEG on a 1024x768 screen, median of %d, interleaved\n",
        runs);
    std::printf("load average: %s\n", loadAverage().c_str());
    struct Case
    {
        const char *title;
        DesktopStyle style;
        const char *mode;
    };
    for (const Case &c : { Case { "Center (not the saved mode)", DesktopStyle::Center, "center" },
             Case { "Stretch, the saved mode, after another", DesktopStyle::Stretch, "stretch" } }) {
        // Start from another mode, so that the saved one is a change each time.
        desktop->showWallpaper({ picture("start", 0), DesktopStyle::Tile });
        std::vector<double> a, b;
        for (int i = 0; i < runs; ++i) {
            a.push_back(ours(*desktop, picture("ours", i), c.style));
            b.push_back(theirs(pcmanfm, picture("theirs", i), c.mode));
            if (c.style == DesktopStyle::Stretch) // back to another mode for the next round
                desktop->showWallpaper({ picture("between", i), DesktopStyle::Tile });
        }
        const double ma = median(a), mb = median(b);
        std::printf("%-42s ours %7.1f ms   pcmanfm-qt --set-wallpaper %7.1f ms   ours/theirs %.2f\n", c.title,
            ma, mb, ma / mb);
    }
    std::printf("load average: %s\n", loadAverage().c_str());
    pcmanfm.stop();
    return 0;
}
