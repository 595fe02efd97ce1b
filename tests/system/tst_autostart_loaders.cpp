// SPDX-License-Identifier: GPL-3.0-or-later
// The login entry as the loaders that start it at login read it: GLib's (through python3-gi, as
// GNOME, Cinnamon, MATE and XFCE load autostart entries) and systemd's xdg-autostart generator.
// Each must find the program and start exactly that file, whatever its path holds.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "system/AppError.h"
#include "system/Autostart.h"

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
const QString Generator = QStringLiteral("/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator");

// Starts the entry as GLib does at login; gives what went wrong, or nothing.
QString launchWithGlib(const QString &entry)
{
    QProcess python;
    python.start(Python,
        { QStringLiteral("-c"),
            QStringLiteral("import sys, gi\n"
                           "gi.require_version('Gio', '2.0')\n"
                           "from gi.repository import Gio\n"
                           "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                           "if info is None: sys.exit('GLib skips the entry')\n"
                           "info.launch([], None) or sys.exit('GLib cannot start it')\n"),
            entry });
    python.waitForFinished();
    return QString::fromUtf8(python.readAllStandardError()).trimmed();
}

} // namespace

class AutostartLoadersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(Python) || !QFile::exists(Generator))
            QSKIP("needs python3-gi and systemd's xdg-autostart generator");
    }
    void loadersStartTheProgram_data();
    void loadersStartTheProgram();
    void aPathNoLoaderReadsIsRefused();
};

void AutostartLoadersTest::loadersStartTheProgram_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "bin";
    QTest::newRow("space") << "My Programs";
    QTest::newRow("percent") << "x%y z";
    QTest::newRow("two percents and a field code's look") << "100%%u";
    QTest::newRow("quote") << "a\"b";
    QTest::newRow("dollar, backquote") << "a$b`c";
}

void AutostartLoadersTest::loadersStartTheProgram()
{
    QFETCH(QString, folder);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(folder));
    // A stand-in for the program: it notes the path it was started as and its arguments.
    const QString program = root.path() + QLatin1Char('/') + folder + QStringLiteral("/tapestrel");
    const QString ran = root.filePath(QStringLiteral("ran"));
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$TAPESTREL_RAN\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    const QString config = root.filePath(QStringLiteral("config"));
    const Autostart autostart(
        config + QStringLiteral("/autostart/") + QLatin1String(Autostart::EntryName), program);
    autostart.setEnabled(true);

    qputenv("TAPESTREL_RAN", QFile::encodeName(ran));
    const QString glib = launchWithGlib(autostart.filePath());
    QVERIFY2(glib.isEmpty(), qPrintable(glib));
    QTRY_VERIFY(QFile::exists(ran));
    QFile noted(ran);
    QVERIFY(noted.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(noted.readAll()), program + QStringLiteral("|0"));

    // systemd makes a unit of the entry unless it finds no program to start.
    const QString units = root.filePath(QStringLiteral("units"));
    QVERIFY(QDir().mkpath(units));
    QProcess generator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("none")));
    generator.setProcessEnvironment(environment);
    generator.start(Generator, { units, units, units });
    QVERIFY(generator.waitForFinished());
    const QString said = QString::fromUtf8(generator.readAllStandardError());
    QVERIFY2(QFile::exists(units + QStringLiteral("/app-org.orvendale.Tapestrel@autostart.service")),
        qPrintable(said));
}

void AutostartLoadersTest::aPathNoLoaderReadsIsRefused()
{
    // systemd's generator drops a backslash however it is escaped: a readable refusal, nothing
    // written.
    QTemporaryDir root;
    const QString entry = root.filePath(QStringLiteral("autostart/") + QLatin1String(Autostart::EntryName));
    const Autostart autostart(entry, root.filePath(QStringLiteral("a\\b/tapestrel")));
    try {
        autostart.setEnabled(true);
        QFAIL("no error");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("holds a backslash")), qPrintable(error.message()));
    }
    QVERIFY(!QFile::exists(entry));
}

QTEST_GUILESS_MAIN(AutostartLoadersTest)
#include "tst_autostart_loaders.moc"
