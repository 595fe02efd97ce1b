// The rotation without a window: the timer is ticked by hand, the desktop records what it is
// asked to show.

#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ManualTimer.h"
#include "RecordingDesktop.h"
#include "core/Core.h"

namespace {

struct TestCore
{
    explicit TestCore(int entries, const QString &settingsFile = QString())
        : core({ settingsFile, &desktop, &random, &timer })
    {
        for (int i = 0; i < entries; ++i)
            core.collection.AppendItem("Picture " + QByteArray::number(i),
                "/p/" + QByteArray::number(i) + ".jpg", TWallpaperStyle(i % 3));
        core.collection.setCurrent(0);
    }

    RecordingDesktop desktop;
    QRandomGenerator random { 1 };
    ManualTimer timer;
    Core core;
};

} // namespace

class CoreRotationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cycleTicks_data();
    void cycleTicks();
    void randomTicksStayInTheList();
    void nothingTicksWhileOffOrEmpty();
    void switchingOnShowsAtOnceButNeverForAnEmptyList();
    void aTickThatCannotShowIsReportedAndRotationGoesOn();
    void nextAndChoiceStartAFullInterval_data();
    void nextAndChoiceStartAFullInterval();
    void intervals_data();
    void intervals();
    void settingsRoundTrip();
};

void CoreRotationTest::cycleTicks_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("visited");

    QTest::newRow("from the first") << 3 << 0 << QList<int> { 1, 2, 0, 1 };
    QTest::newRow("from the last, wrapping") << 3 << 2 << QList<int> { 0, 1 };
    QTest::newRow("one entry") << 1 << 0 << QList<int> { 0, 0 };
    QTest::newRow("from none") << 2 << -1 << QList<int> { 0, 1 };
    QTest::newRow("from past the end") << 2 << 5 << QList<int> { 0, 1 };
}

void CoreRotationTest::cycleTicks()
{
    QFETCH(int, entries);
    QFETCH(int, current);
    QFETCH(QList<int>, visited);

    TestCore test(entries);
    test.core.rotation.setRandom(false);
    test.core.rotation.SetActive(true);
    test.desktop.shown.clear();
    test.core.collection.setCurrent(current);
    QSignalSpy ticked(&test.core.rotation, &Rotation::ticked);

    QByteArrayList expected;
    for (int index : visited) {
        test.timer.tick();
        QCOMPARE(test.core.collection.current(), index);
        expected << "/p/" + QByteArray::number(index) + ".jpg";
    }
    QCOMPARE(test.desktop.shown, expected);
    QCOMPARE(ticked.count(), visited.size());
}

void CoreRotationTest::randomTicksStayInTheList()
{
    TestCore test(5);
    test.core.rotation.SetActive(true);
    QSet<int> seen;
    for (int i = 0; i < 200; ++i) {
        test.timer.tick();
        const int current = test.core.collection.current();
        QVERIFY(current >= 0 && current < 5);
        seen << current;
    }
    QCOMPARE(seen.size(), 5);
    QCOMPARE(test.desktop.shown.size(), 201);
}

void CoreRotationTest::nothingTicksWhileOffOrEmpty()
{
    TestCore off(3);
    Q_EMIT off.timer.timeout(); // a tick already on its way when rotation was switched off
    QCOMPARE(off.core.collection.current(), 0);
    QVERIFY(off.desktop.shown.isEmpty());

    TestCore empty(0);
    empty.core.rotation.SetActive(true);
    Q_EMIT empty.timer.timeout();
    QVERIFY(!empty.core.rotation.active());
    QVERIFY(empty.desktop.shown.isEmpty());
}

void CoreRotationTest::switchingOnShowsAtOnceButNeverForAnEmptyList()
{
    TestCore test(3);
    test.core.collection.setCurrent(2);
    QSignalSpy changed(&test.core.rotation, &Rotation::activeChanged);
    test.core.rotation.SetActive(true);
    QVERIFY(test.core.rotation.active());
    QVERIFY(test.timer.isCounting());
    QCOMPARE(test.desktop.shown, QByteArrayList { "/p/2.jpg" });
    test.core.rotation.SetActive(false);
    QVERIFY(!test.timer.enabled());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    TestCore empty(0);
    empty.core.rotation.SetActive(true);
    QVERIFY(!empty.core.rotation.active());
    QVERIFY(!empty.timer.enabled());
}

