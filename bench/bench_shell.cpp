// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to a shown tray icon, idle memory, and a full rebuild of the list view, for a list of
// 0, 10,000, 100,000 and 1,000,000 entries, beside a minimal Qt tray program measured in the same
// run: each run starts every variant once, by turns, and start-up is compared pair by pair.
//
// Needs an X server with a notification area:
//   tests/run-isolated.sh --tray build/bench/bench_shell [runs]

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include "BenchFigures.h"
#include "core/EntryText.h"
#include "gui/MainUnit.h"
#include "settings/SettingsStore.h"
#include "system/PlatformTimer.h"

namespace {

// The tray icon counts as shown once the host has embedded and exposed Qt's icon window.
bool trayIconShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
    }
    return false;
}

void waitForTrayIcon()
{
    while (!trayIconShown())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void idle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

int runProgram(const QString &settingsFile)
{
    static QRandomGenerator random(1);
    PlatformTimer timer;
    Core core({ settingsFile, nullptr, &random, &timer });
    MainFormContext context;
    context.core = &core;
    // As the program starts: the list is read while the icon already answers.
    context.loadInBackground = true;
    TMainForm form(context);
    waitForTrayIcon();
    std::printf("shown\n");
    std::fflush(stdout);
    while (form.loading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

    idle(2000);
    const double rss = residentMiB();

    // The rebuild costs most while the list is on screen.
    form.ActionSetupExecute(&form);
    idle(300);
    std::vector<double> refresh;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer clock;
        clock.start();
        form.RefreshList();
        form.repaint(); // the view lays out and paints what changed
        refresh.push_back(clock.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    // The cost of one more entry at the end of a list this long, as a folder import pays it.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 200; ++i)
        form.AppendItem("appended", "/appended.jpg", 0);
    const double append = clock.nsecsElapsed() / 1e6 / 200;
    std::printf("%.1f %.3f %.4f\n", rss, median(refresh), append);
    return 0;
}

int runBaseline()
{
    QMainWindow window;
    auto *view = new QTableView(&window);
    window.setCentralWidget(view);
    QSystemTrayIcon icon(QIcon(QStringLiteral(":/icons/tapestrel-tray.svg")));
    icon.show();
    waitForTrayIcon();
    std::printf("shown\n");
    std::fflush(stdout);
    idle(2000);
    std::printf("%.1f 0 0\n", residentMiB());
    return 0;
}

void writeSettings(const QString &file, int entries)
{
    SettingsStore store(file, "Software\\Orvendale\\Tapestrel");
    store.writeSectionValues("List", size_t(entries), [](size_t i, QByteArray &text) {
        const TWallpaperItem item { "Picture " + QByteArray::number(qulonglong(i)),
            "/home/ana/Pictures/Holidays 2026/Coast and mountains/IMG_"
                + QByteArray::number(qulonglong(100000 + i)) + ".jpg",
            TWallpaperStyle(i % 3) };
        appendEntryText(text, item);
    });
    store.writeInteger("", "Enabled", 0);
    store.commit();
}

struct Figures
{
    std::vector<double> start, rss, refresh, append;
};

// One start of a child (the baseline or the program on a settings file), added to f.
void measureOnce(const QStringList &arguments, Figures &f)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForReadyRead(600000);
    const double started = clock.nsecsElapsed() / 1e6;
    if (!child.readLine().startsWith("shown")) {
        std::fprintf(stderr, "child failed\n");
        std::exit(1);
    }
    child.waitForFinished(1200000);
    const QList<QByteArray> numbers = child.readAll().trimmed().split(' ');
    f.start.push_back(started);
    f.rss.push_back(numbers.value(0).toDouble());
    f.refresh.push_back(numbers.value(1).toDouble());
    f.append.push_back(numbers.value(2).toDouble());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--baseline"))
        return runBaseline();
    if (args.value(1) == QLatin1String("--program"))
        return runProgram(args.value(2));

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fprintf(stderr,
            "bench_shell needs an X server with a notification area; run it as\n"
            "  tests/run-isolated.sh --tray %s\n",
            qPrintable(args.value(0)));
        return 2;
    }
    const int runs = std::max(1, args.value(1).toInt() > 0 ? args.value(1).toInt() : 7);
    QTemporaryDir dir;
    const int sizes[] = { 0, 10000, 100000, 1000000 };
    std::vector<QString> files;
    for (const int entries : sizes) {
        files.push_back(dir.filePath(QStringLiteral("%1/Tapestrel.reg").arg(entries)));
        QDir().mkpath(QFileInfo(files.back()).path());
        writeSettings(files.back(), entries);
    }

    // By turns: the baseline, then the program on each list, run after run.
    const std::string loadAtStart = loadAverage();
    Figures base;
    std::vector<Figures> ours(std::size(sizes));
    for (int run = 0; run < runs; ++run) {
        measureOnce({ QStringLiteral("--baseline") }, base);
        for (size_t i = 0; i < std::size(sizes); ++i)
            measureOnce({ QStringLiteral("--program"), files[i] }, ours[i]);
    }

    std::printf(
        "Start-up to a shown tray icon (whole process), idle RSS after 2 s, one full RefreshList with the\n"
        "window shown, painted (median of 15), one AppendItem at the end of the list. Median of %d runs,\n"
        "each starting every variant once by turns. Load average at the start %s, at the end %s.\n\n",
        runs, loadAtStart.c_str(), loadAverage().c_str());
    std::printf("%-28s %10s %16s %10s %16s %12s\n", "", "start ms", "start / BASELINE", "idle MiB",
        "RefreshList ms", "append ms");
    std::printf("%-28s %10.1f %16s %10.1f %16s %12s\n", "BASELINE minimal Qt tray app", median(base.start),
        "1.00x", median(base.rss), "-", "-");
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const Figures &f = ours[i];
        std::printf("%-28s %10.1f %15.2fx %10.1f %16.3f %12.4f\n",
            qPrintable(QStringLiteral("Tapestrel, %1 entries").arg(sizes[i])), median(f.start),
            medianRatio(f.start, base.start), median(f.rss), median(f.refresh), median(f.append));
        if (sizes[i] == 10000)
            std::printf("%-28s %10s %16s %10.1f   (target: within 8 MiB of the empty list)\n",
                "  10,000 over empty", "", "", median(f.rss) - median(ours[0].rss));
        if (sizes[i] == 100000)
            std::printf(
                "%-28s   targets: start within 1.5x, RefreshList under 30 ms, idle memory under 70 MiB\n",
                "");
        if (sizes[i] == 1000000)
            std::printf("%-28s   target: start within 3x (the list is read while the icon answers)\n", "");
    }
    return 0;
}
