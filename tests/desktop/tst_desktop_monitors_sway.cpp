// SPDX-License-Identifier: GPL-3.0-or-later
// A picture for each output on a real headless sway with two outputs: each shows its entry, and
// an output moved and one created while the rotation runs get the pictures again. This test is
// itself a Wayland client of that sway, as the program is in a sway session: its screens are
// sway's outputs, and they tell the watch of a change, which reads sway's outputs only then.

#include <memory>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "ManualTimer.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "SwaySession.h"
#include "core/Core.h"
#include "desktop/DesktopSelector.h"
#include "desktop/SwayOutputWatch.h"

namespace {

QColor entryColour(int i)
{
    static const QColor colours[] = { QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220) };
    return colours[i % 3];
}

} // namespace

class SwayMonitorsTest : public QObject
{
    Q_OBJECT

    // Waits until each output shows its colour in its middle; empty when all do.
    QString waitForColours(const QMap<QByteArray, QColor> &expected)
    {
        QString failures;
        QElapsedTimer clock;
        clock.start();
        do {
            failures.clear();
            for (auto it = expected.begin(); it != expected.end(); ++it) {
                const QImage shot = m_sway->screenshot(it.key());
                const QRgb got = shot.isNull() ? 0 : shot.pixel(shot.width() / 2, shot.height() / 2);
                if (shot.isNull() || !near(got, it.value()))
                    failures += QStringLiteral("%1 shows %2, not %3; ")
                                    .arg(QString::fromUtf8(it.key()), QColor(got).name(), it.value().name());
            }
        } while (!failures.isEmpty() && clock.elapsed() < 5000);
        return failures;
    }

public:
    SwayMonitorsTest(SwaySession &sway, QGuiApplication &app)
        : m_sway(&sway)
        , m_app(&app)
    { }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sway->error().isEmpty(), qPrintable(m_sway->error()));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(!m_sway->addOutput().isEmpty());
        QCOMPARE(m_sway->outputs().size(), 2);
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        ::chmod(m_sway->folder().constData(), 0755);
    }

    void eachOutputShowsItsEntryAndOutputsComeAndGo()
    {
        const std::unique_ptr<Desktop> desktop = selectDesktop(m_sway->environment(), m_app);
        QCOMPARE(desktop->name(), QStringLiteral("sway"));
        const std::vector<DesktopMonitor> monitors = desktop->monitors();
        QCOMPARE(monitors.size(), size_t(2));
        QVERIFY(monitors[0].geometry.x() < monitors[1].geometry.x());

        QRandomGenerator random(1);
        ManualTimer timer;
        Core core({ QString(), desktop.get(), &random, &timer });
        for (int i = 0; i < 3; ++i) {
            const QByteArray file = m_sway->folder() + "/entry" + QByteArray::number(i) + ".jpg";
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(entryColour(i));
            QVERIFY(writeBytes(file, encodeJpeg(picture)));
            ::chmod(file.constData(), 0644);
            core.collection.AppendItem("Entry " + QByteArray::number(i), file, WallpaperStyle::Stretch);
        }
        core.collection.setCurrent(0);
        core.rotation.setOrder(Rotation::Order::Cycle);
        core.rotation.setPerMonitor(true);
        const std::unique_ptr<MonitorWatch> watch = desktop->watchMonitors();
        QVERIFY(watch);
        const auto *outputs = dynamic_cast<const SwayOutputWatch *>(watch.get());
        QVERIFY(outputs);
        QObject::connect(watch.get(), &MonitorWatch::changed, &core.rotation, &Rotation::monitorsChanged);
        QSignalSpy again(&core.rotation, &Rotation::shownAgain);

        // sway has no primary output: the leftmost takes the current entry.
        core.rotation.SetActive(true);
        const QByteArray first = monitors[0].name, second = monitors[1].name;
        QString failures = waitForColours({ { first, entryColour(0) }, { second, entryColour(1) } });
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        ShownWallpaper read;
        QVERIFY_NO_APP_ERROR(read = desktop->currentWallpaper());
        QCOMPARE(read.FileName, core.collection.items()[0]->FileName);
        timer.tick();
        failures = waitForColours({ { first, entryColour(2) }, { second, entryColour(0) } });
        QVERIFY2(failures.isEmpty(), qPrintable(failures));

        // Nothing changes, nothing is read: the watch waits for the screens (this sway sends no
        // output events), not for a timer. (sway applies "output * bg" as an output
        // configuration, so each picture shown may be read once, after it has settled.)
        QTest::qWait(2 * SwayOutputWatch::SettleMilliseconds);
        const int readsBefore = outputs->reads();
        QTest::qWait(2 * SwayOutputWatch::PollMilliseconds + SwayOutputWatch::SettleMilliseconds);
        QCOMPARE(outputs->reads(), readsBefore);

        // The second output moved below the first, then a new one: shown again without a tick,
        // each output keeping its picture, the new one repeating the primary's (both pictures
        // drawn are in use). (This sway neither unplugs nor switches off a headless output.)
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_sway->run("output " + second + " pos 0 2000"));
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), 1, 10000);
        qInfo("moved: shown again after %lld ms", qint64(clock.elapsed()));
        clock.restart();
        const QByteArray added = m_sway->addOutput();
        QVERIFY(!added.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), 2, 10000);
        qInfo("created: shown again after %lld ms", qint64(clock.elapsed()));
        failures = waitForColours(
            { { first, entryColour(2) }, { second, entryColour(0) }, { added, entryColour(2) } });
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        QCOMPARE(core.collection.current(), 2);
        // One read for each change, not one a second (a change can come as more than one notice
        // spread over the settling time).
        qInfo("outputs read %d times", outputs->reads() - readsBefore);
        QVERIFY(outputs->reads() - readsBefore <= 4);
    }

private:
    SwaySession *m_sway;
    QGuiApplication *m_app;
};

// sway runs before the application starts, so that the application connects to it.
int main(int argc, char *argv[])
{
    int status = 0;
    {
        SwaySession sway;
        const QMap<QString, QString> environment = sway.environment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            qputenv(qPrintable(it.key()), it.value().toLocal8Bit());
        // Without sway the test reports why, offscreen.
        if (sway.error().isEmpty())
            qputenv("QT_QPA_PLATFORM", "wayland");
        QGuiApplication app(argc, argv);
        SwayMonitorsTest test(sway, app);
        status = QTest::qExec(&test, argc, argv);
    }
    SwaySession::reapAdopted();
    return status;
}
#include "tst_desktop_monitors_sway.moc"
