// SPDX-License-Identifier: GPL-3.0-or-later
// What the program does while nothing happens: its wake-ups (context switches) and CPU time over a
// minute, with rotation off and with rotation on at a long interval, beside a minimal Qt tray
// program idling in the same session at the same time. Run it without a tray host (the program
// waits for one) and with one (docked):
//   tests/run-isolated.sh --x11 build/bench/bench_idle [seconds]
//   tests/run-isolated.sh --tray build/bench/bench_idle [seconds]   (XEmbed: trayer)
//   tests/run-isolated.sh --sni build/bench/bench_idle [seconds]    (StatusNotifierItem: lxqt-panel)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>

#include "BenchFigures.h"

namespace {

const QString Program = QStringLiteral(TAPESTREL_EXECUTABLE);

struct Usage
{
    long switches = 0; // voluntary and involuntary: each time the process woke
    double cpuMs = 0;
};

// Every thread of the process: the X connection's reader, the bus's and the pool's threads wake
// as well as the main one. Threads that ended before the second count drop out of it.
Usage usageOf(qint64 pid)
{
    Usage usage;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string dir = (tasks + QLatin1Char('/') + task).toStdString();
        std::ifstream status(dir + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0
                || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                usage.switches += std::stol(line.substr(line.find(':') + 1));
        }
        // stat: utime and stime are fields 14 and 15, after the name in parentheses.
        std::ifstream statFile(dir + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        const QList<QByteArray> fields = QByteArray::fromStdString(stat.substr(end + 2)).split(' ');
        if (fields.size() > 12)
            usage.cpuMs
                += double(fields[11].toLong() + fields[12].toLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    return usage;
}

bool writeSettings(const QTemporaryDir &pictures, bool enabled)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(0, 96, 160));
    const QString path = pictures.filePath(QStringLiteral("sea.jpg"));
    if (!image.save(path))
        return false;
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\""
        + QByteArray(enabled ? "1" : "0")
        + "\"\n\"Interval\"=\"86400\"\n\"Random\"=\"0\"\n\n[HKEY_CURRENT_"
          "USER\\Software\\Orvendale\\Tapestrel\\List]\n"
          "\"0\"=\"2,"
        + path.toUtf8() + "!Sea\"\n");
    return true;
}

// The peer: a tray icon with a menu, and nothing else.
int minimalTrayProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSystemTrayIcon icon(QIcon(QPixmap(22, 22)));
    icon.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--minimal")
        return minimalTrayProgram(argc, argv);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const char *tray = std::getenv("TAPESTREL_TEST_TRAY");
    std::printf("Idle for %d s, tray host: %s; load average at the start: %s\n", seconds, tray ? tray : "?",
        loadAverage().c_str());
    std::printf(
        "%-30s %14s %10s %16s %10s\n", "rotation", "ours: wakes", "CPU ms", "minimal: wakes", "CPU ms");
    for (const bool enabled : { false, true }) {
        QTemporaryDir pictures;
        if (!writeSettings(pictures, enabled)) {
            std::fprintf(stderr, "bench_idle: cannot write the picture and settings\n");
            return 1;
        }
        QProcess ours, minimal;
        ours.setProcessChannelMode(QProcess::ForwardedChannels);
        ours.start(Program, {});
        minimal.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--minimal") });
        if (!ours.waitForStarted() || !minimal.waitForStarted()) {
            std::fprintf(stderr, "bench_idle: cannot start the programs\n");
            return 1;
        }
        // Start-up settles: the load, the wait for a tray, the window shown for lack of one and
        // its frame looked for, and Qt's pixmap cache, whose timer runs once 30 s after the
        // first paint puts a pixmap in (QPixmapCache; it stops while nothing more is painted).
        QThread::sleep(40);
        const Usage oursBefore = usageOf(ours.processId()), minimalBefore = usageOf(minimal.processId());
        QThread::sleep(seconds);
        const Usage oursAfter = usageOf(ours.processId()), minimalAfter = usageOf(minimal.processId());
        std::printf("%-30s %14ld %10.0f %16ld %10.0f\n", enabled ? "on, every 24 h" : "off",
            oursAfter.switches - oursBefore.switches, oursAfter.cpuMs - oursBefore.cpuMs,
            minimalAfter.switches - minimalBefore.switches, minimalAfter.cpuMs - minimalBefore.cpuMs);
        ours.terminate();
        minimal.terminate();
        ours.waitForFinished(15000);
        minimal.waitForFinished(15000);
    }
    std::printf(
        "wakes: voluntary and involuntary context switches of every thread (/proc/<pid>/task/*/status); "
        "CPU: user + system (/proc/<pid>/task/*/stat, 10 ms ticks); load average at the end: %s\n",
        loadAverage().c_str());
    return 0;
}
