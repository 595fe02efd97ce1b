// SPDX-License-Identifier: GPL-3.0-or-later
// The rotation without a window: the timer is ticked by hand, the desktop records what it is
// asked to show. The orders, the history of shown pictures, the interval, the stored options.

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ManualTimer.h"
#include "NoAppError.h"
#include "RecordingDesktop.h"
#include "core/Core.h"

namespace {

// Shuffled rounds of this many entries, this many times.
constexpr int ShuffleEntries = 50;
// With 50 entries it is practically impossible that two fair rounds come out in the same order, so
// the shuffle test can ask for as many different orders as there are rounds.
constexpr int ShuffleRounds = 20;

// Gives the same path that TestCore's constructor gives entry i, so a test can tell which entry
// was shown wherever a sort or a delete has moved it.
QByteArray file(int i)
{
    return "/p/" + QByteArray::number(i) + ".jpg";
}

struct TestCore
{
    explicit TestCore(int entries, const QString &settingsFile = QString())
        : core({ settingsFile, &desktop, &random, &timer })
    {
        // Styles go 0, 1, 2, 0 and so on: entry 3 gets 3 % 3 = 0, which settingsRoundTrip checks
        // after loading.
        for (int i = 0; i < entries; ++i)
            core.collection.AppendItem("Picture " + QByteArray::number(i),
                "/p/" + QByteArray::number(i) + ".jpg", TWallpaperStyle(i % 3));
        core.collection.setCurrent(0);
    }

    // Putting the index back is enough here, where remove needs the id: an entry added at the end
    // moves none of those before it.
    void append(int i)
    {
        const int current = core.collection.current();
        core.collection.AppendItem("Picture " + QByteArray::number(i), file(i), 0);
        core.collection.setCurrent(current);
    }
    // Deletes an entry by its file, keeping the current one current.
    void remove(const QByteArray &fileName)
    {
        // Deleting shifts the entries behind it, so the current one is remembered by id: with
        // entry 4 current, deleting entry 1 leaves it at index 3. The tests here delete entries
        // other than the current one, so the id is still in the list afterwards.
        const quint32 current = core.collection.currentId();
        const auto &items = core.collection.items();
        const auto found = std::find_if(
            items.begin(), items.end(), [&](const auto &item) { return item->FileName == fileName; });
        // The collection deletes its current entry, so the one to delete is made current first.
        // The file has to be in the list, since its position is used as found.
        core.collection.setCurrent(int(found - items.begin()));
        core.collection.deleteCurrent();
        core.collection.setCurrent(core.collection.indexOf(current));
    }
    // What was shown since the last call.
    QByteArrayList takeShown()
    {
        const QByteArrayList shown = desktop.shown;
        desktop.shown.clear();
        return shown;
    }

    // The order of the members matters: core is given pointers to the three above it, so it is
    // declared last, built after them and destroyed before them.
    RecordingDesktop desktop;
    // A fixed seed gives the same draws on each run, so a failing random or shuffle test fails
    // again when repeated.
    QRandomGenerator random { 1 };
    ManualTimer timer;
    Core core;
};

} // namespace

class CoreRotationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs a test once for each row added by the slot of the same name ending in _data, so
    // the two names have to be changed together.
    void cycleTicks_data();
    void cycleTicks();
    void randomTicksStayInTheList();
    void nothingTicksWhileOffOrEmpty();
    void switchingOnShowsAtOnceButNeverForAnEmptyList();
    void aTickThatCannotShowIsReportedAndRotationGoesOn();
    void nextPreviousAndChoiceStartAFullInterval_data();
    void nextPreviousAndChoiceStartAFullInterval();
    void previousAndNextWalkTheHistory();
    void historyFollowsEntriesThroughSortEditAndDelete();
    void historyHoldsTheLast100();
    void shuffleDealsEachEntryOnceARound();
    void shuffleWithFewEntries();
    void shuffleTakesInAddedAndLetsGoOfDeletedEntries();
    void intervals_data();
    void intervals();
    void settingsRoundTrip();
    void storedOrders_data();
    void storedOrders();
};

