// SPDX-License-Identifier: GPL-3.0-or-later
// A command's round trip to the running copy (tapestrel --status, --next, --toggle), beside
// tapestrel --version, the same executable doing no more than printing: started by turns, the
// commands without a display, as a desktop's shortcut runs them.
//
//   tests/run-isolated.sh --tray build/bench/bench_verbs [rounds]

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "BenchFigures.h"
#include "BenchProcess.h"

namespace {

// Both the resident copy and the timed runs start from this one path, so the ratios compare the
// same executable.
const QString Program = QStringLiteral(TAPESTREL_EXECUTABLE);

// Returns false when a picture cannot be saved or the settings file cannot be opened. The list
// holds paths into the pictures directory, so that directory has to outlive the running program.
bool writeSettings(const QTemporaryDir &pictures)
{
    QByteArray list;
    const char *colours[] = { "#FF0000", "#00C000", "#0000FF" };
    for (int i = 0; i < 3; ++i) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(QColor(QLatin1String(colours[i])));
        const QString path = pictures.filePath(QStringLiteral("%1.jpg").arg(i));
        if (!image.save(path))
            return false;
        // For i = 1 this adds the line "1"="2,<directory>/1.jpg!Picture".
        list += "\"" + QByteArray::number(i) + "\"=\"2," + path.toUtf8() + "!Picture\"\n";
    }
    // XDG_CONFIG_HOME has to be set beforehand: the path is built on it, and the program started
    // later inherits the same value.
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    // QFile creates a missing file but not its missing directories.
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The List section comes last because the entries are appended straight after its heading.
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
               "\"Interval\"=\"3600\"\n\"Random\"=\"0\"\n\n[HKEY_CURRENT_"
               "USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    QTemporaryDir pictures;
    if (!writeSettings(pictures)) {
        std::fprintf(stderr, "bench_verbs: cannot write the pictures and settings\n");
        return 1;
    }
    QProcess running;
    running.setProcessChannelMode(QProcess::ForwardedChannels);
    // Started while the display and session bus variables are still set. The child has its own
    // copy of the environment, so clearing them further down does not reach it.
    running.start(Program, {});
    if (!running.waitForStarted()) {
        std::fprintf(stderr, "bench_verbs: cannot start %s\n", qPrintable(Program));
        return 1;
    }
    // Ready once it answers.
    bool ready = false;
    // A started process may not answer yet, so up to 200 tries are made, 100 ms apart: about 20
    // seconds plus the tries themselves.
    for (int i = 0; i < 200 && !ready; ++i) {
        ready = runChild({ Program, QStringLiteral("--status") }).ok;
        if (!ready)
            QThread::msleep(100);
    }
    if (!ready) {
        std::fprintf(stderr, "bench_verbs: the program did not answer\n");
        return 1;
    }
    // The commands go without a display, as a shortcut runs them; --version the same way.
    ::unsetenv("DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    const QStringList commands { QStringLiteral("--status"), QStringLiteral("--next"),
        QStringLiteral("--toggle") };
    std::vector<double> version;
    std::vector<std::vector<double>> verbs(size_t(commands.size()));
    int failures = 0;
    // With 41 rounds this loops 42 times and drops round 0, so entry i of each vector comes from
    // the same round.
    for (int round = 0; round < rounds + 1; ++round) {
        // Version first in each round, then each command right after it.
        const ChildRun v = runChild({ Program, QStringLiteral("--version") });
        for (qsizetype c = 0; c < commands.size(); ++c) {
            const ChildRun r = runChild({ Program, commands[c] });
            // A failed run still adds its time, which keeps the vectors equally long. Failures in
            // the warm-up round count too.
            failures += r.ok ? 0 : 1;
            if (round > 0)
                verbs[size_t(c)].push_back(r.seconds);
        }
        failures += v.ok ? 0 : 1;
        if (round > 0) // the first round warms the caches
            version.push_back(v.seconds);
    }
    // If the program outlasts the 15 seconds, the QProcess destructor kills it, before the earlier
    // declared pictures directory is removed.
    running.terminate();
    running.waitForFinished(15000);

    std::printf("A command's round trip beside tapestrel --version (%d rounds, by turns; load %s)\n", rounds,
        loadAverage().c_str());
    std::printf("%-26s %12s %10s %14s %8s\n", "command", "median ms", "limit ms", "ratio (median)", "within");
    const double versionMedian = median(version);
    std::printf("%-26s %12.2f\n", "tapestrel --version", versionMedian * 1000);
    for (qsizetype c = 0; c < commands.size(); ++c) {
        const std::vector<double> &times = verbs[size_t(c)];
        const double ratio = medianRatio(times, version);
        // Times are in seconds, so 1500 is 1000 ms times the 1.5 limit: a version median of 0.010
        // gives 15.00. The verdict follows the ratio, not the two medians printed beside it.
        std::printf("%-26s %12.2f %10.2f %14.2f %8s\n",
            qPrintable(QStringLiteral("tapestrel ") + commands[c]), median(times) * 1000,
            versionMedian * 1500, ratio, ratio <= 1.5 ? "yes" : "NO");
    }
    if (failures)
        std::printf("%d runs failed\n", failures);
    // Only failed runs change the exit status; a "NO" in the table still exits with 0.
    return failures ? 1 : 0;
}
