// SPDX-License-Identifier: GPL-3.0-or-later
// The GSettings backend against real dconf in a private D-Bus session, with the GNOME, Cinnamon
// and MATE schemas installed; what it wrote is read back with GIO itself.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "BackendContract.h"
#include "FailingFileIo.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "SessionBus.h"
#include "desktop/ComposedMonitors.h"
#include "desktop/DesktopSelector.h"
#include "desktop/GSettingsDesktop.h"
#include "desktop/WPProc.h"
#include "picture/WallpaperRender.h"
#include "system/AppError.h"

namespace {

// Sets wallpapers through the program's own desktop classes and checks the outcome from outside,
// by reading the keys with GIO. Most cases take an index into the table below, which gives the
// environment value that selects the desktop, the schema and the kind of picture key. The
// composed-picture cases go further: they use a private X server for the monitors, failing file
// operations and a pixel comparison with separate renders. main() first gets a private bus by
// running the program again, and one case starts this program as its own child.
struct Family
{
    const char *desktop; // XDG_CURRENT_DESKTOP
    const char *schema;
    bool uri; // picture-uri (else picture-filename)
};
// The order counts: cases name GNOME as 0 and MATE as 2, and the data functions loop to a literal
// 3, so a family added here is not picked up by them.
const Family kFamilies[] = {
    { "ubuntu:GNOME", "org.gnome.desktop.background", true },
    { "X-Cinnamon", "org.cinnamon.desktop.background", true },
    { "MATE", "org.mate.background", false },
};

// A new settings object for each read, so the value comes from the backend and not from an object
// the code under test holds. GIO aborts the process when the schema is not installed.
QByteArray readKey(const char *schema, const char *key)
{
    GSettings *settings = g_settings_new(schema);
    gchar *value = g_settings_get_string(settings, key);
    const QByteArray result(value);
    g_free(value);
    g_object_unref(settings);
    return result;
}

void writeKey(const char *schema, const char *key, const char *value)
{
    GSettings *settings = g_settings_new(schema);
    g_settings_set_string(settings, key, value);
    // Writes to dconf are queued; this waits until they are through, so the next reader sees the
    // value.
    g_settings_sync();
    g_object_unref(settings);
}

QByteArray uriOf(const QByteArray &path)
{
    gchar *uri = g_filename_to_uri(path.constData(), nullptr, nullptr);
    const QByteArray result(uri);
    g_free(uri);
    return result;
}

std::unique_ptr<Desktop> desktopFor(const Family &f)
{
    // The map holds this one variable, so the choice does not depend on the desktop the test is
    // run from.
    return selectDesktop({ { QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(f.desktop) } });
}

// Checks what dconf holds for the picture.
void verifyKeys(const Family &f, const QByteArray &path, TWallpaperStyle style)
{
    // Indexed by the style's number: 0 centred, 1 tiled, 2 stretched, 3 fitted, 4 filled.
    static const char *const nicks[] = { "centered", "wallpaper", "stretched", "scaled", "zoom" };
    if (f.uri) {
        QCOMPARE(readKey(f.schema, "picture-uri"), uriOf(path));
        // Decoded again by GIO, to show that the stored URI leads back to the same bytes of the
        // file name.
        gchar *back = g_filename_from_uri(readKey(f.schema, "picture-uri").constData(), nullptr, nullptr);
        QCOMPARE(QByteArray(back), path);
        g_free(back);
        // Only for the GNOME schema: GIO aborts on a key that a schema does not have.
        if (QByteArray(f.schema) == "org.gnome.desktop.background")
            QCOMPARE(readKey(f.schema, "picture-uri-dark"), uriOf(path));
    } else {
        QCOMPARE(readKey(f.schema, "picture-filename"), path);
    }
    QCOMPARE(readKey(f.schema, "picture-options"), QByteArray(nicks[style]));
}

// Checks what dconf holds for the picture, and that the routines read the same back.
void verifyStored(const Family &f, Desktop &desktop, const QByteArray &path, TWallpaperStyle style)
{
    verifyKeys(f, path, style);
    // A failed QCOMPARE returns only from the function it stands in, so this has to ask whether
    // verifyKeys failed.
    if (QTest::currentTestFailed())
        return;
    TWPItem read;
    QVERIFY_NO_APP_ERROR(GetWallpaper(desktop, read));
    QCOMPARE(read.FileName, path);
    QCOMPARE(read.Style, style);
}

} // namespace

