// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's geometry: where Center, Fit and Fill put a picture, how large a tile is, on the
// 201 x 151 preview. Rounding is to the nearest integer with halves to the even one, on real halves, and
// each row below would come out differently with integer halves or halves rounded away from 0.

#include <QTest>

#include "gui/dialogs/PreviewGeometry.h"
#include "system/AppError.h"

class PreviewGeometryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesPictures_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QList<qint64>>("center"); // left, top, right, bottom
        QTest::addColumn<QSize>("tile");

        const QSize xga(1024, 768);
        QTest::newRow("800x600") << xga << QSize(800, 600) << QList<qint64> { 22, 17, 179, 135 }
                                 << QSize(157, 118);
        // 601 / 2 taken as 300 would give top 17.
        QTest::newRow("801x601") << xga << QSize(801, 601) << QList<qint64> { 22, 16, 179, 134 }
                                 << QSize(157, 118);
        // 100.5 -> 100 and 75.5 -> 76: three columns of 100, the third starting at 200 < 201.
        QTest::newRow("512x384") << xga << QSize(512, 384) << QList<qint64> { 50, 38, 150, 114 }
                                 << QSize(100, 76);
        // -100.5 -> -100, -75.5 -> -76.
        QTest::newRow("2048x1536") << xga << QSize(2048, 1536) << QList<qint64> { -100, -76, 302, 226 }
                                   << QSize(402, 302);
        QTest::newRow("3x3") << xga << QSize(3, 3) << QList<qint64> { 100, 75, 101, 76 } << QSize(1, 1);
        QTest::newRow("800x600 screen")
            << QSize(800, 600) << QSize(1024, 768) << QList<qint64> { -28, -21, 229, 172 } << QSize(257, 193);
        // Pictures whose tile rounds to 0, among them Round(0.5) = 0.
        QTest::newRow("1x1") << xga << QSize(1, 1) << QList<qint64> { 100, 75, 100, 75 } << QSize(0, 0);
        QTest::newRow("2x2") << xga << QSize(2, 2) << QList<qint64> { 100, 75, 100, 75 } << QSize(0, 0);
        QTest::newRow("half a pixel")
            << QSize(402, 302) << QSize(1, 1) << QList<qint64> { 100, 75, 100, 75 } << QSize(0, 0);
        // 1.5 -> 2 both ways, and the centre's halves: 99.75 -> 100, 74.75 -> 75.
        QTest::newRow("one and a half")
            << QSize(402, 302) << QSize(3, 3) << QList<qint64> { 100, 75, 102, 77 } << QSize(2, 2);
    }
    void placesPictures()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, picture);
        QFETCH(QList<qint64>, center);
        QFETCH(QSize, tile);

        const PreviewGeometry g = computePreviewGeometry(
            201, 151, picture.width(), picture.height(), screen.width(), screen.height());
        QCOMPARE((QList<qint64> { g.Center.Left, g.Center.Top, g.Center.Right, g.Center.Bottom }), center);
        QCOMPARE(g.TileWidth, qint64(tile.width()));
        QCOMPARE(g.TileHeight, qint64(tile.height()));
        QCOMPARE(g.Stretch, (PreviewRect { 0, 0, 201, 151 }));
    }

    // Fit: the whole picture at the size the desktop draws it, in the middle as Center places it;
    // Fill: the whole picture as large as the part the desktop keeps is drawn over the preview.
    void fitsAndFillsPictures_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QList<qint64>>("fit");
        QTest::addColumn<QList<qint64>>("fill");
        // 1024 x 384 on the screen: 75.5 -> 76 high; the middle 1024 of 2048 kept, -100.5 -> -100.
        QTest::newRow("wider") << QSize(2048, 768) << QList<qint64> { 0, 38, 201, 114 }
                               << QList<qint64> { -100, 0, 302, 151 };
        // 288 x 768 on the screen; the middle 576 rows of 2048 kept.
        QTest::newRow("taller") << QSize(768, 2048) << QList<qint64> { 72, 0, 129, 151 }
                                << QList<qint64> { 0, -193, 201, 344 };
        // Enlarged to 1024 x 576; its middle 120 x 90 kept, -33.5 -> -34.
        QTest::newRow("smaller, wider")
            << QSize(160, 90) << QList<qint64> { 0, 19, 201, 132 } << QList<qint64> { -34, 0, 234, 151 };
        QTest::newRow("smaller, the screen's shape")
            << QSize(800, 600) << QList<qint64> { 0, 0, 201, 151 } << QList<qint64> { 0, 0, 201, 151 };
        // A portrait photo: 512 x 768, 100.5 -> 100 wide; the middle 3000 rows kept, -75.5 -> -76.
        QTest::newRow("portrait photo")
            << QSize(4000, 6000) << QList<qint64> { 50, 0, 150, 151 } << QList<qint64> { 0, -76, 201, 226 };
    }
    void fitsAndFillsPictures()
    {
        QFETCH(QSize, picture);
        QFETCH(QList<qint64>, fit);
        QFETCH(QList<qint64>, fill);
        const PreviewGeometry g
            = computePreviewGeometry(201, 151, picture.width(), picture.height(), 1024, 768);
        QCOMPARE((QList<qint64> { g.Fit.Left, g.Fit.Top, g.Fit.Right, g.Fit.Bottom }), fit);
        QCOMPARE((QList<qint64> { g.Fill.Left, g.Fill.Top, g.Fill.Right, g.Fill.Bottom }), fill);
    }

    // A tile that rounds to 0 is drawn 1 pixel wide, so that tiling moves on; larger ones as they are.
    void tilesAreAtLeastOnePixel()
    {
        QCOMPARE(drawnTileSide(0), qint64(1));
        QCOMPARE(drawnTileSide(-5), qint64(1));
        QCOMPARE(drawnTileSide(1), qint64(1));
        QCOMPARE(drawnTileSide(157), qint64(157));
    }

    void screenWithoutSizeFails_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("no width") << QSize(0, 768);
        QTest::newRow("no height") << QSize(1024, 0);
    }
    void screenWithoutSizeFails()
    {
        QFETCH(QSize, screen);
        QVERIFY_THROWS_EXCEPTION(
            AppError, computePreviewGeometry(201, 151, 800, 600, screen.width(), screen.height()));
    }
};

QTEST_APPLESS_MAIN(PreviewGeometryTest)
#include "tst_preview_geometry.moc"
