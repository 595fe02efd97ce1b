// The wallpaper routines against a recording stand-in for the desktop: the order of the calls,
// the values written, the read-back rules and the two pure helpers.
#include <QMap>
#include <QStringList>
#include <QTest>

#include "platform/AppError.h"
#include "platform/desktop/Desktop.h"
#include "wallpaper/WPProc.h"

namespace {

// Keeps the values like a registry key would and records every call made on it.
class RecordingDesktop : public Desktop
{
public:
    QStringList calls;
    QMap<QByteArray, QByteArray> values;
    QByteArray failWriteOf; // a value whose write fails
    bool hasRefresher = false;

    QString Name() const override { return QStringLiteral("recording"); }
    void OpenKey() override { calls << QStringLiteral("open"); }
    QByteArray ReadString(const QByteArray &Name, const QByteArray &Default) override
    {
        calls << QStringLiteral("read ") + QString::fromUtf8(Name);
        return values.value(Name, Default);
    }
    void WriteString(const QByteArray &Name, const QByteArray &Value) override
    {
        calls << QStringLiteral("write %1=%2").arg(QString::fromUtf8(Name), QString::fromUtf8(Value));
        if (Name == failWriteOf)
            throw AppError(QStringLiteral("Failed to set data for '%1'").arg(QString::fromUtf8(Name)));
        values.insert(Name, Value);
    }
    void CloseKey() override { calls << QStringLiteral("close"); }
    void TakeUp() override { calls << QStringLiteral("take up"); }
    std::unique_ptr<DesktopRefresher> CreateRefresher() override
    {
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
        ~Refresher() override { m_calls << QStringLiteral("release refresher"); }
        void ApplyChanges() override { m_calls << QStringLiteral("apply changes"); }

    private:
        QStringList &m_calls;
    };
};

} // namespace

