// SPDX-License-Identifier: GPL-3.0-or-later
// The Stretch path's arithmetic: every vector kernel set this CPU runs gives exactly the scalar
// reference's integers, pictures already at the screen's size (after the decoder's reduction)
// arrive unchanged, and a BMP's block reduction is the mean of each block.
#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "NoAppError.h"
#include "PictureFixtures.h"
#include "picture/ImageDecode.h"
#include "picture/StretchKernels.h"
#include "picture/WallpaperRender.h"

namespace {

std::vector<uchar> randomBytes(size_t n, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<uchar> bytes(n);
    for (uchar &b : bytes)
        b = uchar(random.bounded(256));
    // The extremes, where a lost carry or a signed multiply shows.
    for (size_t i = 0; i < n && i < 16; ++i)
        bytes[i] = i % 2 ? 255 : 0;
    return bytes;
}

QByteArray bmp24(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

} // namespace

class TestStretch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray path(const QByteArray &name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        std::printf("kernel sets on this CPU:");
        for (const StretchKernelSet &set : supportedStretchKernels())
            std::printf(" %s", set.name);
        std::printf("; used: %s\n", fastestStretchKernels().name);
    }

    // Widths from one pixel up, odd ones, and a vector step plus a few left over, both ways.
    void vectorKernelsMatchScalar_data()
    {
        QTest::addColumn<int>("srcW");
        QTest::addColumn<int>("dstW");
        const QList<QPair<int, int>> sizes
            = { { 1, 1 }, { 1, 9 }, { 2, 1 }, { 2, 3 }, { 3, 2 }, { 5, 17 }, { 17, 5 }, { 7, 8 }, { 9, 9 },
                  { 33, 31 }, { 31, 33 }, { 640, 1921 }, { 1920, 3840 }, { 3000, 1920 }, { 6000, 1366 } };
        for (const auto &s : sizes)
            QTest::addRow("%d to %d", s.first, s.second) << s.first << s.second;
    }
    void vectorKernelsMatchScalar()
    {
        QFETCH(int, srcW);
        QFETCH(int, dstW);
        const StretchAxis axis = bilinearAxis(srcW, dstW);
        // The row sits at the end of its buffer, so that a read past the row is a read past the
        // allocation for the address sanitizer.
        const std::vector<uchar> src = randomBytes(size_t(srcW) * 4, quint32(srcW * 31 + dstW));
        const StretchKernelSet &scalar = scalarStretchKernels();
        std::vector<quint16> expectedA(size_t(dstW) * 4);
        std::vector<quint16> expectedB(size_t(dstW) * 4);
        scalar.horizontal(src.data(), srcW, axis, expectedA.data());
        const std::vector<uchar> src2 = randomBytes(size_t(srcW) * 4, quint32(srcW + 7));
        scalar.horizontal(src2.data(), srcW, axis, expectedB.data());

        for (const StretchKernelSet &set : supportedStretchKernels()) {
            std::vector<quint16> row(size_t(dstW) * 4);
            set.horizontal(src.data(), srcW, axis, row.data());
            QVERIFY2(row == expectedA, set.name);
            // Rows 32-byte aligned, 16-byte aligned and not aligned at all: the kernels store
            // aligned rows differently (past the cache), and must write the same pixels, and
            // nothing after the row, either way.
            std::vector<quint32> buffer(size_t(dstW) + 16);
            quint32 *const aligned = reinterpret_cast<quint32 *>(
                (reinterpret_cast<quintptr>(buffer.data()) + 31) & ~quintptr(31));
            for (int f : { 0, 1, 64, 127, 128, 129, 255, 256 }) {
                std::vector<quint32> expected(static_cast<size_t>(dstW));
                scalar.vertical(expectedA.data(), expectedB.data(), f, dstW, expected.data());
                for (int shift : { 0, 4, 1 }) {
                    std::fill(buffer.begin(), buffer.end(), 0x12345678u);
                    quint32 *actual = aligned + shift;
                    set.vertical(expectedA.data(), expectedB.data(), f, dstW, actual);
                    QVERIFY2(
                        std::equal(expected.begin(), expected.end(), actual) && actual[dstW] == 0x12345678u,
                        qPrintable(QStringLiteral("%1, weight %2, %3 pixels past alignment")
                                       .arg(set.name)
                                       .arg(f)
                                       .arg(shift)));
                }
            }
        }
    }

