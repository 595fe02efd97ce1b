// SPDX-License-Identifier: GPL-3.0-or-later
// Shows that run on the desktop's worker: the window's loop runs while the desktop works, a newer
// show replaces one that has not started, and what the shows change comes in the order they ran.

#include <condition_variable>
#include <mutex>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "LoopGaps.h"
#include "ManualTimer.h"
#include "NoAppError.h"
#include "core/Core.h"
#include "desktop/DesktopWorker.h"
#include "system/AppError.h"

namespace {

QByteArray file(int i)
{
    return "/p/" + QByteArray::number(i) + ".jpg";
}

// A desktop that holds each show until the test lets it go, and refuses the files it is told to.
// Used on the worker's thread; the test reads it once the shows are over.
class GatedDesktop : public Desktop
{
public:
    QString name() const override { return QStringLiteral("gated desktop"); }
    void showWallpaper(const ShownWallpaper &wallpaper) override
    {
        std::unique_lock lock(m_mutex);
        m_running = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_running = false;
        if (refused.contains(wallpaper.FileName))
            throw AppError(
                QStringLiteral("The desktop refused %1").arg(QString::fromUtf8(wallpaper.FileName)));
        shown << wallpaper.FileName;
    }
    ShownWallpaper currentWallpaper() override { return {}; }

    void setOpen(bool open)
    {
        const std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    void waitUntilRunning()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running; });
    }

    QByteArrayList refused;
    QByteArrayList shown;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_running = false;
};

struct WorkerCore
{
    WorkerCore()
        : worker(std::unique_ptr<Desktop>(gated = new GatedDesktop))
        , desktop(worker)
        , core({ QString(), &desktop, &random, &timer, &worker })
    {
        for (int i = 0; i < 5; ++i)
            core.collection.AppendItem("Picture " + QByteArray::number(i), file(i), 0);
        core.collection.setCurrent(0);
        core.rotation.setOrder(Rotation::Order::Cycle);
    }

    GatedDesktop *gated;
    DesktopWorker worker;
    WorkerDesktop desktop;
    QRandomGenerator random { 1 };
    ManualTimer timer;
    Core core;
};

QByteArrayList files(const QSignalSpy &shown)
{
    QByteArrayList result;
    for (const QList<QVariant> &signal : shown)
        result << signal.at(0).value<TWallpaperItem>().FileName;
    return result;
}

} // namespace

class CoreWorkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theLoopRunsWhileTheDesktopWorks()
    {
        WorkerCore w;
        QSignalSpy shown(&w.core.rotation, &Rotation::shown);
        w.gated->setOpen(false);
        // Let go after a while, from the loop itself: it can only come while the loop runs.
        QTimer::singleShot(1000, [&w] { w.gated->setOpen(true); });
        const LoopGaps gaps;
        QVERIFY(w.core.rotation.nextPicture());
        QCOMPARE(files(shown), QByteArrayList { file(1) });
        QCOMPARE(w.gated->shown, QByteArrayList { file(1) });
        // The loop was held only as long as the machine holds any loop, never for the show.
        QVERIFY2(gaps.longest() < 500, qPrintable(QString::number(gaps.longest())));
    }

    void aNewerShowReplacesOneNotStarted_data()
    {
        QTest::addColumn<bool>("firstRefused");
        QTest::newRow("the first shown") << false;
        QTest::newRow("the first refused") << true;
    }

    // Next pressed three times quickly while the desktop is slow: the first runs, the second
    // waits and is replaced by the third. The first one's error comes back to its caller, after
    // the third is on screen.
    void aNewerShowReplacesOneNotStarted()
    {
        QFETCH(bool, firstRefused);
        WorkerCore w;
        if (firstRefused)
            w.gated->refused << file(1);
        QSignalSpy shown(&w.core.rotation, &Rotation::shown);
        QSignalSpy ticked(&w.core.rotation, &Rotation::ticked);
        w.gated->setOpen(false);
        bool secondReturned = false;
        bool thirdReturned = false;
        QByteArrayList shownWhenSecondReturned;
        QTimer::singleShot(0, [&] {
            w.gated->waitUntilRunning();
            // The third comes while the second waits; the desktop goes on once it is asked.
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] { w.gated->setOpen(true); });
                QVERIFY_NO_APP_ERROR(w.core.rotation.nextPicture());
                thirdReturned = true;
            });
            QVERIFY_NO_APP_ERROR(w.core.rotation.nextPicture());
            secondReturned = true;
            shownWhenSecondReturned = files(shown);
        });
        QString error;
        try {
            w.core.rotation.nextPicture();
        } catch (const AppError &e) {
            error = e.message();
        }
        QVERIFY(secondReturned && thirdReturned);
        QCOMPARE(error, firstRefused ? QStringLiteral("The desktop refused /p/1.jpg") : QString());
        // The second (file 2) never reached the desktop; the third went on from it in the list.
        const QByteArrayList expected
            = firstRefused ? QByteArrayList { file(3) } : QByteArrayList { file(1), file(3) };
        QCOMPARE(w.gated->shown, expected);
        QCOMPARE(files(shown), expected);
        QCOMPARE(shownWhenSecondReturned, expected);
        QCOMPARE(w.core.collection.current(), 3);
        QCOMPARE(w.core.rotation.onMonitors().front().item.FileName, file(3));
        // Previous goes back from the picture on screen to the one shown before it.
        if (!firstRefused) {
            QVERIFY(w.core.rotation.previousPicture());
            QCOMPARE(w.gated->shown.back(), file(1));
        }
        QCOMPARE(ticked.size(), 0);
    }

    // Ticks in a row while the desktop is slow: each tick's picture is shown before the next
    // tick's, and one that failed is reported in its turn.
    void ticksKeepTheirOrder()
    {
        WorkerCore w;
        w.gated->refused << file(2);
        QVERIFY_NO_APP_ERROR(w.core.rotation.SetActive(true));
        QStringList told;
        connect(&w.core.rotation, &Rotation::shown, this, [&told](const TWallpaperItem &item) {
            told << QStringLiteral("shown ") + QString::fromUtf8(item.FileName);
        });
        connect(&w.core.rotation, &Rotation::unattendedError, this,
            [&told](const QString &message) { told << message; });
        connect(&w.core.rotation, &Rotation::ticked, this, [&told] { told << QStringLiteral("ticked"); });
        w.gated->setOpen(false);
        QTimer::singleShot(0, [&] {
            w.gated->waitUntilRunning();
            QTimer::singleShot(0, [&] { w.gated->setOpen(true); });
            w.timer.tick();
        });
        w.timer.tick();
        QCOMPARE(told,
            QStringList({ QStringLiteral("shown /p/1.jpg"), QStringLiteral("The desktop refused /p/2.jpg"),
                QStringLiteral("ticked") }));
        QCOMPARE(w.gated->shown, QByteArrayList({ file(0), file(1) }));
    }
};

QTEST_GUILESS_MAIN(CoreWorkerTest)
#include "tst_core_worker.moc"