class TestWPProc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setWallpaperWritesInOrderThenTakesUp()
    {
        RecordingDesktop desktop;
        desktop.hasRefresher = true;
        SetWallpaper(desktop, "/p/sea.jpg", WallpaperStyle::Tile);
        QCOMPARE(desktop.calls,
            QStringList(
                { "open", "write Wallpaper=/p/sea.jpg", "write TileWallpaper=1", "write WallpaperStyle=0",
                    "close", "take up", "create refresher", "apply changes", "release refresher" }));
    }

    void setWallpaperWithoutRefresherEndsQuietly()
    {
        RecordingDesktop desktop;
        SetWallpaper(desktop, "/p/sea.jpg", WallpaperStyle::Stretch);
        QCOMPARE(desktop.calls.mid(4), QStringList({ "close", "take up", "create refresher" }));
    }

    void emptyPathTouchesNothing_data()
    {
        QTest::addColumn<int>("style");
        for (int s : { 0, 1, 2, 3, 255 })
            QTest::addRow("style %d", s) << s;
    }
    void emptyPathTouchesNothing()
    {
        QFETCH(int, style);
        RecordingDesktop desktop;
        SetWallpaper(desktop, QByteArray(), TWallpaperStyle(style));
        SetWallpaper(desktop, "", TWallpaperStyle(style));
        QVERIFY(desktop.calls.isEmpty());
    }

    void pathIsWrittenUnchanged()
    {
        RecordingDesktop desktop;
        SetWallpaper(desktop, "   ", WallpaperStyle::Center);
        QCOMPARE(desktop.values.value("Wallpaper"), QByteArray("   "));
    }

    // Every code a stored setting can bring: its two numbers, and what reading them gives back.
    void everyStyleCodeToValuesAndBack()
    {
        for (int code = 0; code <= 255; ++code) {
            RecordingDesktop desktop;
            SetWallpaper(desktop, "/p/x.bmp", TWallpaperStyle(code));
            const QByteArray tile = code == 1 ? "1" : "0";
            const QByteArray style = code == 2 ? "2" : "0";
            QCOMPARE(desktop.values.value("TileWallpaper"), tile);
            QCOMPARE(desktop.values.value("WallpaperStyle"), style);

            TWPItem item;
            GetWallpaper(desktop, item);
            QCOMPARE(item.FileName, QByteArray("/p/x.bmp"));
            QCOMPARE(int(item.Style), code <= 2 ? code : 0);
        }
    }

    void failedWriteClosesAndSkipsTakeUp()
    {
        RecordingDesktop desktop;
        desktop.hasRefresher = true;
        desktop.failWriteOf = "TileWallpaper";
        try {
            SetWallpaper(desktop, "/p/sea.jpg", WallpaperStyle::Tile);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("Failed to set data for 'TileWallpaper'"));
        }
        QCOMPARE(desktop.calls,
            QStringList({ "open", "write Wallpaper=/p/sea.jpg", "write TileWallpaper=1", "close" }));
        QCOMPARE(desktop.values.value("Wallpaper"), QByteArray("/p/sea.jpg")); // stays written
    }

    void getWallpaperReadsStyle_data()
    {
        QTest::addColumn<QByteArray>("tile"); // "-" leaves the value out
        QTest::addColumn<QByteArray>("style");
        QTest::addColumn<int>("expected"); // -1: the conversion error
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << QByteArray("-") << QByteArray("-") << 0 << QString();
        QTest::newRow("1 and 2") << QByteArray("1") << QByteArray("2") << 1 << QString();
        QTest::newRow("0 and 2") << QByteArray("0") << QByteArray("2") << 2 << QString();
        QTest::newRow("0 and 1") << QByteArray("0") << QByteArray("1") << 0 << QString();
        QTest::newRow("0 and 10") << QByteArray("0") << QByteArray("10") << 0 << QString();
        QTest::newRow("-1 and 0") << QByteArray("-1") << QByteArray("0") << 1 << QString();
        QTest::newRow("space 1") << QByteArray(" 1") << QByteArray("0") << 1 << QString();
        QTest::newRow("hex $2") << QByteArray("0") << QByteArray("$2") << 2 << QString();
        QTest::newRow("empty style") << QByteArray("1") << QByteArray("") << -1
                                     << QStringLiteral("'' is not a valid integer value");
        QTest::newRow("words") << QByteArray("yes") << QByteArray("0") << -1
                               << QStringLiteral("'yes' is not a valid integer value");
    }
    void getWallpaperReadsStyle()
    {
        QFETCH(QByteArray, tile);
        QFETCH(QByteArray, style);
        QFETCH(int, expected);
        QFETCH(QString, error);
        RecordingDesktop desktop;
        if (tile != "-")
            desktop.values.insert("TileWallpaper", tile);
        if (style != "-")
            desktop.values.insert("WallpaperStyle", style);
        TWPItem item;
        try {
            GetWallpaper(desktop, item);
            QCOMPARE(expected, int(item.Style));
            QCOMPARE(item.FileName, QByteArray());
        } catch (const AppError &e) {
            QCOMPARE(expected, -1);
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(desktop.calls.first(), QStringLiteral("open"));
        QCOMPARE(desktop.calls.last(), QStringLiteral("close"));
    }

    void styleName_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Center";
        QTest::newRow("1") << 1 << "Tile";
        QTest::newRow("2") << 2 << "Stretch";
        QTest::newRow("3") << 3 << "Unknown";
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
        QTest::newRow("jpe") << QByteArray("C:\\Pictures\\Sea.jpe") << false;
        QTest::newRow("png") << QByteArray("/home/ana/Pictures/sea.png") << true;
        QTest::newRow("upper WEBP") << QByteArray("/home/ana/Pictures/Sea.WEBP") << true;
        QTest::newRow("mixed WebP") << QByteArray("Sea.WebP") << true;
        QTest::newRow("webp.txt") << QByteArray("/home/ana/sea.webp.txt") << false;
        QTest::newRow("pngs") << QByteArray("/home/ana/sea.pngs") << false;
        QTest::newRow("bmp.txt") << QByteArray("C:\\Pictures\\Sea.bmp.txt") << false;
        QTest::newRow("dot in folder, backslash") << QByteArray("C:\\Pictures.jpg\\Sea") << false;
        QTest::newRow("dot in folder, slash") << QByteArray("/home/ana/pictures.jpg/sea") << false;
        QTest::newRow("drive colon") << QByteArray("C:.jpg:sea") << false;
        QTest::newRow("no extension") << QByteArray("Sea") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("non-ASCII letters stay") << QByteArray("/p/sea.jp\xc3\x89g") << false;
        QTest::newRow("trailing dot") << QByteArray("/p/sea.") << false;
    }
    void isImageFile()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, image);
        QCOMPARE(IsImageFile(name), image);
    }
};

QTEST_GUILESS_MAIN(TestWPProc)
#include "tst_wpproc.moc"