void CoreRotationTest::cycleTicks_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current");
    // The index that should be current after each tick, one number a tick.
    QTest::addColumn<QList<int>>("visited");

    QTest::newRow("from the first") << 3 << 0 << QList<int> { 1, 2, 0, 1 };
    QTest::newRow("from the last, wrapping") << 3 << 2 << QList<int> { 0, 1 };
    QTest::newRow("one entry") << 1 << 0 << QList<int> { 0, 0 };
    // With no current entry the cycle starts at the top: the first tick gives 0, the second 1. A
    // current set past the end does the same.
    QTest::newRow("from none") << 2 << -1 << QList<int> { 0, 1 };
    QTest::newRow("from past the end") << 2 << 5 << QList<int> { 0, 1 };
}

void CoreRotationTest::cycleTicks()
{
    QFETCH(int, entries);
    QFETCH(int, current);
    QFETCH(QList<int>, visited);

    TestCore test(entries);
    test.core.rotation.setOrder(Rotation::Order::Cycle);
    test.core.rotation.SetActive(true);
    // Switching on has already shown entry 0. That is dropped so that the list holds the ticks
    // alone.
    test.desktop.shown.clear();
    // Set after switching on, so that the first tick, not the showing at the start, meets the
    // position under test.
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

// No order is set, so this runs the one Rotation starts with. After 200 draws from 5 entries, one
// that never came up would mean that it cannot be drawn.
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
    // One picture from switching on and 200 from the ticks: drawing the entry that is already
    // current still shows it again.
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
    // Switching on was turned down for the empty list, so this tick finds rotation off and must
    // neither show anything nor switch it on.
    Q_EMIT empty.timer.timeout();
    QVERIFY(!empty.core.rotation.active());
    QVERIFY(empty.desktop.shown.isEmpty());
}

void CoreRotationTest::switchingOnShowsAtOnceButNeverForAnEmptyList()
{
    TestCore test(3);
    // Entry 2 rather than 0, to tell that switching on shows the current entry: moving on first
    // would show entry 0, starting from the top would too.
    test.core.collection.setCurrent(2);
    QSignalSpy changed(&test.core.rotation, &Rotation::activeChanged);
    test.core.rotation.SetActive(true);
    QVERIFY(test.core.rotation.active());
    QVERIFY(test.timer.isCounting());
    QCOMPARE(test.desktop.shown, QByteArrayList { "/p/2.jpg" });
    test.core.rotation.SetActive(false);
    QVERIFY(!test.timer.enabled());
    // One signal for on and one for off, the second carrying false.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    TestCore empty(0);
    empty.core.rotation.SetActive(true);
    QVERIFY(!empty.core.rotation.active());
    // The timer must stay off too, or it would go on ticking for a rotation that says it is off.
    QVERIFY(!empty.timer.enabled());
}

void CoreRotationTest::aTickThatCannotShowIsReportedAndRotationGoesOn()
{
    TestCore test(3);
    test.core.rotation.setOrder(Rotation::Order::Cycle);
    test.core.rotation.SetActive(true);
    QSignalSpy errors(&test.core.rotation, &Rotation::unattendedError);
    QSignalSpy ticked(&test.core.rotation, &Rotation::ticked);

    // Not set back before the second tick, which shows its picture all the same: a refusal holds
    // for one request.
    test.desktop.refuse = true;
    test.timer.tick();
    QCOMPARE(errors.count(), 1);
    // The tick had already moved on to entry 1 when the desktop refused. Nobody called for this
    // picture, so the failure comes as a signal and not as an exception out of the tick.
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("The desktop refused /p/1.jpg"));
    QCOMPARE(ticked.count(), 0);
    QVERIFY(test.timer.isCounting());

    test.timer.tick();
    // The refused entry is not tried again: the cycle goes on from 1 to 2, and ticked counts the
    // picture that was shown.
    QCOMPARE(test.core.collection.current(), 2);
    QCOMPARE(test.desktop.shown.last(), QByteArray("/p/2.jpg"));
    QCOMPARE(ticked.count(), 1);
}

