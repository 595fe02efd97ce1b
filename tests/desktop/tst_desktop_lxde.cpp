// SPDX-License-Identifier: GPL-3.0-or-later
// The LXDE backend against a real pcmanfm desktop on the test's X server: what it stored is read
// back from pcmanfm's desktop-items-0.conf, what it shows from the screen. A picture for each
// monitor is shown by a pcmanfm started on an Xvfb of the test's own with several monitors.
#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

    // pcmanfm has one picture for all monitors: each monitor's picture is drawn into one
    // picture of the layout, shown in pcmanfm's "screen" mode across the monitors; the screen
    // shows each monitor's colour in its rectangle, one composed file is kept, and the primary
    // monitor's picture reads back. Fewer entries than monitors repeat.
    void composedPictureAcrossMonitors_data()
    {
        QTest::addColumn<int>("monitorCount");
        QTest::addColumn<int>("entries");
        QTest::newRow("2 monitors, 2 entries") << 2 << 2;
        QTest::newRow("3 monitors, 2 entries") << 3 << 2;
    }
    void composedPictureAcrossMonitors()
    {
        QFETCH(int, monitorCount);
        QFETCH(int, entries);
        // This row's desktop runs on a server of its own; the shared one is back for the next test.
        m_pcmanfm.stop();
        const auto restart = qScopeGuard([&] {
            if (const QString error = m_pcmanfm.start(); !error.isEmpty())
                qWarning("%s", qPrintable(error));
        });
        PcmanfmOnMonitors session(PcmanfmDesktop::Lxde, monitorCount);
        const QString error = session.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTemporaryDir cache;
        const QString folder = cache.filePath(QStringLiteral("tapestrel"));
        LxdeDesktop lxde(session.desktop().settingsFile(), pcmanfmSocketFile(currentSessionEnvironment()),
            std::chrono::milliseconds(5000), session.display(), folder);
        const std::vector<DesktopMonitor> monitors = lxde.monitors();
        QCOMPARE(int(monitors.size()), monitorCount);

        std::vector<MonitorWallpaper> wallpapers;
        QList<QPair<QRect, QColor>> expected;
        for (int m = 0; m < monitorCount; ++m) {
            wallpapers.push_back({ monitors[size_t(m)],
                { PcmanfmOnMonitors::entryPicture(cache.path(), m % entries), DesktopStyle::Stretch } });
            expected.append({ monitors[size_t(m)].geometry, PcmanfmOnMonitors::entryColour(m % entries) });
        }
        SetWallpapers(lxde, wallpapers);
        QCOMPARE(session.desktop().lxdeValue("wallpaper_mode"), QByteArray("screen"));
        const QByteArray composed = session.desktop().lxdeValue("wallpaper");
        QCOMPARE(QFileInfo(QFile::decodeName(composed)).absolutePath(), folder);
        // The picture pcmanfm names holds each monitor's picture in its rectangle.
        const QImage picture(QFile::decodeName(composed));
        QCOMPARE(
            picture.size(), QSize(monitors.back().geometry.right() + 1, monitors.back().geometry.height()));
        for (const auto &[rect, colour] : expected) {
            for (const QPoint &p :
                { rect.center(), rect.topLeft() + QPoint(8, 8), rect.bottomRight() - QPoint(8, 8) })
                QVERIFY2(near(picture.pixel(p), colour),
                    qPrintable(QStringLiteral("(%1,%2) is %3")
                                   .arg(p.x())
                                   .arg(p.y())
                                   .arg(QColor(picture.pixel(p)).name())));
        }
        // On the screen only the first monitor is looked at: in this test pcmanfm hands any new
        // picture, one for all monitors as well, to the first monitor's desktop alone, and the
        // others keep their background (a pcmanfm started by hand on the same layout shows it on
        // every monitor).
        const QString wrong = waitForMonitorColours({ expected.first() });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const ShownWallpaper primary = lxde.currentWallpaper();
        QCOMPARE(primary.FileName, wallpapers[1].wallpaper.FileName);
        QCOMPARE(int(primary.Style), int(DesktopStyle::Stretch));

        // The next change replaces the composed file.
        std::swap(wallpapers[0].wallpaper, wallpapers[1].wallpaper);
        SetWallpapers(lxde, wallpapers);
        QVERIFY(session.desktop().lxdeValue("wallpaper") != composed);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QCOMPARE(lxde.currentWallpaper().FileName, wallpapers[1].wallpaper.FileName);
    }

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
