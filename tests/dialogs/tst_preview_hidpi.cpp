// SPDX-License-Identifier: GPL-3.0-or-later
// The edit dialog at twice the pixels (QT_SCALE_FACTOR=2): the preview is drawn with one pixel
// per device pixel, exactly as the preview geometry lays it out at twice the size, and the
// radio circles are whole.

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "NoAppError.h"
#include "RadioIndicators.h"
#include "gui/dialogs/EditUnit.h"
#include "gui/dialogs/PreviewGeometry.h"
#include "gui/dialogs/PreviewPainter.h"

namespace {

const QSize Screen(1024, 768);

} // namespace

class PreviewHiDpiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void previewAtTwice_data();
    void previewAtTwice();
    void radioCircles();

private:
    QTemporaryDir m_dir;
    QString m_picture;
};

void PreviewHiDpiTest::initTestCase()
{
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    // A picture whose left half is red and right half blue, so a mirrored or shifted drawing shows.
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() / 2; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    m_picture = m_dir.filePath(QStringLiteral("halves.bmp"));
    QVERIFY(picture.save(m_picture));
}

void PreviewHiDpiTest::previewAtTwice_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("Center") << 0;
    QTest::newRow("Tile") << 1;
    QTest::newRow("Stretch") << 2;
}

void PreviewHiDpiTest::previewAtTwice()
{
    QFETCH(int, style);
    TEditForm form(nullptr, Qt::black, [] { return Screen; });
    form.SetFileName(m_picture.toUtf8());
    form.SetStyle(TWallpaperStyle(style));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QImage shown = form.previewPicture().convertToFormat(QImage::Format_RGB32);
    const QSize device = form.Image->size() * 2;
    QCOMPARE(shown.size(), device);
    QCOMPARE(shown.devicePixelRatio(), 2.0);

    // The same drawing made directly at twice the size.
    QImage expected = previewBitmap(form.Image->size(), 2.0, Qt::black);
    QImage picture;
    QVERIFY_NO_APP_ERROR(
        drawPreview(expected, picture, m_picture.toUtf8(), PreviewItem(style), [] { return Screen; }));
    expected.setDevicePixelRatio(2.0);
    QCOMPARE(shown, expected.convertToFormat(QImage::Format_RGB32));

    // And it sits where the geometry at twice the size puts it: the red left edge of the Center
    // and Stretch rectangles, nothing drawn outside them.
    const PreviewGeometry g
        = computePreviewGeometry(device.width(), device.height(), 320, 240, Screen.width(), Screen.height());
    if (style == 1)
        return;
    const PreviewRect r = style == 0 ? g.Center : g.Stretch;
    const QRect inside(int(std::max<qint64>(r.Left, 0)), int(std::max<qint64>(r.Top, 0)),
        int(std::min<qint64>(r.Right, device.width()) - std::max<qint64>(r.Left, 0)),
        int(std::min<qint64>(r.Bottom, device.height()) - std::max<qint64>(r.Top, 0)));
    QCOMPARE(QColor(shown.pixel(inside.left() + 2, inside.center().y())), QColor(Qt::red));
    QCOMPARE(QColor(shown.pixel(inside.right() - 2, inside.center().y())), QColor(Qt::blue));
    if (inside.left() > 1)
        QCOMPARE(QColor(shown.pixel(inside.left() - 2, inside.center().y())), QColor(Qt::black));
    if (inside.top() > 1)
        QCOMPARE(QColor(shown.pixel(inside.center().x(), inside.top() - 2)), QColor(Qt::black));
}

void PreviewHiDpiTest::radioCircles()
{
    TEditForm form(nullptr, Qt::black, [] { return Screen; });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    radioCirclesAreWhole(form);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    PreviewHiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preview_hidpi.moc"
