// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance lock, exercised by real processes (InstanceHelper.cpp) started the way the
// program is started: simultaneous starts, kill -9, requests to the running copy, odd folders and
// another user.

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Start = std::unique_ptr<QProcess>;

// A private set of the folders a start looks at; "@" in a path stands for the set's root.
struct Scope
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    Scope()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("home"));
        root.mkpath(QStringLiteral("config"));
        root.mkpath(QStringLiteral("run"));
        ::chmod(QFile::encodeName(path(QStringLiteral("@/run"))).constData(), 0700);
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("@/home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("@/config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("@/run")));
    }

    QString path(QString text) const { return text.replace(QLatin1Char('@'), dir.path()); }

    // A null value unsets the variable.
    void set(const QString &name, const QString &value)
    {
        if (value.isNull())
            environment.remove(name);
        else
            environment.insert(name, path(value));
    }
};

Start start(const QProcessEnvironment &environment, const QStringList &arguments = {},
    const QStringList &wrapper = {}, bool umaskZero = false)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (umaskZero)
        process->setChildProcessModifier([] { ::umask(0); });
    if (wrapper.isEmpty()) {
        process->start(QStringLiteral(INSTANCE_HELPER), arguments);
    } else {
        process->start(
            wrapper.first(), wrapper.mid(1) + QStringList { QStringLiteral(INSTANCE_HELPER) } + arguments);
    }
    return process;
}

QByteArray nextLine(QProcess &process, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < timeoutMs) {
        if (!process.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
    }
    return process.readLine().trimmed();
}

// Starts the helper and returns its first answer after "ready".
QByteArray role(QProcess &process)
{
    const QByteArray ready = nextLine(process);
    return ready == "ready" ? nextLine(process) : "no ready line: " + ready;
}

void stop(QProcess &process)
{
    process.closeWriteChannel();
    process.waitForFinished(10000);
}

