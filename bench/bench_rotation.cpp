// SPDX-License-Identifier: GPL-3.0-or-later
// The idle cost of a running rotation, and memory over many changes of wallpaper, beside a
// minimal Qt tray program idling in the same run.
//
// Needs an X server with a notification area:
//   tests/run-isolated.sh --tray build/bench/bench_rotation [idle seconds]

#include <cstdio>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchFigures.h"
#include "core/EntryText.h"
#include "desktop/DesktopSelector.h"
#include "gui/MainUnit.h"
#include "settings/SettingsStore.h"
#include "system/PlatformTimer.h"

namespace {

// Runs itself twice as a child process, first as the bare tray program and then as the real form
// on a generated settings file, and prints the two sets of figures together. The parent writes the
// pictures and settings beforehand and waits for one child to end before starting the next, so the
// two never compete for the processor. Each child measures itself and prints one line of numbers
// split by spaces. The parent picks them out by position, so a child's printf and the indexes in
// main must change together.
struct Usage
{
    double cpuMs;
    long wakeups; // voluntary context switches: each time the process slept and woke
};

// The totals cover all threads since the process started, so only the difference between two
// readings is useful.
Usage usage()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Both parts come to milliseconds: 1 s and 250,000 microseconds give 1250.
    const double cpu
        = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    return { cpu, u.ru_nvcsw };
}

// Runs the event loop, sleeping until something happens, for ms milliseconds.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Usage idleCost(int seconds)
{
    idle(1000); // let start-up settle
    const Usage before = usage();
    idle(seconds * 1000);
    const Usage after = usage();
    return { after.cpuMs - before.cpuMs, after.wakeups - before.wakeups };
}

// A few screen-sized pictures for the changes.
QStringList makePictures(const QString &folder)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        // The index shifts red by 60 so that the four files differ, and the mask wraps each
        // channel: x = 300 in picture 0 gives red 44.
        QImage image(1920, 1080, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x + i * 60) & 255, (y * 3) & 255, (x ^ y) & 255));
        paths << QDir(folder).filePath(QStringLiteral("picture-%1.jpg").arg(i));
        image.save(paths.last(), "JPEG", 90);
    }
    return paths;
}

// Core receives pointers to the desktop, random source and timer, and the form reaches core
// through the context. Each is therefore declared before its user and destroyed after it.
int runProgram(const QString &settingsFile, int seconds, int changes)
{
    QRandomGenerator random(1);
    const std::unique_ptr<Desktop> desktop = selectDesktop(currentSessionEnvironment());
    PlatformTimer timer;
    Core core({ settingsFile, desktop.get(), &random, &timer });
    MainFormContext context;
    context.core = &core;
    TMainForm form(context);
    if (!form.rotation().active()) {
        std::fprintf(stderr, "rotation did not start\n");
        return 1;
    }
    const Usage idleUsage = idleCost(seconds);

    // Emitting the signal by hand makes a change without waiting out the interval. This first one
    // comes before the memory reading, so what is allocated only once does not count as growth.
    Q_EMIT form.Timer->timeout();
    QApplication::processEvents();
    const double afterFirst = residentMiB();
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i < changes; ++i) {
        Q_EMIT form.Timer->timeout();
        QApplication::processEvents();
    }
    // The first change was not timed, so 1000 changes are divided by 999; the lower bound avoids
    // dividing by zero when only one is asked for.
    const double perChange = clock.nsecsElapsed() / 1e6 / std::max(1, changes - 1);
    const double afterAll = residentMiB();
    std::printf(
        "%.1f %ld %.1f %.1f %.2f\n", idleUsage.cpuMs, idleUsage.wakeups, afterFirst, afterAll, perChange);
    return 0;
}

// Prints the same first two numbers as runProgram, so one table can hold both.
int runBaseline(int seconds)
{
    QMainWindow window;
    QSystemTrayIcon icon(QIcon(QStringLiteral(":/icons/tapestrel-tray.svg")));
    icon.show();
    const Usage idleUsage = idleCost(seconds);
    std::printf("%.1f %ld\n", idleUsage.cpuMs, idleUsage.wakeups);
    return 0;
}

QList<QByteArray> runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // No time limit, because the child idles for as long as the user asked, which can exceed Qt's
    // default of 30 seconds.
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().split(' ');
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--baseline"))
        return runBaseline(args.value(2).toInt());
    if (args.value(1) == QLatin1String("--program"))
        return runProgram(args.value(2), args.value(3).toInt(), args.value(4).toInt());

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fprintf(stderr,
            "bench_rotation needs an X server with a notification area; run it as\n"
            "  tests/run-isolated.sh --tray %s\n",
            qPrintable(args.value(0)));
        return 2;
    }
    // A missing, non-numeric, zero or negative argument gives 60 seconds.
    const int seconds = args.value(1).toInt() > 0 ? args.value(1).toInt() : 60;
    const int changes = 1000;

    // Must live until both children have ended, since its destructor deletes the folder they read
    // from.
    QTemporaryDir dir;
    const QStringList pictures = makePictures(dir.path());
    const QString file = dir.filePath(QStringLiteral("Tapestrel.reg"));
    {
        SettingsStore store(file, "Software\\Orvendale\\Tapestrel");
        for (int i = 0; i < 10000; ++i) {
            // Entries cycle through four pictures and three styles: entry 5 gets picture 1 and
            // style 2.
            const TWallpaperItem item { "Picture " + QByteArray::number(i),
                pictures[i % pictures.size()].toUtf8(), TWallpaperStyle(i % 3) };
            store.writeText("List", QByteArray::number(i), entryText(item));
        }
        store.writeInteger("", "Enabled", 1);
        // Longer than the default idle time, so no scheduled change falls within that measurement.
        store.writeInteger("", "Interval", 300);
        store.writeInteger("", "Random", 1);
        store.commit();
    }

    std::printf("Idle for %d s with rotation on at 300 s and 10,000 entries, then %d changes of a 1920x1080\n"
                "JPEG on the bare X11 root (%s).\n\n",
        seconds, changes, qPrintable(selectDesktop(currentSessionEnvironment())->name()));
    const QList<QByteArray> base = runChild({ QStringLiteral("--baseline"), QString::number(seconds) });
    const QList<QByteArray> ours
        = runChild({ QStringLiteral("--program"), file, QString::number(seconds), QString::number(changes) });
    std::printf("%-30s %14s %12s\n", "", "idle CPU ms", "wake-ups");
    std::printf("%-30s %14s %12s\n", "BASELINE minimal Qt tray app", base.value(0).constData(),
        base.value(1).constData());
    std::printf("%-30s %14s %12s   (target: under 50 ms of CPU)\n", "Tapestrel, rotation on",
        ours.value(0).constData(), ours.value(1).constData());
    std::printf("\nMemory after the first change %s MiB, after %d changes %s MiB: growth %.1f MiB (target: "
                "under 2 MiB);\n"
                "%s ms per change.\n",
        ours.value(2).constData(), changes, ours.value(3).constData(),
        ours.value(3).toDouble() - ours.value(2).toDouble(), ours.value(4).constData());
    return 0;
}