void CoreRotationTest::aTickThatCannotShowIsReportedAndRotationGoesOn()
{
    TestCore test(3);
    test.core.rotation.setRandom(false);
    test.core.rotation.SetActive(true);
    QSignalSpy errors(&test.core.rotation, &Rotation::unattendedError);
    QSignalSpy ticked(&test.core.rotation, &Rotation::ticked);

    test.desktop.refuse = true;
    test.timer.tick();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("The desktop refused /p/1.jpg"));
    QCOMPARE(ticked.count(), 0);
    QVERIFY(test.timer.isCounting());

    test.timer.tick();
    QCOMPARE(test.core.collection.current(), 2);
    QCOMPARE(test.desktop.shown.last(), QByteArray("/p/2.jpg"));
    QCOMPARE(ticked.count(), 1);
}

void CoreRotationTest::nextAndChoiceStartAFullInterval_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("choice"); // the user's choice of entry 2, else Next

    for (bool choice : { false, true }) {
        const char *what = choice ? "choice" : "next";
        QTest::addRow("%s while on", what) << true << false << choice;
        QTest::addRow("%s while on, refused", what) << true << true << choice;
        QTest::addRow("%s while off", what) << false << false << choice;
    }
}

void CoreRotationTest::nextAndChoiceStartAFullInterval()
{
    QFETCH(bool, active);
    QFETCH(bool, refuse);
    QFETCH(bool, choice);

    TestCore test(3);
    test.core.rotation.setRandom(false);
    test.core.rotation.SetActive(active);
    test.desktop.shown.clear();
    const int restarts = test.timer.restarts();

    test.desktop.refuse = refuse;
    try {
        if (choice)
            test.core.rotation.chooseEntry(2);
        else
            test.core.rotation.nextPicture();
        QVERIFY(!refuse);
    } catch (const AppError &) {
        QVERIFY(refuse);
    }
    QCOMPARE(test.core.collection.current(), choice ? 2 : 1);
    // Next shows the picture also while rotation is off; a choice only while it runs.
    const bool shows = !refuse && (active || !choice);
    QCOMPARE(test.desktop.shown.size(), shows ? 1 : 0);
    QCOMPARE(test.timer.enabled(), active);
    QCOMPARE(test.timer.restarts(), restarts + (active ? 1 : 0));
}

void CoreRotationTest::intervals_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("used");

    QTest::newRow("one second") << qint64(1) << qint64(1);
    QTest::newRow("a day") << qint64(86400) << qint64(86400);
    QTest::newRow("zero") << qint64(0) << qint64(300);
    QTest::newRow("negative") << qint64(-5) << qint64(300);
    QTest::newRow("the longest") << Rotation::LongestInterval << Rotation::LongestInterval;
    QTest::newRow("past the longest") << Rotation::LongestInterval + 1 << qint64(300);
}

void CoreRotationTest::intervals()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, used);

    TestCore test(1);
    QCOMPARE(test.core.rotation.setInterval(seconds), used);
    QCOMPARE(test.core.rotation.interval(), used);
    QCOMPARE(qint64(test.timer.interval()), used * 1000);
}

void CoreRotationTest::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    {
        TestCore saved(4, file);
        saved.core.collection.setCurrent(2);
        saved.core.rotation.setInterval(90);
        saved.core.rotation.setRandom(false);
        saved.core.rotation.SetActive(true);
        QVERIFY(
            saved.core.settings.SaveSettings(saved.core.collection, saved.core.rotation, false).isEmpty());
    }
    TestCore loaded(0, file);
    bool enabled = false;
    bool preview = true;
    QVERIFY(loaded.core.settings.LoadSettings(loaded.core.collection, loaded.core.rotation, enabled, preview)
                .isEmpty());
    QCOMPARE(loaded.core.collection.count(), 4);
    QCOMPARE(loaded.core.collection.current(), 2);
    QCOMPARE(loaded.core.collection.items()[3]->Name, QByteArray("Picture 3"));
    QCOMPARE(loaded.core.collection.items()[3]->Style, TWallpaperStyle(0));
    QCOMPARE(loaded.core.rotation.interval(), 90);
    QVERIFY(!loaded.core.rotation.random());
    QVERIFY(enabled);
    QVERIFY(!preview);
    // Loading switches nothing on: that is the front end's to do.
    QVERIFY(!loaded.core.rotation.active());
}

QTEST_GUILESS_MAIN(CoreRotationTest)
#include "tst_core_rotation.moc"
