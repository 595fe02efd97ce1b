// SPDX-License-Identifier: GPL-3.0-or-later
// The bare X11 backend on a real X server (Xvfb): the pixels each style puts on the root, on
// every monitor and by either way of sending them, the root-pixmap convention, read-back, the
// memory a change leaves behind, and pictures that must be refused quickly and harmlessly.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "desktop/DesktopSelector.h"
#include "desktop/WPProc.h"
#include "desktop/X11Desktop.h"
#include "desktop/X11RowUpload.h"
#include "system/AppError.h"

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// A test's own look at the X server.
class XProbe
{
public:
    explicit XProbe(const QByteArray &display = {})
        : m_c(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~XProbe() { xcb_disconnect(m_c); }

    xcb_connection_t *c() const { return m_c; }
    xcb_window_t root() const { return m_screen->root; }
    QSize size() const { return { m_screen->width_in_pixels, m_screen->height_in_pixels }; }

    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> r(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr));
        return r->atom;
    }

    xcb_pixmap_t pixmapProperty(const char *name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> r(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, root(), atom(name), XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (!r || xcb_get_property_value_length(r.get()) != 4)
            return 0;
        return *static_cast<xcb_pixmap_t *>(xcb_get_property_value(r.get()));
    }

    bool pixmapExists(xcb_pixmap_t pixmap) const
    {
        xcb_generic_error_t *error = nullptr;
        std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> r(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, pixmap), &error));
        std::free(error);
        return bool(r);
    }

    // What the root window shows.
    QImage grabRoot() const { return grab(root(), size()); }

    // The pixels of a drawable of Size at 24 or 32 bits, from its top-left corner.
    QImage grab(xcb_drawable_t drawable, QSize s) const
    {
        std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> r(xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, uint16_t(s.width()),
                uint16_t(s.height()), ~0u),
            nullptr));
        if (!r)
            return {};
        QImage image(xcb_get_image_data(r.get()), s.width(), s.height(), QImage::Format_RGB32);
        return image.copy();
    }

private:
    xcb_connection_t *m_c;
    xcb_screen_t *m_screen;
};

struct Sample
{
    int x, y; // on the root; negative counts from the right or bottom edge
    QColor colour; // expected
};

// The samples that do not match Root, described; empty when all do.
QString mismatches(const QImage &root, const QList<Sample> &samples)
{
    QString failures;
    for (const Sample &s : samples) {
        const int px = s.x < 0 ? root.width() + s.x : s.x;
        const int py = s.y < 0 ? root.height() + s.y : s.y;
        const QRgb got = root.pixel(px, py);
        if (!near(got, s.colour))
            failures += QStringLiteral("(%1,%2) is %3, expected %4; ")
                            .arg(px)
                            .arg(py)
                            .arg(QColor(got).name(), s.colour.name());
    }
    return failures;
}

// Where the 64 x 48 quadrant picture shows within Monitor in each style: Center in the middle
// of the monitor, Tile from its top-left corner, Stretch and Fill over all of it, Fit as large as
// its 4:3 shape allows in the middle, black beside or above and below.
QList<Sample> quadrantSamples(const QRect &monitor, TWallpaperStyle style)
{
    const QColor black(0, 0, 0);
    const QColor red = quadrantColour(false, false), green = quadrantColour(true, false),
                 blue = quadrantColour(false, true), white = quadrantColour(true, true);
    const int x = monitor.x(), y = monitor.y(), r = monitor.right(), b = monitor.bottom();
    if (style == WallpaperStyle::Center) {
        const int left = x + (monitor.width() - 64) / 2;
        const int top = y + (monitor.height() - 48) / 2;
        return { { left + 5, top + 5, red }, { left + 58, top + 5, green }, { left + 5, top + 42, blue },
            { left + 58, top + 42, white }, { left - 10, top + 24, black }, { left + 74, top + 24, black },
            { x + 5, y + 5, black }, { r - 5, b - 5, black } };
    }
    if (style == WallpaperStyle::Tile)
        return { { x + 5, y + 5, red }, { x + 37, y + 5, green }, { x + 5, y + 29, blue },
            { x + 37, y + 29, white }, { x + 69, y + 53, red } };
    if (style == WallpaperStyle::Fit) {
        const bool bars = monitor.width() * 3 > monitor.height() * 4; // beside, else above and below
        const QSize fit = bars ? QSize(monitor.height() * 4 / 3, monitor.height())
                               : QSize(monitor.width(), monitor.width() * 3 / 4);
        const int left = x + (monitor.width() - fit.width()) / 2;
        const int top = y + (monitor.height() - fit.height()) / 2;
        const int right = left + fit.width() - 1, bottom = top + fit.height() - 1;
        const QPoint outside
            = bars ? QPoint(x + 3, y + monitor.height() / 2) : QPoint(x + monitor.width() / 2, y + 3);
        return { { left + 5, top + 5, red }, { right - 5, top + 5, green }, { left + 5, bottom - 5, blue },
            { right - 5, bottom - 5, white }, { outside.x(), outside.y(), black } };
    }
    return { { x + 5, y + 5, red }, { r - 5, y + 5, green }, { x + 5, b - 5, blue },
        { r - 5, b - 5, white } };
}

