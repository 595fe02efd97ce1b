// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper edit dialog: its layout, its accessors, the file dialog it opens, and the
// preview's pixels, drawn from real files on disk for a 1024 x 768 screen.

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include "DesignFont.h"
#include "ModalBox.h"
#include "PictureFixtures.h"
#include "gui/dialogs/EditUnit.h"

namespace {

const QColor DesktopColour(0, 128, 128);
const QSize Screen(1024, 768);

// Counts every time the dialog asks for the screen's size, which it does once per preview drawn
// from a file whose header could be read.
struct ScreenProbe
{
    int reads = 0;
    std::function<QSize()> function()
    {
        return [this] {
            ++reads;
            return Screen;
        };
    }
};

bool isBlank(const QImage &preview)
{
    if (preview.size() != QSize(201, 151))
        return false;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            if (preview.pixel(x, y) != DesktopColour.rgb())
                return false;
        }
    }
    return true;
}

QColor at(const QImage &preview, int x, int y)
{
    return QColor(preview.pixel(x, y));
}

} // namespace

class EditFormTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray path(const char *name) const
    {
        return QFile::encodeName(m_dir.filePath(QString::fromUtf8(name)));
    }
    QByteArray writeBmp(const char *name, const QImage &picture) const
    {
        const QByteArray file = path(name);
        if (!picture.save(QFile::decodeName(file), "BMP"))
            qFatal("cannot write %s", file.constData());
        return file;
    }
    QByteArray writeJpeg(const char *name, const QImage &picture) const
    {
        const QByteArray file = path(name);
        if (!writeBytes(file, encodeJpeg(picture)))
            qFatal("cannot write %s", file.constData());
        return file;
    }
    QImage shownPreview(const QByteArray &file, TWallpaperStyle style)
    {
        TEditForm form(nullptr, DesktopColour, [] { return Screen; });
        form.SetFileName(file);
        form.SetStyle(style);
        form.show();
        return form.previewPicture();
    }