class TestDesktopGSettings : public QObject, private BackendContract
{
    Q_OBJECT

    std::unique_ptr<Desktop> m_desktop; // the contract's, made anew for each case

    // Every case of the contract runs on each family.
    QStringList variants() const override
    {
        // In the table's order, because desktop() and verifyHeld() use the variant as an index
        // into it.
        QStringList names;
        for (const Family &f : kFamilies)
            names.append(QString::fromLatin1(f.desktop));
        return names;
    }
    Desktop &desktop(int variant) override
    {
        // This destroys the desktop made before, so a reference from an earlier call must not be
        // used after the next one.
        m_desktop = desktopFor(kFamilies[variant]);
        return *m_desktop;
    }
    void verifyHeld(int variant, const QByteArray &path, DesktopStyle style) override
    {
        // The raw keys only; nothing is read through the desktop under test here.
        verifyKeys(kFamilies[variant], path, TWallpaperStyle(style));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // dconf, not a backend that forgets: otherwise nothing here proves anything.
        QVERIFY(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
        // That variable would override GIO's choice of backend, for example with the one in
        // memory.
        QVERIFY(!qEnvironmentVariableIsSet("GSETTINGS_BACKEND"));
        GSettingsBackend *backend = g_settings_backend_get_default();
        // GIO falls back to another backend without an error when the dconf module is absent, so
        // the type's name is compared.
        QCOMPARE(QByteArray(G_OBJECT_TYPE_NAME(backend)), QByteArray("DConfSettingsBackend"));
        g_object_unref(backend);
    }

    void stylesAreStored_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("style");
        // Nine rows: three families with styles 0 to 2.
        for (int f = 0; f < 3; ++f) {
            for (int s = 0; s < 3; ++s)
                QTest::addRow("%s %s", kFamilies[f].desktop, qPrintable(StyleName(TWallpaperStyle(s))))
                    << f << s;
        }
    }
    void stylesAreStored()
    {
        QFETCH(int, family);
        QFETCH(int, style);
        const Family &f = kFamilies[family];
        const auto desktop = desktopFor(f);
        // The style's number is part of the name, so a value left by the row before cannot pass
        // for this one's.
        const QByteArray path = testPicture("sea " + QByteArray::number(style) + ".jpg");
        QVERIFY_NO_APP_ERROR(SetWallpaper(*desktop, path, TWallpaperStyle(style)));
        verifyStored(f, *desktop, path, TWallpaperStyle(style));
    }

