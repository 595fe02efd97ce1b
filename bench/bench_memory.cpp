// SPDX-License-Identifier: GPL-3.0-or-later
// Memory after the list shrinks: resident memory after Clear at 1,000,000 entries, and after
// deleting all but 100,000 of them, each beside a fresh start of the program with the entries
// that remain. Each figure comes from a process of its own, the window made as the program makes
// it (on Qt's offscreen platform).
// Usage: tests/run-isolated.sh build/bench/bench_memory

#include <cstdio>

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "desktop/UnavailableDesktop.h"
#include "gui/MainUnit.h"
#include "system/PlatformTimer.h"

namespace {

constexpr int Large = 1000000;
constexpr int Kept = 100000;

void writeList(const QString &file, int count)
{
    UnavailableDesktop desktop(QStringLiteral("none"), QStringLiteral("no desktop"));
    QRandomGenerator random(1);
    PlatformTimer timer;
    Core core({ file, &desktop, &random, &timer });
    for (int i = 0; i < count; ++i) {
        const QByteArray stem = "IMG_" + QByteArray::number(20230000 + i);
        core.collection.AppendItem(stem, "/home/ana/Pictures/Holidays 2023/" + stem + ".jpg", 0);
    }
    core.settings.SaveSettings(core.collection, core.rotation, true);
}

// In a child: starts on the file as the program does, then shrinks the list as asked ("keep",
// "clear" or "delete <n>"), and prints resident memory in MiB.
int child(const QString &file, const QStringList &step)
{
    UnavailableDesktop desktop(QStringLiteral("none"), QStringLiteral("no desktop"));
    QRandomGenerator random(1);
    PlatformTimer timer;
    Core core({ file, &desktop, &random, &timer });
    MainFormContext context;
    context.core = &core;
    TMainForm form(context);
    if (step.first() == QStringLiteral("clear")) {
        form.ClearItems();
        form.RefreshList();
        // The entries are freed on a thread of their own.
        form.collection().waitUntilFreed();
    } else if (step.first() == QStringLiteral("delete")) {
        // As the Delete command does, from the end up (the entry before becomes current).
        const int keep = step.at(1).toInt();
        while (form.collection().count() > keep) {
            form.collection().setCurrent(form.collection().count() - 1);
            form.collection().deleteCurrent();
        }
        form.RefreshList();
        // The memory is given back on that thread as well.
        form.collection().waitUntilFreed();
    }
    QCoreApplication::processEvents();
    std::printf("%.1f\n", residentMiB());
    return 0;
}

double residentAfter(const QString &file, const QStringList &step)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--child"), file } + step);
    process.waitForFinished(-1);
    return process.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QStringLiteral("--child"))
        return child(args.at(2), args.mid(3));

    QTemporaryDir tmp;
    const QString large = tmp.filePath(QStringLiteral("large/Tapestrel.reg"));
    const QString kept = tmp.filePath(QStringLiteral("kept/Tapestrel.reg"));
    const QString empty = tmp.filePath(QStringLiteral("empty/Tapestrel.reg"));
    writeList(large, Large);
    writeList(kept, Kept);
    writeList(empty, 0);
    std::printf("load average at the start: %s\n\n", loadAverage().c_str());
    std::printf("resident memory (MiB), median of 3     after   fresh start   ratio   target\n");
    struct Case
    {
        const char *name;
        QStringList step;
        QString fresh;
    };
    const Case cases[] = {
        { "Clear at 1,000,000", { QStringLiteral("clear") }, empty },
        { "delete to 100,000", { QStringLiteral("delete"), QString::number(Kept) }, kept },
    };
    for (const Case &c : cases) {
        std::vector<double> after, fresh;
        for (int run = 0; run < 3; ++run) {
            after.push_back(residentAfter(large, c.step));
            fresh.push_back(residentAfter(c.fresh, { QStringLiteral("keep") }));
        }
        std::printf("%-36s %7.1f  %9.1f     %5.2fx  <= 1.10x\n", c.name, median(after), median(fresh),
            medianRatio(after, fresh));
    }
    std::printf("\nfor scale: a fresh start with 1,000,000 entries: %.1f MiB\n",
        residentAfter(large, { QStringLiteral("keep") }));
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
