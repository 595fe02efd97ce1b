// SPDX-License-Identifier: GPL-3.0-or-later
// The LXQt backend against a real pcmanfm-qt desktop on the test's X server and session bus:
// what it stored is read back from pcmanfm-qt's settings file, what it shows from the screen. A
// picture for each monitor is shown by a pcmanfm-qt started on an Xvfb of the test's own with
// several monitors.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PcmanfmSession.h"
#include "PictureFixtures.h"
#include "desktop/DesktopSelector.h"
#include "desktop/LxqtDesktop.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"

// The picture shows in the style, on the screen and when read back.
#define VERIFY_SHOWN(picture, style)                                                                         \
    do {                                                                                                     \
        const QString shown_ = showAndSee(picture, style);                                                   \
        QVERIFY2(shown_.isEmpty(), qPrintable(shown_));                                                      \
    } while (false)

class TestDesktopLxqt : public QObject, private BackendContract
{
    Q_OBJECT

    PcmanfmDesktop m_pcmanfm { PcmanfmDesktop::Lxqt };
    std::unique_ptr<Desktop> m_desktop;

    void verifyRead(const QByteArray &path, TWallpaperStyle style)
    {
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path);
        QCOMPARE(StyleName(read.Style), StyleName(style));
    }

    // Shows Picture in Style; what went wrong on the screen or in the read-back, if anything.
    QString showAndSee(const SamplePicture &picture, TWallpaperStyle style)
    {
        try {
            SetWallpaper(*m_desktop, picture.path, style);
        } catch (const AppError &error) {
            return error.message();
        }
        return seen(picture, style);
    }
    QString seen(const SamplePicture &picture, TWallpaperStyle style)
    {
        const QString wrong = waitForPixels(picture, DesktopStyle(style));
        if (!wrong.isEmpty())
            return QStringLiteral("%1 in %2: %3")
                .arg(QString::fromUtf8(picture.path), StyleName(style), wrong);
        TWPItem read;
        try {
            GetWallpaper(*m_desktop, read);
        } catch (const AppError &error) {
            return error.message();
        }
        if (read.FileName != picture.path || read.Style != style)
            return QStringLiteral("%1 in %2 is read as %3 in %4")
                .arg(QString::fromUtf8(picture.path), StyleName(style), QString::fromUtf8(read.FileName),
                    StyleName(read.Style));
        return {};
    }

    Desktop &desktop(int) override { return *m_desktop; }
    // Fill, which pcmanfm-qt cannot be asked for, and its saved mode after another ("stretch"
    // here) are given to it as a picture drawn at the screen's size.
    void verifyHeld(int, const QByteArray &path, DesktopStyle style) override
    {
        const QString held = m_pcmanfm.lxqtValue(QStringLiteral("Wallpaper"));
        if (style == DesktopStyle::Fill || style == DesktopStyle::Stretch) {
            QVERIFY2(held.contains(QStringLiteral("/Tapestrel-LXQt-wallpaper-")), qPrintable(held));
            return;
        }
        QCOMPARE(held.toUtf8(), path);
    }
    // Neither is pcmanfm-qt's saved mode, so it is given the file itself.
    QList<DesktopStyle> awkwardNameStyles(int) const override
    {
        return { DesktopStyle::Tile, DesktopStyle::Center };
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = m_pcmanfm.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SessionEnvironment environment = currentSessionEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXQt"));
        m_desktop = selectDesktop(environment);
        QCOMPARE(m_desktop->name(), QStringLiteral("LXQt"));
    }

    void cleanupTestCase() { m_pcmanfm.stop(); }

    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // pcmanfm-qt takes one picture for all monitors: each monitor's picture is drawn into one
    // picture of the layout, shown stretched across the monitors; the screen shows each
    // monitor's colour in its rectangle, one composed file is kept, and the primary monitor's
    // picture reads back. Fewer entries than monitors repeat.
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
        PcmanfmOnMonitors session(PcmanfmDesktop::Lxqt, monitorCount);
        const QString error = session.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTemporaryDir cache;
        const QString folder = cache.filePath(QStringLiteral("tapestrel"));
        LxqtDesktop lxqt(session.desktop().settingsFile(), cache.filePath(QStringLiteral("state")),
            session.display(), folder);
        const std::vector<DesktopMonitor> monitors = lxqt.monitors();
        QCOMPARE(int(monitors.size()), monitorCount);

        std::vector<MonitorWallpaper> wallpapers;
        QList<QPair<QRect, QColor>> expected;
        for (int m = 0; m < monitorCount; ++m) {
            wallpapers.push_back({ monitors[size_t(m)],
                { PcmanfmOnMonitors::entryPicture(cache.path(), m % entries), DesktopStyle::Fill } });
            expected.append({ monitors[size_t(m)].geometry, PcmanfmOnMonitors::entryColour(m % entries) });
        }
        // Fill, which pcmanfm-qt has no mode of its own for: the composed picture carries it.
        SetWallpapers(lxqt, wallpapers);
        const QString composed = session.desktop().lxqtValue(QStringLiteral("Wallpaper"));
        QCOMPARE(QFileInfo(composed).absolutePath(), folder);
        const QString wrong = waitForMonitorColours(expected);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const ShownWallpaper primary = lxqt.currentWallpaper();
        QCOMPARE(primary.FileName, wallpapers[1].wallpaper.FileName);
        QCOMPARE(int(primary.Style), int(DesktopStyle::Fill));

        // The next change replaces the composed file.
        std::swap(wallpapers[0].wallpaper, wallpapers[1].wallpaper);
        SetWallpapers(lxqt, wallpapers);
        QVERIFY(session.desktop().lxqtValue(QStringLiteral("Wallpaper")) != composed);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QCOMPARE(lxqt.currentWallpaper().FileName, wallpapers[1].wallpaper.FileName);
    }

    void nonUtf8NameIsRefusedAndChangesNothing()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("kept.jpg"), WallpaperStyle::Tile));
        try {
            SetWallpaper(*m_desktop, testPicture("latin1 \xe9t\xe9.jpg"), WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(
                e.message().contains(QStringLiteral("its name is not valid UTF-8")), qPrintable(e.message()));
        }
        QCOMPARE(m_pcmanfm.lxqtValue(QStringLiteral("Wallpaper")).toUtf8(), testPicture("kept.jpg"));
        verifyRead(testPicture("kept.jpg"), WallpaperStyle::Tile);
    }

    void pixelsPerStyle_data()
    {
        QTest::addColumn<int>("style");
        for (int s = 0; s <= WallpaperStyle::Last; ++s)
            QTest::addRow("%s", qPrintable(StyleName(TWallpaperStyle(s)))) << s;
    }
    void pixelsPerStyle()
    {
        QFETCH(int, style);
        VERIFY_SHOWN(pictureA(), TWallpaperStyle(style));
    }

    // pcmanfm-qt keeps the mode it started with ("stretch" here) as its saved one, and takes a
    // request for it, once another mode was shown, as no change of mode.
    void savedModeAfterAnotherIsShownInTheSavedMode()
    {
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Stretch);
        VERIFY_SHOWN(pictureB(), WallpaperStyle::Center);
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Stretch);
        // The same picture, only the style changed.
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Tile);
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Stretch);
        VERIFY_SHOWN(pictureB(), WallpaperStyle::Stretch);
    }

    // A restarted pcmanfm-qt shows its file's picture in its saved mode: what we told the one
    // before no longer holds.
    void restartedDesktopIsReadFromItsFile()
    {
        VERIFY_SHOWN(pictureB(), WallpaperStyle::Center);
        m_pcmanfm.stop();
        const QString error = m_pcmanfm.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString wrong = seen(pictureB(), WallpaperStyle::Stretch);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        VERIFY_SHOWN(pictureB(), WallpaperStyle::Center);
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Stretch);
    }

    // pcmanfm-qt's own modes for Fit and Fill, chosen in its preferences (which write its
    // settings file), read back as those styles once it runs with them.
    void itsOwnFitAndZoomReadBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("style");
        QTest::newRow("fit") << "fit" << int(WallpaperStyle::Fit);
        QTest::newRow("zoom") << "zoom" << int(WallpaperStyle::Fill);
    }
    void itsOwnFitAndZoomReadBack()
    {
        QFETCH(QString, mode);
        QFETCH(int, style);
        m_pcmanfm.stop();
        {
            QSettings settings(m_pcmanfm.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Desktop/Wallpaper"), QString::fromUtf8(pictureB().path));
            settings.setValue(QStringLiteral("Desktop/WallpaperMode"), mode);
        }
        const QString error = m_pcmanfm.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        verifyRead(pictureB().path, TWallpaperStyle(style));
        // And ours again after it.
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Center);
    }

    // pcmanfm-qt reads pictures through Qt's image plugins, which need not read WebP.
    void webpIsShown()
    {
        const QByteArray webp = pictureA().path.chopped(4) + ".webp";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(pictureA().body);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixelColor(x, y, pictureA().corner);
        QVERIFY(writeBytes(webp, encodeWebp(picture, true)));
        for (TWallpaperStyle style : { WallpaperStyle::Center, WallpaperStyle::Stretch })
            VERIFY_SHOWN(SamplePicture({ webp, pictureA().body, pictureA().corner }), style);
    }

    // The same files, refused with the same words, as on every other desktop; nothing changed.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    void absentDesktopGivesAReadableError()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("kept.jpg"), WallpaperStyle::Tile));
        m_pcmanfm.stop();
        try {
            SetWallpaper(*m_desktop, pictureA().path, WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(),
                QStringLiteral(
                    "LXQt's desktop is not running: nothing owns org.pcmanfm.PCManFM on the session "
                    "D-Bus (pcmanfm-qt --desktop draws LXQt's wallpaper)"));
        }
        QCOMPARE(m_pcmanfm.lxqtValue(QStringLiteral("Wallpaper")).toUtf8(), testPicture("kept.jpg"));
        const QString error = m_pcmanfm.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        VERIFY_SHOWN(pictureA(), WallpaperStyle::Center);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDesktopLxqt test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_lxqt.moc"
