// SPDX-License-Identifier: GPL-3.0-or-later
// The commands for the running copy on a machine without a display: a malformed command is a
// usage error, and with no copy running every command says so and starts nothing.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "RunWithoutDisplay.h"

namespace {

// No display of any kind and no session bus: a command needs neither.
ProgramAnswer runWithoutDisplay(const QStringList &arguments, const QString &configHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return runWithoutDisplay(QStringLiteral(TAPESTREL_EXECUTABLE), arguments, environment);
}

} // namespace

class ControlCommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void malformedCommands_data();
    void malformedCommands();
    void noRunningCopy_data();
    void noRunningCopy();
};

void ControlCommandLineTest::malformedCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("unknown command") << QStringList { "--skip" } << QByteArray("unknown option '--skip'");
    QTest::newRow("a command with a value")
        << QStringList { "--next=3" } << QByteArray("unknown option '--next=3'");
    QTest::newRow("single dash") << QStringList { "-next" } << QByteArray("unknown option '-next'");
    QTest::newRow("two commands") << QStringList { "--next", "--pause" }
                                  << QByteArray("one command at a time: '--next' and '--pause'");
    QTest::newRow("--json alone") << QStringList { "--json" }
                                  << QByteArray("'--json' goes with '--status' only");
    QTest::newRow("--json with another command")
        << QStringList { "--toggle", "--json" } << QByteArray("'--json' goes with '--status' only");
    QTest::newRow("a command with an argument")
        << QStringList { "--next", "sea.jpg" } << QByteArray("unexpected argument 'sea.jpg'");
}

void ControlCommandLineTest::malformedCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, problem);
    QTemporaryDir config;
    const ProgramAnswer answer = runWithoutDisplay(arguments, config.path());
    QCOMPARE(answer.status, 2);
    QCOMPARE(answer.out, QByteArray());
    QVERIFY2(answer.err.startsWith("tapestrel: " + problem + "\n\nUsage: tapestrel"), answer.err.constData());
    QVERIFY(answer.err.contains("--next | --previous | --pause | --resume | --toggle | --status [--json]"));
}

void ControlCommandLineTest::noRunningCopy_data()
{
    QTest::addColumn<QStringList>("arguments");
    for (const char *verb : { "--next", "--previous", "--pause", "--resume", "--toggle", "--status" })
        QTest::newRow(verb) << QStringList { QString::fromLatin1(verb) };
    QTest::newRow("--status --json") << QStringList { "--status", "--json" };
    // Qt's options are passed over, as for a start.
    QTest::newRow("with a Qt option") << QStringList { "-style", "fusion", "--next" };
}

void ControlCommandLineTest::noRunningCopy()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir config;
    const ProgramAnswer answer = runWithoutDisplay(arguments, config.path());
    QCOMPARE(answer.status, 3);
    QCOMPARE(answer.out, QByteArray());
    QCOMPARE(answer.err, QByteArray("Tapestrel is not running\n"));
    // Nothing was started or made on the way: no lock, no settings folder.
    QVERIFY(
        QDir(config.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

QTEST_GUILESS_MAIN(ControlCommandLineTest)
#include "tst_control_commandline.moc"