void CoreRotationTest::nextPreviousAndChoiceStartAFullInterval_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("current"); // after the command

    // Entry 1 is shown after entry 0 before each command.
    for (const auto &[command, current] : { std::pair { "next", 2 }, { "previous", 0 }, { "choice", 0 } }) {
        QTest::addRow("%s while on", command) << true << false << command << current;
        // The same index is expected as without the refusal: the desktop turning the picture down
        // does not take the current entry back. There is no refused row for rotation off.
        QTest::addRow("%s while on, refused", command) << true << true << command << current;
        QTest::addRow("%s while off", command) << false << false << command << current;
    }
}

void CoreRotationTest::nextPreviousAndChoiceStartAFullInterval()
{
    QFETCH(bool, active);
    QFETCH(bool, refuse);
    QFETCH(QString, command);
    QFETCH(int, current);

    TestCore test(3);
    test.core.rotation.setOrder(Rotation::Order::Cycle);
    // Puts entry 0 into the history and the next line entry 1, so that Previous has a step to go
    // back to.
    QVERIFY_NO_APP_ERROR(test.core.rotation.ShowCurrent());
    test.core.rotation.nextPicture();
    test.core.rotation.SetActive(active);
    test.desktop.shown.clear();
    // Counted after switching on, so that the difference at the end is the command's own doing.
    const int restarts = test.timer.restarts();

    test.desktop.refuse = refuse;
    try {
        if (command == QLatin1String("choice"))
            test.core.rotation.chooseEntry(0);
        else if (command == QLatin1String("previous"))
            QVERIFY(test.core.rotation.previousPicture());
        else
            QVERIFY(test.core.rotation.nextPicture());
        // Reached when the command did not throw, which is right only if nothing was refused. The
        // catch below checks the reverse, so a refusal that passes in silence fails the test as
        // well.
        QVERIFY(!refuse);
    } catch (const AppError &) {
        QVERIFY(refuse);
    }
    QCOMPARE(test.core.collection.current(), current);
    // Next and Previous show the picture also while rotation is off; a choice only while it runs.
    const bool shows = !refuse && (active || command != QLatin1String("choice"));
    QCOMPARE(test.desktop.shown.size(), shows ? 1 : 0);
    QCOMPARE(test.timer.enabled(), active);
    // A running rotation starts its interval afresh exactly once, also after a refusal. While it
    // is off, the command must not start the timer.
    QCOMPARE(test.timer.restarts(), restarts + (active ? 1 : 0));
}

