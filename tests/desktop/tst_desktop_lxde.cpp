// SPDX-License-Identifier: GPL-3.0-or-later
// The LXDE backend against a real pcmanfm desktop on the test's X server: what it stored is read
// back from pcmanfm's desktop-items-0.conf, what it shows from the screen.
#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PcmanfmSession.h"
#include "PictureFixtures.h"
#include "desktop/DesktopSelector.h"
#include "desktop/LxdeDesktop.h"
#include "desktop/WPProc.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"

class TestDesktopLxde : public QObject, private BackendContract
{
    Q_OBJECT

    PcmanfmDesktop m_pcmanfm { PcmanfmDesktop::Lxde };
    std::unique_ptr<Desktop> m_desktop;

    void verifyStored(const QByteArray &path, TWallpaperStyle style)
    {
        verifyHeld(0, path, DesktopStyle(style));
        if (QTest::currentTestFailed())
            return;
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path);
        QCOMPARE(StyleName(read.Style), StyleName(style));
    }

    void refuseLeavingTheFileAlone(const QByteArray &file, TWallpaperStyle style, const QString &message)
    {
        const QByteArray before = readWholeFile(m_pcmanfm.settingsFile()).bytes;
        try {
            SetWallpaper(*m_desktop, file, style);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(readWholeFile(m_pcmanfm.settingsFile()).bytes, before);
    }

    Desktop &desktop(int) override { return *m_desktop; }
    void verifyHeld(int, const QByteArray &path, DesktopStyle style) override
    {
        QCOMPARE(m_pcmanfm.lxdeValue("wallpaper"), path);
        QCOMPARE(m_pcmanfm.lxdeValue("wallpaper_mode"),
            QByteArray(style == DesktopStyle::Fill ? "crop" : styleWord(style)));
    }
    // A refused file leaves pcmanfm's file as it was, byte for byte.
    QByteArray heldBytes() override { return readWholeFile(m_pcmanfm.settingsFile()).bytes; }
    QList<AwkwardName> awkwardNames() const override
    {
        QList<AwkwardName> names;
        for (const AwkwardName &n : ::awkwardNames()) {
            if (!n.name.contains('\n')) // refused: nameWithALineBreakIsRefused
                names.append(n);
        }
        names.append(AwkwardName { "not UTF-8", "latin1 \xe9t\xe9.jpg" });
        names.append(AwkwardName { "carriage return", "carriage\rreturn.jpg" });
        return names;
    }
    QList<DesktopStyle> awkwardNameStyles(int) const override
    {
        return { DesktopStyle::Tile, DesktopStyle::Stretch };
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = m_pcmanfm.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SessionEnvironment environment = currentSessionEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXDE"));
        m_desktop = selectDesktop(environment);
        QCOMPARE(m_desktop->name(), QStringLiteral("LXDE"));
    }

    void cleanupTestCase() { m_pcmanfm.stop(); }

    // Where pcmanfm puts its socket: the runtime folder (GLib's cache folder without one), then
    // the display's host and number. The plain ":N" form is what the desktop here uses.
    void socketFollowsTheDisplay_data()
    {
        QTest::addColumn<SessionEnvironment>("environment");
        QTest::addColumn<QString>("socket");
        QTest::newRow("local") << SessionEnvironment { { "XDG_RUNTIME_DIR", "/run/user/7" },
            { "DISPLAY", ":0" } }
                               << "/run/user/7/pcmanfm-socket--0";
        QTest::newRow("host and screen")
            << SessionEnvironment { { "XDG_RUNTIME_DIR", "/run/user/7" }, { "DISPLAY", "localhost:10.0" } }
            << "/run/user/7/pcmanfm-socket-localhost-10";
        QTest::newRow("no runtime folder") << SessionEnvironment { { "HOME", "/home/ana" },
            { "DISPLAY", ":1" } } << "/home/ana/.cache/pcmanfm-socket--1";
    }
    void socketFollowsTheDisplay()
    {
        QFETCH(SessionEnvironment, environment);
        QFETCH(QString, socket);
        QCOMPARE(pcmanfmSocketFile(environment), socket);
    }

    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // pcmanfm would write the line break into its file as it is, breaking the file.
    void nameWithALineBreakIsRefused()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("kept.jpg"), WallpaperStyle::Tile));
        const QByteArray path = testPicture("line\nbreak.jpg");
        refuseLeavingTheFileAlone(path, WallpaperStyle::Center,
            QStringLiteral("Cannot give \"%1\" to LXDE: pcmanfm cannot take a file name with a line break")
                .arg(QString::fromUtf8(path)));
        verifyStored(testPicture("kept.jpg"), WallpaperStyle::Tile);
    }

    void pixelsPerStyle_data()
    {
        QTest::addColumn<int>("style");
        for (int s = 0; s < 3; ++s)
            QTest::addRow("%s", qPrintable(StyleName(TWallpaperStyle(s)))) << s;
    }
    void pixelsPerStyle()
    {
        QFETCH(int, style);
        for (const SamplePicture &picture : { pictureA(), pictureB() }) {
            QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, picture.path, TWallpaperStyle(style)));
            const QString wrong = waitForPixels(picture, DesktopStyle(style));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            verifyStored(picture.path, TWallpaperStyle(style));
        }
    }

    // The same files, refused with the same words, as on every other desktop; nothing changed.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    // Without its desktop, pcmanfm would become one that shows a message box and never ends: it
    // is not even started.
    void absentDesktopGivesAReadableError()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("kept.jpg"), WallpaperStyle::Tile));
        m_pcmanfm.stop();
        const QString socket = pcmanfmSocketFile(currentSessionEnvironment());
        QVERIFY(!QFile::exists(socket));
        refuseLeavingTheFileAlone(pictureA().path, WallpaperStyle::Center,
            QStringLiteral(
                "LXDE's desktop is not running: pcmanfm's socket %1 does not exist (pcmanfm --desktop "
                "draws LXDE's wallpaper)")
                .arg(socket));
        const QString error = m_pcmanfm.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, pictureA().path, WallpaperStyle::Center));
        QVERIFY2(waitForPixels(pictureA(), DesktopStyle::Center).isEmpty(), "not shown after the restart");
    }

    // A pcmanfm that never returns (as one does that became the desktop itself) is killed at the
    // time limit. The real one takes minutes to show that, so a stand-in on PATH plays it: it
    // ignores SIGTERM and sleeps.
    void hungPcmanfmIsKilledAtTheTimeLimit()
    {
        QTemporaryDir bin;
        const QString pidFile = bin.filePath(QStringLiteral("pid"));
        QVERIFY(writeBytes(QFile::encodeName(bin.filePath(QStringLiteral("pcmanfm"))),
            "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\ntrap '' TERM\nexec sleep 600\n"));
        QFile::setPermissions(bin.filePath(QStringLiteral("pcmanfm")), QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

        LxdeDesktop hung(m_pcmanfm.settingsFile(), pcmanfmSocketFile(currentSessionEnvironment()),
            std::chrono::milliseconds(1000));
        const QByteArray before = readWholeFile(m_pcmanfm.settingsFile()).bytes;
        QElapsedTimer clock;
        clock.start();
        try {
            hung.showWallpaper({ pictureB().path, DesktopStyle::Tile });
            qputenv("PATH", path);
            QFAIL("no error");
        } catch (const AppError &e) {
            qputenv("PATH", path);
            QCOMPARE(e.message(),
                QStringLiteral(
                    "pcmanfm did not hand the wallpaper to LXDE's desktop within 1 s and was stopped "
                    "(is the desktop, pcmanfm --desktop, still running?)"));
        }
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        const pid_t pid = pid_t(readWholeFile(pidFile).bytes.trimmed().toInt());
        QVERIFY(pid > 0);
        QVERIFY2(::kill(pid, 0) != 0 && errno == ESRCH, "the stand-in still runs");
        QCOMPARE(readWholeFile(m_pcmanfm.settingsFile()).bytes, before);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDesktopLxde test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_lxde.moc"
