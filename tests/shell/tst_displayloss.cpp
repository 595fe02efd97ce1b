// SPDX-License-Identifier: GPL-3.0-or-later
// The display going away under the real program (an X server that ends, a compositor that
// stops): the program ends, as it must without a display, but saves what it holds first, as a
// logout's signal has it do.

#include <optional>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "PrivateXServer.h"
#include "ProgramFixture.h"
#include "SwaySession.h"

namespace {

// Starts the real program on a display owned by the test, takes that display away and reads the
// settings file back. The seeded file lacks one value that a save writes, so finding it afterwards
// proves that a save took place. The display has to be up before the settings are written, because
// the Wayland session also supplies the folder for the pictures. It is ended only after the
// program has been seen running for a while.
constexpr int Entries = 10;

// Built from this process's environment, which the program's own is copied from, so both must
// arrive at the same file.
QString settingsPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
}

// Ten pictures in cyclic order, a tick every second; no "Random" value, which every save writes.
bool writeSettings(const QString &folder)
{
    QByteArray list;
    for (int i = 0; i < Entries; ++i) {
        QImage image(32, 24, QImage::Format_RGB32);
        // Hues 36 degrees apart, from 0 to 324, give each picture its own colour.
        image.fill(QColor::fromHsv(i * 36, 255, 255));
        const QString file = folder + QStringLiteral("/picture %1.png").arg(i);
        if (!image.save(file))
            return false;
        // For i = 3 and folder /tmp/p this adds the line "3"="2,/tmp/p/picture 3.png!Picture 3".
        list += "\"" + QByteArray::number(i) + "\"=\"2," + file.toUtf8() + "!Picture " + QByteArray::number(i)
            + "\"\n";
    }
    // Opening a file for writing does not create its directories.
    QDir().mkpath(QFileInfo(settingsPath()).path());
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"1\"\n"
               "\"Interval\"=\"1\"\n\"Current\"=\"0\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    return true;
}

} // namespace

class DisplayLossTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void losingTheDisplaySaves_data();
    void losingTheDisplaySaves();
};

void DisplayLossTest::losingTheDisplaySaves_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("the X server ends") << "x11";
    QTest::newRow("the Wayland compositor ends") << "wayland";
}

void DisplayLossTest::losingTheDisplaySaves()
{
    QFETCH(QString, display);
    // Optional, so that only the row's own display is started and reset() can end it in mid-test.
    std::optional<PrivateXServer> xServer;
    std::optional<SwaySession> sway;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these inherited variables the program cannot reach the desktop that the tests were
    // started from.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("SWAYSOCK"));
    QString folder;
    QTemporaryDir pictures;
    if (display == QStringLiteral("x11")) {
        xServer.emplace(QSize(320, 240));
        QVERIFY2(!xServer->display().isEmpty(), qPrintable(xServer->error()));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(xServer->display()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        folder = pictures.path();
    } else {
        sway.emplace();
        QVERIFY2(sway->error().isEmpty(), qPrintable(sway->error()));
        const QMap<QString, QString> session = sway->environment();
        for (auto it = session.begin(); it != session.end(); ++it)
            environment.insert(it.key(), it.value());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        folder = QString::fromLocal8Bit(sway->folder());
    }
    QVERIFY(writeSettings(folder));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());
    // A few ticks, which save nothing.
    QTest::qWait(3500);
    // A program that had already quit would make the display's end meaningless.
    QCOMPARE(program.state(), QProcess::Running);
    // Only one of the two holds a value; resetting the other does nothing.
    xServer.reset();
    sway.reset();
    QVERIFY(program.waitForFinished(15000));
    const QByteArray errors = program.readAllStandardError();

    QFile saved(settingsPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The program's error output goes into the failure message, to show how it ended.
    QVERIFY2(text.contains("\"Random\"="), (text + "\n---\n" + errors).constData());
    QVERIFY2(text.contains("\"Enabled\"=\"1\""), text.constData());
    for (int i = 0; i < Entries; ++i)
        QVERIFY2(text.contains(("!Picture " + QByteArray::number(i) + "\"")), text.constData());
}

// Without a GUI application of its own, the test process does not depend on the display it ends.
QTEST_GUILESS_MAIN(DisplayLossTest)
#include "tst_displayloss.moc"
