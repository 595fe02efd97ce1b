// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the screenshots the AppStream metainfo shows, on the private X server: the main window
// with a small collection, and the edit dialog with its preview. They are written to the build
// folder's screenshots/ (TAPESTREL_SCREENSHOTS), which the install rules pick up.

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "MainFormFixture.h"
#include "gui/dialogs/EditUnit.h"

namespace {

QString picture(const QString &name, QColor from, QColor to)
{
    QImage image(1280, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1280, 800);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString path = QDir(testFolder().path()).filePath(name + QStringLiteral(".bmp"));
    image.save(path);
    return path;
}

// What the X server shows of a window, taken from the server itself.
void shoot(QWidget &window, const QString &file)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    QVERIFY(!shot.isNull());
    QVERIFY(QDir().mkpath(QStringLiteral(TAPESTREL_SCREENSHOTS)));
    QVERIFY(shot.save(QDir(QStringLiteral(TAPESTREL_SCREENSHOTS)).filePath(file)));
}

} // namespace

class ScreenshotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowAndEditDialog();
};

void ScreenshotsTest::mainWindowAndEditDialog()
{
    auto form = makeMainForm();
    const QString sea = picture(QStringLiteral("Sea"), QColor(0x1d, 0x4e, 0x89), QColor(0x8f, 0xd3, 0xf4));
    form->AppendItem("Sea", sea.toUtf8(), 2);
    form->AppendItem("Hills at dusk",
        picture(QStringLiteral("Hills"), QColor(0x2e, 0x6b, 0x30), Qt::darkYellow).toUtf8(), 0);
    form->AppendItem("Desert",
        picture(QStringLiteral("Desert"), QColor(0xe0, 0xa0, 0x50), QColor(0x80, 0x40, 0x20)).toUtf8(), 1);
    form->SetInterval(300);
    form->SetRandom(false);
    form->ActionSetupExecute(form.get());
    form->resize(520, 300);
    shoot(*form, QStringLiteral("main-window.png"));

    TEditForm edit(form.get(), QColor(0x30, 0x30, 0x30));
    edit.setWindowTitle(QStringLiteral("Edit Wallpaper"));
    edit.SetWallpaperName("Sea");
    edit.SetFileName(sea.toUtf8());
    edit.SetStyle(2);
    edit.show();
    shoot(edit, QStringLiteral("edit-dialog.png"));
}

QTEST_MAIN(ScreenshotsTest)
#include "tst_screenshots.moc"
