// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper after login: where the desktop does not keep it (a new X server's root, a new
// sway) or brings it back in a style of its own (LXQt's pcmanfm-qt restarted), the real program
// shows the current entry in its style at start-up even with rotation off.

#include <optional>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "PcmanfmSession.h"
#include "PrivateXServer.h"
#include "ProgramFixture.h"
#include "SwaySession.h"

namespace {

// Runs the real program as a child process on a chosen display and judges it by what the screen
// then shows. The settings file is written before the program starts, and the environment given to
// the child decides which display it finds. With the generated pictures the second one, green, is
// current, so the middle pixel tells which picture is up. The LXQt row has its own two pictures
// and also checks the style. Scope guards end the program before the display it draws on is
// destroyed.
const QList<QColor> Colours { QColor(255, 0, 0), QColor(0, 192, 0), QColor(0, 0, 255) };

// Each channel may be off by up to 15, so for the green of 192 anything from 177 to 207 passes.
// The 0 that a failed screenshot gives matches none of the three colours.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 16 && qAbs(qGreen(pixel) - colour.green()) < 16
        && qAbs(qBlue(pixel) - colour.blue()) < 16;
}

// Three single-colour pictures, stretched.
QList<QByteArray> writePictures(const QString &folder)
{
    QList<QByteArray> list;
    for (int i = 0; i < Colours.size(); ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Colours[i]);
        const QString file = folder + QStringLiteral("/picture %1.png").arg(i);
        // One failed save gives up the whole list, so a caller gets all three entries or none.
        if (!image.save(file))
            return {};
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // For i = 1 the entry reads "2,<folder>/picture 1.png!Picture 1".
        list << "2," + file.toUtf8() + "!Picture " + QByteArray::number(i);
    }
    return list;
}

// The entries ("style,file!name"), rotation off, the second one current.
bool writeSettings(const QList<QByteArray> &entries)
{
    QByteArray list;
    // The keys count from 0, in step with Current, so "Current"="1" picks entries[1].
    for (int i = 0; i < entries.size(); ++i)
        list += "\"" + QByteArray::number(i) + "\"=\"" + entries[i] + "\"\n";
    // The child starts from a copy of this process's environment, so it looks under the same
    // XDG_CONFIG_HOME.
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    // Opening a file for writing does not create missing folders.
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The text ends with the List section's header, so the lines of list fall into that section.
    // The file is flushed and closed on return, before a caller starts the program.
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
               "\"Interval\"=\"300\"\n\"Random\"=\"0\"\n\"Current\"=\"1\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    return true;
}

} // namespace

// Qt Test runs the private slots in turn and calls the body of shownAgainWhereLost once for each
// row of its _data function.
class StartupWallpaperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownAgainWhereLost_data();
    void shownAgainWhereLost();
    void aRootAnotherProgramSetStays();
};

void StartupWallpaperTest::shownAgainWhereLost_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("a new X server") << "x11";
    QTest::newRow("a new sway") << "sway";
    QTest::newRow("LXQt's desktop restarted") << "lxqt";
}