void CoreRotationTest::previousAndNextWalkTheHistory()
{
    TestCore test(20);
    test.core.rotation.SetActive(true);
    for (int i = 0; i < 6; ++i)
        test.timer.tick();
    QByteArrayList shown = test.takeShown();
    // A random draw may give the same entry twice in a row: that is one step of the history.
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    // The walk below goes three steps back, which takes four pictures in the history.
    QVERIFY(shown.size() >= 4);
    const qsizetype last = shown.size() - 1;

    for (qsizetype back = 1; back <= 3; ++back) {
        QVERIFY(test.core.rotation.previousPicture());
        QCOMPARE(test.desktop.shown.last(), shown[last - back]);
    }
    // Ticks and Next walk forward through what was shown after it, then draw anew.
    test.timer.tick();
    // Three steps back stood at last - 3, so the tick gives last - 2 from the history instead of a
    // random draw.
    QCOMPARE(test.desktop.shown.last(), shown[last - 2]);
    QVERIFY(test.core.rotation.nextPicture());
    QCOMPARE(test.desktop.shown.last(), shown[last - 1]);
    QVERIFY(test.core.rotation.nextPicture());
    QCOMPARE(test.desktop.shown.last(), shown[last]);
    test.takeShown();
    // The history is used up here. A cycle makes the next new picture predictable, which a random
    // draw would not be.
    test.core.rotation.setOrder(Rotation::Order::Cycle);
    QVERIFY(test.core.rotation.nextPicture());
    // The history holds ids, so the entry is looked up in the list to find the one after it. At
    // index 19 that gives 20, and 20 % 20 wraps to entry 0.
    const int after
        = test.core.collection.indexOf(test.core.rotation.history().entries()[size_t(last)].id) + 1;
    QCOMPARE(test.takeShown(), QByteArrayList { file(after % 20) });

    // Back to the first picture: no earlier one, and nothing happens.
    while (test.core.rotation.previousPicture()) { }
    QCOMPARE(test.desktop.shown.last(), shown.first());
    test.takeShown();
    const int restarts = test.timer.restarts();
    QVERIFY(!test.core.rotation.previousPicture());
    QVERIFY(test.desktop.shown.isEmpty());
    // A Previous with nowhere to go must not put off the next tick either.
    QCOMPARE(test.timer.restarts(), restarts);

    // A picture chosen in the middle of the history drops what lay ahead of it.
    test.core.rotation.chooseEntry(19);
    // The history is now the first picture and entry 19: one step back and one forward reach both
    // ends, and the old pictures after the first are gone.
    QVERIFY(test.core.rotation.previousPicture());
    QCOMPARE(test.desktop.shown.last(), shown.first());
    QVERIFY(test.core.rotation.nextPicture());
    QCOMPARE(test.desktop.shown.last(), file(19));

    TestCore empty(0);
    QVERIFY(!empty.core.rotation.nextPicture());
    QVERIFY(!empty.core.rotation.previousPicture());
}

void CoreRotationTest::historyFollowsEntriesThroughSortEditAndDelete()
{
    // Named so that a sort by name reverses the list.
    TestCore test(0);
    for (int i = 0; i < 6; ++i)
        test.core.collection.AppendItem("Picture " + QByteArray::number(5 - i), file(i), 0);
    // The history will be entries 0 to 4, with its place at 4. Entry 5 has the name "Picture 0"
    // and comes first after the sort.
    test.core.collection.setCurrent(0);
    test.core.rotation.setOrder(Rotation::Order::Cycle);
    test.core.rotation.SetActive(true);
    for (int i = 0; i < 4; ++i)
        test.timer.tick();
    QCOMPARE(test.takeShown(), (QByteArrayList { file(0), file(1), file(2), file(3), file(4) }));

    test.core.collection.sortBy(0);
    QCOMPARE(test.core.collection.items().front()->FileName, file(5));
    test.core.rotation.SetActive(false);
    // Entry 3 now shows another file; entry 2 and entry 0 are deleted.
    test.core.collection.setCurrent(test.core.collection.indexOf(test.core.collection.items()[2]->Id));
    // Sorted by name the files run 5 4 3 2 1 0, so index 2 is the entry of file 3.
    QCOMPARE(test.core.collection.currentItem()->FileName, file(3));
    const TWallpaperItem &entry3 = *test.core.collection.currentItem();
    test.core.collection.editEntry(
        test.core.collection.current(), entry3.Name, "/p/edited.jpg", entry3.Style);
    test.remove(file(2));
    test.remove(file(0));
    // Makes entry 1 current, away from the history's place at entry 4. Previous must still go from
    // 4 to 3, so it steps through the history and not from the current entry.
    test.core.collection.setCurrent(test.core.collection.count() - 1);

    QVERIFY(test.core.rotation.previousPicture());
    QVERIFY(test.core.rotation.previousPicture());
    QVERIFY(!test.core.rotation.previousPicture());
    // Of the history 0 1 2 3 4 the deletes leave 1 3 4. The edited entry kept its id, so its step
    // stays and shows the new file.
    QCOMPARE(test.takeShown(), (QByteArrayList { "/p/edited.jpg", file(1) }));
    QVERIFY(test.core.rotation.nextPicture());
    QVERIFY(test.core.rotation.nextPicture());
    QCOMPARE(test.takeShown(), (QByteArrayList { "/p/edited.jpg", file(4) }));
    // Past the history, the cycle goes on from entry 4 in the sorted list: 5 4 3 1.
    QVERIFY(test.core.rotation.nextPicture());
    QCOMPARE(test.takeShown(), QByteArrayList { "/p/edited.jpg" });

    // Two showings of one entry that a delete made neighbours are one step: 1, 4, 1 without 4.
    TestCore merged(3);
    merged.core.rotation.setOrder(Rotation::Order::Cycle);
    // While rotation is off a choice shows nothing, so ShowCurrent follows each one to put it into
    // the history: 0, 1, 0. Without entry 1 that is 0, 0, which counts as one step and leaves no
    // earlier picture.
    QVERIFY_NO_APP_ERROR(merged.core.rotation.ShowCurrent());
    merged.core.rotation.chooseEntry(1);
    QVERIFY_NO_APP_ERROR(merged.core.rotation.ShowCurrent());
    merged.core.rotation.chooseEntry(0);
    QVERIFY_NO_APP_ERROR(merged.core.rotation.ShowCurrent());
    merged.remove(file(1));
    QVERIFY(!merged.core.rotation.previousPicture());
}