    // Modes set by the desktop's own tools read back as the style that looks most like them.
    void foreignModesReadBack_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("nick");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("named");
        // "spanned" is to read back as 2, stretched. With "none" the desktop shows no picture, so
        // the style is 0 and the file name empty; that row exists only for the families with a URI
        // key.
        for (int f = 0; f < 3; ++f) {
            const char *d = kFamilies[f].desktop;
            QTest::addRow("%s zoom", d) << f << QByteArray("zoom") << 4 << true;
            QTest::addRow("%s scaled", d) << f << QByteArray("scaled") << 3 << true;
            QTest::addRow("%s spanned", d) << f << QByteArray("spanned") << 2 << true;
            if (kFamilies[f].uri)
                QTest::addRow("%s none", d) << f << QByteArray("none") << 0 << false;
        }
    }
    void foreignModesReadBack()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, nick);
        QFETCH(int, style);
        QFETCH(bool, named);
        const Family &f = kFamilies[family];
        const auto desktop = desktopFor(f);
        // Tile is expected by none of the rows, so a read that ignored the changed key would fail.
        QVERIFY_NO_APP_ERROR(SetWallpaper(*desktop, testPicture("a.jpg"), WallpaperStyle::Tile));
        // Written past the program, as a settings tool would do it; the picture key keeps its
        // value.
        writeKey(f.schema, "picture-options", nick.constData());
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*desktop, read));
        QCOMPARE(int(read.Style), style);
        QCOMPARE(read.FileName, named ? testPicture("a.jpg") : QByteArray());
    }

    // QtTest pairs each slot with the _data slot of the same name, so both must be declared here
    // though the base class supplies the rows and the check.
    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // A URI carries any byte; MATE's plain text key cannot, and says so instead of storing junk.
    void nonUtf8Names()
    {
        // Byte E9 followed by "t" is not a valid UTF-8 sequence, which makes the name a legal file
        // name but no legal text.
        const QByteArray path = testPicture("latin1 \xe9t\xe9.jpg");
        const auto gnome = desktopFor(kFamilies[0]);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*gnome, path, WallpaperStyle::Center));
        verifyStored(kFamilies[0], *gnome, path, WallpaperStyle::Center);

        const auto mate = desktopFor(kFamilies[2]);
        // A different picture and a different style go in first, so the check at the end notices
        // if the refused call changed either key.
        QVERIFY_NO_APP_ERROR(SetWallpaper(*mate, testPicture("kept.jpg"), WallpaperStyle::Tile));
        try {
            SetWallpaper(*mate, path, WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("not valid UTF-8")), qPrintable(e.message()));
        }
        verifyStored(kFamilies[2], *mate, testPicture("kept.jpg"), WallpaperStyle::Tile);
    }

    // Without a bus dconf takes writes without a word and keeps nothing: that must be an error.
    void withoutABusNothingIsClaimed()
    {
        // The child is this same program; the second variable makes main() run setWithoutBus()
        // instead of the tests.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An address where nothing listens, rather than no address: with the variable removed, a
        // bus might still be found or launched in another way.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=%1/no-bus-here").arg(env.value(QStringLiteral("XDG_RUNTIME_DIR"))));
        env.insert(QStringLiteral("TAPESTREL_TEST_SET_WITHOUT_BUS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // The child returns 0 only when the set was refused, and prints the error's text, in which
        // the next check looks for the reason.
        QVERIFY2(child.exitCode() == 0, qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("did not keep")), qPrintable(out));
    }

    // The same files, refused with the same words, as on every other desktop; nothing stored.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    // PNG shows on every GSettings desktop; WebP only where GDK-PixBuf has a loader for it,
    // and otherwise the desktop refuses it and keeps what it had.
    void pngAndWebpAsTheDesktopReadsThem_data()
    {
        QTest::addColumn<int>("family");
        for (int f = 0; f < 3; ++f)
            QTest::newRow(kFamilies[f].desktop) << f;
    }
    void pngAndWebpAsTheDesktopReadsThem()
    {
        QFETCH(int, family);
        const Family &f = kFamilies[family];
        const auto desktop = desktopFor(f);
        const QByteArray kept = testPicture("kept.jpg");
        // Everything up to and including the last slash, so the new files land beside the test
        // picture.
        const QByteArray folder = kept.left(kept.lastIndexOf('/') + 1);
        const QByteArray png = folder + "sea.png";
        const QByteArray webp = folder + "sea.webp";
        QVERIFY(writeBytes(png, encodePng(quadrantPicture(16, 16))));
        QVERIFY(writeBytes(webp, encodeWebp(quadrantPicture(16, 16))));
        // Two loader lists in the format GDK-PixBuf keeps its own in, one with bmp only and one
        // with webp only. GDK_PIXBUF_MODULE_FILE selects between them, so the outcome does not
        // depend on the loaders installed.
        const QByteArray without = folder + "loaders without webp.cache";
        const QByteArray with = folder + "loaders with webp.cache";
        QVERIFY(writeBytes(without,
            "\"/usr/lib/loaders/libpixbufloader-bmp.so\"\n\"bmp\" 5 \"gdk-pixbuf\"\n\"image/bmp\" \"\"\n"));
        QVERIFY(writeBytes(with,
            "\"/usr/lib/loaders/libpixbufloader-webp.so\"\n\"webp\" 5 \"webp\"\n\"image/webp\" \"\"\n"));

        // Stored before the list is replaced; this PNG is what the refused WebP must leave in
        // place.
        QVERIFY_NO_APP_ERROR(SetWallpaper(*desktop, png, WallpaperStyle::Stretch));
        verifyStored(f, *desktop, png, WallpaperStyle::Stretch);
        qputenv("GDK_PIXBUF_MODULE_FILE", without);
        try {
            SetWallpaper(*desktop, webp, WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(),
                QStringLiteral(
                    "Cannot show \"%1\" as the wallpaper: %2 cannot show WebP pictures on this system "
                    "(GDK-PixBuf has no WebP loader; on Debian it is the package webp-pixbuf-loader)")
                    .arg(QString::fromUtf8(webp), desktop->name()));
        }
        verifyStored(f, *desktop, png, WallpaperStyle::Stretch);
        qputenv("GDK_PIXBUF_MODULE_FILE", with);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*desktop, webp, WallpaperStyle::Center));
        // The variable holds for the whole process, so it is removed for the cases that follow.
        qunsetenv("GDK_PIXBUF_MODULE_FILE");
        verifyStored(f, *desktop, webp, WallpaperStyle::Center);
    }

    // A picture for each monitor: one picture of the whole layout in the cache folder, shown
    // spanned, each monitor's picture in its rectangle in its style; one such file at a time;
    // the read-back is the primary monitor's picture.
    void composedPictureAcrossMonitors()
    {
        // High enough for both monitors: the right one ends at row 100 + 1024 = 1124.
        PrivateXServer server(QSize(3200, 1200));
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        const QRect left(0, 0, 1920, 1080), right(1920, 100, 1280, 1024);
        // Set one by one, because setMonitors() makes no monitor primary and here the second must
        // be.
        QVERIFY2(server.setMonitor(QStringLiteral("L"), left, false, true), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("R"), right, true), qPrintable(server.error()));
        QTemporaryDir cache;
        const QString folder = cache.filePath(QStringLiteral("tapestrel"));
        GSettingsDesktop gnome = GSettingsDesktop::gnome(server.display(), folder);
        const std::vector<DesktopMonitor> monitors = gnome.monitors();
        QCOMPARE(monitors.size(), size_t(2));
        // The order is relied on below: 0 is the left monitor, 1 the right and primary one.
        QVERIFY(monitors[1].primary);

        const QColor red(220, 40, 40), green(40, 200, 40), blue(40, 40, 220);
        // Writes a 4:3 picture of one colour and returns its path. JPEG changes colours a little,
        // so pixels are compared with near() and not for equality.
        const auto solid = [&](const char *name, const QColor &colour) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colour);
            const QByteArray file = QFile::encodeName(cache.filePath(QString::fromLatin1(name)));
            writeBytes(file, encodeJpeg(picture));
            return file;
        };
        const QByteArray redFile = solid("red.jpg", red), greenFile = solid("green.jpg", green),
                         blueFile = solid("blue.jpg", blue);
        // Left stretched, right fitted: 4:3 in 5:4 leaves bars above and below.
        SetWallpapers(gnome,
            { { monitors[0], { redFile, DesktopStyle::Stretch } },
                { monitors[1], { greenFile, DesktopStyle::Fit } } });
        QCOMPARE(readKey("org.gnome.desktop.background", "picture-options"), QByteArray("spanned"));
        const QByteArray uri = readKey("org.gnome.desktop.background", "picture-uri");
        const QString composed = QUrl::fromEncoded(uri).toLocalFile();
        QCOMPARE(QFileInfo(composed).absolutePath(), folder);
        QCOMPARE(readKey("org.gnome.desktop.background", "picture-uri-dark"), uri);
        const QImage picture(composed);
        // Width 1920 + 1280; height 1124, as the right monitor reaches lower than the left one's
        // 1080.
        QCOMPARE(picture.size(), QSize(3200, 1124)); // the monitors' bounding rectangle
        // Fitted, 64x48 becomes 1280x960 in 1280x1024, with bars of 32 rows: the right monitor's
        // picture starts at row 132, so row 104 is black while column 1925 is green. (100,1110)
        // lies below the left monitor and (2500,50) above the right one, where no monitor shows
        // anything.
        const QList<QPair<QPoint, QColor>> samples = { { left.center(), red }, { QPoint(4, 4), red },
            { QPoint(1915, 1075), red }, { right.center(), green },
            { QPoint(1925, right.center().y()), green }, { QPoint(right.center().x(), 104), QColor(0, 0, 0) },
            { QPoint(100, 1110), QColor(0, 0, 0) }, { QPoint(2500, 50), QColor(0, 0, 0) } };
        for (const auto &[at, colour] : samples)
            QVERIFY2(near(picture.pixel(at), colour),
                qPrintable(QStringLiteral("(%1,%2) is %3, not %4")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(QColor(picture.pixel(at)).name(), colour.name())));
        // The keys hold only the composed file and "spanned", yet the answer must be the primary
        // monitor's own picture and style.
        ShownWallpaper primary;
        QVERIFY_NO_APP_ERROR(primary = gnome.currentWallpaper());
        QCOMPARE(primary.FileName, greenFile);
        QCOMPARE(int(primary.Style), int(DesktopStyle::Fit));

        // The next change replaces the file: one composed picture in the folder at a time.
        SetWallpapers(gnome,
            { { monitors[0], { blueFile, DesktopStyle::Fill } },
                { monitors[1], { redFile, DesktopStyle::Tile } } });
        // One file, and not the earlier one: the new picture has a name of its own.
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(!QFile::exists(composed));
        QVERIFY(near(QImage(QDir(folder).filePath(files.first())).pixel(left.center()), blue));
        // A picture the desktop cannot show leaves the one shown as it is.
        QVERIFY_THROWS_EXCEPTION(AppError,
            SetWallpapers(gnome,
                { { monitors[0], { redFile, DesktopStyle::Fill } },
                    { monitors[1],
                        { cache.filePath(QStringLiteral("gone.jpg")).toUtf8(), DesktopStyle::Fit } } }));
        // The second monitor's file does not exist, so the whole change is refused and the folder
        // lists the same name as before.
        QCOMPARE(QDir(folder).entryList(QDir::Files), files);
    }

    // A composed picture that cannot be written (its folder cannot be made, the disk is full, the
    // disk does not confirm it) is a readable error; the desktop is not told, and the folder keeps
    // the picture shown before, whole, and nothing else.
    void composedPictureThatCannotBeWritten_data()
    {
        // Each row names a file operation, which of its calls fails and with what error. The first
        // row has no such operation: there the obstacle is on the disk itself.
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("says");
        QTest::newRow("folder below a file") << QByteArray() << 0 << 0 << "Cannot make the folder";
        QTest::newRow("disk full on the header") << QByteArray("write") << 1 << ENOSPC << "writing it";
        QTest::newRow("disk full on the pixels") << QByteArray("write") << 2 << ENOSPC << "writing it";
        QTest::newRow("no room for a new file")
            << QByteArray("open") << 1 << ENOSPC << "creating a temporary";
        QTest::newRow("sync fails") << QByteArray("fsync") << 1 << EIO << "syncing it to disk";
        QTest::newRow("rename fails") << QByteArray("rename") << 1 << EIO << "renaming the new file";
    }

    void composedPictureThatCannotBeWritten()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, nth);
        QFETCH(int, error);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QImage red(64, 48, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QByteArray picture = QFile::encodeName(dir.filePath(QStringLiteral("red.jpg")));
        writeBytes(picture, encodeJpeg(red));
        // Beside each other at different heights: the composed picture is 480x200, with black
        // above and below the second monitor.
        const std::vector<MonitorWallpaper> wallpapers = {
            { { "A", QRect(0, 0, 320, 200), true }, { picture, DesktopStyle::Stretch } },
            { { "B", QRect(320, 40, 160, 100), false }, { picture, DesktopStyle::Fit } },
        };
        QString folder = dir.filePath(QStringLiteral("cache/tapestrel"));
        QByteArray shownBefore;
        // A plain file where the parent folder should be stops the folder from being made even for
        // root, which permissions would not.
        if (call.isEmpty()) {
            writeBytes(QFile::encodeName(dir.filePath(QStringLiteral("cache"))), "a file, not a folder");
        } else {
            // A first picture, written without failures, is the one that must survive.
            QVERIFY_NO_APP_ERROR(shownBefore = showComposed(wallpapers, folder, [](const QByteArray &) {}));
        }
        // Hidden entries are listed too, so a temporary file left behind would show up in the
        // comparison.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        const auto contents = [](const QByteArray &path) {
            QFile file(QFile::decodeName(path));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray bytesBefore = contents(shownBefore);

        FailingFileIo io(call, nth, error);
        bool told = false;
        QString message;
        try {
            showComposed(
                wallpapers, folder, [&told](const QByteArray &) { told = true; }, io);
        } catch (const AppError &e) {
            message = e.message();
        }
        // If no error was thrown, the message is still empty and this check fails, so the try
        // block needs no QFAIL.
        QVERIFY2(message.contains(says), qPrintable(message));
        // The system's own text for the injected error must reach the user as well; the row
        // without an injected error has 0 and skips this.
        if (error != 0)
            QVERIFY2(message.contains(QString::fromLocal8Bit(strerror(error))), qPrintable(message));
        QVERIFY2(message.contains(folder), qPrintable(message));
        // The callback stands for telling the desktop, which must happen only once the file is
        // complete.
        QVERIFY(!told);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        // The same names are not enough: the old file's bytes must be unchanged too.
        if (!shownBefore.isEmpty())
            QCOMPARE(contents(shownBefore), bytesBefore);
    }

    // The composed picture is each monitor's own render in its rectangle, black between them,
    // the later monitor on top where two overlap: also where a monitor starts or a tile repeats
    // in a later band of rows than the first, and around pictures in the middle.
    void composedPictureIsEachMonitorsRender_data()
    {
        QTest::addColumn<QList<QRect>>("rects");
        QTest::addColumn<QList<int>>("styles");
        QTest::addColumn<QList<int>>("pictures"); // 0 a photo, 1 a small tile, 2 a large picture
        const auto style = [](DesktopStyle s) {
            return int(s);
        };
        // The second monitor starts at row 200, inside the first one's rows, and its small tile is
        // centred with black around it.
        QTest::newRow("side by side, the smaller centred")
            << QList<QRect> { { 0, 0, 1280, 1024 }, { 1280, 200, 1024, 768 } }
            << QList<int> { style(DesktopStyle::Stretch), style(DesktopStyle::Center) }
            << QList<int> { 0, 1 };
        QTest::newRow("stacked, the lower one tiled")
            << QList<QRect> { { 0, 0, 1600, 900 }, { 200, 900, 1280, 1024 } }
            << QList<int> { style(DesktopStyle::Fill), style(DesktopStyle::Tile) } << QList<int> { 0, 1 };
        // They share columns 600 to 999 and rows 300 to 799. The second one's 70x50 picture lies
        // outside that area, so its black surround must cover the first one's picture there.
        QTest::newRow("overlapping, a small picture in the middle over a large one cropped")
            << QList<QRect> { { 0, 0, 1000, 800 }, { 600, 300, 1000, 800 } }
            << QList<int> { style(DesktopStyle::Center), style(DesktopStyle::Center) } << QList<int> { 2, 1 };
        // The tiled monitor ends at row 1080 and the portrait one at 1920, so the lower right of
        // the layout must stay black.
        QTest::newRow("a portrait monitor fitted, beside a tiled one")
            << QList<QRect> { { 0, 0, 1080, 1920 }, { 1080, 0, 1920, 1080 } }
            << QList<int> { style(DesktopStyle::Fit), style(DesktopStyle::Tile) } << QList<int> { 0, 2 };
    }
    void composedPictureIsEachMonitorsRender()
    {
        QFETCH(QList<QRect>, rects);
        QFETCH(QList<int>, styles);
        QFETCH(QList<int>, pictures);
        QTemporaryDir dir;
        const QByteArray files[] = { QFile::encodeName(dir.filePath(QStringLiteral("photo.jpg"))),
            QFile::encodeName(dir.filePath(QStringLiteral("tile.png"))),
            QFile::encodeName(dir.filePath(QStringLiteral("large.png"))) };
        // Noise makes nearly every pixel differ from its neighbours, so a shift of one row or
        // column is noticed. The last number differs, so that the three pictures do too.
        QVERIFY(writeBytes(files[0], encodeJpeg(noisyPicture(900, 700, 7))));
        QVERIFY(writeBytes(files[1], encodePng(noisyPicture(70, 50, 8))));
        QVERIFY(writeBytes(files[2], encodePng(noisyPicture(1500, 1300, 9))));
        std::vector<MonitorWallpaper> wallpapers;
        QRect layout;
        for (qsizetype i = 0; i < rects.size(); ++i) {
            wallpapers.push_back({ { QByteArray::number(i), rects[i], i == 0 },
                { files[pictures[i]], DesktopStyle(styles[i]) } });
            // The bounding rectangle grows from an empty one; uniting with an empty rectangle
            // gives the other one.
            layout |= rects[i];
        }
        QImage expected(layout.size(), QImage::Format_RGB32);
        expected.fill(qRgb(0, 0, 0));
        // Pasted in list order, so that a later monitor overwrites an earlier one where they
        // overlap.
        for (const MonitorWallpaper &w : wallpapers) {
            QImage own(w.monitor.geometry.size(), QImage::Format_RGB32);
            QVERIFY_NO_APP_ERROR(
                renderWallpaper(w.wallpaper.FileName, w.wallpaper.Style, qRgb(0, 0, 0), own));
            // The layout's corner becomes pixel (0,0) of the picture, whatever the monitors'
            // coordinates are.
            const QPoint at = w.monitor.geometry.topLeft() - layout.topLeft();
            for (int y = 0; y < own.height(); ++y)
                std::memcpy(
                    expected.scanLine(at.y() + y) + at.x() * 4, own.constScanLine(y), own.width() * 4);
        }

        QByteArray composed;
        QVERIFY_NO_APP_ERROR(composed = composeMonitors(wallpapers, dir.filePath(QStringLiteral("cache"))));
        // Brought to the format of the expected picture, because rows are compared as bytes below,
        // 4 for each pixel. The comparison is exact, so the composed file must be stored without
        // loss.
        const QImage picture = QImage(QFile::decodeName(composed)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), layout.size());
        for (int y = 0; y < picture.height(); ++y) {
            if (std::memcmp(picture.constScanLine(y), expected.constScanLine(y), picture.width() * 4) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
        }
    }

    // A picture that cannot be shown, whether found at once or part way down the layout, after
    // rows of the file were written: an error naming it, the desktop not told, and only the
    // picture shown before in the folder.
    void composedPictureWithAPictureThatFails_data()
    {
        QTest::addColumn<int>("failingMonitor");
        QTest::addColumn<bool>("cutShort"); // else missing
        QTest::addColumn<QString>("says");
        QTest::newRow("missing, at the top") << 0 << false << "No such file";
        QTest::newRow("cut short, below the first rows") << 1 << true << "cut short";
    }
    void composedPictureWithAPictureThatFails()
    {
        QFETCH(int, failingMonitor);
        QFETCH(bool, cutShort);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QByteArray good = QFile::encodeName(dir.filePath(QStringLiteral("good.jpg")));
        const QByteArray bad = QFile::encodeName(dir.filePath(QStringLiteral("bad.png")));
        QVERIFY(writeBytes(good, encodeJpeg(noisyPicture(640, 480, 3))));
        if (cutShort) {
            const QByteArray png = encodePng(noisyPicture(1280, 1024, 4));
            // The first three quarters: the header is whole, so the file opens as a PNG, and the
            // failure comes only while its rows are decoded.
            QVERIFY(writeBytes(bad, png.left(png.size() * 3 / 4)));
        }
        // Stacked, 1024 rows each: a failure in the second monitor comes after the first one's
        // rows.
        std::vector<MonitorWallpaper> wallpapers = {
            { { "A", QRect(0, 0, 1280, 1024), true }, { good, DesktopStyle::Stretch } },
            { { "B", QRect(0, 1024, 1280, 1024), false }, { good, DesktopStyle::Fill } },
        };
        const QString folder = dir.filePath(QStringLiteral("cache"));
        QByteArray shownBefore;
        QVERIFY_NO_APP_ERROR(shownBefore = showComposed(wallpapers, folder, [](const QByteArray &) {}));
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // Swapped in only after the good layout has been shown, so there is an earlier picture to
        // keep.
        wallpapers[size_t(failingMonitor)].wallpaper.FileName = bad;

        bool told = false;
        QString message;
        try {
            showComposed(wallpapers, folder, [&told](const QByteArray &) { told = true; });
        } catch (const AppError &e) {
            message = e.message();
        }
        // Also catches a call that threw nothing, since the message is then empty.
        QVERIFY2(message.contains(QString::fromUtf8(bad)) && message.contains(says), qPrintable(message));
        QVERIFY(!told);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        QVERIFY(QFile::exists(QFile::decodeName(shownBefore)));
    }

    void relativePathIsRefusedForUris()
    {
        const auto gnome = desktopFor(kFamilies[0]);
        // Gives the refused call below something to leave untouched: a relative path has no file
        // URI.
        QVERIFY_NO_APP_ERROR(SetWallpaper(*gnome, testPicture("kept.jpg"), WallpaperStyle::Stretch));
        QVERIFY_THROWS_EXCEPTION(AppError, SetWallpaper(*gnome, "relative/sea.jpg", WallpaperStyle::Center));
        verifyStored(kFamilies[0], *gnome, testPicture("kept.jpg"), WallpaperStyle::Stretch);
    }
};

// The child of withoutABusNothingIsClaimed: one set, whose error it prints.
int setWithoutBus()
{
    // Runs without the QtTest harness: the parent judges by the exit code, 0 for a refused set and
    // 1 for a claimed success, and by the text on standard output.
    const auto desktop = desktopFor(kFamilies[0]);
    try {
        SetWallpaper(*desktop, testPicture("lost.jpg"), WallpaperStyle::Tile);
    } catch (const AppError &e) {
        std::printf("%s\n", e.what());
        return 0;
    }
    std::printf("claimed success\n");
    return 1;
}

int main(int argc, char **argv)
{
    // Checked first: a child that ran the tests would come to withoutABusNothingIsClaimed and
    // start a child of its own.
    if (qEnvironmentVariableIsSet("TAPESTREL_TEST_SET_WITHOUT_BUS"))
        return setWithoutBus();
    // Before QCoreApplication, which may take arguments out of argv, and before anything connects
    // to a bus: the call may replace this process.
    ensurePrivateSessionBus(argc, argv);
    QCoreApplication app(argc, argv);
    TestDesktopGSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_gsettings.moc"
