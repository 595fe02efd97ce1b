// SPDX-License-Identifier: GPL-3.0-or-later
// Ending the session: the real program, told to end by a signal as a logout, `kill` or Ctrl+C
// tells it, saves what it holds in memory and ends with status 0.

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ProgramFixture.h"

namespace {

const QStringList Colours { QStringLiteral("#FF0000"), QStringLiteral("#00C000"), QStringLiteral("#0000FF") };

// The program's main window once it is shown, or an empty text.
QString shownMainWindow()
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Tapestrel$") })
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

void key(const QString &keys)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0);
    QTest::qWait(300);
}

} // namespace

class SessionEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSignalSavesWhatIsInMemory_data();
    void aSignalSavesWhatIsInMemory();
};

void SessionEndTest::aSignalSavesWhatIsInMemory_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM (logout, kill)") << int(SIGTERM);
    QTest::newRow("SIGHUP (the terminal closes)") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void SessionEndTest::aSignalSavesWhatIsInMemory()
{
    QFETCH(int, signalNumber);

    // Three single-colour pictures in cyclic order, a tick every second.
    QTemporaryDir pictures;
    QByteArray list;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(Colours[i]));
        files << pictures.filePath(QStringLiteral("picture %1.bmp").arg(i));
        QVERIFY(image.save(files.last()));
        list += "\"" + QByteArray::number(i) + "\"=\"2," + files.last().toUtf8() + "!Picture "
            + QByteArray::number(i) + "\"\n";
    }
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"1\"\n"
                   "\"Interval\"=\"1\"\n\"Random\"=\"0\"\n\"Current\"=\"1\"\n\n"
                   "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
            + list);
    }

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());

    // Resumed with the entry after the stored one; then a tick moves the current entry on.
    QVERIFY2(waitForRootColour(Colours[2], 8000), qPrintable(rootColour()));
    QVERIFY2(waitForRootColour(Colours[0], 3000), qPrintable(rootColour()));

    // Without a tray the window comes up; Ctrl+Enter there switches rotation off (and saves).
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = shownMainWindow()).isEmpty(), 10000);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                 { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }),
        0);
    key(QStringLiteral("ctrl+Return"));
    const int current = int(Colours.indexOf(rootColour()));
    QVERIFY(current >= 0);
    QTest::qWait(1500);
    QCOMPARE(int(Colours.indexOf(rootColour())), current); // stopped

    // A command changes the list after that save: Delete, confirmed, removes the current entry.
    key(QStringLiteral("Delete"));
    key(QStringLiteral("Return"));

    // The signal, twice: the second comes while the first one's Exit may still be saving.
    ::kill(pid_t(program.processId()), signalNumber);
    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QFile saved(settings);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    QVERIFY2(!text.contains(files[current].toUtf8()), text.constData());
    for (int i = 0; i < 3; ++i) {
        if (i != current)
            QVERIFY2(text.contains(files[i].toUtf8()), text.constData());
    }
    QVERIFY2(text.contains("\"Enabled\"=\"0\""), text.constData());
}

QTEST_GUILESS_MAIN(SessionEndTest)
#include "tst_sessionend.moc"