void CoreRotationTest::historyHoldsTheLast100()
{
    TestCore test(150);
    test.core.rotation.setOrder(Rotation::Order::Cycle);
    QVERIFY_NO_APP_ERROR(test.core.rotation.ShowCurrent());
    for (int i = 1; i < 150; ++i)
        test.core.rotation.nextPicture();
    test.takeShown();
    int steps = 0;
    while (test.core.rotation.previousPicture())
        ++steps;
    // Standing on the newest of 100 pictures leaves 99 steps back: from entry 149 to 149 - 99 =
    // 50. The entries before 50 have dropped out.
    QCOMPARE(steps, PictureHistory::Length - 1);
    QCOMPARE(test.desktop.shown.last(), file(50));
}

void CoreRotationTest::shuffleDealsEachEntryOnceARound()
{
    TestCore test(ShuffleEntries);
    test.core.rotation.setOrder(Rotation::Order::Shuffle);
    test.core.rotation.SetActive(true);
    // The picture shown on switching on is not part of a round: the 50 ticks that follow deal all
    // 50 entries, entry 0 among them.
    QCOMPARE(test.takeShown(), QByteArrayList { file(0) });

    QByteArray previous = file(0);
    QSet<QByteArrayList> orders;
    for (int round = 0; round < ShuffleRounds; ++round) {
        for (int i = 0; i < ShuffleEntries; ++i)
            test.timer.tick();
        const QByteArrayList shown = test.takeShown();
        // 50 ticks with 50 different files means that none came twice and none was left out.
        QCOMPARE(QSet<QByteArray>(shown.begin(), shown.end()).size(), ShuffleEntries);
        // The seam between rounds: a new round must not open with the picture that closed the last
        // one. The first round is held against entry 0, shown on switching on.
        QVERIFY2(shown.first() != previous, qPrintable(QStringLiteral("round %1").arg(round)));
        previous = shown.last();
        orders << shown;
    }
    QCOMPARE(orders.size(), ShuffleRounds);
}

