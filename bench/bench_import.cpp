// Importing a folder of 100,000 files (80,000 pictures with mixed-case extensions) with the window
// shown, beside `find DIR -maxdepth 1 -type f | wc -l` on the same folder in the same run.
//
//   tests/run-isolated.sh --tray build/bench/bench_import [runs]

#include "BenchFigures.h"
#include "app/MainUnit.h"
#include "platform/desktop/DesktopSelector.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

void makeFolder(const QString &path)
{
    QDir().mkpath(path);
    const char *extensions[] = {".jpg", ".JPG", ".jpeg", ".Jpeg", ".bmp", ".BMP", ".txt", ".png"};
    for (int i = 0; i < 100000; ++i) {
        // 80% pictures: the first six extensions; the rest are other files.
        const char *extension = i % 5 == 4 ? extensions[6 + (i / 5) % 2] : extensions[i % 6];
        const QByteArray name = QFile::encodeName(path) + "/Holiday photo " + QByteArray::number(i) + extension;
        ::close(::open(name.constData(), O_CREAT | O_WRONLY, 0644));
    }
}

double findMs(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find, wc;
    find.setStandardOutputProcess(&wc);
    find.start(QStringLiteral("find"), {folder, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-type"), QStringLiteral("f")});
    wc.start(QStringLiteral("wc"), {QStringLiteral("-l")});
    find.waitForFinished(-1);
    wc.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1).toInt() > 0 ? app.arguments().value(1).toInt() : 3);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    makeFolder(folder);

    QRandomGenerator random(1);
    const std::unique_ptr<Desktop> desktop = SelectDesktop(CurrentSessionEnvironment());
    std::vector<double> ours, peer, growth;
    for (int run = 0; run < runs; ++run) {
        peer.push_back(findMs(folder));

        MainFormContext context;
        context.settingsFile = dir.filePath(QStringLiteral("settings-%1/Tapestrel.reg").arg(run));
        context.random = &random;
        context.desktop = desktop.get();
        context.browseForFolder = [&](QWidget *) { return folder; };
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
        ours.push_back(elapsed);
        growth.push_back(residentMiB() - before);
        if (form.FItems.size() != 80000) {
            std::fprintf(stderr, "imported %zu entries, not 80000\n", form.FItems.size());
            return 1;
        }
    }
    std::printf("Import of a folder of 100,000 files (80,000 pictures), window shown; median of %d runs.\n\n", runs);
    std::printf("%-44s %10.1f ms\n", "Tapestrel: Add folder, to the final message", median(ours));
    std::printf("%-44s %10.1f ms\n", "PEER find DIR -maxdepth 1 -type f | wc -l", median(peer));
    std::printf("%-44s %10.2f   (target: under 8)\n", "ratio", median(ours) / median(peer));
    std::printf("%-44s %10.1f MiB (target: under 40)\n", "memory after the import, over before it", median(growth));
    return 0;
}
