// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files that are not ordinary, read the way the X root and the preview read them: files
// rewritten while they are decoded, names that are not files, recoverable damage, small files
// that claim huge work, and BMPs whose data does not cover every pixel.
#include <atomic>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "NoAppError.h"
#include "PictureFixtures.h"
#include "picture/BgrPixels.h"
#include "picture/BmpReader.h"
#include "picture/ImageDecode.h"
#include "picture/PictureFile.h"
#include "picture/WallpaperRender.h"
#include "system/AppError.h"

namespace {

qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Peak memory above the resident size before Work, in MiB.
template<typename F> double extraPeakMiB(F &&work)
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    refs.close();
    const qint64 before = statusKiB("VmRSS:");
    work();
    return double(statusKiB("VmHWM:") - before) / 1024.0;
}

// Reads the picture the two ways the program does: onto a screen-sized root canvas, and at the
// preview's size.
void readBothWays(const QByteArray &path, DesktopStyle style)
{
    QImage canvas(1920, 1080, QImage::Format_RGB32);
    try {
        renderWallpaper(path, style, qRgb(0, 0, 0), canvas);
    } catch (const AppError &) {
        PictureReader(path).read(QSize(201, 151)); // the same error, as the preview sees it
        throw;
    }
    PictureReader(path).read(QSize(201, 151));
}

QByteArray rleRows(const QList<QByteArray> &codes)
{
    QByteArray out;
    for (const QByteArray &c : codes)
        out += c;
    return out;
}

} // namespace

class TestPictureFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray path(const QByteArray &name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Fresh heap memory reads as 0xa5 bytes rather than as zeros, so that pixels nobody
        // wrote cannot pass for black.
        mallopt(M_PERTURB, 0x5a);
    }

    // A daily picture overwritten in place while it is shown: every read ends in a picture or
    // in an ordinary error, never in a crash. (A BMP this wide is read many rows at a time.)
    void rewrittenWhileDecoding_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("JPEG") << QByteArray("daily.jpg") << encodeJpeg(noisyPicture(800, 600, 3));
        QTest::newRow("BMP") << QByteArray("daily.bmp") << encodeTopDownBmp32(noisyPicture(1920, 1080, 3));
    }
    void rewrittenWhileDecoding()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        const QByteArray file = path(name);
        const QByteArray jpeg = bytes;
        QVERIFY(writeBytes(file, jpeg));
        std::atomic<bool> stop { false };
        std::thread writer([&] {
            while (!stop) {
                const int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                (void)::ftruncate(fd, 0);
                (void)::write(fd, jpeg.constData(), size_t(jpeg.size() / 3));
                (void)::write(fd, jpeg.constData() + jpeg.size() / 3, size_t(jpeg.size() - jpeg.size() / 3));
                ::close(fd);
            }
        });
        int shown = 0;
        int refused = 0;
        for (int i = 0; i < 200; ++i) {
            try {
                readBothWays(file, i % 2 ? DesktopStyle::Stretch : DesktopStyle::Center);
                ++shown;
            } catch (const AppError &) {
                ++refused;
            }
        }
        stop = true;
        writer.join();
        QCOMPARE(shown + refused, 200);
    }

    // A BMP cut short after its header was read: the rows still in the file come back as they
    // were stored, though read many at a time, and the first row that is gone is an error.
    void bmpCutWhileReadKeepsItsWholeRows()
    {
        const QImage picture = noisyPicture(1000, 200, 5).convertToFormat(QImage::Format_RGB32);
        const QByteArray bytes = encodeTopDownBmp32(picture);
        const qint64 pixels = bytes.size() - qint64(1000) * 4 * 200;
        const QByteArray file = path("cut.bmp");
        QVERIFY(writeBytes(file, bytes));
        const PictureFile opened(file);
        BmpReader bmp(opened);
        QVERIFY(::truncate(file.constData(), pixels + 4000 * 100 + 1000) == 0); // 100 rows and a part
        QImage row(1000, 1, QImage::Format_RGB32);
        for (int y = 0; y < 100; ++y) {
            bmp.copyRow(y, 0, 1000, row.scanLine(0));
            QCOMPARE(row, picture.copy(0, y, 1000, 1));
        }
        QVERIFY_THROWS_EXCEPTION(PictureError, bmp.copyRow(100, 0, 1000, row.scanLine(0)));
    }

    // Names that are not files: refused at once, saying what they are, and nothing blocks.
    // Every unpacker this CPU runs widens 24-bit pixels the same way, at every length and with the
    // output at every alignment (aligned rows are written past the cache); it reads nothing past
    // the input, which ends at the end of its allocation, and writes nothing past the output.
    void bgrUnpackersMatchThePixels_data()
    {
        QTest::addColumn<int>("count");
        for (int count : { 0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 47, 48, 1920, 1921 })
            QTest::addRow("%d pixels", count) << count;
    }
    void bgrUnpackersMatchThePixels()
    {
        QFETCH(int, count);
        std::vector<uchar> bgr(size_t(count) * 3);
        for (size_t i = 0; i < bgr.size(); ++i)
            bgr[i] = uchar(i * 89 + i / 7);
        std::vector<quint32> expected(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uchar *p = bgr.data() + 3 * i;
            expected[size_t(i)] = 0xff000000u | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
        }
        std::vector<quint32> buffer(size_t(count) + 8);
        quint32 *const aligned
            = reinterpret_cast<quint32 *>((reinterpret_cast<quintptr>(buffer.data()) + 15) & ~quintptr(15));
        for (const BgrUnpacker &unpacker : supportedBgrUnpackers()) {
            for (const auto unpack : { unpacker.unpack, unpacker.unpackHandedOn }) {
                for (int shift : { 0, 1, 2, 3 }) {
                    std::fill(buffer.begin(), buffer.end(), 0x12345678u);
                    quint32 *out = aligned + shift;
                    unpack(bgr.data(), count, out);
                    QVERIFY2(std::equal(expected.begin(), expected.end(), out) && out[count] == 0x12345678u,
                        qPrintable(
                            QStringLiteral("%1, %2 pixels past alignment").arg(unpacker.name).arg(shift)));
                }
            }
        }
    }

    void notFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << QByteArray("pipe.jpg") << "it is a FIFO (named pipe), not a picture file";
        QTest::newRow("socket") << QByteArray("socket.jpg") << "it is a socket, not a picture file";
        QTest::newRow("folder") << QByteArray("folder.jpg") << "it is a folder, not a picture file";
        QTest::newRow("device") << QByteArray("zero.jpg") << "it is a device, not a picture file";
    }
    void notFilesAreRefusedAtOnce()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, reason);
        const QByteArray file = path(name);
        int socketFd = -1;
        if (name == "pipe.jpg") {
            QCOMPARE(::mkfifo(file.constData(), 0644), 0);
        } else if (name == "socket.jpg") {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, file.constData(), sizeof address.sun_path);
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        } else if (name == "folder.jpg") {
            QCOMPARE(::mkdir(file.constData(), 0755), 0);
        } else {
            QCOMPARE(::symlink("/dev/zero", file.constData()), 0);
        }
        QElapsedTimer clock;
        clock.start();
        for (DesktopStyle style : { DesktopStyle::Center, DesktopStyle::Stretch }) {
            try {
                readBothWays(file, style);
                QFAIL("no error");
            } catch (const AppError &e) {
                QVERIFY2(e.message().endsWith(reason), qPrintable(e.message()));
                QVERIFY2(e.message().contains(QString::fromUtf8(file)), qPrintable(e.message()));
            }
        }
        // A guard against blocking, not a speed test: each refusal takes microseconds.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        if (socketFd >= 0)
            ::close(socketFd);
    }

    // Damage libjpeg recovers from shows, as djpeg, feh and xwallpaper show it.
    void recoverableDamageIsShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("topLeftShows"); // the top-left quarter still has its own colour

        const QByteArray good = encodeJpeg(quadrantPicture(320, 240));
        QTest::newRow("cut in half") << good.left(good.size() / 2) << true;
        const qsizetype sos = good.indexOf("\xff\xda");
        const int sosLength = uchar(good[sos + 2]) << 8 | uchar(good[sos + 3]);
        QTest::newRow("cut after the header") << good.left(sos + 2 + sosLength) << false;
        QByteArray corrupt = good;
        corrupt[corrupt.size() * 3 / 4] = char(0x3c ^ uchar(corrupt[corrupt.size() * 3 / 4]));
        QTest::newRow("one corrupt byte") << corrupt << true;
    }
    void recoverableDamageIsShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, topLeftShows);
        const QByteArray file = path("damaged.jpg");
        QVERIFY(writeBytes(file, bytes));

        QImage canvas(320, 240, QImage::Format_RGB32);
        QVERIFY_NO_APP_ERROR(renderWallpaper(file, DesktopStyle::Center, qRgb(0, 0, 0), canvas));
        const QImage preview = PictureReader(file).read(QSize(320, 240));
        QCOMPARE(preview.size(), QSize(320, 240));
        if (topLeftShows) {
            QVERIFY(near(canvas.pixel(40, 30), quadrantColour(false, false)));
            QVERIFY(near(preview.pixel(40, 30), quadrantColour(false, false)));
        }
    }

    // Small files that claim huge work: each decodes within 150 MiB of extra memory, or is
    // refused before the work starts.
    void hugeWorkIsBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: the picture shows

        const QImage small = noisyPicture(16, 16, 5);
        QTest::newRow("progressive arithmetic 10000x10000")
            << withClaimedSize(encodeJpegWith(small, { 90, true, true }), 10000, 10000)
            << "which needs 286 MiB to decode, more than 140 MiB";
        QTest::newRow("100 scans, 10000x10000") << withClaimedSize(manyScanJpeg(16, 16, 100), 10000, 10000)
                                                << "which needs 190 MiB to decode, more than 140 MiB";
        QTest::newRow("baseline arithmetic 10000x10000")
            << withClaimedSize(encodeJpegWith(small, { 90, false, true }), 10000, 10000) << QString();
        // Runs of 255 pixels, then the end of the picture: 10000 x 10000 pixels from a few bytes.
        QByteArray codes;
        for (int i = 0; i < 200; ++i)
            codes += QByteArray("\xff\x01", 2);
        codes += QByteArray("\0\x01", 2);
        QTest::newRow("RLE8 BMP 10000x10000")
            << encodePaletteBmp(10000, 10000, 8, { qRgb(0, 0, 0), qRgb(200, 10, 10) }, codes, true)
            << QString();
    }
    void hugeWorkIsBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QVERIFY2(bytes.size() < 8192, qPrintable(QString::number(bytes.size())));
        const QByteArray file = path("claims.pic");
        QVERIFY(writeBytes(file, bytes));
        QElapsedTimer clock;
        clock.start();
        QString error;
        for (DesktopStyle style : { DesktopStyle::Stretch, DesktopStyle::Center }) {
            const double peak = extraPeakMiB([&] {
                try {
                    readBothWays(file, style);
                } catch (const AppError &e) {
                    error = e.message();
                }
            });
            QVERIFY2(peak < 150, qPrintable(QString::number(peak)));
        }
        if (refusal.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.endsWith(refusal), qPrintable(error));
        // A guard against runaway work, not a speed test.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // Pixels a BMP's data does not cover are black, never memory nobody wrote: palette entries
    // the file does not hold, indices past the palette, and pixels run-length coding skips.
    void uncoveredBmpPixelsAreBlack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QRgb>>("expected"); // the bottom row, left to right, then the top row

        const QRgb red = qRgb(200, 10, 10);
        const QRgb green = qRgb(10, 200, 10);
        const QRgb black = qRgb(0, 0, 0);
        // 8 bits, 4 x 2, bottom row first; two palette entries where 256 are due.
        QTest::newRow("short palette")
            << encodePaletteBmp(4, 2, 8, { red, green }, QByteArray("\0\x01\x02\xc8\x01\0\0\0", 8))
            << QList<QRgb> { red, green, black, black, green, red, red, red };
        // RLE8: two red, end of row; a jump right by 2 then one green; end of picture.
        QTest::newRow("RLE8 with skips") << encodePaletteBmp(4, 2, 8, { red, green },
            rleRows({ QByteArray("\x02\0\0\0", 4), QByteArray("\0\x02\x02\0", 4),
                QByteArray("\x01\x01\0\x01", 4) }),
            true) << QList<QRgb> { red, red, black, black, black, black, green, black };
        QTest::newRow("RLE8 ends early")
            << encodePaletteBmp(4, 2, 8, { red, green }, QByteArray("\x01\x01\0\x01", 4), true)
            << QList<QRgb> { green, black, black, black, black, black, black, black };
    }
    void uncoveredBmpPixelsAreBlack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QRgb>, expected);
        const QByteArray file = path("palette.bmp");
        QVERIFY(writeBytes(file, bytes));
        const QImage read = PictureReader(file).read(QSize(4, 2));
        QImage canvas(4, 2, QImage::Format_RGB32);
        QVERIFY_NO_APP_ERROR(renderWallpaper(file, DesktopStyle::Tile, qRgb(0, 0, 0), canvas));
        for (const QImage &picture : { read, canvas }) {
            QCOMPARE(picture.size(), QSize(4, 2));
            QList<QRgb> got;
            for (int y : { 1, 0 }) {
                for (int x = 0; x < 4; ++x)
                    got << (picture.pixel(x, y) | 0xff000000u);
            }
            QCOMPARE(got, expected);
        }
    }

    // PNG and WebP of every common kind show like the JPEG; transparent parts show the colour
    // behind the picture, on the root and in the preview alike.
    void pngAndWebpShow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("transparentTopLeft");

        const QImage opaque = quadrantPicture(64, 48);
        QImage holed = opaque.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x)
                holed.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        QTest::newRow("PNG") << encodePng(opaque) << false;
        QTest::newRow("PNG interlaced") << encodePng(opaque, true) << false;
        QTest::newRow("PNG with alpha") << encodePng(holed) << true;
        QTest::newRow("PNG palette") << [&opaque] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            opaque.convertToFormat(QImage::Format_Indexed8).save(&buffer, "PNG");
            return bytes;
        }() << false;
        QTest::newRow("WebP lossy") << encodeWebp(opaque) << false;
        QTest::newRow("WebP lossless with alpha") << encodeWebp(holed, true) << true;
        QTest::newRow("WebP lossy with alpha") << encodeWebp(holed) << true;
    }
    void pngAndWebpShow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, transparentTopLeft);
        const QByteArray file = path("new kind.pic");
        QVERIFY(writeBytes(file, bytes));
        const QColor behind(250, 200, 0);
        const QColor topLeft = transparentTopLeft ? behind : quadrantColour(false, false);

        // Center on a 128 x 96 root: the picture spans (32,24)-(95,71).
        QImage canvas(128, 96, QImage::Format_RGB32);
        QVERIFY_NO_APP_ERROR(renderWallpaper(file, DesktopStyle::Center, behind.rgb(), canvas));
        QVERIFY(near(canvas.pixel(5, 5), behind));
        QVERIFY(near(canvas.pixel(40, 30), topLeft));
        QVERIFY(near(canvas.pixel(88, 30), quadrantColour(true, false)));
        QVERIFY(near(canvas.pixel(40, 66), quadrantColour(false, true)));
        QVERIFY(near(canvas.pixel(88, 66), quadrantColour(true, true)));
        for (DesktopStyle style : { DesktopStyle::Stretch, DesktopStyle::Tile }) {
            QImage small(32, 24, QImage::Format_RGB32);
            QVERIFY_NO_APP_ERROR(renderWallpaper(file, style, behind.rgb(), small));
            QVERIFY(near(small.pixel(3, 3), topLeft));
            QVERIFY(near(small.pixel(style == DesktopStyle::Tile ? 3 : 28, 20),
                style == DesktopStyle::Tile ? topLeft : quadrantColour(true, true)));
        }

        PictureReader reader(file);
        QCOMPARE(reader.size(), QSize(64, 48));
        reader.setBackground(behind.rgb());
        const QImage preview = reader.read(QSize(16, 12));
        QVERIFY(preview.width() >= 16 && preview.height() >= 12);
        QVERIFY(near(preview.pixel(2, 2), topLeft));
        QVERIFY(near(preview.pixel(preview.width() - 3, preview.height() - 3), quadrantColour(true, true)));
    }

    // Bounded like the JPEG: cut files, and headers that claim too much, are errors.
    void badPngAndWebpAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QImage noisy = noisyPicture(300, 200, 9);
        const QByteArray png = encodePng(noisy);
        const QByteArray webp = encodeWebp(noisy);
        QTest::newRow("PNG cut in half") << png.left(png.size() / 2) << "cut short";
        QTest::newRow("PNG cut before its end") << png.left(png.size() - 12) << "cut short";
        QTest::newRow("PNG header only") << png.left(33) << "cut short";
        QTest::newRow("PNG claiming 20000x20000")
            << withPngSize(png, 20000, 20000) << "more than 100 megapixels";
        QTest::newRow("interlaced PNG claiming 8000x8000") << withPngSize(
            encodePng(noisy, true), 8000, 8000) << "which needs 244 MiB to decode, more than 128 MiB";
        QTest::newRow("WebP cut in half") << webp.left(webp.size() / 2) << "WebP";
        QTest::newRow("WebP header only") << webp.left(30) << "WebP";
    }
    void badPngAndWebpAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QByteArray file = path("bad.pic");
        QVERIFY(writeBytes(file, bytes));
        for (DesktopStyle style : { DesktopStyle::Stretch, DesktopStyle::Center }) {
            try {
                readBothWays(file, style);
                QFAIL("no error");
            } catch (const AppError &e) {
                QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            }
        }
    }

    // A photo that records how the camera was held shows turned that way, and the preview
    // sees the turned size. Stored: red, green over blue, white.
    void exifOrientationTurnsJpegs_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("topRight");
        const QColor red = quadrantColour(false, false), green = quadrantColour(true, false),
                     blue = quadrantColour(false, true), white = quadrantColour(true, true);
        QTest::newRow("1 as stored") << 1 << QSize(64, 48) << red << green;
        QTest::newRow("2 mirrored") << 2 << QSize(64, 48) << green << red;
        QTest::newRow("3 upside down") << 3 << QSize(64, 48) << white << blue;
        QTest::newRow("4 flipped") << 4 << QSize(64, 48) << blue << white;
        QTest::newRow("5 transposed") << 5 << QSize(48, 64) << red << blue;
        QTest::newRow("6 quarter turn right") << 6 << QSize(48, 64) << blue << red;
        QTest::newRow("7 transverse") << 7 << QSize(48, 64) << white << green;
        QTest::newRow("8 quarter turn left") << 8 << QSize(48, 64) << green << white;
    }
    void exifOrientationTurnsJpegs()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, topRight);
        const QByteArray file = path("photo.jpg");
        QVERIFY(writeBytes(file, withExifOrientation(encodeJpeg(quadrantPicture(64, 48)), orientation)));

        PictureReader reader(file);
        QCOMPARE(reader.size(), shown);
        const QImage preview = reader.read(shown);
        QCOMPARE(preview.size(), shown);
        QVERIFY(near(preview.pixel(3, 3), topLeft));
        QVERIFY(near(preview.pixel(shown.width() - 4, 3), topRight));

        for (DesktopStyle style : { DesktopStyle::Center, DesktopStyle::Stretch, DesktopStyle::Tile }) {
            // The root is the shown size: every style puts the picture's corners at the root's.
            QImage canvas(shown, QImage::Format_RGB32);
            QVERIFY_NO_APP_ERROR(renderWallpaper(file, style, qRgb(0, 0, 0), canvas));
            QVERIFY(near(canvas.pixel(3, 3), topLeft));
            QVERIFY(near(canvas.pixel(shown.width() - 4, 3), topRight));
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureFiles)
#include "tst_picture_files.moc"
