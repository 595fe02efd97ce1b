// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper routines against a recording stand-in for the desktop: the order of the calls,
// the values written, the read-back rules and the two pure helpers.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "NoAppError.h"
#include "desktop/Desktop.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"

namespace {

// Shows what it is told to and records every call made on it.
class RecordingDesktop : public Desktop
{
public:
    // One log for the desktop and the refreshers it makes, in call order, so a single comparison
    // shows how calls on both interleave.
    QStringList calls;
    ShownWallpaper shown;
    // When set, showWallpaper throws after logging the call and before storing it, so shown keeps
    // its earlier value.
    bool refuse = false;
    // False makes createRefresher return null, the case of a desktop that needs no refreshing.
    bool hasRefresher = false;

    QString name() const override { return QStringLiteral("recording"); }
    void showWallpaper(const ShownWallpaper &wallpaper) override
    {
        // Logged ahead of the refusal check, so a refused attempt still appears in calls. The
        // style is written as its number: Tile gives "as 1".
        calls << QStringLiteral("show %1 as %2")
                     .arg(QString::fromUtf8(wallpaper.FileName))
                     .arg(int(wallpaper.Style));
        if (refuse)
            throw AppError(QStringLiteral("The desktop refused it"));
        shown = wallpaper;
    }
    ShownWallpaper currentWallpaper() override
    {
        calls << QStringLiteral("current");
        return shown;
    }
    std::unique_ptr<DesktopRefresher> createRefresher() override
    {
        // Logged even when null is returned, so a test can tell "asked and got none" from "never
        // asked".
        calls << QStringLiteral("create refresher");
        if (!hasRefresher)
            return nullptr;
        return std::make_unique<Refresher>(calls);
    }

private:
    class Refresher : public DesktopRefresher
    {
    public:
        explicit Refresher(QStringList &calls)
            : m_calls(calls)
        { }
        // Logging the destructor lets a test check that the refresher is released, and that this
        // happens after ApplyChanges.
        ~Refresher() override { m_calls << QStringLiteral("release refresher"); }
        void ApplyChanges() override { m_calls << QStringLiteral("apply changes"); }

    private:
        // A reference to the desktop's own list, not a copy, so the desktop must outlive each
        // refresher it hands out.
        QStringList &m_calls;
    };
};

} // namespace