void StartupWallpaperTest::shownAgainWhereLost()
{
    QFETCH(QString, display);
    // Only the display the row needs is built. These stand before the program and its guard
    // because locals are destroyed in reverse order: the display must outlive the program.
    std::optional<PrivateXServer> xServer;
    std::optional<SwaySession> sway;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this the program could find the session the test itself runs in. Each branch below
    // puts back only what its display needs.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP" })
        environment.remove(QString::fromLatin1(name));
    std::optional<PcmanfmDesktop> lxqt;
    QStringList arguments;
    QTemporaryDir pictures;
    QString folder = pictures.path();
    QList<QByteArray> entries;
    if (display == QStringLiteral("lxqt")) {
        // pcmanfm-qt keeps the picture in its file but not our Center: restarted, it shows the
        // picture in its own saved mode, stretched.
        lxqt.emplace(PcmanfmDesktop::Lxqt);
        QString error = lxqt->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        lxqt->stop();
        {
            // The inner block matters: QSettings writes its changes at the latest when destroyed,
            // so the file is complete before the desktop starts again.
            QSettings saved(lxqt->settingsFile(), QSettings::IniFormat);
            saved.setValue(QStringLiteral("Desktop/Wallpaper"), QString::fromUtf8(pictureA().path));
            saved.setValue(QStringLiteral("Desktop/WallpaperMode"), QStringLiteral("stretch"));
        }
        error = lxqt->start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The stretched picture must be up before the program starts, so a centred one later is a
        // real change.
        error = waitForPixels(pictureA(), DesktopStyle::Stretch);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXQt"));
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // With no tray the window opens: off the points the pixels are read at.
        arguments << QStringLiteral("-qwindowgeometry") << QStringLiteral("100x100+1000+0");
        // A is the second entry, so it is the current one, with style 0 where B has 2. Showing the
        // wrong entry would fail on the picture, and leaving the desktop's own mode would fail on
        // the style.
        entries << "2," + pictureB().path + "!B"
                << "0," + pictureA().path + "!A";
    } else if (display == QStringLiteral("x11")) {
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
        // Changed before writePictures runs below, so the pictures go into sway's folder.
        folder = QString::fromLocal8Bit(sway->folder());
    }
    // The LXQt branch has filled the list already; the other two get the generated pictures.
    if (entries.isEmpty())
        entries = writePictures(folder);
    QVERIFY(writeSettings(entries));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, arguments);
    // This tells only that the process runs, not that it has drawn anything, hence the polling
    // further down.
    QVERIFY(program.waitForStarted());
    // A failed QVERIFY returns from the function, so the program is ended here on every way out.
    const auto end = qScopeGuard([&] {
        program.terminate();
        program.waitForFinished(10000);
    });
    // One middle pixel of a single colour could not tell centred from stretched, so this row
    // compares pixels in the style. It returns before the code below, which needs sway or xServer
    // to be set.
    if (lxqt) {
        const QString wrong = waitForPixels(pictureA(), DesktopStyle::Center, 10000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        return;
    }
    const auto centre = [&]() -> QRgb {
        if (sway) {
            const QImage shot = sway->screenshot(sway->outputs().value(0));
            return shot.isNull() ? 0 : shot.pixel(shot.width() / 2, shot.height() / 2);
        }
        QProcess grab;
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(xServer->display()));
        grab.setProcessEnvironment(x);
        // The picture comes through standard output; if the tool fails, the data is no PNG and the
        // image is null.
        grab.start(QStringLiteral("import"),
            { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") });
        grab.waitForFinished();
        const QImage shot = QImage::fromData(grab.readAllStandardOutput(), "PNG");
        return shot.isNull() ? 0 : shot.pixel(shot.width() / 2, shot.height() / 2);
    };
    // Takes a new screenshot on each try until the second entry's green appears or ten seconds
    // pass.
    QTRY_VERIFY_WITH_TIMEOUT(near(centre(), Colours[1]), 10000);
}

// A root set by another root setter (xwallpaper here, feh or hsetroot alike) is the user's
// choice: a start with rotation off leaves it, though the root holds none of our record.
void StartupWallpaperTest::aRootAnotherProgramSetStays()
{
    PrivateXServer xServer(QSize(320, 240));
    QVERIFY2(!xServer.display().isEmpty(), qPrintable(xServer.error()));
    QTemporaryDir pictures;
    const QList<QByteArray> entries = writePictures(pictures.path());
    QVERIFY(!entries.isEmpty());
    QVERIFY(writeSettings(entries));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY needs no removal here, as the private server's name replaces it below.
    for (const char *name : { "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(xServer.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess setter;
    setter.setProcessEnvironment(environment);
    // Picture 2 is blue while the current entry is green, so a redraw by the program would show.
    setter.start(QStringLiteral("xwallpaper"),
        { QStringLiteral("--stretch"), pictures.filePath(QStringLiteral("picture 2.png")) });
    QVERIFY(setter.waitForFinished(10000));
    QCOMPARE(setter.exitCode(), 0);
    const auto centre = [&]() -> QRgb {
        QProcess grab;
        grab.setProcessEnvironment(environment);
        grab.start(QStringLiteral("import"),
            { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") });
        grab.waitForFinished();
        const QImage shot = QImage::fromData(grab.readAllStandardOutput(), "PNG");
        return shot.isNull() ? 0 : shot.pixel(shot.width() / 2, shot.height() / 2);
    };
    // The starting point: without it, the same check at the end would prove nothing.
    QVERIFY(near(centre(), Colours[2]));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());
    const auto end = qScopeGuard([&] {
        program.terminate();
        program.waitForFinished(10000);
    });
    // Once the running copy answers, its start (and the list it read) is behind it.
    const auto answers = [&] {
        // A second copy asks the running one. "active: false" also shows that rotation is off
        // there, as the settings file says.
        QProcess status;
        status.setProcessEnvironment(environment);
        status.start(Program, { QStringLiteral("--status") });
        return status.waitForFinished(10000) && status.exitCode() == 0
            && status.readAllStandardOutput().contains("active: false");
    };
    QTRY_VERIFY_WITH_TIMEOUT(answers(), 10000);
    // Something that must not happen cannot be polled for, so a late redraw gets a second to
    // appear.
    QTest::qWait(1000);
    QVERIFY(near(centre(), Colours[2]));
}

QTEST_GUILESS_MAIN(StartupWallpaperTest)
#include "tst_startup_wallpaper.moc"
