// SPDX-License-Identifier: GPL-3.0-or-later
// The edit dialog's preview stands for the primary monitor, not the whole X root: on a root laid
// out as two monitors of different shapes, the preview is the primary one's, the monitor a
// wallpaper is laid out within.

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "PictureFixtures.h"
#include "gui/dialogs/EditUnit.h"

class PreviewMonitorTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool setMonitor(const QString &name, const QString &geometry, const QString &output)
    {
        return QProcess::execute(
                   QStringLiteral("xrandr"), { QStringLiteral("--setmonitor"), name, geometry, output })
            == 0;
    }

private Q_SLOTS:
    void previewShowsThePrimaryMonitor()
    {
        // The 1024x768 root as a 640x480 primary monitor beside a 384x768 one.
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
        QVERIFY(
            setMonitor(QStringLiteral("A"), QStringLiteral("640/169x480/127+0+0"), QStringLiteral("screen")));
        QVERIFY(
            setMonitor(QStringLiteral("B"), QStringLiteral("384/102x768/203+640+0"), QStringLiteral("none")));
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(primaryScreenSize(), QSize(640, 480));

        // A 320x240 picture centred is half the monitor's width and height: its top-left quarter
        // starts a quarter into the preview, where on the whole root the desktop colour would be.
        const QByteArray file = QFile::encodeName(m_dir.filePath(QStringLiteral("quarters.jpg")));
        QVERIFY(writeBytes(file, encodeJpeg(quadrantPicture(320, 240))));
        const QColor desktop(0, 128, 128);
        TEditForm form(nullptr, desktop);
        form.SetFileName(file);
        form.SetStyle(WallpaperStyle::Center);
        form.show();
        const QImage preview = form.previewPicture();
        const int w = preview.width(), h = preview.height();
        QVERIFY(near(preview.pixel(w * 27 / 100, h * 27 / 100), quadrantColour(false, false)));
        QVERIFY(near(preview.pixel(w * 73 / 100, h * 73 / 100), quadrantColour(true, true)));
        QVERIFY(near(preview.pixel(w * 20 / 100, h / 2), desktop, 0));
    }
};

QTEST_MAIN(PreviewMonitorTest)
#include "tst_preview_monitor.moc"