void CoreRotationTest::shuffleWithFewEntries()
{
    // Two entries: never the same twice in a row, so they take turns.
    TestCore two(2);
    two.core.rotation.setOrder(Rotation::Order::Shuffle);
    two.core.rotation.SetActive(true);
    for (int i = 0; i < 40; ++i)
        two.timer.tick();
    const QByteArrayList shown = two.takeShown();
    // After 0 a round has to open with 1 and so closes with 0, which makes the next one open with
    // 1 again. The even places therefore hold file 0 and the odd ones file 1.
    for (qsizetype i = 0; i < shown.size(); ++i)
        QCOMPARE(shown[i], file(int(i % 2)));

    TestCore one(1);
    one.core.rotation.setOrder(Rotation::Order::Shuffle);
    one.core.rotation.SetActive(true);
    one.timer.tick();
    one.timer.tick();
    // With one entry a repeat cannot be avoided, so it is shown again on each tick: once for
    // switching on and twice for the ticks.
    QCOMPARE(one.takeShown(), (QByteArrayList { file(0), file(0), file(0) }));
}

void CoreRotationTest::shuffleTakesInAddedAndLetsGoOfDeletedEntries()
{
    TestCore test(10);
    test.core.rotation.setOrder(Rotation::Order::Shuffle);
    test.core.rotation.SetActive(true);
    test.takeShown();
    for (int i = 0; i < 5; ++i)
        test.timer.tick();
    const QByteArrayList seen = test.takeShown();
    QSet<QByteArray> toCome;
    for (int i = 0; i < 10; ++i)
        toCome << file(i);
    for (const QByteArray &fileName : seen)
        toCome.remove(fileName);
    QCOMPARE(toCome.size(), 5);

    // Two of those still to come and one already seen are deleted; three entries are added.
    const QList<QByteArray> waiting = toCome.values();
    // The entry seen last is the current one, so the deleted one is taken from earlier in the
    // round. The names come from a copy, since toCome changes inside the loop.
    for (const QByteArray &fileName : { waiting[0], waiting[1], seen[1] }) {
        test.remove(fileName);
        toCome.remove(fileName);
    }
    for (int i = 10; i < 13; ++i) {
        test.append(i);
        toCome << file(i);
    }
    // The round now has 5 - 2 + 3 = 6 entries to go. Added entries join the round under way
    // instead of waiting for the next.
    for (qsizetype i = 0; i < toCome.size(); ++i)
        test.timer.tick();
    const QByteArrayList rest = test.takeShown();
    QCOMPARE(QSet<QByteArray>(rest.begin(), rest.end()), toCome);
    // The sets being equal would not show a repeat; the same size as well means that each came
    // once.
    QCOMPARE(rest.size(), toCome.size());

    // Then a whole new round of what is there now.
    for (int i = 0; i < test.core.collection.count(); ++i)
        test.timer.tick();
    const QByteArrayList next = test.takeShown();
    // 10 - 3 + 3 = 10 entries, among them those seen before the deletes, which may come again now.
    QCOMPARE(QSet<QByteArray>(next.begin(), next.end()).size(), test.core.collection.count());
    QVERIFY(next.first() != rest.last());
}

void CoreRotationTest::intervals_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("used");

    QTest::newRow("one second") << qint64(1) << qint64(1);
    QTest::newRow("a day") << qint64(86400) << qint64(86400);
    QTest::newRow("a week") << qint64(604800) << qint64(604800);
    QTest::newRow("zero") << qint64(0) << qint64(300);
    QTest::newRow("negative") << qint64(-5) << qint64(300);
    QTest::newRow("the longest") << Rotation::LongestInterval << Rotation::LongestInterval;
    // A value out of range falls back to 300 seconds. It is not cut to the nearest allowed one, so
    // one second too many gives 300 and not the longest.
    QTest::newRow("past the longest") << Rotation::LongestInterval + 1 << qint64(300);
}

void CoreRotationTest::intervals()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, used);

    TestCore test(1);
    QCOMPARE(test.core.rotation.setInterval(seconds), used);
    QCOMPARE(test.core.rotation.interval(), used);
    // Rotation counts in seconds and the timer in milliseconds: a day is 86400 in one and 86400000
    // in the other.
    QCOMPARE(qint64(test.timer.interval()), used * 1000);
}

