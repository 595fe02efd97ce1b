// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a Wayland session with no X server at all (sway without Xwayland): it
// starts on Qt's Wayland platform, shows its window, and rotates through sway's IPC.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include "SwaySession.h"

namespace {

const QString Program = QStringLiteral(TAPESTREL_EXECUTABLE);
const QList<QColor> Colours { QColor(255, 0, 0), QColor(0, 192, 0), QColor(0, 0, 255) };

bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 16 && qAbs(qGreen(pixel) - colour.green()) < 16
        && qAbs(qBlue(pixel) - colour.blue()) < 16;
}

// Which of the colours the output shows at its centre; -1 for none of them.
int shownColour(const SwaySession &sway, const QByteArray &output)
{
    const QImage shot = sway.screenshot(output);
    if (shot.isNull())
        return -1;
    const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
    for (int i = 0; i < Colours.size(); ++i) {
        if (near(centre, Colours[i]))
            return i;
    }
    return -1;
}

} // namespace

class WaylandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutXwayland();
};

void WaylandTest::runsWithoutXwayland()
{
    SwaySession sway;
    QVERIFY2(sway.error().isEmpty(), qPrintable(sway.error()));
    const QList<QByteArray> outputs = sway.outputs();
    QVERIFY(!outputs.isEmpty());

    // Three single-colour pictures, a tick every second.
    QByteArray list;
    for (int i = 0; i < Colours.size(); ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Colours[i]);
        const QString file = QString::fromLocal8Bit(sway.folder()) + QStringLiteral("/picture %1.png").arg(i);
        QVERIFY(image.save(file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        list += "\"" + QByteArray::number(i) + "\"=\"2," + file.toUtf8() + "!Picture " + QByteArray::number(i)
            + "\"\n";
    }
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"1\"\n"
               "\"Interval\"=\"1\"\n\"Random\"=\"0\"\n\"Current\"=\"0\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    file.close();

    // As a Wayland login has it: no DISPLAY, and Qt left to pick its platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const QMap<QString, QString> session = sway.environment();
    for (auto it = session.begin(); it != session.end(); ++it)
        environment.insert(it.key(), it.value());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());

    // Rotation: the output shows each picture in turn.
    QList<int> seen;
    QElapsedTimer clock;
    clock.start();
    while (seen.size() < 3 && clock.elapsed() < 15000 && program.state() == QProcess::Running) {
        const int shown = shownColour(sway, outputs.first());
        if (shown >= 0 && (seen.isEmpty() || seen.last() != shown))
            seen << shown;
        QTest::qWait(100);
    }
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY2(seen.size() >= 3, qPrintable(QStringLiteral("%1 pictures seen").arg(seen.size())));
    QCOMPARE((seen[1] - seen[0] + 3) % 3, 1);
    QCOMPARE((seen[2] - seen[1] + 3) % 3, 1);

    // Without a tray the window is shown, as a Wayland window of sway's.
    QProcess tree;
    tree.setProcessEnvironment(environment);
    QByteArray windows;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            tree.start(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") });
            tree.waitForFinished();
            windows = tree.readAllStandardOutput();
            return windows.contains("\"app_id\": \"org.orvendale.Tapestrel\"");
        }(),
        10000);
    QVERIFY2(windows.contains("\"shell\": \"xdg_shell\""), windows.constData());

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(WaylandTest)
#include "tst_wayland.moc"
