// SPDX-License-Identifier: GPL-3.0-or-later
// The KDE Plasma backend on two screens: a real plasmashell on a virtual kwin_wayland with two
// outputs, one desktop on each. Every screen's desktop gets the picture, as the shell's own
// script reads it; with a picture for each monitor, each screen's desktop gets its own.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include "NoAppError.h"
#include "PictureFixtures.h"
#include "PlasmaSession.h"
#include "desktop/DesktopSelector.h"
#include "desktop/WPProc.h"

// Starts one two-output session, sets wallpapers through the backend chosen for it, and checks
// each result along two paths: the values the shell's script reports per desktop, and the
// backend's own currentWallpaper(). The session and backend are set up once in initTestCase and
// shared by the test slots, so those slots depend on it having succeeded. Both tests set their own
// wallpaper before reading, so neither relies on what an earlier row left behind.
class TestDesktopPlasmaScreens : public QObject
{
    Q_OBJECT

    PlasmaSession m_session;
    std::unique_ptr<Desktop> m_desktop;

private Q_SLOTS:
    void initTestCase()
    {
        // start() reports failure as text, so an empty string means the session is up. It has to
        // come before selectDesktop, which chooses from the environment as it is at that moment.
        const QString failed = m_session.start(640, 480, 2);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_desktop = selectDesktop(currentSessionEnvironment());
        QCOMPARE(m_desktop->name(), QStringLiteral("KDE Plasma"));
    }

    void cleanupTestCase()
    {
        // Stop first: processes counted while the session still ran would fail the check.
        m_session.stop();
        QCOMPARE(PlasmaSession::processesLeft(), 0); // kwin_wayland, kded5, kglobalaccel5... too
    }

    void everyScreenGetsIt_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("fillMode");
        QTest::newRow("Center") << int(DesktopStyle::Center) << QStringLiteral("6");
        QTest::newRow("Tile") << int(DesktopStyle::Tile) << QStringLiteral("3");
        QTest::newRow("Stretch") << int(DesktopStyle::Stretch) << QStringLiteral("0");
    }
    void everyScreenGetsIt()
    {
        QFETCH(int, style);
        QFETCH(QString, fillMode);
        // The row's tag goes into the name, as in "screens Tile.jpg", so a value left by the
        // previous row cannot pass for this one's.
        const QByteArray file = testPicture(QByteArray("screens ") + QTest::currentDataTag() + ".jpg");
        QVERIFY_NO_APP_ERROR(m_desktop->showWallpaper({ file, DesktopStyle(style) }));

        QList<int> screens;
        for (const QJsonValue &d : PlasmaSession::wallpaperPerDesktop()) {
            const QJsonObject o = d.toObject();
            screens << o.value(QLatin1String("screen")).toInt();
            QCOMPARE(o.value(QLatin1String("plugin")).toString(), QStringLiteral("org.kde.image"));
            QCOMPARE(QUrl(o.value(QLatin1String("image")).toString()).toLocalFile(), QString::fromUtf8(file));
            QCOMPARE(o.value(QLatin1String("fillMode")).toString(), fillMode);
        }
        // Sorted because the order of the reported desktops does not matter. The comparison then
        // demands exactly one desktop on each screen: { 0, 0 } or an extra -1 would fail.
        std::sort(screens.begin(), screens.end());
        QCOMPARE(screens, QList<int>({ 0, 1 }));
        ShownWallpaper read;
        QVERIFY_NO_APP_ERROR(read = m_desktop->currentWallpaper());
        QCOMPARE(read.FileName, file);
        QCOMPARE(int(read.Style), style);
    }

    // The shell's two screens, screen 0 the primary; each screen's desktop takes its monitor's
    // picture in its style (one entry for both: the same picture on each), and the primary's
    // reads back.
    void eachScreenGetsItsOwn_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("1 entry") << 1;
        QTest::newRow("2 entries") << 2;
    }
    void eachScreenGetsItsOwn()
    {
        QFETCH(int, entries);
        const std::vector<DesktopMonitor> monitors = m_desktop->monitors();
        QCOMPARE(monitors.size(), size_t(2));
        QCOMPARE(monitors[0].geometry.size(), QSize(640, 480));
        QCOMPARE(monitors[1].geometry.size(), QSize(640, 480));
        // Strictly increasing x means the outputs stand side by side, listed from the left, and do
        // not mirror each other.
        QVERIFY(monitors[0].geometry.x() < monitors[1].geometry.x());
        // Exactly one primary, at either index; the read-back at the end depends on it.
        QCOMPARE(int(monitors[0].primary) + int(monitors[1].primary), 1);

        const char *fillModes[] = { "2", "1" }; // Fill, Fit
        std::vector<MonitorWallpaper> wallpapers;
        QMap<int, QPair<QString, QString>> expected; // screen: image, fill mode
        for (size_t m = 0; m < monitors.size(); ++m) {
            // With 1 entry both monitors get entry 0; with 2, monitor 0 gets entry 0 (Fill, "2")
            // and monitor 1 gets entry 1 (Fit, "1").
            const int entry = int(m) % entries;
            const QByteArray file = testPicture(QByteArray("each ") + QByteArray::number(entry) + ".jpg");
            wallpapers.push_back(
                { monitors[m], { file, entry == 0 ? DesktopStyle::Fill : DesktopStyle::Fit } });
            // The monitor's name serves as the shell's screen number. A name that is not a number
            // would become 0, and two of those would share one key and fail the comparison with
            // what is held.
            expected.insert(
                monitors[m].name.toInt(), { QString::fromUtf8(file), QString::fromLatin1(fillModes[entry]) });
        }
        SetWallpapers(*m_desktop, wallpapers);
        QMap<int, QPair<QString, QString>> held;
        for (const QJsonValue &d : PlasmaSession::wallpaperPerDesktop()) {
            const QJsonObject o = d.toObject();
            QCOMPARE(o.value(QLatin1String("plugin")).toString(), QStringLiteral("org.kde.image"));
            held.insert(o.value(QLatin1String("screen")).toInt(),
                { QUrl(o.value(QLatin1String("image")).toString()).toLocalFile(),
                    o.value(QLatin1String("fillMode")).toString() });
        }
        QCOMPARE(held, expected);
        // The expected picture is looked up by the primary flag, not taken from index 0, since the
        // primary need not be the leftmost monitor.
        const MonitorWallpaper &primary = *primaryWallpaper(wallpapers);
        const ShownWallpaper read = m_desktop->currentWallpaper();
        QCOMPARE(read.FileName, primary.wallpaper.FileName);
        QCOMPARE(int(read.Style), int(primary.wallpaper.Style));
    }
};

int main(int argc, char **argv)
{
    // Constructed before the test object and so destroyed after it; the application object has to
    // exist while Qt's event handling is in use.
    QCoreApplication app(argc, argv);
    TestDesktopPlasmaScreens test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_plasma_screens.moc"