// The tests share no state: each one that needs a desktop makes its own, with an empty log and
// both switches off.
class TestWPProc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setWallpaperShowsThenRefreshes()
    {
        RecordingDesktop desktop;
        desktop.hasRefresher = true;
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, "/p/sea.jpg", WallpaperStyle::Tile));
        // The whole list is compared, so an extra, missing or reordered call fails. The refresher
        // must already be gone when SetWallpaper returns.
        QCOMPARE(desktop.calls,
            QStringList(
                { "show /p/sea.jpg as 1", "create refresher", "apply changes", "release refresher" }));
    }

    void setWallpaperWithoutRefresherEndsQuietly()
    {
        RecordingDesktop desktop;
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, "/p/sea.jpg", WallpaperStyle::Stretch));
        // The refresher is asked for, and the null answer must be accepted without an error or a
        // further call.
        QCOMPARE(desktop.calls, QStringList({ "show /p/sea.jpg as 2", "create refresher" }));
    }

    void emptyPathTouchesNothing_data()
    {
        QTest::addColumn<int>("style");
        // The empty path must win over every kind of style code: named ones and 255, which has no
        // name.
        for (int s : { 0, 1, 2, 3, 255 })
            QTest::addRow("style %d", s) << s;
    }
    void emptyPathTouchesNothing()
    {
        QFETCH(int, style);
        RecordingDesktop desktop;
        // Both forms of empty are tried, since QByteArray tells a null array from an empty one
        // through isNull but not through isEmpty.
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, QByteArray(), TWallpaperStyle(style)));
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, "", TWallpaperStyle(style)));
        QVERIFY(desktop.calls.isEmpty());
    }

    void pathIsHandedOverUnchanged()
    {
        RecordingDesktop desktop;
        // Three spaces are not an empty path: they must neither be trimmed nor stop the call.
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, "   ", WallpaperStyle::Center));
        QCOMPARE(desktop.shown.FileName, QByteArray("   "));
    }

    // Every code a stored setting can bring: the style the desktop is asked for, and what reading
    // it back gives.
    void everyStyleCodeToTheDesktopAndBack()
    {
        for (int code = 0; code <= 255; ++code) {
            // A new desktop for each code, so that a value left by the code before cannot satisfy
            // the checks.
            RecordingDesktop desktop;
            QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, "/p/x.bmp", TWallpaperStyle(code)));
            // Code 0 and everything from 5 up come out as Center.
            const DesktopStyle expected = code == 1 ? DesktopStyle::Tile
                : code == 2                         ? DesktopStyle::Stretch
                : code == 3                         ? DesktopStyle::Fit
                : code == 4                         ? DesktopStyle::Fill
                                                    : DesktopStyle::Center;
            QCOMPARE(desktop.shown.Style, expected);

            TWPItem item;
            QVERIFY_NO_APP_ERROR(GetWallpaper(desktop, item));
            QCOMPARE(item.FileName, QByteArray("/p/x.bmp"));
            // Reading back starts from the style the desktop holds, not from the code first given.
            // So 4 returns as 4, but 200 was shown as Center and returns as 0.
            QCOMPARE(int(item.Style), code <= 4 ? code : 0);
        }
    }

    void refusedShowSkipsTheRefresher()
    {
        RecordingDesktop desktop;
        desktop.hasRefresher = true;
        desktop.refuse = true;
        // Caught by hand because the error is the expected result here. QFAIL returns from the
        // test, so the checks below run only once an AppError has been caught.
        try {
            SetWallpaper(desktop, "/p/sea.jpg", WallpaperStyle::Tile);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("The desktop refused it"));
        }
        // The error leaves SetWallpaper before a refresher is created, although this desktop has
        // one to give.
        QCOMPARE(desktop.calls, QStringList({ "show /p/sea.jpg as 1" }));
    }

    void nothingShownReadsAsAnEmptyCentredPicture()
    {
        RecordingDesktop desktop;
        // Filled with old values first, so the test fails if GetWallpaper leaves either field as
        // it found it.
        TWPItem item { "/old.jpg", WallpaperStyle::Tile };
        QVERIFY_NO_APP_ERROR(GetWallpaper(desktop, item));
        QCOMPARE(item.FileName, QByteArray());
        QCOMPARE(item.Style, WallpaperStyle::Center);
    }

    void styleName_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Center";
        QTest::newRow("1") << 1 << "Tile";
        QTest::newRow("2") << 2 << "Stretch";
        QTest::newRow("3") << 3 << "Fit";
        QTest::newRow("4") << 4 << "Fill";
        // 5 is the first code past the named styles and 255 the last one the tests use; both must
        // give a name rather than fail.
        QTest::newRow("5") << 5 << "Unknown";
        QTest::newRow("255") << 255 << "Unknown";
    }
    void styleName()
    {
        QFETCH(int, style);
        QFETCH(QString, name);
        QCOMPARE(StyleName(TWallpaperStyle(style)), name);
    }

    void isImageFile_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("upper JPG") << QByteArray("C:\\Pictures\\Sea.JPG") << true;
        QTest::newRow("mixed Jpeg") << QByteArray("C:\\Pictures\\Sea.Jpeg") << true;
        QTest::newRow("only the extension") << QByteArray(".bmp") << true;
        QTest::newRow("unix path") << QByteArray("/home/ana/Pictures/sea.jpg") << true;
        // The whole extension has to match: .jpe is refused although .jpeg is taken, and .pngs
        // although .png is.
        QTest::newRow("jpe") << QByteArray("C:\\Pictures\\Sea.jpe") << false;
        QTest::newRow("png") << QByteArray("/home/ana/Pictures/sea.png") << true;
        QTest::newRow("upper WEBP") << QByteArray("/home/ana/Pictures/Sea.WEBP") << true;
        QTest::newRow("mixed WebP") << QByteArray("Sea.WebP") << true;
        // Only the last extension counts, so this one is a .txt.
        QTest::newRow("webp.txt") << QByteArray("/home/ana/sea.webp.txt") << false;
        QTest::newRow("pngs") << QByteArray("/home/ana/sea.pngs") << false;
        QTest::newRow("bmp.txt") << QByteArray("C:\\Pictures\\Sea.bmp.txt") << false;
        // A dot before the last separator belongs to the folder. Backslash, slash and colon all
        // count as separators, so the name looked at in these three rows is "Sea" or "sea", with
        // no extension.
        QTest::newRow("dot in folder, backslash") << QByteArray("C:\\Pictures.jpg\\Sea") << false;
        QTest::newRow("dot in folder, slash") << QByteArray("/home/ana/pictures.jpg/sea") << false;
        QTest::newRow("drive colon") << QByteArray("C:.jpg:sea") << false;
        QTest::newRow("no extension") << QByteArray("Sea") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The bytes c3 89 are a capital E with an acute accent in UTF-8. Ignoring case must not
        // turn them into the plain e of .jpeg.
        QTest::newRow("non-ASCII letters stay") << QByteArray("/p/sea.jp\xc3\x89g") << false;
        QTest::newRow("trailing dot") << QByteArray("/p/sea.") << false;
    }
    void isImageFile()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, image);
        QCOMPARE(IsImageFile(name), image);
    }

    // The help page names, in its section on the list, the picture files the program takes: no
    // more and no fewer than IsImageFile accepts.
    void helpPageNamesTheFormatsTaken()
    {
        QFile page(QStringLiteral(TAPESTREL_HELP_PAGE));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        const qsizetype list = text.indexOf(QStringLiteral("<h2 id=\"List\">"));
        QVERIFY(list >= 0);
        // The search for the next heading starts one character on, or it would find this same
        // heading and give an empty section.
        const QString section = text.mid(list, text.indexOf(QStringLiteral("<h2"), list + 1) - list);
        // Only a code element holding nothing but a dot and letters or digits counts as a format,
        // so other code in the section is passed over.
        static const QRegularExpression code(QStringLiteral("<code>(\\.[A-Za-z0-9]+)</code>"));
        QStringList named;
        for (const QRegularExpressionMatch &match : code.globalMatch(section))
            named << match.captured(1);
        // Both lists are sorted, so the page may name the formats in any order. Repeats are kept:
        // an extension named twice in the section fails the comparison.
        named.sort();
        QStringList accepted;
        // The candidates include extensions IsImageFile refuses, such as .jpe, to catch a page
        // that promises too much. A newly accepted format has to be added here as well as to the
        // page, or the lists differ.
        for (const char *extension :
            { ".avif", ".bmp", ".dib", ".gif", ".heic", ".ico", ".jfif", ".jpe", ".jpeg", ".jpg", ".jxl",
                ".pbm", ".pcx", ".png", ".ppm", ".svg", ".tga", ".tif", ".tiff", ".webp", ".xpm" }) {
            if (IsImageFile(QByteArray("picture") + extension))
                accepted << QString::fromLatin1(extension);
        }
        accepted.sort();
        QCOMPARE(named, accepted);
    }
};

// Nothing here opens a window, so the tests run on a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestWPProc)
#include "tst_wpproc.moc"
