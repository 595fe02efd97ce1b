// SPDX-License-Identifier: GPL-3.0-or-later
// The main job, end to end: the real program on a private X server with a tray host, rotating
// real pictures on the bare X11 root, resuming from its settings and saving where it stopped.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ProgramFixture.h"

namespace {

const QStringList Colours { QStringLiteral("#FF0000"), QStringLiteral("#00C000"), QStringLiteral("#0000FF") };

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rotatesFromWhereItStoppedAndSavesWhereItIs();
};

void EndToEndTest::rotatesFromWhereItStoppedAndSavesWhereItIs()
{
    // Three single-colour pictures, stretched over the whole screen.
    QTemporaryDir pictures;
    QByteArray list;
    for (int i = 0; i < 3; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(Colours[i]));
        const QString path = pictures.filePath(QStringLiteral("picture %1.bmp").arg(i));
        QVERIFY(image.save(path));
        list += "\"" + QByteArray::number(i) + "\"=\"2," + path.toUtf8() + "!Picture " + QByteArray::number(i)
            + "\"\n";
    }
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"1\"\n"
               "\"Interval\"=\"1\"\n\"Random\"=\"0\"\n\"Current\"=\"1\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    file.close();

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());

    // Rotation resumes with the entry after the stored one, at once; the next tick wraps to 0.
    QVERIFY2(waitForRootColour(Colours[2], 5000), qPrintable(rootColour()));
    QVERIFY2(waitForRootColour(Colours[0], 3000), qPrintable(rootColour()));

    // Exit from the tray menu saves the entry shown as the current one.
    QPoint icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = dockedIconCentre()).isNull(), 10000);
    exitFromTheTrayMenu(icon);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);

    const int shown = int(Colours.indexOf(rootColour()));
    QVERIFY(shown >= 0);
    QFile saved(settings);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY2(saved.readAll().contains("\"Current\"=\"" + QByteArray::number(shown) + "\""),
        "the entry on the screen is saved as current");
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