    // The largest values the horizontal pass makes, blended at every weight.
    void verticalKernelsAtTheLimits()
    {
        const int w = 37;
        std::vector<quint16> full(size_t(w) * 4, 65280);
        std::vector<quint16> zero(size_t(w) * 4, 0);
        for (const StretchKernelSet &set : supportedStretchKernels()) {
            for (int f = 0; f <= 256; ++f) {
                std::vector<quint32> expected(static_cast<size_t>(w));
                std::vector<quint32> actual(static_cast<size_t>(w));
                scalarStretchKernels().vertical(full.data(), zero.data(), f, w, expected.data());
                set.vertical(full.data(), zero.data(), f, w, actual.data());
                QVERIFY2(actual == expected, set.name);
            }
        }
    }

    // A picture whose decoded size is the screen's is shown pixel for pixel.
    void decodedAtScreenSizeIsExact_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("lossless");
        const QImage picture = noisyPicture(203, 117, 7);
        QTest::newRow("BMP") << bmp24(picture) << QSize(203, 117) << true;
        QTest::newRow("BMP halved") << bmp24(noisyPicture(406, 234, 7)) << QSize(203, 117) << false;
        QTest::newRow("PNG") << encodePng(picture) << QSize(203, 117) << true;
        QTest::newRow("JPEG") << encodeJpeg(picture, 90) << QSize(203, 117) << false;
        QTest::newRow("JPEG at a quarter")
            << encodeJpeg(noisyPicture(812, 468, 7), 90) << QSize(203, 117) << false;
    }
    void decodedAtScreenSizeIsExact()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, screen);
        QFETCH(bool, lossless);
        const QByteArray file = path("picture");
        QVERIFY(writeBytes(file, bytes));
        QImage canvas(screen, QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        QVERIFY_NO_APP_ERROR(renderWallpaper(file, DesktopStyle::Stretch, qRgb(0, 0, 0), canvas));
        // The preview's reader reduces the same way and resamples nothing.
        const QImage decoded = PictureReader(file).read(screen);
        QCOMPARE(decoded.size(), screen);
        QCOMPARE(canvas, decoded);
        if (lossless)
            QCOMPARE(canvas, noisyPicture(203, 117, 7).convertToFormat(QImage::Format_RGB32));
    }

    // A BMP reduced k x k: each pixel is its block's mean, rounded down, for every k.
    void bmpReductionIsTheBlockMean_data()
    {
        QTest::addColumn<int>("factor");
        QTest::newRow("2") << 2;
        QTest::newRow("4") << 4;
        QTest::newRow("8") << 8;
    }
    void bmpReductionIsTheBlockMean()
    {
        QFETCH(int, factor);
        // One row and one column more than the blocks cover: the reduction drops them.
        const QImage picture = noisyPicture(13 * factor + 1, 5 * factor + 1, quint32(factor), 120);
        const QByteArray file = path("reduced.bmp");
        QVERIFY(writeBytes(file, bmp24(picture)));
        QImage canvas(13, 5, QImage::Format_RGB32);
        QVERIFY_NO_APP_ERROR(renderWallpaper(file, DesktopStyle::Stretch, qRgb(0, 0, 0), canvas));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 13; ++x) {
                int sum[3] = {};
                for (int j = 0; j < factor; ++j) {
                    for (int i = 0; i < factor; ++i) {
                        const QRgb p = picture.pixel(x * factor + i, y * factor + j);
                        sum[0] += qRed(p);
                        sum[1] += qGreen(p);
                        sum[2] += qBlue(p);
                    }
                }
                const int area = factor * factor;
                QCOMPARE(canvas.pixel(x, y), qRgb(sum[0] / area, sum[1] / area, sum[2] / area));
            }
        }
    }

    // A picture too thin for the blocks its size asks for is not averaged at all: one row of
    // nine pixels on a one-pixel screen shows its middle pixel.
    void bmpTooThinForBlocksShowsItsOwnPixels()
    {
        const QImage picture = noisyPicture(9, 1, 3, 120);
        const QByteArray file = path("thin.bmp");
        QVERIFY(writeBytes(file, bmp24(picture)));
        QImage canvas(1, 1, QImage::Format_RGB32);
        QVERIFY_NO_APP_ERROR(renderWallpaper(file, DesktopStyle::Stretch, qRgb(0, 0, 0), canvas));
        QCOMPARE(canvas.pixel(0, 0), picture.pixel(4, 0) | 0xff000000u);
    }
};

QTEST_GUILESS_MAIN(TestStretch)
#include "tst_stretch.moc"