void CoreRotationTest::settingsRoundTrip()
{
    QTemporaryDir dir;
    // The folder in this path does not exist yet, so saving has to create it.
    const QString file = dir.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    {
        // In a block of its own, so that the first Core is gone before the second reads the file.
        TestCore saved(4, file);
        saved.core.collection.setCurrent(2);
        saved.core.rotation.setInterval(90);
        saved.core.rotation.setOrder(Rotation::Order::Cycle);
        saved.core.rotation.SetActive(true);
        QVERIFY(
            saved.core.settings.SaveSettings(saved.core.collection, saved.core.rotation, false).isEmpty());
    }
    TestCore loaded(0, file);
    // Both flags start as the opposite of what was saved, so the checks below fail if loading
    // leaves them untouched.
    bool enabled = false;
    bool preview = true;
    QVERIFY(loaded.core.settings.LoadSettings(loaded.core.collection, loaded.core.rotation, enabled, preview)
                .isEmpty());
    QCOMPARE(loaded.core.collection.count(), 4);
    QCOMPARE(loaded.core.collection.current(), 2);
    QCOMPARE(loaded.core.collection.items()[3]->Name, QByteArray("Picture 3"));
    QCOMPARE(loaded.core.collection.items()[3]->Style, TWallpaperStyle(0));
    QCOMPARE(loaded.core.rotation.interval(), 90);
    QCOMPARE(loaded.core.rotation.order(), Rotation::Order::Cycle);
    QVERIFY(enabled);
    QVERIFY(!preview);
    // Loading switches nothing on: that is the front end's to do.
    QVERIFY(!loaded.core.rotation.active());
}

void CoreRotationTest::storedOrders_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<Rotation::Order>("order");
    QTest::addColumn<QByteArray>("savedBack");
    QTest::addColumn<QString>("name");

    QTest::newRow("0") << QByteArray("0") << Rotation::Order::Cycle << QByteArray("0") << "cycle";
    QTest::newRow("1") << QByteArray("1") << Rotation::Order::Random << QByteArray("1") << "random";
    QTest::newRow("2") << QByteArray("2") << Rotation::Order::Shuffle << QByteArray("2") << "shuffle";
    // Other numbers read as they always did: 1 or more random, else cyclic.
    QTest::newRow("5") << QByteArray("5") << Rotation::Order::Random << QByteArray("1") << "random";
    QTest::newRow("-3") << QByteArray("-3") << Rotation::Order::Cycle << QByteArray("0") << "cycle";
    // Text is not taken as 0, which would mean cycle, but gives random.
    QTest::newRow("not a number") << QByteArray("two") << Rotation::Order::Random << QByteArray("1")
                                  << "random";
}

void CoreRotationTest::storedOrders()
{
    QFETCH(QByteArray, stored);
    QFETCH(Rotation::Order, order);
    QFETCH(QByteArray, savedBack);
    QFETCH(QString, name);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tapestrel.reg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The order is the one value in the file, so loading also has to manage without the others.
    file.write(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Random\"=\"" + stored + "\"\n");
    // Closing writes out what QFile still buffers; without it the load below could find the file
    // empty.
    file.close();

    TestCore test(0, path);
    bool enabled = false;
    bool preview = false;
    QVERIFY(test.core.settings.LoadSettings(test.core.collection, test.core.rotation, enabled, preview)
                .isEmpty());
    QCOMPARE(test.core.rotation.order(), order);
    QCOMPARE(orderName(order), name);
    QVERIFY(test.core.settings.SaveSettings(test.core.collection, test.core.rotation, preview).isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The closing quote and the line end are part of the match, so a longer number that begins
    // with the same digit does not pass. On failure the whole saved file is printed.
    QVERIFY2(saved.contains("\"Random\"=\"" + savedBack + "\"\n"), saved.constData());
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(CoreRotationTest)
#include "tst_core_rotation.moc"