// The exit status of a start that ends by itself; -1 if it does not end.
int finish(QProcess &process)
{
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                          : -1;
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Child processes that outlive the helper that started them.
struct Children
{
    std::vector<pid_t> pids;
    ~Children()
    {
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
    }
};

const QStringList Nobody { QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
    QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups") };

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void simultaneousStarts();
    void restartAfterKill_data();
    void restartAfterKill();
    void request_data();
    void request();
    void oddFolders_data();
    void oddFolders();
    void unusableFolders_data();
    void unusableFolders();
    void otherUser();
    void oneCopyWhateverTheRuntimeFolder();
    void notAFileAtTheLockPath_data();
    void notAFileAtTheLockPath();
};

// Three starts released at the same moment: exactly one primary, every time. Half of the primaries
// end normally and half are killed, so each trial also starts from a lock left by the previous one.
void SingleInstanceTest::simultaneousStarts()
{
    Scope scope;
    const int trials = 200;
    for (int trial = 0; trial < trials; ++trial) {
        std::vector<Start> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(start(scope.environment, { QStringLiteral("--wait-go") }));
        for (const Start &s : starts)
            QCOMPARE(nextLine(*s), QByteArray("ready"));
        for (const Start &s : starts)
            s->write("go\n");
        for (const Start &s : starts)
            s->waitForBytesWritten(5000);

        QProcess *primary = nullptr;
        int primaries = 0;
        for (const Start &s : starts) {
            const QByteArray answer = nextLine(*s);
            if (answer == "primary") {
                ++primaries;
                primary = s.get();
            } else {
                QVERIFY2(answer == "secondary", answer.constData());
                QCOMPARE(finish(*s), 0);
            }
        }
        QVERIFY2(
            primaries == 1, qPrintable(QStringLiteral("trial %1: %2 primaries").arg(trial).arg(primaries)));
        if (trial % 2)
            primary->kill();
        stop(*primary);
    }
}

void SingleInstanceTest::restartAfterKill_data()
{
    QTest::addColumn<bool>("spawnChild");
    QTest::newRow("plain") << false;
    // The program starts other programs (the help viewer); one that outlives it must not hold the lock.
    QTest::newRow("child process still running") << true;
}

// After kill -9 of the primary the very next start is primary, and a second start's request reaches
// it through a socket that replaced the one the killed copy left behind.
void SingleInstanceTest::restartAfterKill()
{
    QFETCH(bool, spawnChild);
    Scope scope;
    Children children;
    const QStringList arguments
        = spawnChild ? QStringList { QStringLiteral("--spawn-child") } : QStringList {};

    QElapsedTimer clock;
    clock.start();
    Start primary = start(scope.environment, arguments);
    QCOMPARE(role(*primary), QByteArray("primary"));
    const double freshMs = clock.nsecsElapsed() / 1e6;

    const auto noteChild = [&] {
        const QByteArray child = nextLine(*primary);
        children.pids.push_back(pid_t(child.mid(6).toLongLong()));
        return child.startsWith("child ");
    };
    std::vector<double> restartMs;
    for (int trial = 0; trial < 20; ++trial) {
        if (spawnChild)
            QVERIFY(noteChild());
        clock.restart();
        primary->kill();
        primary->waitForFinished(10000);
        primary = start(scope.environment, arguments);
        QVERIFY2(role(*primary) == "primary", qPrintable(QStringLiteral("trial %1").arg(trial)));
        restartMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    qInfo("start to primary: fresh %.1f ms; after kill -9: median %.1f ms, max %.1f ms (%zu trials)", freshMs,
        median(restartMs), *std::max_element(restartMs.begin(), restartMs.end()), restartMs.size());

    Start second = start(scope.environment, { QStringLiteral("--request") });
    QCOMPARE(role(*second), QByteArray("secondary"));
    QCOMPARE(nextLine(*second), QByteArray("delivered"));
    QCOMPARE(finish(*second), 0);
    if (spawnChild)
        QVERIFY(noteChild());
    QCOMPARE(nextLine(*primary), QByteArray("show"));
    stop(*primary);
}

void SingleInstanceTest::request_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("running copy answers") << false << QStringLiteral("5000") << QByteArray("delivered");
    QTest::newRow("running copy stopped (SIGSTOP)")
        << true << QStringLiteral("300") << QByteArray("not delivered");
}

// A second start asks the running copy for its window: the primary's signal fires once per request,
// and a copy that cannot answer makes the request fail instead of hanging the second start.
void SingleInstanceTest::request()
{
    QFETCH(bool, stopped);
    QFETCH(QString, timeout);
    QFETCH(QByteArray, answer);
    Scope scope;
    Start primary = start(scope.environment);
    QCOMPARE(role(*primary), QByteArray("primary"));
    if (stopped)
        ::kill(pid_t(primary->processId()), SIGSTOP);

    for (int i = 0; i < 2; ++i) {
        Start second
            = start(scope.environment, { QStringLiteral("--request"), QStringLiteral("--timeout"), timeout });
        QCOMPARE(role(*second), QByteArray("secondary"));
        QCOMPARE(nextLine(*second), answer);
        QCOMPARE(finish(*second), 0);
        if (!stopped)
            QCOMPARE(nextLine(*primary), QByteArray("show"));
    }
    if (stopped)
        ::kill(pid_t(primary->processId()), SIGCONT);
    stop(*primary);
}

void SingleInstanceTest::oddFolders_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("expected");
    const QString config = QStringLiteral("@/config");
    const QString fallback = QStringLiteral("@/config/Orvendale");
    const QString homeConfig = QStringLiteral("@/home/.config/Orvendale");
    const QString longFolder = QStringLiteral("@/") + QString(120, QLatin1Char('d'));

    // The lock lies beside the settings file whatever the runtime folder is.
    QTest::newRow("private runtime folder") << QStringLiteral("@/run") << config << fallback;
    QTest::newRow("runtime unset") << QString() << config << fallback;
    QTest::newRow("runtime relative") << QStringLiteral("run") << config << fallback;
    QTest::newRow("runtime writable by others") << QStringLiteral("@/open") << config << fallback;
    QTest::newRow("config too deep for a socket path")
        << QStringLiteral("@/run") << longFolder << longFolder + "/Orvendale";
    QTest::newRow("our folder left 0755")
        << QStringLiteral("@/run") << QStringLiteral("@/loose") << QStringLiteral("@/loose/Orvendale");
    QTest::newRow("config missing, made 0700")
        << QString() << QStringLiteral("@/new/config") << "@/new/config/Orvendale";
    QTest::newRow("runtime unset, config relative") << QString() << QStringLiteral("config") << homeConfig;
    QTest::newRow("runtime and config unset") << QString() << QString() << homeConfig;
}

