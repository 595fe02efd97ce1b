// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper after login: where the desktop does not keep it (a new X server's root, a new
// sway), the real program shows the current entry at start-up even with rotation off.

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

const QList<QColor> Colours { QColor(255, 0, 0), QColor(0, 192, 0), QColor(0, 0, 255) };

bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 16 && qAbs(qGreen(pixel) - colour.green()) < 16
        && qAbs(qBlue(pixel) - colour.blue()) < 16;
}

// Three single-colour pictures, rotation off, the second one current.
bool writeSettings(const QString &folder)
{
    QByteArray list;
    for (int i = 0; i < Colours.size(); ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Colours[i]);
        const QString file = folder + QStringLiteral("/picture %1.png").arg(i);
        if (!image.save(file))
            return false;
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        list += "\"" + QByteArray::number(i) + "\"=\"2," + file.toUtf8() + "!Picture " + QByteArray::number(i)
            + "\"\n";
    }
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
               "\"Interval\"=\"300\"\n\"Random\"=\"0\"\n\"Current\"=\"1\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    return true;
}

} // namespace

class StartupWallpaperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownAgainWhereLost_data();
    void shownAgainWhereLost();
};

void StartupWallpaperTest::shownAgainWhereLost_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("a new X server") << "x11";
    QTest::newRow("a new sway") << "sway";
}

void StartupWallpaperTest::shownAgainWhereLost()
{
    QFETCH(QString, display);
    std::optional<PrivateXServer> xServer;
    std::optional<SwaySession> sway;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP" })
        environment.remove(QString::fromLatin1(name));
    QTemporaryDir pictures;
    QString folder = pictures.path();
    if (display == QStringLiteral("x11")) {
        xServer.emplace(QSize(320, 240));
        QVERIFY2(!xServer->display().isEmpty(), qPrintable(xServer->error()));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(xServer->display()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());
    const auto centre = [&]() -> QRgb {
        if (sway) {
            const QImage shot = sway->screenshot(sway->outputs().value(0));
            return shot.isNull() ? 0 : shot.pixel(shot.width() / 2, shot.height() / 2);
        }
        QProcess grab;
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(xServer->display()));
        grab.setProcessEnvironment(x);
        grab.start(QStringLiteral("import"),
            { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") });
        grab.waitForFinished();
        const QImage shot = QImage::fromData(grab.readAllStandardOutput(), "PNG");
        return shot.isNull() ? 0 : shot.pixel(shot.width() / 2, shot.height() / 2);
    };
    QTRY_VERIFY_WITH_TIMEOUT(near(centre(), Colours[1]), 10000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(StartupWallpaperTest)
#include "tst_startup_wallpaper.moc"
