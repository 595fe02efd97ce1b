// SPDX-License-Identifier: GPL-3.0-or-later
// The XFCE backend against a real xfconfd in a private D-Bus session; what it wrote is read back
// over D-Bus; a picture for each monitor with the monitors of an Xvfb of the test's own.
#include <csignal>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "SessionBus.h"
#include "desktop/DesktopSelector.h"
#include "desktop/WPProc.h"
#include "desktop/XfconfDesktop.h"
#include "system/AppError.h"

namespace {

// Sent as the first argument of each xfconf call below, since xfconf looks up a property path
// within a channel.
const QString kChannel = QStringLiteral("xfce4-desktop");

// Blocks until xfconfd answers. A refused call comes back as a message of type ErrorMessage rather
// than as an exception, so callers that care must look at type().
QDBusMessage xfconf(const char *method, const QVariantList &arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"),
        QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"), QString::fromLatin1(method));
    m.setArguments(arguments);
    return QDBusConnection::sessionBus().call(m);
}

// Reads past the backend, straight from xfconfd. A property that is not set makes the call fail,
// and the invalid QVariant returned then lets tests prove absence with isValid(); toString() on it
// gives an empty string and toInt() gives 0. GetProperty wraps its value in a D-Bus variant, which
// is unwrapped here.
QVariant storedProperty(const QString &name)
{
    const QDBusMessage reply = xfconf("GetProperty", { kChannel, name });
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// The value is wrapped in QDBusVariant so that it travels as a D-Bus variant rather than as a bare
// string or int. A failed QCOMPARE marks the test as failed but returns from this helper alone, so
// the caller carries on.
void storeProperty(const QString &name, const QVariant &value)
{
    QCOMPARE(xfconf("SetProperty", { kChannel, name, QVariant::fromValue(QDBusVariant(value)) }).type(),
        QDBusMessage::ReplyMessage);
}

void clearBackdrop()
{
    // The last argument asks for a recursive reset, which takes all properties below /backdrop
    // with it. The reply is not looked at.
    xfconf("ResetProperty", { kChannel, QStringLiteral("/backdrop"), true });
}

// Two workspaces of one monitor, then one workspace of another. The order matters: prepare() and
// verifyHeld() work on the first two, and several tests write to entry 0.
const QStringList kMonitors = {
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace0"),
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace1"),
    QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0"),
};

} // namespace

// Supplies the hooks desktop(), prepare() and verifyHeld() to the shared contract, whose rows and
// checks some of the slots forward to, and adds cases of its own for XFCE. Qt Test runs the slots
// in the order declared, against one xfconfd that keeps its properties between them, so a test
// that depends on backdrops clears them first.
class TestDesktopXfconf : public QObject, private BackendContract
{
    Q_OBJECT

    std::unique_ptr<Desktop> m_desktop;

    // Checks what xfconfd holds, without the backend's own reading code, so that a mistake made
    // alike in writing and reading still shows. XFCE's numbers start one higher than the style's:
    // a style of 2 must be stored as 3. An unset style reads as 0 and so matches no style from 0
    // up.
    void verifyProperties(const QStringList &monitors, const QByteArray &path, TWallpaperStyle style)
    {
        for (const QString &m : monitors) {
            QCOMPARE(storedProperty(m + QStringLiteral("/last-image")).toString().toUtf8(), path);
            QCOMPARE(storedProperty(m + QStringLiteral("/image-style")).toInt(),
                int(style) + 1); // 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed
        }
    }
    // Checks the stored properties first and then that the backend reads the same picture and
    // style back.
    void verifyStored(const QStringList &monitors, const QByteArray &path, TWallpaperStyle style)
    {
        verifyProperties(monitors, path, style);
        // A QCOMPARE that fails inside verifyProperties() returns from that function alone, so the
        // failure has to be asked for here to stop.
        if (QTest::currentTestFailed())
            return;
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path);
        QCOMPARE(read.Style, style);
    }