private Q_SLOTS:
    void initTestCase() { useDesignFont(); }
    void layoutAsDesigned()
    {
        TEditForm form(nullptr);
        QCOMPARE(form.size(), QSize(417, 313));
        const struct
        {
            QWidget *widget;
            const char *name;
            QRect place;
        } places[] = {
            { form.NameEdit, "NameEdit", QRect(48, 8, 357, 21) },
            { form.FileNameEdit, "FileNameEdit", QRect(48, 40, 337, 21) },
            { form.OpenButton, "OpenButton", QRect(384, 40, 23, 22) },
            { form.TypeGroup, "TypeGroup", QRect(8, 72, 321, 37) },
            { form.PreviewBox, "PreviewBox", QRect(340, 84, 65, 17) },
            { form.Image, "Image", QRect(108, 120, 201, 151) },
            { form.OKBtn, "OKBtn", QRect(252, 280, 77, 25) },
            { form.CancelBtn, "CancelBtn", QRect(332, 280, 77, 25) },
        };
        for (const auto &p : places) {
            QCOMPARE(p.widget->objectName(), QString::fromLatin1(p.name));
            if (p.widget == form.TypeGroup) {
                // The group grows downwards where its title and radio circles need more room,
                // never into the preview below it.
                QCOMPARE(p.widget->geometry().topLeft(), p.place.topLeft());
                QCOMPARE(p.widget->width(), p.place.width());
                QVERIFY(p.widget->height() >= p.place.height());
                QVERIFY(p.widget->geometry().bottom() < form.Image->y());
                continue;
            }
            QCOMPARE(p.widget->geometry(), p.place);
        }
        QCOMPARE(form.Label1->objectName(), QStringLiteral("Label1"));
        QCOMPARE(form.Label2->objectName(), QStringLiteral("Label2"));
        QCOMPARE(form.Label1->text(), QStringLiteral("File"));
        QCOMPARE(form.Label2->text(), QStringLiteral("Name"));
        // The labels end where their fields begin, whatever the font.
        QCOMPARE(form.Label1->geometry().right(), 40);
        QCOMPARE(form.Label2->geometry().right(), 40);
        QCOMPARE(form.TypeGroup->title(), QStringLiteral("Picture Display"));
        QStringList items;
        for (QAbstractButton *b : form.TypeButtons->buttons())
            items << b->text();
        QCOMPARE(items, (QStringList { "Center", "Tile", "Stretch", "Fit", "Fill" }));
        QCOMPARE(form.TypeButtons->checkedId(), 0);
        QCOMPARE(form.PreviewBox->text(), QStringLiteral("Preview"));
        QVERIFY(form.PreviewBox->isChecked());
        QCOMPARE(form.OKBtn->text(), QStringLiteral("OK"));
        QVERIFY(form.OKBtn->isDefault());
        QCOMPARE(form.CancelBtn->text(), QStringLiteral("Cancel"));
        QCOMPARE(form.OpenButton->toolTip(), QStringLiteral("Browse"));
        QCOMPARE(form.OpenButton->focusPolicy(), Qt::NoFocus);
        QVERIFY(!form.OpenButton->icon().isNull());
        QVERIFY(form.NameEdit->text().isEmpty());
        QVERIFY(form.FileNameEdit->text().isEmpty());
        QVERIFY(form.Image->pixmap().isNull());

        // Tab order: name, file, the chosen style, Preview, OK, Cancel.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.NameEdit->setFocus();
        QList<QWidget *> order { QApplication::focusWidget() };
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order,
            (QList<QWidget *> { form.NameEdit, form.FileNameEdit, form.TypeButtons->button(0),
                form.PreviewBox, form.OKBtn, form.CancelBtn }));
    }

    void accessors()
    {
        TEditForm form(nullptr);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Center);
        form.SetStyle(5);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Center);
        form.SetStyle(WallpaperStyle::Stretch);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Stretch);
        form.SetStyle(255);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Stretch);
        form.SetStyle(WallpaperStyle::Tile);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Tile);
        form.SetStyle(WallpaperStyle::Fit);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Fit);
        form.SetStyle(WallpaperStyle::Fill);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Fill);
        QCOMPARE(form.TypeButtons->checkedId(), 4);
        form.SetStyle(5);
        QCOMPARE(form.GetStyle(), WallpaperStyle::Fill);

        // An empty name takes the whole path; a name already there stays.
        const QByteArray sea = "/home/ana/Pictures/M\xc3\xb6rk Sea.jpg";
        form.SetFileName(sea);
        QCOMPARE(form.GetFileName(), sea);
        QCOMPARE(form.GetWallpaperName(), sea);
        form.SetWallpaperName("Sea");
        form.SetFileName("/other.bmp");
        QCOMPARE(form.GetWallpaperName(), QByteArray("Sea"));
        QCOMPARE(form.GetFileName(), QByteArray("/other.bmp"));
    }

    // A stored name or path that is not UTF-8 comes back byte for byte while its field is left
    // alone, so that editing only the style loses nothing; typing gives the text as shown.
    void nonUtf8TextsSurvive()
    {
        TEditForm form(nullptr);
        const QByteArray latin1 = "/home/ana/\xe9t\xe9.jpg";
        form.SetFileName(latin1);
        QCOMPARE(form.GetFileName(), latin1);
        QCOMPARE(form.GetWallpaperName(), latin1);
        form.SetStyle(WallpaperStyle::Tile);
        QCOMPARE(form.GetFileName(), latin1);
        form.NameEdit->setText(QStringLiteral("\u00e9t\u00e9"));
        QCOMPARE(form.GetWallpaperName(), QByteArray("\xc3\xa9t\xc3\xa9"));
        QTest::keyClick(form.FileNameEdit, Qt::Key_Backspace);
        QCOMPARE(form.GetFileName(), QString::fromUtf8(latin1).chopped(1).toUtf8());
    }

    void closesWithResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "OK" << int(QDialog::Accepted);
        QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "Cancel" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "Escape" << int(QDialog::Rejected);
        QTest::newRow("close box") << "close" << int(QDialog::Rejected);
    }
    void closesWithResult()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        TEditForm form(nullptr);
        ModalWatcher watcher([&](QWidget *modal) {
            QCOMPARE(modal, &form);
            if (how == "OK")
                form.OKBtn->click();
            else if (how == "Cancel")
                form.CancelBtn->click();
            else if (how == "close")
                form.close();
            else
                QTest::keyClick(form.NameEdit, how == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
        });
        QCOMPARE(form.exec(), result);
    }

    // Filling the dialog reads nothing; showing it draws once; the Preview box blanks at once
    // and, checked again, reads the file anew.
    void drawsOnlyWhileShown()
    {
        const QByteArray sea = writeBmp("sea.bmp", quadrantPicture(512, 384));
        ScreenProbe screen;
        TEditForm form(nullptr, DesktopColour, screen.function());
        form.SetWallpaperName("Sea");
        form.SetFileName(sea);
        form.SetStyle(WallpaperStyle::Stretch);
        form.PreviewBox->setChecked(true);
        QCOMPARE(screen.reads, 0);
        QVERIFY(form.previewPicture().isNull());

        form.show();
        QCOMPARE(screen.reads, 1);
        QVERIFY(near(form.previewPicture().pixel(0, 0), quadrantColour(false, false), 0));

        form.PreviewBox->setChecked(false);
        QCOMPARE(screen.reads, 1);
        QVERIFY(isBlank(form.previewPicture()));
        form.PreviewBox->setChecked(true);
        QCOMPARE(screen.reads, 2);
        QVERIFY(near(form.previewPicture().pixel(0, 0), quadrantColour(false, false), 0));

        // Every change of the style or the file draws again.
        form.TypeButtons->button(1)->click();
        QCOMPARE(screen.reads, 3);
        QTest::keyClicks(form.FileNameEdit, "x");
        QCOMPARE(screen.reads, 3); // "sea.bmpx" is no picture: nothing drawn, nothing asked
        QVERIFY(isBlank(form.previewPicture()));
    }

    void centerPixels()
    {
        // 512 x 384 sits at (50, 38, 150, 114), the desktop colour around it.
        const QImage p
            = shownPreview(writeBmp("centre.bmp", quadrantPicture(512, 384)), WallpaperStyle::Center);
        QCOMPARE(at(p, 49, 38), DesktopColour);
        QCOMPARE(at(p, 50, 37), DesktopColour);
        QCOMPARE(at(p, 50, 38), quadrantColour(false, false));
        QCOMPARE(at(p, 149, 38), quadrantColour(true, false));
        QCOMPARE(at(p, 50, 113), quadrantColour(false, true));
        QCOMPARE(at(p, 149, 113), quadrantColour(true, true));
        QCOMPARE(at(p, 150, 113), DesktopColour);
        QCOMPARE(at(p, 149, 114), DesktopColour);

        // 2048 x 1536 starts at (-100, -76): its middle lands between columns 100 and 101 and
        // between rows 74 and 75, and it covers the whole preview.
        const QImage big
            = shownPreview(writeBmp("big.bmp", quadrantPicture(2048, 1536)), WallpaperStyle::Center);
        QCOMPARE(at(big, 0, 0), quadrantColour(false, false));
        QCOMPARE(at(big, 100, 74), quadrantColour(false, false));
        QCOMPARE(at(big, 101, 74), quadrantColour(true, false));
        QCOMPARE(at(big, 100, 75), quadrantColour(false, true));
        QCOMPARE(at(big, 200, 150), quadrantColour(true, true));
    }

    void tilePixels()
    {
        // Tiles of 100 x 76 from the top-left corner: three columns (the third only 1 pixel
        // wide) and two rows.
        const QImage p = shownPreview(writeBmp("tile.bmp", quadrantPicture(512, 384)), WallpaperStyle::Tile);
        for (const QPoint corner :
            { QPoint(0, 0), QPoint(100, 0), QPoint(200, 0), QPoint(0, 76), QPoint(100, 76), QPoint(200, 76) })
            QCOMPARE(at(p, corner.x(), corner.y()), quadrantColour(false, false));
        QCOMPARE(at(p, 99, 0), quadrantColour(true, false));
        QCOMPARE(at(p, 0, 75), quadrantColour(false, true));
        QCOMPARE(at(p, 99, 75), quadrantColour(true, true));
        QCOMPARE(at(p, 199, 150), quadrantColour(true, true));
    }

    // Pictures whose tile is 1 pixel (3 x 3) or rounds to 0 (1 x 1) fill every pixel, at once.
    void tinyTilesFillEveryPixel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("3x3") << QSize(3, 3);
        QTest::newRow("1x1") << QSize(1, 1);
    }
    void tinyTilesFillEveryPixel()
    {
        QFETCH(QSize, size);
        QImage yellow(size, QImage::Format_RGB32);
        yellow.fill(QColor(250, 220, 10));
        const QImage p = shownPreview(writeBmp("tiny.bmp", yellow), WallpaperStyle::Tile);
        QCOMPARE(p.size(), QSize(201, 151));
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x) {
                if (p.pixel(x, y) != yellow.pixel(0, 0))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }

    // Stretch covers the preview whatever the proportions; a JPEG with an upper-case extension
    // is read like any other.
    void stretchPixels_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("jpg") << QByteArray("stretch.jpg");
        QTest::newRow("JPG") << QByteArray("STRETCH.JPG");
        QTest::newRow("jpeg") << QByteArray("Stretch.Jpeg");
        QTest::newRow("Latin-1 name") << QByteArray("\xe9t\xe9.jpg");
    }
    void stretchPixels()
    {
        QFETCH(QByteArray, name);
        const QImage p
            = shownPreview(writeJpeg(name.constData(), quadrantPicture(64, 100)), WallpaperStyle::Stretch);
        QVERIFY(near(p.pixel(0, 0), quadrantColour(false, false)));
        QVERIFY(near(p.pixel(200, 0), quadrantColour(true, false)));
        QVERIFY(near(p.pixel(0, 150), quadrantColour(false, true)));
        QVERIFY(near(p.pixel(200, 150), quadrantColour(true, true)));
    }

    // Fit and Fill as the screen will show them, at the preview's scale: pictures wider and taller
    // than the screen, larger and smaller than it. Each is a quadrant picture of the screen's
    // shape between magenta bars where it overflows: Fill shows only the quadrants, Fit the bars
    // too and the desktop colour beyond them.
    void fitAndFillPixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bars"); // columns on either side, rows above and below
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<QPoint>>("desktop");
        QTest::addColumn<QList<QPoint>>("bar");
        QTest::addColumn<QList<QPoint>>("quadrants"); // top-left, top-right, bottom-left, bottom-right

        // The kept part's edges fall between preview pixels: the outermost ones may blend in the
        // half pixel the rounding of its rectangle brings in.
        const QList<QPoint> corners = { { 1, 1 }, { 199, 1 }, { 1, 149 }, { 199, 149 } };
        // At (0, 38, 201, 114); the bars take a quarter of the width each side.
        QTest::newRow("wider, larger, Fit")
            << QSize(2048, 768) << QSize(512, 0) << 3 << QList<QPoint> { { 100, 37 }, { 100, 114 } }
            << QList<QPoint> { { 0, 38 }, { 200, 113 } }
            << QList<QPoint> { { 60, 45 }, { 140, 45 }, { 60, 105 }, { 140, 105 } };
        QTest::newRow("wider, larger, Fill")
            << QSize(2048, 768) << QSize(512, 0) << 4 << QList<QPoint>() << QList<QPoint>() << corners;
        // At (72, 0, 129, 151); the bars take 54 rows above and below.
        QTest::newRow("taller, larger, Fit")
            << QSize(768, 2048) << QSize(0, 736) << 3 << QList<QPoint> { { 71, 75 }, { 129, 75 } }
            << QList<QPoint> { { 100, 0 }, { 100, 150 } }
            << QList<QPoint> { { 80, 60 }, { 120, 60 }, { 80, 90 }, { 120, 90 } };
        QTest::newRow("taller, larger, Fill")
            << QSize(768, 2048) << QSize(0, 736) << 4 << QList<QPoint>() << QList<QPoint>() << corners;
        // Enlarged to (0, 19, 201, 132).
        QTest::newRow("wider, smaller, Fit")
            << QSize(160, 90) << QSize(20, 0) << 3 << QList<QPoint> { { 100, 18 }, { 100, 132 } }
            << QList<QPoint> { { 0, 19 }, { 200, 131 } }
            << QList<QPoint> { { 50, 30 }, { 150, 30 }, { 50, 120 }, { 150, 120 } };
        QTest::newRow("wider, smaller, Fill")
            << QSize(160, 90) << QSize(20, 0) << 4 << QList<QPoint>() << QList<QPoint>() << corners;
        QTest::newRow("taller, smaller, Fill")
            << QSize(90, 160) << QSize(0, 46) << 4 << QList<QPoint>() << QList<QPoint>() << corners;
    }
    void fitAndFillPixels()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, bars);
        QFETCH(int, style);
        QFETCH(QList<QPoint>, desktop);
        QFETCH(QList<QPoint>, bar);
        QFETCH(QList<QPoint>, quadrants);

        const QColor magenta(255, 0, 255);
        QImage framed(size, QImage::Format_RGB32);
        framed.fill(magenta);
        const QImage inner
            = quadrantPicture(size.width() - 2 * bars.width(), size.height() - 2 * bars.height());
        for (int y = 0; y < inner.height(); ++y)
            std::memcpy(framed.scanLine(y + bars.height()) + bars.width() * 4, inner.constScanLine(y),
                size_t(inner.width()) * 4);
        const QImage p = shownPreview(writeBmp("framed.bmp", framed), TWallpaperStyle(style));
        for (const QPoint &at : desktop)
            QVERIFY2(p.pixel(at) == DesktopColour.rgb(),
                qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        for (const QPoint &at : bar)
            QVERIFY2(near(p.pixel(at), magenta), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        for (int q = 0; q < quadrants.size(); ++q)
            QVERIFY2(near(p.pixel(quadrants[q]), quadrantColour(q % 2, q / 2)),
                qPrintable(QStringLiteral("%1,%2").arg(quadrants[q].x()).arg(quadrants[q].y())));
    }

    // Whatever cannot be read leaves the preview in the desktop colour, without a message, and
    // the crafted files do so quickly.
    void unreadableBlanksQuietly_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray good = encodeJpeg(noisyPicture(256, 256, 1));
        QTest::newRow("empty field") << QByteArray() << QByteArray();
        QTest::newRow("missing file") << QByteArray("gone.jpg") << QByteArray();
        QTest::newRow("picture named .txt") << QByteArray("sea.txt") << good;
        QTest::newRow("not a picture") << QByteArray("text.bmp") << QByteArray("hello");
        const QByteArray huge = hugeDimensionJpeg();
        QTest::newRow("huge dimensions") << QByteArray("huge.jpg") << huge;
        QTest::newRow("scan bomb") << QByteArray("scans.jpg") << manyScanJpeg(2000, 2000, 127);
        QTest::newRow("folder") << QByteArray("folder.jpg") << QByteArray();
        QTest::newRow("FIFO") << QByteArray("fifo.jpg") << QByteArray();
    }
    void unreadableBlanksQuietly()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, bytes);
        QByteArray full;
        if (!file.isEmpty()) {
            full = path(file.constData());
            if (!bytes.isEmpty())
                QVERIFY(writeBytes(full, bytes));
            // A FIFO named as a picture once froze the whole program in the preview's open().
            if (file == "fifo.jpg")
                QCOMPARE(::mkfifo(full.constData(), 0644), 0);
            if (file == "folder.jpg")
                QVERIFY(QDir().mkpath(QFile::decodeName(full)));
        }
        TEditForm form(nullptr, DesktopColour, [] { return Screen; });
        form.SetFileName(full);
        form.SetStyle(WallpaperStyle::Stretch);
        QElapsedTimer clock;
        clock.start();
        form.show();
        // A guard against hanging, not a speed test: these take milliseconds.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(isBlank(form.previewPicture()));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(form.GetFileName(), full);
    }

    // A JPEG cut short shows what it holds, as other viewers show it.
    void damagedJpegShows()
    {
        const QByteArray good = encodeJpeg(quadrantPicture(400, 300));
        const QByteArray file = path("cut.jpg");
        QVERIFY(writeBytes(file, good.left(good.size() / 2)));
        const QImage p = shownPreview(file, WallpaperStyle::Stretch);
        QVERIFY(!isBlank(p));
        QVERIFY(near(p.pixel(20, 20), quadrantColour(false, false)));
    }

    // A photo held upright shows upright, its preview rectangle computed on the turned size:
    // stored 800 x 600 with orientation 6, it shows as 600 x 800, about 118 x 157 here.
    void exifOrientationTurnsThePreview()
    {
        const QByteArray file = path("upright.jpg");
        QVERIFY(writeBytes(file, withExifOrientation(encodeJpeg(quadrantPicture(800, 600)), 6)));
        const QImage p = shownPreview(file, WallpaperStyle::Center);
        QCOMPARE(QColor(p.pixel(30, 75)), DesktopColour); // left of the narrow picture
        QVERIFY(near(p.pixel(60, 20), quadrantColour(false, true))); // stored bottom-left
        QVERIFY(near(p.pixel(140, 20), quadrantColour(false, false))); // stored top-left
        QVERIFY(near(p.pixel(60, 130), quadrantColour(true, true)));
        QVERIFY(near(p.pixel(140, 130), quadrantColour(true, false)));
    }

    // A PNG's transparent parts show the desktop colour in the preview.
    void transparentPngShowsTheDesktopColour()
    {
        QImage holed(64, 64, QImage::Format_ARGB32);
        holed.fill(qRgba(0, 0, 0, 0));
        const QByteArray file = path("holed.png");
        QVERIFY(writeBytes(file, encodePng(holed)));
        const QImage p = shownPreview(file, WallpaperStyle::Stretch);
        QCOMPARE(QColor(p.pixel(100, 75)), DesktopColour);
    }

    // The preview is drawn away from the dialog: a drawing asked for later (another style, another
    // file) is the one shown, whichever finishes first, and the dialog answers meanwhile.
    void theNewestDrawingIsShown()
    {
        QImage green(64, 64, QImage::Format_RGB32);
        green.fill(Qt::green);
        const QByteArray big = writeBmp("slow.bmp", quadrantPicture(4000, 3000));
        const QByteArray small = writeBmp("green.bmp", green);
        TEditForm form(nullptr, DesktopColour, [] { return Screen; });
        form.SetFileName(big);
        form.SetStyle(WallpaperStyle::Stretch);
        form.show();
        form.TypeButtons->button(WallpaperStyle::Tile)->click();
        form.SetFileName(small);
        const QImage p = form.previewPicture();
        QCOMPARE(QColor(p.pixel(0, 0)), QColor(Qt::green));
        QCOMPARE(QColor(p.pixel(p.width() - 1, p.height() - 1)), QColor(Qt::green));
        // Nothing older comes back after it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(form.previewPicture(), p);
    }

    void uncheckedReadsNothing()
    {
        ScreenProbe screen;
        TEditForm form(nullptr, DesktopColour, screen.function());
        form.SetFileName(writeBmp("off.bmp", quadrantPicture(64, 64)));
        form.PreviewBox->setChecked(false);
        form.show();
        QVERIFY(isBlank(form.previewPicture()));
        QCOMPARE(screen.reads, 0);
    }

    void unknownDesktopColourIsBlack()
    {
        TEditForm form(nullptr, QColor(), [] { return Screen; });
        form.show();
        QCOMPARE(form.previewPicture().pixel(100, 75), qRgb(0, 0, 0));
    }

    void browseSplitsFolderAndName_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("full path") << QByteArray("/home/ana/Sea.jpg") << QByteArray("/home/ana")
                                   << QByteArray("Sea.jpg");
        QTest::newRow("in the root") << QByteArray("/Sea.jpg") << QByteArray("/") << QByteArray("Sea.jpg");
        QTest::newRow("bare name") << QByteArray("Sea.jpg") << QByteArray() << QByteArray("Sea.jpg");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("folder only") << QByteArray("/home/ana/") << QByteArray("/home/ana") << QByteArray();
        QTest::newRow("doubled slash")
            << QByteArray("//Sea.jpg") << QByteArray("//") << QByteArray("Sea.jpg");
        QTest::newRow("relative") << QByteArray("pics/Sea.jpg") << QByteArray("pics")
                                  << QByteArray("Sea.jpg");
        // A colon is an ordinary character in a file name here.
        QTest::newRow("colon") << QByteArray("/home/ana/12:30.jpg") << QByteArray("/home/ana")
                               << QByteArray("12:30.jpg");
    }
    void browseSplitsFolderAndName()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QCOMPARE(browseFolderPart(text), folder);
        QCOMPARE(browseNamePart(text), name);
    }

    // The file dialog as the user meets it, opened where the field points; a cancel changes
    // nothing, and within one edit dialog it comes back with the filter chosen last.
    void browseOpensTheFileDialog()
    {
        TEditForm form(nullptr, DesktopColour, [] { return Screen; });
        const QByteArray sea = writeBmp("browse.bmp", quadrantPicture(64, 64));
        form.SetFileName(sea);
        form.SetWallpaperName("");
        int runs = 0;
        form.setOpenDialogRunner([&](QFileDialog &dialog) {
            ++runs;
            if (runs == 1) {
                [&] {
                    QCOMPARE(dialog.windowTitle(), QStringLiteral("Load Wallpaper"));
                    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("bmp"));
                    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
                    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
                    QCOMPARE(dialog.directory().absolutePath(), m_dir.path());
                    QCOMPARE(dialog.selectedFiles().value(0), QFile::decodeName(sea));
                    QCOMPARE(dialog.selectedNameFilter(),
                        QStringLiteral("Any image (*.bmp;*.jpg;*.jpeg;*.png;*.webp)"));
                    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                    QVERIFY(types);
                    QStringList shown;
                    for (int i = 0; i < types->count(); ++i)
                        shown << types->itemText(i);
                    QCOMPARE(shown,
                        (QStringList { "Any image (*.bmp;*.jpg;*.jpeg;*.png;*.webp)", "Bitmap file (*.bmp)",
                            "JPEG file (*.jpg;*.jpeg)", "Any file (*.*)", "PNG image (*.png)",
                            "WebP image (*.webp)" }));
                }();
                dialog.selectNameFilter(dialog.nameFilters().value(2));
                return int(QDialog::Rejected);
            }
            [&] {
                QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("JPEG file (*.jpg;*.jpeg)"));
            }();
            return int(QDialog::Rejected);
        });
        form.show();
        form.OpenButton->click();
        QCOMPARE(runs, 1);
        QCOMPARE(form.GetFileName(), sea);
        QVERIFY(form.GetWallpaperName().isEmpty());
        form.OpenButton->click();
        QCOMPARE(runs, 2);
    }

    // Alt+Down opens it (with Shift or Ctrl as well); Down alone, or Alt with another key, does not.
    void altDownBrowses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("runs");
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << 1;
        QTest::newRow("Alt+Shift+Down") << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::ShiftModifier) << 1;
        QTest::newRow("Ctrl+Alt+Down")
            << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::ControlModifier) << 1;
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 0;
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier) << 0;
    }
    void altDownBrowses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, runs);
        TEditForm form(nullptr, DesktopColour, [] { return Screen; });
        int opened = 0;
        form.setOpenDialogRunner([&](QFileDialog &) {
            ++opened;
            return int(QDialog::Rejected);
        });
        form.show();
        QTest::keyClick(form.FileNameEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(opened, runs);
    }

    // The real file dialog, answered as a user would: a name typed without an extension, for a
    // file that does not exist yet, comes back as a full path ending in ".bmp"; the empty name
    // is filled with it.
    void browseTakesTheTypedName()
    {
        TEditForm form(nullptr, DesktopColour, [] { return Screen; });
        form.SetFileName(path("Sea.jpg"));
        form.SetWallpaperName("");
        form.show();
        bool answered = false;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            answered = true;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(QStringLiteral("Beach"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::keyClick(form.FileNameEdit, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(answered);
        QCOMPARE(form.GetFileName(), path("Beach.bmp"));
        QCOMPARE(form.GetWallpaperName(), path("Beach.bmp"));
    }
};

QTEST_MAIN(EditFormTest)
#include "tst_editform.moc"
