// SPDX-License-Identifier: GPL-3.0-or-later
// The KDE Plasma backend on two screens: a real plasmashell on a virtual kwin_wayland with two
// outputs, one desktop on each. Every screen's desktop gets the picture, as the shell's own
// script reads it.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include "NoAppError.h"
#include "PictureFixtures.h"
#include "PlasmaSession.h"
#include "desktop/DesktopSelector.h"

class TestDesktopPlasmaScreens : public QObject
{
    Q_OBJECT

    PlasmaSession m_session;
    std::unique_ptr<Desktop> m_desktop;

private Q_SLOTS:
    void initTestCase()
    {
        const QString failed = m_session.start(640, 480, 2);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_desktop = selectDesktop(currentSessionEnvironment());
        QCOMPARE(m_desktop->name(), QStringLiteral("KDE Plasma"));
    }

    void cleanupTestCase()
    {
        m_session.stop();
        QCOMPARE(PlasmaSession::processesLeft(), 0); // kwin_wayland, kded5, kglobalaccel5... too
    }

    void everyScreenGetsIt_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("fillMode");
        QTest::newRow("Center") << int(DesktopStyle::Center) << QStringLiteral("6");
        QTest::newRow("Tile") << int(DesktopStyle::Tile) << QStringLiteral("3");
        QTest::newRow("Stretch") << int(DesktopStyle::Stretch) << QStringLiteral("0");
    }
    void everyScreenGetsIt()
    {
        QFETCH(int, style);
        QFETCH(QString, fillMode);
        const QByteArray file = testPicture(QByteArray("screens ") + QTest::currentDataTag() + ".jpg");
        QVERIFY_NO_APP_ERROR(m_desktop->showWallpaper({ file, DesktopStyle(style) }));

        QList<int> screens;
        for (const QJsonValue &d : PlasmaSession::wallpaperPerDesktop()) {
            const QJsonObject o = d.toObject();
            screens << o.value(QLatin1String("screen")).toInt();
            QCOMPARE(o.value(QLatin1String("plugin")).toString(), QStringLiteral("org.kde.image"));
            QCOMPARE(QUrl(o.value(QLatin1String("image")).toString()).toLocalFile(), QString::fromUtf8(file));
            QCOMPARE(o.value(QLatin1String("fillMode")).toString(), fillMode);
        }
        std::sort(screens.begin(), screens.end());
        QCOMPARE(screens, QList<int>({ 0, 1 }));
        ShownWallpaper read;
        QVERIFY_NO_APP_ERROR(read = m_desktop->currentWallpaper());
        QCOMPARE(read.FileName, file);
        QCOMPARE(int(read.Style), style);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDesktopPlasmaScreens test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_plasma_screens.moc"