    // The contract's cases start from two monitors that show another picture.
    Desktop &desktop(int) override { return *m_desktop; }
    // No image-style is stored, so a style found afterwards by verifyHeld() was written by the
    // backend.
    void prepare(int) override
    {
        clearBackdrop();
        storeProperty(
            kMonitors[0] + QStringLiteral("/last-image"), QString::fromUtf8(testPicture("old.jpg")));
        storeProperty(
            kMonitors[1] + QStringLiteral("/last-image"), QString::fromUtf8(testPicture("old.jpg")));
    }
    void verifyHeld(int, const QByteArray &path, DesktopStyle style) override
    {
        // The cast relies on DesktopStyle and TWallpaperStyle giving the same number to the same
        // style.
        verifyProperties(kMonitors.mid(0, 2), path, TWallpaperStyle(style));
    }

private Q_SLOTS:
    // Runs once before the other slots; if it fails, Qt Test does not run them. The desktop made
    // here is shared by the tests that use m_desktop.
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
        m_desktop = selectDesktop({ { QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE") } });
        QCOMPARE(m_desktop->name(), QStringLiteral("XFCE"));
    }

    void cleanupTestCase()
    {
        // xfconfd was started by the bus and may outlive it: stop it by its process id.
        const auto pid
            = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.xfce.Xfconf"));
        // The reply is invalid when nobody owns the name. The check for a positive id matters
        // because kill() with 0 would signal the whole process group, this test included.
        if (pid.isValid() && pid.value() > 0)
            ::kill(pid_t(pid.value()), SIGTERM);
    }

    void nothingSetYetUsesTheFirstMonitor()
    {
        clearBackdrop();
        TWPItem read;
        // A leftover value proves that reading with nothing stored empties the name instead of
        // leaving the item untouched.
        read.FileName = "stale";
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, QByteArray());
        // With no backdrop to update, the backend has to create one, and it goes under
        // monitor0/workspace0.
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("sea.jpg"), WallpaperStyle::Stretch));
        verifyStored({ QStringLiteral("/backdrop/screen0/monitor0/workspace0") }, testPicture("sea.jpg"),
            WallpaperStyle::Stretch);
    }

    void everyMonitorAndWorkspaceChanges_data()
    {
        QTest::addColumn<int>("style");
        // Styles 0 to 2, which are stored as 1 to 3.
        for (int s = 0; s < 3; ++s)
            QTest::addRow("%s", qPrintable(StyleName(TWallpaperStyle(s)))) << s;
    }
    void everyMonitorAndWorkspaceChanges()
    {
        QFETCH(int, style);
        clearBackdrop();
        for (const QString &m : kMonitors) {
            storeProperty(
                m + QStringLiteral("/last-image"), QStringLiteral("/usr/share/backgrounds/old.png"));
            // 5 is none of the numbers 1 to 3 that the rows expect, so a workspace the backend
            // skipped would be noticed.
            storeProperty(m + QStringLiteral("/image-style"), 5);
        }
        storeProperty(kMonitors[0] + QStringLiteral("/color-style"), 1);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("new.jpg"), TWallpaperStyle(style)));
        verifyStored(kMonitors, testPicture("new.jpg"), TWallpaperStyle(style));
        QCOMPARE(storedProperty(kMonitors[0] + QStringLiteral("/color-style")).toInt(),
            1); // other settings left alone
        // The path used when nothing is set must not appear when there are backdrops to update.
        QVERIFY(
            !storedProperty(QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image")).isValid());
    }

    // Each row gives the number stored in xfconf, the style expected back and whether the file
    // name is reported. 4 and 5 come back one lower, as 3 and 4, while 6 comes back as 2, the
    // style that is itself written as 3. For 0 and 9 the style is 0 and the name is empty,
    // although last-image is set.
    void foreignStylesReadBack_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("named");
        QTest::newRow("0 none") << 0 << 0 << false;
        QTest::newRow("4 scaled") << 4 << 3 << true;
        QTest::newRow("5 zoomed") << 5 << 4 << true;
        QTest::newRow("6 spanning") << 6 << 2 << true;
        QTest::newRow("9 unknown") << 9 << 0 << false;
    }
    void foreignStylesReadBack()
    {
        QFETCH(int, number);
        QFETCH(int, style);
        QFETCH(bool, named);
        clearBackdrop();
        storeProperty(kMonitors[0] + QStringLiteral("/last-image"), QString::fromUtf8(testPicture("x.jpg")));
        storeProperty(kMonitors[0] + QStringLiteral("/image-style"), number);
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(int(read.Style), style);
        QCOMPARE(read.FileName, named ? testPicture("x.jpg") : QByteArray());
    }

    // Qt Test finds the rows of a slot by its name with _data added, so both slots are needed even
    // though the contract does the work.
    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // The same files, refused with the same words, as on every other desktop; nothing stored.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    // PNG shows; WebP only where GDK-PixBuf has a loader for it, and otherwise XFCE refuses it
    // and keeps what it had.
    void pngAndWebpAsTheDesktopReadsThem()
    {
        clearBackdrop();
        const QByteArray kept = testPicture("kept.jpg");
        // Keeps the slash: a path ending in "/dir/kept.jpg" gives a folder ending in "/dir/". The
        // picture name serves just to find the folder.
        const QByteArray folder = kept.left(kept.lastIndexOf('/') + 1);
        const QByteArray png = folder + "sea.png";
        const QByteArray webp = folder + "sea.webp";
        QVERIFY(writeBytes(png, encodePng(quadrantPicture(16, 16))));
        QVERIFY(writeBytes(webp, encodeWebp(quadrantPicture(16, 16))));
        // Two loader lists in the form GDK-PixBuf keeps them, a module path followed by its MIME
        // type, one naming BMP and the other WebP.
        const QByteArray without = folder + "loaders without webp.cache";
        const QByteArray with = folder + "loaders with webp.cache";
        QVERIFY(writeBytes(without, "\"/usr/lib/loaders/libpixbufloader-bmp.so\"\n\"image/bmp\" \"\"\n"));
        QVERIFY(writeBytes(with, "\"/usr/lib/loaders/libpixbufloader-webp.so\"\n\"image/webp\" \"\"\n"));
        const QStringList first = { QStringLiteral("/backdrop/screen0/monitor0/workspace0") };

        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, png, WallpaperStyle::Stretch));
        verifyStored(first, png, WallpaperStyle::Stretch);
        // The variable changes while the same desktop object stays in use, so the backend has to
        // consult the list at the time of each SetWallpaper() and not remember an earlier answer.
        qputenv("GDK_PIXBUF_MODULE_FILE", without);
        try {
            SetWallpaper(*m_desktop, webp, WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("XFCE cannot show WebP pictures on this system")),
                qPrintable(e.message()));
        }
        // The refused call asked for another file and another style, so a partial write of either
        // would show here.
        verifyStored(first, png, WallpaperStyle::Stretch);
        qputenv("GDK_PIXBUF_MODULE_FILE", with);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, webp, WallpaperStyle::Center));
        // Removed again so that later tests do not run with this loader list.
        qunsetenv("GDK_PIXBUF_MODULE_FILE");
        verifyStored(first, webp, WallpaperStyle::Center);
    }

    // Each monitor's workspaces take that monitor's picture, under the monitor's RandR name;
    // workspaces it has already keep their numbers, a monitor with none gets workspace 0; other
    // monitors' backdrops are left alone; the primary monitor's picture reads back.
    void eachMonitorTakesItsOwnBackdrops_data()
    {
        // With fewer entries than monitors the pictures repeat: 3 monitors and 2 entries use
        // entries 0, 1, 0.
        QTest::addColumn<int>("monitorCount");
        QTest::addColumn<int>("entries");
        QTest::newRow("2 monitors, 1 entry") << 2 << 1;
        QTest::newRow("2 monitors, 2 entries") << 2 << 2;
        QTest::newRow("3 monitors, 2 entries") << 3 << 2;
        QTest::newRow("3 monitors, 3 entries") << 3 << 3;
    }
    void eachMonitorTakesItsOwnBackdrops()
    {
        QFETCH(int, monitorCount);
        QFETCH(int, entries);
        // Wide and high enough for the three rectangles below: 1920 + 1280 + 1600 = 4800, and 100
        // + 1100 = 1200.
        PrivateXServer server(QSize(4800, 1200));
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        const QRect rects[]
            = { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(3200, 100, 1600, 1100) };
        const char *names[] = { "DP-1", "HDMI-2", "VGA-3" };
        // The second monitor is made primary, not the first, so that reading back the primary's
        // picture cannot be confused with reading the first one.
        for (int m = 0; m < monitorCount; ++m)
            QVERIFY2(server.setMonitor(QString::fromLatin1(names[m]), rects[m], m == 1, m == 0),
                qPrintable(server.error()));
        XfconfDesktop xfce(server.display());
        const std::vector<DesktopMonitor> monitors = xfce.monitors();
        QCOMPARE(int(monitors.size()), monitorCount);

        clearBackdrop();
        // DP-1 starts with workspaces 0 and 2, a gap that must stay a gap; "screen" is no monitor
        // of this X server.
        const QString first = QStringLiteral("/backdrop/screen0/monitorDP-1/workspace");
        const QString other = QStringLiteral("/backdrop/screen0/monitorscreen/workspace0");
        for (const QString &b : { first + QLatin1Char('0'), first + QLatin1Char('2'), other })
            storeProperty(b + QStringLiteral("/last-image"), QString::fromUtf8(testPicture("old.jpg")));
        std::vector<MonitorWallpaper> wallpapers;
        for (int m = 0; m < monitorCount; ++m) {
            // For 3 monitors and 2 entries the styles are 1, 2, 1, which xfconf must hold as 2, 3,
            // 2.
            const int entry = m % entries;
            wallpapers.push_back({ monitors[size_t(m)],
                { testPicture(QByteArray("entry") + QByteArray::number(entry) + ".jpg"),
                    DesktopStyle(entry + 1) } });
        }
        SetWallpapers(xfce, wallpapers);

        for (const MonitorWallpaper &w : wallpapers) {
            const QString prefix = QStringLiteral("/backdrop/screen0/monitor%1/workspace")
                                       .arg(QString::fromUtf8(w.monitor.name));
            // Workspace 0 is expected on all monitors, newly created where there was none; DP-1
            // also has the workspace 2 stored above.
            QStringList held = { prefix + QLatin1Char('0') };
            if (w.monitor.name == "DP-1")
                held << prefix + QLatin1Char('2');
            verifyProperties(held, w.wallpaper.FileName, TWallpaperStyle(w.wallpaper.Style));
        }
        QCOMPARE(storedProperty(other + QStringLiteral("/last-image")).toString().toUtf8(),
            testPicture("old.jpg"));
        // Workspace 1 was not there before and must not have been filled in.
        QVERIFY(!storedProperty(first + QStringLiteral("1/last-image")).isValid());
        const ShownWallpaper primary = xfce.currentWallpaper();
        QCOMPARE(primary.FileName, wallpapers[1].wallpaper.FileName);
        QCOMPARE(int(primary.Style), int(wallpapers[1].wallpaper.Style));

        // A name xfconf cannot carry on one monitor changes no monitor.
        std::vector<MonitorWallpaper> refused = wallpapers;
        // The byte 0xE9 followed by "t" is not valid UTF-8, which a D-Bus string must be. Just the
        // last entry is bad; the others remain acceptable.
        refused.back().wallpaper.FileName = testPicture("latin1 \xe9t\xe9.jpg");
        QVERIFY_THROWS_EXCEPTION(AppError, SetWallpapers(xfce, refused));
        verifyProperties({ first + QLatin1Char('0') }, wallpapers[0].wallpaper.FileName,
            TWallpaperStyle(wallpapers[0].wallpaper.Style));
    }

    // The X display's monitor watch tells XFCE's monitors coming and going, the layout read again
    // at once.
    void monitorsThatComeAndGoAreTold()
    {
        PrivateXServer server(QSize(3200, 1080));
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), true, true),
            qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("HDMI-2"), QRect(1920, 0, 1280, 1024)),
            qPrintable(server.error()));
        XfconfDesktop xfce(server.display());
        const std::unique_ptr<MonitorWatch> watch = xfce.watchMonitors();
        QVERIFY(watch);
        // The spy is connected before the layout changes, so the first signal cannot be missed.
        QSignalSpy told(watch.get(), &MonitorWatch::changed);
        QVERIFY2(server.removeMonitor(QStringLiteral("HDMI-2")), qPrintable(server.error()));
        // Runs the event loop for up to two seconds until the signal arrives. The count is
        // cumulative: 1 after the removal, 2 after the monitor returns.
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 2000);
        // Asked right after the signal, so monitors() must already give the new layout.
        QCOMPARE(xfce.monitors().size(), size_t(1));
        QVERIFY2(server.setMonitor(QStringLiteral("HDMI-2"), QRect(1920, 0, 1280, 1024)),
            qPrintable(server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 2, 2000);
        QCOMPARE(xfce.monitors().size(), size_t(2));
    }

    void nonUtf8NameIsRefusedAndChangesNothing()
    {
        clearBackdrop();
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("kept.jpg"), WallpaperStyle::Tile));
        // Both the name and the style differ from what is stored, so writing either one before the
        // refusal would be caught below.
        QVERIFY_THROWS_EXCEPTION(
            AppError, SetWallpaper(*m_desktop, testPicture("latin1 \xe9t\xe9.jpg"), WallpaperStyle::Center));
        verifyStored({ QStringLiteral("/backdrop/screen0/monitor0/workspace0") }, testPicture("kept.jpg"),
            WallpaperStyle::Tile);
    }
};

int main(int argc, char **argv)
{
    // Must come before the first use of QDBusConnection::sessionBus(), because Qt connects to the
    // bus address it finds then and keeps that connection.
    ensurePrivateSessionBus(argc, argv);
    QCoreApplication app(argc, argv);
    TestDesktopXfconf test;
    // qExec() returns the number of failed tests, so the process exits with 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_xfconf.moc"