// The colour of the bars around framedQuadrants' quadrants.
const QColor kBar(255, 0, 255);

// A quadrant picture of Size less the bars: SideBars columns of kBar on the left and on the
// right, EndBars rows above and below.
QImage framedQuadrants(QSize size, int sideBars, int endBars)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kBar);
    QPainter painter(&picture);
    painter.drawImage(sideBars, endBars,
        quadrantPicture(size.width() - 2 * sideBars, size.height() - 2 * endBars)
            .convertToFormat(QImage::Format_RGB32));
    painter.end();
    return picture;
}

// This process's resident anonymous and shared memory, in KiB: where a picture buffer lives.
long bufferMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:") || line.startsWith("RssShmem:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

// A line of /proc/self/status in KiB, e.g. "VmHWM".
long statusKiB(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The SysV shared memory segments this process made that still exist (attached by anyone).
int segmentsMadeHere()
{
    QFile shm(QStringLiteral("/proc/sysvipc/shm"));
    if (!shm.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    const QList<QByteArray> lines = shm.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() > 4 && fields[4].toLongLong() == QCoreApplication::applicationPid())
            ++count;
    }
    return count;
}

} // namespace

class TestDesktopX11 : public QObject, private BackendContract
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Desktop> m_desktop;

    QByteArray path(const QByteArray &name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }

    void setAndRead(const QByteArray &file, TWallpaperStyle style, TWPItem &read)
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, file, style));
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
    }

    // The root's property is all the desktop holds: the read-back is the whole check.
    Desktop &desktop(int) override { return *m_desktop; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_desktop = selectDesktop(currentSessionEnvironment());
        QCOMPARE(m_desktop->name(), QStringLiteral("bare X11"));

        const QImage small = quadrantPicture(64, 48);
        QVERIFY(writeBytes(path("small.jpg"), encodeJpeg(small)));
        QVERIFY(small.save(QString::fromUtf8(path("small.bmp")), "BMP"));
        // Larger than the 1024x768 screen: Center shows its middle, Tile its top-left corner,
        // Stretch decodes it at half size.
        const QImage large = quadrantPicture(2400, 1800);
        QVERIFY(writeBytes(path("large.jpg"), encodeJpeg(large)));
        QVERIFY(large.save(QString::fromUtf8(path("large.bmp")), "BMP"));
        // BMP layouts read straight from the file (Qt's writer makes 24-bit bottom-up ones), and
        // one with a palette that goes through Qt's reader.
        QVERIFY(writeBytes(path("small.32.bmp"), encodeTopDownBmp32(small)));
        QVERIFY(writeBytes(path("large.32.bmp"), encodeTopDownBmp32(large)));
        QVERIFY(small.convertToFormat(QImage::Format_Indexed8)
                    .save(QString::fromUtf8(path("small.pal.bmp")), "BMP"));
        QVERIFY(large.convertToFormat(QImage::Format_Indexed8)
                    .save(QString::fromUtf8(path("large.pal.bmp")), "BMP"));
        // PNG streamed and interlaced, WebP, and JPEGs stored turned whose EXIF orientation
        // turns them back: all must show exactly like the plain JPEG.
        for (const auto &[name, picture] : { std::pair { "small", small }, std::pair { "large", large } }) {
            const QByteArray base(name);
            QVERIFY(writeBytes(path(base + ".png"), encodePng(picture)));
            QVERIFY(writeBytes(path(base + ".i.png"), encodePng(picture, true)));
            QVERIFY(writeBytes(path(base + ".webp"), encodeWebp(picture)));
            QVERIFY(writeBytes(path(base + ".o6.jpg"),
                withExifOrientation(encodeJpeg(picture.transformed(QTransform().rotate(-90))), 6)));
            QVERIFY(writeBytes(path(base + ".o8.jpg"),
                withExifOrientation(encodeJpeg(picture.transformed(QTransform().rotate(90))), 8)));
        }
        // Quadrants of the screen's shape between magenta bars, in every shape Fit and Fill meet.
        for (const auto &[name, picture] : { std::pair { "wide", framedQuadrants(QSize(2048, 768), 512, 0) },
                 std::pair { "widebig", framedQuadrants(QSize(4096, 1536), 1024, 0) },
                 std::pair { "tall", framedQuadrants(QSize(768, 2048), 0, 736) },
                 std::pair { "small", framedQuadrants(QSize(160, 90), 20, 0) },
                 std::pair { "same", framedQuadrants(QSize(640, 480), 0, 0) } }) {
            const QByteArray base = QByteArray(name) + ".framed";
            QVERIFY(writeBytes(path(base + ".jpg"), encodeJpeg(picture)));
            QVERIFY(picture.save(QString::fromUtf8(path(base + ".bmp")), "BMP"));
            QVERIFY(writeBytes(path(base + ".png"), encodePng(picture)));
            QVERIFY(writeBytes(path(base + ".webp"), encodeWebp(picture)));
            QVERIFY(writeBytes(path(base + ".o6.jpg"),
                withExifOrientation(encodeJpeg(picture.transformed(QTransform().rotate(-90))), 6)));
            QVERIFY(writeBytes(path(base + ".o8.jpg"),
                withExifOrientation(encodeJpeg(picture.transformed(QTransform().rotate(90))), 8)));
        }
    }

    void stylesPlaceThePicture_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<Sample>>("samples");

        const QColor black(0, 0, 0);
        const QColor red = quadrantColour(false, false), green = quadrantColour(true, false),
                     blue = quadrantColour(false, true), white = quadrantColour(true, true);
        // The screen is 1024x768: a 64x48 picture centred spans (480,360)-(543,407).
        const QList<Sample> smallCenter
            = { { 5, 5, black }, { -6, -6, black }, { 512, 5, black }, { 485, 365, red }, { 538, 365, green },
                  { 485, 402, blue }, { 538, 402, white }, { 470, 384, black }, { 553, 384, black } };
        const QList<Sample> smallTile = { { 5, 5, red }, { 37, 5, green }, { 5, 29, blue }, { 37, 29, white },
            { 69, 53, red }, { -1, -1, white }, { -60, -1, blue }, { -1, 10, green } };
        const QList<Sample> stretch = { { 5, 5, red }, { -6, 5, green }, { 5, -6, blue }, { -6, -6, white },
            { 440, 330, red }, { 584, 330, green }, { 440, 438, blue }, { 584, 438, white } };
        // The middle 1024x768 of a 2400x1800 picture: its quarters meet at the screen's centre.
        const QList<Sample> largeCenter = { { 5, 5, red }, { -6, 5, green }, { 5, -6, blue },
            { -6, -6, white }, { 500, 380, red }, { 524, 388, white } };
        const QList<Sample> largeTile = { { 5, 5, red }, { -6, -6, red }, { 512, 384, red } };

        for (const char *kind :
            { "jpg", "bmp", "32.bmp", "pal.bmp", "png", "i.png", "webp", "o6.jpg", "o8.jpg" }) {
            const QByteArray small = QByteArray("small.") + kind;
            const QByteArray large = QByteArray("large.") + kind;
            QTest::addRow("%s center", small.constData()) << small << 0 << smallCenter;
            QTest::addRow("%s tile", small.constData()) << small << 1 << smallTile;
            QTest::addRow("%s stretch", small.constData()) << small << 2 << stretch;
            QTest::addRow("%s center", large.constData()) << large << 0 << largeCenter;
            QTest::addRow("%s tile", large.constData()) << large << 1 << largeTile;
            QTest::addRow("%s stretch", large.constData()) << large << 2 << stretch;
        }
    }
    void stylesPlaceThePicture()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, style);
        QFETCH(QList<Sample>, samples);

        TWPItem read;
        setAndRead(path(file), TWallpaperStyle(style), read);
        QCOMPARE(read.FileName, path(file));
        QCOMPARE(int(read.Style), style);

        const XProbe x;
        const QImage root = x.grabRoot();
        QCOMPARE(root.size(), QSize(1024, 768));
        const QString failures = mismatches(root, samples);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // Fit shows the whole picture in its own shape with black bars, Fill covers the screen and
    // cuts the overflow evenly: for pictures wider, taller, smaller than the 1024 x 768 screen and
    // of its very shape, of every kind, and turned by their EXIF orientation. Each picture is a
    // quadrant picture of the screen's shape with magenta bars where it overflows, so that Fill
    // shows exactly the quadrants and Fit the bars too.
    void fitAndFillKeepTheShape_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<Sample>>("samples");

        const QColor black(0, 0, 0), bar = kBar;
        const QColor red = quadrantColour(false, false), green = quadrantColour(true, false),
                     blue = quadrantColour(false, true), white = quadrantColour(true, true);
        // Filled, every shape shows its quadrants over the whole screen.
        const QList<Sample> filled
            = { { 40, 40, red }, { -41, 40, green }, { 40, -41, blue }, { -41, -41, white },
                  { 440, 330, red }, { 584, 330, green }, { 440, 438, blue }, { 584, 438, white } };
        const struct
        {
            const char *name;
            QList<Sample> fit;
        } shapes[] = {
            // 2048 x 768 and 4096 x 1536 (bars of a quarter each side): 1024 x 384 at y 192.
            { "wide",
                { { 40, 100, black }, { 40, 670, black }, { 100, 384, bar }, { 923, 384, bar },
                    { 300, 250, red }, { 723, 250, green }, { 300, 520, blue }, { 723, 520, white } } },
            { "widebig",
                { { 40, 100, black }, { 40, 670, black }, { 100, 384, bar }, { 923, 384, bar },
                    { 300, 250, red }, { 723, 250, green }, { 300, 520, blue }, { 723, 520, white } } },
            // 768 x 2048 (bars of 736 above and below): 288 x 768 at x 368, quadrants from y 276.
            { "tall",
                { { 100, 384, black }, { 900, 384, black }, { 512, 100, bar }, { 512, 660, bar },
                    { 400, 300, red }, { 620, 300, green }, { 400, 470, blue }, { 620, 470, white } } },
            // 160 x 90 (bars of 20 each side): 1024 x 576 at y 96, quadrants from x 128.
            { "small",
                { { 40, 50, black }, { 40, 720, black }, { 60, 384, bar }, { 963, 384, bar },
                    { 300, 200, red }, { 700, 200, green }, { 300, 600, blue }, { 700, 600, white } } },
            // 640 x 480, the screen's shape: both cover it.
            { "same", filled },
        };
        for (const auto &shape : shapes) {
            for (const char *kind : { "jpg", "bmp", "png", "webp", "o6.jpg", "o8.jpg" }) {
                const QByteArray file = QByteArray(shape.name) + ".framed." + kind;
                QTest::addRow("%s fit", file.constData()) << file << 3 << shape.fit;
                QTest::addRow("%s fill", file.constData()) << file << 4 << filled;
            }
        }
    }
    void fitAndFillKeepTheShape()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, style);
        QFETCH(QList<Sample>, samples);

        TWPItem read;
        setAndRead(path(file), TWallpaperStyle(style), read);
        QCOMPARE(read.FileName, path(file));
        QCOMPARE(int(read.Style), style);
        const QString failures = mismatches(XProbe().grabRoot(), samples);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // Each RandR monitor shows the picture within its own rectangle, whichever way the pixels
    // travel; the root outside every monitor has the background colour.
    void everyMonitorShowsThePicture_data()
    {
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("upload");
        const QList<QRect> alike = { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) };
        // Unlike sizes with the background between and around them; the second monitor is at
        // no multiple of the tile from the root's corner, so a tile laid from there shows.
        const QList<QRect> unlike = { QRect(0, 0, 1280, 1024), QRect(1930, 70, 1600, 900) };
        for (const auto &[layout, monitors] :
            { std::pair { "two 1920x1080", alike }, std::pair { "unlike", unlike } }) {
            for (const auto &[styleName, style] : { std::pair { "center", 0 }, std::pair { "tile", 1 },
                     std::pair { "stretch", 2 }, std::pair { "fit", 3 }, std::pair { "fill", 4 } }) {
                QTest::addRow("%s %s shared memory", layout, styleName)
                    << monitors << style << int(X11Upload::SharedMemoryWhereOffered);
                QTest::addRow("%s %s PutImage", layout, styleName)
                    << monitors << style << int(X11Upload::PutImage);
            }
        }
    }
    void everyMonitorShowsThePicture()
    {
        QFETCH(QList<QRect>, monitors);
        QFETCH(int, style);
        QFETCH(int, upload);

        PrivateXServer server(QSize(3840, 1080));
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        QVERIFY2(server.setMonitors(monitors), qPrintable(server.error()));
        X11Desktop desktop(server.display(), X11Upload(upload));
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, path("small.jpg"), TWallpaperStyle(style)));

        QList<Sample> samples;
        for (const QRect &m : monitors)
            samples += quadrantSamples(m, TWallpaperStyle(style));
        for (const QPoint &p :
            { QPoint(1600, 500), QPoint(100, 1050), QPoint(2000, 20), QPoint(3700, 500) }) {
            if (std::none_of(
                    monitors.begin(), monitors.end(), [&p](const QRect &m) { return m.contains(p); }))
                samples.append({ p.x(), p.y(), QColor(0, 0, 0) });
        }
        const QImage root = XProbe(server.display()).grabRoot();
        QCOMPARE(root.size(), QSize(3840, 1080));
        const QString failures = mismatches(root, samples);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // A server without RandR lists no monitors: the root is one.
    void withoutRandrTheRootIsOneMonitor()
    {
        PrivateXServer server(QSize(1024, 768), { QStringLiteral("-extension"), QStringLiteral("RANDR") });
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        X11Desktop desktop(server.display());
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, path("small.jpg"), WallpaperStyle::Center));
        const QString failures = mismatches(XProbe(server.display()).grabRoot(),
            quadrantSamples(QRect(0, 0, 1024, 768), WallpaperStyle::Center));
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // Pictures reach the server through shared memory where it offers it and can attach our
    // segment, and as PutImage everywhere else, pixel for pixel the same. Two pictures of
    // different sizes go through one upload, each many bands tall and the first to two places;
    // the row handed out before stays readable. Then a whole change on that server.
    void picturesReachTheServer_data()
    {
        QTest::addColumn<QStringList>("serverArguments");
        QTest::addColumn<bool>("overTcp");
        QTest::addColumn<bool>("askShared");
        QTest::addColumn<bool>("shared");
        QTest::newRow("shared memory") << QStringList() << false << true << true;
        QTest::newRow("PutImage asked for") << QStringList() << false << false << false;
        QTest::newRow("server without MIT-SHM")
            << QStringList { QStringLiteral("-extension"), QStringLiteral("MIT-SHM") } << false << true
            << false;
        // Over TCP the server cannot tell who we are: it refuses to attach a segment only we may read.
        QTest::newRow("client over TCP")
            << QStringList { QStringLiteral("-listen"), QStringLiteral("tcp") } << true << true << false;
    }
    void picturesReachTheServer()
    {
        QFETCH(QStringList, serverArguments);
        QFETCH(bool, overTcp);
        QFETCH(bool, askShared);
        QFETCH(bool, shared);

        PrivateXServer server(QSize(640, 480), serverArguments);
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        const QByteArray display = overTcp ? server.tcpDisplay() : server.display();
        const XProbe x(display);
        QVERIFY(!xcb_connection_has_error(x.c()));
        const xcb_pixmap_t pixmap = xcb_generate_id(x.c());
        xcb_create_pixmap(x.c(), 24, pixmap, x.root(), 640, 800);
        const xcb_gcontext_t gc = xcb_generate_id(x.c());
        xcb_create_gc(x.c(), gc, pixmap, 0, nullptr);

        // 300 pixels a row: 218 rows to a band, three bands.
        const QImage first = noisyPicture(300, 480, 7).convertToFormat(QImage::Format_RGB32);
        const QRgb second = qRgb(0x20, 0x40, 0x60);
        {
            X11RowUpload upload(x.c(), 300, askShared);
            upload.start(pixmap, gc, 24, first.size(), { QPoint(0, 0), QPoint(320, 0) });
            const uchar *above = nullptr;
            for (int y = 0; y < first.height(); ++y) {
                uchar *row = upload.nextRow();
                if (above)
                    QVERIFY2(std::memcmp(above, first.constScanLine(y - 1), 300 * 4) == 0,
                        qPrintable(QString::number(y)));
                std::memcpy(row, first.constScanLine(y), 300 * 4);
                above = row;
            }
            upload.start(pixmap, gc, 24, QSize(100, 300), { QPoint(520, 490) });
            for (int y = 0; y < 300; ++y)
                std::fill_n(reinterpret_cast<quint32 *>(upload.nextRow()), 100, second);
            upload.finish();
            QCOMPARE(upload.shared(), shared);
            upload.release();
        }
        const QImage got = x.grab(pixmap, QSize(640, 800));
        QCOMPARE(got.copy(0, 0, 300, 480), first);
        QCOMPARE(got.copy(320, 0, 300, 480), first);
        QCOMPARE(got.pixel(520, 490), second);
        QCOMPARE(got.pixel(619, 789), second);
        QCOMPARE(got.pixel(620, 790) & 0xffffff, 0u); // nothing beyond what was put

        X11Desktop desktop(display);
        QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, path("small.jpg"), WallpaperStyle::Stretch));
        const QString failures
            = mismatches(x.grabRoot(), quadrantSamples(QRect(0, 0, 640, 480), WallpaperStyle::Stretch));
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // A change holds nothing screen-sized, while it runs or after: on a 3840 x 2160 root (a
    // 31.6 MiB picture) the process's peak memory grows by a fraction of that, its anonymous and
    // shared memory is back where it was afterwards, whichever way pixels went, and no shared
    // memory segment outlives the change on the server's side.
    void nothingScreenSizedStays_data()
    {
        QTest::addColumn<int>("upload");
        QTest::newRow("shared memory") << int(X11Upload::SharedMemoryWhereOffered);
        QTest::newRow("PutImage") << int(X11Upload::PutImage);
    }
    void nothingScreenSizedStays()
    {
        QFETCH(int, upload);
        PrivateXServer server(QSize(3840, 2160));
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        X11Desktop desktop(server.display(), X11Upload(upload));
        const long before = bufferMemoryKiB();
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1); // the peak starts again from here
        peak.close();
        const long rssBefore = statusKiB("VmRSS");
        for (TWallpaperStyle style :
            { WallpaperStyle::Stretch, WallpaperStyle::Center, WallpaperStyle::Tile })
            QVERIFY_NO_APP_ERROR(SetWallpaper(desktop, path("large.jpg"), style));
        const long peakGrowth = statusKiB("VmHWM") - rssBefore;
        QVERIFY2(
            peakGrowth < 10 * 1024, qPrintable(QStringLiteral("the peak grew by %1 KiB").arg(peakGrowth)));
        const long grown = bufferMemoryKiB() - before;
        QVERIFY2(grown < 4 * 1024, qPrintable(QStringLiteral("%1 KiB more after the changes").arg(grown)));
        // Nor does the server hold a segment for us: the client it keeps for the pixmap let go.
        QCOMPARE(segmentsMadeHere(), 0);
    }

    void publishesAndFreesThePreviousPixmap()
    {
        const XProbe x;
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.bmp"), WallpaperStyle::Tile));
        const xcb_pixmap_t first = x.pixmapProperty("_XROOTPMAP_ID");
        QVERIFY(first != 0);
        QCOMPARE(x.pixmapProperty("ESETROOT_PMAP_ID"), first);
        QVERIFY(x.pixmapExists(first));

        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.jpg"), WallpaperStyle::Center));
        const xcb_pixmap_t second = x.pixmapProperty("_XROOTPMAP_ID");
        QVERIFY(second != first);
        QCOMPARE(x.pixmapProperty("ESETROOT_PMAP_ID"), second);
        QVERIFY(x.pixmapExists(second));
        QVERIFY(!x.pixmapExists(first));
    }

    // Each change frees the one before, a thousand times over. (The server hands the freed ids
    // out again, so the check is made right after each change.)
    void thousandChangesLeaveOnePixmap()
    {
        const XProbe x;
        xcb_pixmap_t previous = x.pixmapProperty("_XROOTPMAP_ID");
        for (int i = 0; i < 1000; ++i) {
            QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.bmp"), TWallpaperStyle(i % 3)));
            const xcb_pixmap_t current = x.pixmapProperty("_XROOTPMAP_ID");
            QVERIFY(current != previous);
            QVERIFY(x.pixmapExists(current));
            QVERIFY2(
                !x.pixmapExists(previous), qPrintable(QStringLiteral("change %1 left its pixmap").arg(i)));
            previous = current;
        }
    }

    // Another setter replaces the root pixmap: what it shows is no longer ours to name.
    void foreignSetterMakesTheWallpaperUnknown()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.jpg"), WallpaperStyle::Stretch));
        const XProbe x;
        const xcb_pixmap_t foreign = xcb_generate_id(x.c());
        xcb_create_pixmap(x.c(), 24, foreign, x.root(), 8, 8);
        xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP,
            32, 1, &foreign);
        xcb_flush(x.c());
        QCOMPARE(x.pixmapProperty("_XROOTPMAP_ID"), foreign);

        TWPItem read;
        read.FileName = "stale";
        read.Style = WallpaperStyle::Tile;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, QByteArray());
        QCOMPARE(int(read.Style), int(WallpaperStyle::Center));
        // Only _XROOTPMAP_ID was set, as desktops that draw their own background do: the next
        // change must leave that client alone.
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.jpg"), WallpaperStyle::Stretch));
        QVERIFY(x.pixmapExists(foreign));
    }

    // A root setter that follows the same convention (feh) replaces ours and is replaced in turn:
    // its pixmap is freed by the next change, as ours is by its.
    void takesTurnsWithAnotherRootSetter()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("feh")).isEmpty())
            QSKIP("feh is not installed");
        const XProbe x;
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.jpg"), WallpaperStyle::Center));
        const xcb_pixmap_t ours = x.pixmapProperty("_XROOTPMAP_ID");

        QProcess feh;
        feh.start(QStringLiteral("feh"),
            { QStringLiteral("--no-fehbg"), QStringLiteral("--bg-tile"),
                QString::fromUtf8(path("small.bmp")) });
        QVERIFY(feh.waitForFinished(30000));
        QCOMPARE(feh.exitCode(), 0);
        const xcb_pixmap_t theirs = x.pixmapProperty("_XROOTPMAP_ID");
        QVERIFY(theirs != ours);
        QVERIFY(!x.pixmapExists(ours));

        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, QByteArray());

        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.jpg"), WallpaperStyle::Stretch));
        QVERIFY(!x.pixmapExists(theirs));
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path("small.jpg"));
    }

    void badPicturesFailFastAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        const QByteArray huge = hugeDimensionJpeg();
        QTest::newRow("huge dimensions") << huge << "65500x65500 pixels, more than 100 megapixels";
        QTest::newRow("127 progressive scans") << manyScanJpeg(2000, 2000, 127) << "more than 100 scans";
        QTest::newRow("progressive, claiming 10000x10000")
            << withClaimedSize(encodeJpegWith(noisyPicture(16, 16, 1), { 90, true, true }), 10000, 10000)
            << "more than 140 MiB";
        QTest::newRow("a JPEG's header and nothing else") << QByteArray("\xff\xd8\xff\xd9", 4) << "damaged";
        QTest::newRow("not a picture")
            << QByteArray("GIF89a not what we take") << "not a JPEG, BMP, PNG or WebP picture";
        QTest::newRow("empty file") << QByteArray() << "not a JPEG, BMP, PNG or WebP picture";
        QByteArray hugeBmp("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);
        const auto le32 = [&hugeBmp](quint32 v) {
            for (int i = 0; i < 4; ++i)
                hugeBmp += char((v >> (8 * i)) & 0xff);
        };
        le32(65500); // width
        le32(65500); // height
        hugeBmp += QByteArray("\x01\0\x18\0", 4); // one plane, 24 bits
        for (int i = 0; i < 6; ++i)
            le32(0);
        QTest::newRow("huge BMP") << hugeBmp << "65500x65500 pixels, more than 100 megapixels";
        const QByteArray bmp = encodeTopDownBmp32(quadrantPicture(256, 256));
        QTest::newRow("truncated BMP") << bmp.left(bmp.size() / 2) << "cut short";
        QTest::newRow("BMP header only") << QByteArray("BM\x10\0\0\0\0\0\0\0\x36\0\0\0", 14) << "BMP";
    }
    void badPicturesFailFastAndChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);

        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, path("small.jpg"), WallpaperStyle::Tile));
        const XProbe x;
        const xcb_pixmap_t before = x.pixmapProperty("_XROOTPMAP_ID");

        const QByteArray bad = path("bad.jpg");
        QVERIFY(writeBytes(bad, bytes));
        QElapsedTimer clock;
        clock.start();
        try {
            SetWallpaper(*m_desktop, bad, WallpaperStyle::Stretch);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QString::fromUtf8(bad)), qPrintable(e.message()));
        }
        // A guard against hanging, not a speed test: the bad cases take milliseconds.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(x.pixmapProperty("_XROOTPMAP_ID"), before);
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path("small.jpg"));
        QCOMPARE(int(read.Style), int(WallpaperStyle::Tile));
    }

    // Damage libjpeg recovers from shows, as other root setters show it: the part before the
    // damage is the picture.
    void recoverableDamageShows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = encodeJpeg(quadrantPicture(640, 480));
        QTest::newRow("cut in half") << good.left(good.size() / 2);
        QByteArray corrupt = good;
        corrupt[corrupt.size() * 3 / 4] = char(0x3c ^ uchar(corrupt[corrupt.size() * 3 / 4]));
        QTest::newRow("one corrupt byte") << corrupt;
    }
    void recoverableDamageShows()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray file = path("damaged.jpg");
        QVERIFY(writeBytes(file, bytes));
        TWPItem read;
        setAndRead(file, WallpaperStyle::Center, read);
        QCOMPARE(read.FileName, file);
        // The 640 x 480 picture in the middle of the 1024 x 768 screen.
        QVERIFY(near(XProbe().grabRoot().pixel(192 + 40, 144 + 30), quadrantColour(false, false)));
    }

    // The same files, refused with the same words, as on every other desktop.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    void missingFileNamesTheFile()
    {
        try {
            SetWallpaper(*m_desktop, path("gone.jpg"), WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("gone.jpg")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("No such file")), qPrintable(e.message()));
        }
    }

    // The root keeps raw bytes: a name that is not UTF-8 goes to the kernel and back unchanged.
    void nonUtf8NameRoundTrips()
    {
        const QByteArray file = path("latin1 \xe9t\xe9.jpg");
        const QByteArray jpeg = encodeJpeg(quadrantPicture(64, 48));
        FILE *f = std::fopen(file.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(jpeg.constData(), 1, size_t(jpeg.size()), f), size_t(jpeg.size()));
        std::fclose(f);
        TWPItem read;
        setAndRead(file, WallpaperStyle::Tile, read);
        QCOMPARE(read.FileName, file);
    }

    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }
};

QTEST_GUILESS_MAIN(TestDesktopX11)
#include "tst_desktop_x11.moc"
