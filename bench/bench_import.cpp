// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a folder of 100,000 and one of 300,000 files (80 % pictures with mixed-case extensions)
// with the window shown, beside `find DIR -maxdepth 1 -type f | wc -l` on the same folder, the two
// run by turns (find, import, find, import, ...) so that both meet the same load.
//
//   tests/run-isolated.sh --tray build/bench/bench_import [runs]   (default 7)

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchFigures.h"
#include "desktop/DesktopSelector.h"
#include "gui/MainUnit.h"
#include "system/PlatformTimer.h"

namespace {

void makeFolder(const QString &path, int files)
{
    QDir().mkpath(path);
    const char *extensions[] = { ".jpg", ".JPG", ".jpeg", ".Jpeg", ".bmp", ".BMP", ".txt", ".gif" };
    for (int i = 0; i < files; ++i) {
        // 80% pictures: the first six extensions; the rest are other files.
        const char *extension = i % 5 == 4 ? extensions[6 + (i / 5) % 2] : extensions[i % 6];
        const QByteArray name
            = QFile::encodeName(path) + "/Holiday photo " + QByteArray::number(i) + extension;
        ::close(::open(name.constData(), O_CREAT | O_WRONLY, 0644));
    }
}

double findMs(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find, wc;
    find.setStandardOutputProcess(&wc);
    find.start(QStringLiteral("find"),
        { folder, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-type"),
            QStringLiteral("f") });
    wc.start(QStringLiteral("wc"), { QStringLiteral("-l") });
    find.waitForFinished(-1);
    wc.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

struct Figures
{
    std::vector<double> ours, peer, growth;
};

// One import of the folder with a fresh window, timed until its final message is up.
bool importOnce(const QString &folder, const QString &settingsFile, size_t pictures, Desktop *desktop,
    QRandomGenerator &random, Figures &figures)
{
    PlatformTimer timer;
    Core core({ settingsFile, desktop, &random, &timer });
    MainFormContext context;
    context.core = &core;
    context.browseForFolder = [&](QWidget *) {
        return folder;
    };
    TMainForm form(context);
    form.ActionSetupExecute(&form);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const double before = residentMiB();

    // The import ends with its message; the time runs until that box is up.
    QElapsedTimer clock;
    double elapsed = 0;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            if (elapsed == 0)
                elapsed = clock.nsecsElapsed() / 1e6;
            box->close();
        }
    });
    answer.start();
    clock.start();
    form.ActionAddDir->trigger();
    answer.stop();
    figures.ours.push_back(elapsed);
    figures.growth.push_back(residentMiB() - before);
    if (form.collection().items().size() != pictures) {
        std::fprintf(stderr, "imported %zu entries, not %zu\n", form.collection().items().size(), pictures);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1).toInt() > 0 ? app.arguments().value(1).toInt() : 7);
    QTemporaryDir dir;
    QRandomGenerator random(1);
    const std::unique_ptr<Desktop> desktop = selectDesktop(currentSessionEnvironment());
    std::printf(
        "Import of a folder, window shown, to the final message; beside find | wc -l on the same folder.\n");
    std::printf("Pairs run by turns (find, import, ...); median of %d. Load average at the start: %s\n\n",
        runs, loadAverage().c_str());
    std::printf("%-9s %12s %12s %22s %8s %14s\n", "files", "import ms", "find ms", "ratio (median of pairs)",
        "limit", "memory MiB");
    for (const int files : { 100000, 300000 }) {
        const QString folder = dir.filePath(QStringLiteral("pictures-%1").arg(files));
        makeFolder(folder, files);
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            figures.peer.push_back(findMs(folder));
            if (!importOnce(folder,
                    dir.filePath(QStringLiteral("settings-%1-%2/Tapestrel.reg").arg(files).arg(run)),
                    size_t(files) / 5 * 4, desktop.get(), random, figures))
                return 1;
        }
        std::printf("%-9d %12.1f %12.1f %21.2fx %8s %14.1f\n", files, median(figures.ours),
            median(figures.peer), medianRatio(figures.ours, figures.peer), files == 300000 ? "2x" : "8x",
            median(figures.growth));
        QDir(folder).removeRecursively();
    }
    std::printf("\nmemory: after the import over before it (target at 100,000 files: under 40 MiB)\n");
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