// Wherever the lock ends up, it works the same (one primary, requests delivered, released on exit),
// and what it creates is private even under umask 000.
void SingleInstanceTest::oddFolders()
{
    QFETCH(QString, runtime);
    QFETCH(QString, config);
    QFETCH(QString, expected);
    Scope scope;
    QDir root(scope.dir.path());
    QFile file(scope.path(QStringLiteral("@/file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(root.mkpath(QStringLiteral("open")));
    ::chmod(QFile::encodeName(scope.path(QStringLiteral("@/open"))).constData(), 0777);
    QVERIFY(root.mkpath(QString(120, QLatin1Char('d'))));
    QVERIFY(root.mkpath(QStringLiteral("loose/Orvendale")));
    ::chmod(QFile::encodeName(scope.path(QStringLiteral("@/loose"))).constData(), 0700);
    ::chmod(QFile::encodeName(scope.path(QStringLiteral("@/loose/Orvendale"))).constData(), 0755);
    scope.set(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    scope.set(QStringLiteral("XDG_CONFIG_HOME"), config);
    expected = scope.path(expected);

    Start primary = start(scope.environment, {}, {}, true);
    QCOMPARE(role(*primary), QByteArray("primary"));
    QCOMPARE(modeOf(expected), 0700);
    QCOMPARE(modeOf(expected + "/Tapestrel.lock"), 01600);
    QCOMPARE(modeOf(expected + "/Tapestrel.socket"), 01600);

    Start second = start(scope.environment, { QStringLiteral("--request") }, {}, true);
    QCOMPARE(role(*second), QByteArray("secondary"));
    QCOMPARE(nextLine(*second), QByteArray("delivered"));
    QCOMPARE(finish(*second), 0);
    QCOMPARE(nextLine(*primary), QByteArray("show"));
    primary->closeWriteChannel();
    QCOMPARE(finish(*primary), 0);
    QVERIFY(!QFileInfo::exists(expected + "/Tapestrel.socket"));

    Start next = start(scope.environment);
    QCOMPARE(role(*next), QByteArray("primary"));
    stop(*next);
}

void SingleInstanceTest::unusableFolders_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("error");
    QTest::newRow("config folder is a file") << QStringLiteral(
        "@/file") << QStringLiteral("Cannot create the folder '@/file/Orvendale': Not a directory");
    QTest::newRow("our folder is a file") << QStringLiteral(
        "@/config") << QStringLiteral("Cannot open the folder '@/config/Orvendale': Not a directory");
}

// No usable folder: the start says why and leaves the file in the way as it was.
void SingleInstanceTest::unusableFolders()
{
    QFETCH(QString, config);
    QFETCH(QString, error);
    Scope scope;
    for (const QString &name : { QStringLiteral("@/file"), QStringLiteral("@/config/Orvendale") }) {
        QFile file(scope.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    scope.set(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    scope.set(QStringLiteral("XDG_CONFIG_HOME"), config);

    Start s = start(scope.environment);
    QCOMPARE(role(*s), "error: " + scope.path(error).toUtf8());
    QCOMPARE(finish(*s), 2);
    for (const QString &name : { QStringLiteral("@/file"), QStringLiteral("@/config/Orvendale") }) {
        QFile file(scope.path(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
}

// Another user can neither take our lock nor block it by holding one where our environment points.
void SingleInstanceTest::otherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run a process as another user");
    Scope scope;
    // Everything here must be reachable by uid 65534, which the private test home is not.
    QTemporaryDir shared(QStringLiteral("/tmp/tapestrel-instance-XXXXXX"));
    QVERIFY(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    const QString theirs = shared.path() + "/their-run";
    QVERIFY(QDir().mkpath(theirs));
    ::chmod(QFile::encodeName(theirs).constData(), 0700);
    QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);

    QProcessEnvironment theirEnvironment = scope.environment;
    theirEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs);
    theirEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), theirs + "/config");
    theirEnvironment.insert(QStringLiteral("HOME"), theirs);
    Start theirPrimary = start(theirEnvironment, {}, Nobody);
    const QByteArray theirRole = role(*theirPrimary);
    if (theirRole.startsWith("no ready line"))
        QSKIP("the helper cannot be run as uid 65534 from this build folder");
    QCOMPARE(theirRole, QByteArray("primary"));

    // Our environment names their runtime folder, where they hold the lock: we must not be blocked.
    QProcessEnvironment misled = scope.environment;
    misled.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs);
    Start ours = start(misled);
    QCOMPARE(role(*ours), QByteArray("primary"));
    QVERIFY(QFileInfo::exists(scope.path(QStringLiteral("@/config/Orvendale/Tapestrel.lock"))));
    stop(*ours);
    stop(*theirPrimary);

    // We hold the lock in a folder they can reach; with our environment they can neither take
    // the lock nor lock the file directly.
    const QString ourConfig = shared.path() + "/our-config";
    QVERIFY(QDir().mkpath(ourConfig));
    ::chmod(QFile::encodeName(ourConfig).constData(), 0700);
    QProcessEnvironment ourEnvironment = scope.environment;
    ourEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), ourConfig);
    ours = start(ourEnvironment);
    QCOMPARE(role(*ours), QByteArray("primary"));
    // Open the folders to them, so that only the lock file's own mode stands in their way.
    ::chmod(QFile::encodeName(ourConfig).constData(), 0711);
    ::chmod(QFile::encodeName(ourConfig + "/Orvendale").constData(), 0711);

    Start intruder = start(ourEnvironment, {}, Nobody);
    QVERIFY(role(*intruder).startsWith("error: "));
    QCOMPARE(finish(*intruder), 2);
    QProcess flock;
    flock.start(Nobody.first(),
        Nobody.mid(1)
            + QStringList { QStringLiteral("flock"), QStringLiteral("--nonblock"),
                ourConfig + "/Orvendale/Tapestrel.lock", QStringLiteral("true") });
    QVERIFY(flock.waitForFinished(10000));
    QVERIFY(flock.exitCode() != 0);

    Start second = start(ourEnvironment, { QStringLiteral("--request") });
    QCOMPARE(role(*second), QByteArray("secondary"));
    QCOMPARE(nextLine(*second), QByteArray("delivered"));
    QCOMPARE(finish(*second), 0);
    QCOMPARE(nextLine(*ours), QByteArray("show"));
    stop(*ours);
}

// A start from the desktop (runtime folder set) and one from ssh or su (none) share the one
// settings file, so they must meet the same lock: the second is the secondary and reaches the first.
void SingleInstanceTest::oneCopyWhateverTheRuntimeFolder()
{
    Scope scope;
    Start desktop = start(scope.environment);
    QCOMPARE(role(*desktop), QByteArray("primary"));

    QProcessEnvironment ssh = scope.environment;
    ssh.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    Start fromSsh = start(ssh, { QStringLiteral("--request") });
    QCOMPARE(role(*fromSsh), QByteArray("secondary"));
    QCOMPARE(nextLine(*fromSsh), QByteArray("delivered"));
    QCOMPARE(finish(*fromSsh), 0);
    QCOMPARE(nextLine(*desktop), QByteArray("show"));
    stop(*desktop);

    // And the other way round.
    Start first = start(ssh);
    QCOMPARE(role(*first), QByteArray("primary"));
    Start second = start(scope.environment);
    QCOMPARE(role(*second), QByteArray("secondary"));
    QCOMPARE(finish(*second), 0);
    stop(*first);
}

void SingleInstanceTest::notAFileAtTheLockPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("is a FIFO (named pipe), not a file");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("is a folder, not a file");
    QTest::newRow("symbolic link") << QStringLiteral("link")
                                   << QStringLiteral("is a symbolic link, not a file");
}

// Whatever sits at the lock path, a start never waits on it: it says what it found and ends,
// leaving the thing as it was.
void SingleInstanceTest::notAFileAtTheLockPath()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    Scope scope;
    const QString lock = scope.path(QStringLiteral("@/config/Orvendale/Tapestrel.lock"));
    QVERIFY(QDir().mkpath(QFileInfo(lock).absolutePath()));
    const QByteArray native = QFile::encodeName(lock);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(lock));
    else
        QVERIFY(QFile::link(scope.path(QStringLiteral("@/elsewhere")), lock));

    Start s = start(scope.environment);
    QCOMPARE(role(*s), QByteArray("error: The lock file '") + native + "' " + error.toUtf8());
    QCOMPARE(finish(*s), 2);
    struct stat after;
    QCOMPARE(::lstat(native.constData(), &after), 0);
    QVERIFY(!S_ISREG(after.st_mode));
    QVERIFY(!QFileInfo::exists(scope.path(QStringLiteral("@/elsewhere"))));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
