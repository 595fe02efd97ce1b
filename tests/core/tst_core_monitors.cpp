// SPDX-License-Identifier: GPL-3.0-or-later
// A picture for each monitor, without a window: the entries each change puts on the monitors in
// each order, the history of what every monitor showed, a change of monitors, the stored option.

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ManualTimer.h"
#include "RecordingDesktop.h"
#include "core/Core.h"

namespace {

QByteArray file(int i)
{
    return "/p/" + QByteArray::number(i) + ".jpg";
}

// Side by side, left to right; the primary one is the middle one where there are three or more,
// so that the primary's entry is not simply the first monitor's.
std::vector<DesktopMonitor> monitorsInARow(int count)
{
    std::vector<DesktopMonitor> monitors;
    for (int i = 0; i < count; ++i)
        monitors.push_back({ "M" + QByteArray::number(i), QRect(i * 1920, 0, 1920, 1080), false });
    monitors[size_t(count >= 3 ? 1 : 0)].primary = true;
    return monitors;
}

// The monitors in the order they take entries: the primary, then the others left to right.
std::vector<int> drawOrder(const std::vector<DesktopMonitor> &monitors)
{
    std::vector<int> order;
    for (int i = 0; i < int(monitors.size()); ++i) {
        if (monitors[size_t(i)].primary)
            order.insert(order.begin(), i);
        else
            order.push_back(i);
    }
    return order;
}

struct TestCore
{
    explicit TestCore(int entries, int monitors, const QString &settingsFile = QString())
        : core({ settingsFile, &desktop, &random, &timer })
    {
        for (int i = 0; i < entries; ++i)
            core.collection.AppendItem("Picture " + QByteArray::number(i), file(i), TWallpaperStyle(i % 3));
        core.collection.setCurrent(0);
        desktop.monitorList = monitorsInARow(monitors);
        core.rotation.setPerMonitor(true);
    }

    // The last change's files in the order they were drawn.
    QByteArrayList lastDrawn() const
    {
        QByteArrayList drawn;
        for (const int i : drawOrder(desktop.monitorList))
            drawn << desktop.shownOnMonitors.last()[i];
        return drawn;
    }

    RecordingDesktop desktop;
    QRandomGenerator random { 7 };
    ManualTimer timer;
    Core core;
};

int indexOfFile(const QByteArray &name)
{
    return name.mid(3, name.size() - 7).toInt();
}

} // namespace

class CoreMonitorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachMonitorTakesAnEntry_data();
    void eachMonitorTakesAnEntry();
    void previousTakesEveryMonitorBack();
    void aChangeOfMonitorsShowsTheSamePictures();
    void withTheOptionOffAChangeShowsTheOnePictureAgain();
    void storedOption_data();
    void storedOption();
};

void CoreMonitorsTest::eachMonitorTakesAnEntry_data()
{
    QTest::addColumn<Rotation::Order>("order");
    QTest::addColumn<int>("monitors");
    QTest::addColumn<int>("entries");
    for (const auto &[orderName, order] :
        { std::pair { "cycle", Rotation::Order::Cycle }, std::pair { "random", Rotation::Order::Random },
            std::pair { "shuffle", Rotation::Order::Shuffle } }) {
        for (const int monitors : { 1, 2, 3 }) {
            for (const auto &[what, entries] : { std::pair { "fewer", monitors - 1 },
                     std::pair { "equal", monitors }, std::pair { "more", monitors + 4 } }) {
                if (entries > 0)
                    QTest::addRow("%s, %d monitors, %s entries", orderName, monitors, what)
                        << order << monitors << entries;
            }
        }
    }
}

void CoreMonitorsTest::eachMonitorTakesAnEntry()
{
    QFETCH(Rotation::Order, order);
    QFETCH(int, monitors);
    QFETCH(int, entries);

    TestCore test(entries, monitors);
    test.core.rotation.setOrder(order);
    test.core.rotation.SetActive(true);
    QByteArrayList drawnInTurn; // every change's entries, as drawn
    for (int change = 0; change < 6; ++change) {
        if (change > 0)
            test.timer.tick();
        QCOMPARE(test.desktop.shownOnMonitors.size(), change + 1);
        QCOMPARE(test.desktop.shownOnMonitors.last().size(), monitors);
        QVERIFY(test.desktop.shown.isEmpty());
        const QByteArrayList drawn = test.lastDrawn();
        // The primary monitor shows the list's current entry, and read-back names it.
        QCOMPARE(drawn.first(), file(test.core.collection.current()));
        QCOMPARE(test.desktop.currentWallpaper().FileName, drawn.first());
        // Distinct entries while the list has them; then they repeat, in the same turn.
        const QSet<QByteArray> distinct(drawn.begin(), drawn.end());
        QCOMPARE(distinct.size(), std::min(monitors, entries));
        for (int k = entries; k < monitors; ++k)
            QCOMPARE(drawn[k], drawn[k % entries]);
        drawnInTurn += drawn.mid(0, std::min(monitors, entries));
        QCOMPARE(test.core.rotation.onMonitors().size(), size_t(monitors));
        for (int m = 0; m < monitors; ++m) {
            QCOMPARE(test.core.rotation.onMonitors()[size_t(m)].monitor, "M" + QByteArray::number(m));
            QCOMPARE(test.core.rotation.onMonitors()[size_t(m)].item.FileName,
                test.desktop.shownOnMonitors.last()[m]);
        }
    }
    if (order == Rotation::Order::Cycle) {
        // One change goes on where the one before ended: the list in turn, across the changes.
        for (qsizetype i = 0; i < drawnInTurn.size(); ++i)
            QCOMPARE(drawnInTurn[i], file(int(i % entries)));
    }
    if (order == Rotation::Order::Shuffle && entries >= 2 * monitors) {
        // Within a round no entry comes twice, on any monitor.
        const QByteArrayList round = drawnInTurn.mid(monitors, entries - monitors);
        QCOMPARE(QSet<QByteArray>(round.begin(), round.end()).size(), round.size());
    }
}

void CoreMonitorsTest::previousTakesEveryMonitorBack()
{
    for (const Rotation::Order order : { Rotation::Order::Cycle, Rotation::Order::Random }) {
        TestCore test(30, 3);
        test.core.rotation.setOrder(order);
        test.core.rotation.SetActive(true);
        for (int i = 0; i < 3; ++i)
            test.timer.tick();
        const QList<QByteArrayList> changes = test.desktop.shownOnMonitors;
        QCOMPARE(changes.size(), 4);

        QVERIFY(test.core.rotation.previousPicture());
        QCOMPARE(test.desktop.shownOnMonitors.last(), changes[2]);
        QCOMPARE(file(test.core.collection.current()), test.lastDrawn().first());
        QVERIFY(test.core.rotation.previousPicture());
        QCOMPARE(test.desktop.shownOnMonitors.last(), changes[1]);
        QVERIFY(test.core.rotation.nextPicture());
        QCOMPARE(test.desktop.shownOnMonitors.last(), changes[2]);
        test.timer.tick();
        QCOMPARE(test.desktop.shownOnMonitors.last(), changes[3]);
        QCOMPARE(test.core.rotation.history().entries().size(), size_t(4));
        // Past the history: new entries on every monitor.
        QVERIFY(test.core.rotation.nextPicture());
        QCOMPARE(test.core.rotation.history().entries().size(), size_t(5));
        QVERIFY(!changes.contains(test.desktop.shownOnMonitors.last()));

        // An entry deleted since: the monitors show what is left of that change.
        while (test.core.rotation.previousPicture()) { }
        QCOMPARE(test.desktop.shownOnMonitors.last(), changes[0]);
        const QByteArray primary = test.lastDrawn().first();
        QVERIFY(test.core.rotation.nextPicture());
        QByteArray gone;
        for (const QByteArray &name : changes[0]) {
            if (name != primary && !changes[1].contains(name))
                gone = name;
        }
        QVERIFY(!gone.isEmpty());
        const quint32 onScreen = test.core.collection.currentId();
        test.core.collection.setCurrent(indexOfFile(gone));
        QCOMPARE(test.core.collection.currentItem()->FileName, gone);
        test.core.collection.deleteCurrent();
        test.core.collection.setCurrent(test.core.collection.indexOf(onScreen));
        QVERIFY(test.core.rotation.previousPicture());
        QVERIFY(!test.desktop.shownOnMonitors.last().contains(gone));
        QVERIFY(test.desktop.shownOnMonitors.last().contains(primary));
        QCOMPARE(test.desktop.shownOnMonitors.last().size(), 3);
    }
}

void CoreMonitorsTest::aChangeOfMonitorsShowsTheSamePictures()
{
    TestCore test(10, 3);
    test.core.rotation.setOrder(Rotation::Order::Random);
    test.core.rotation.SetActive(true);
    test.timer.tick();
    const QByteArrayList drawn = test.lastDrawn();
    const int current = test.core.collection.current();
    const size_t history = test.core.rotation.history().entries().size();
    QSignalSpy again(&test.core.rotation, &Rotation::shownAgain);

    // M0 unplugged and M2 resized: both that stay keep their pictures.
    test.desktop.monitorList
        = { { "M1", QRect(1920, 0, 1920, 1080), true }, { "M2", QRect(3840, 0, 1280, 1024), false } };
    test.core.rotation.monitorsChanged();
    QCOMPARE(test.desktop.shownOnMonitors.last(), (QByteArrayList { drawn[0], drawn[2] }));
    // Monitors added: first the picture no monitor shows now, then the pictures repeat in the
    // order drawn; none is drawn anew.
    test.desktop.monitorList = monitorsInARow(3);
    test.desktop.monitorList.push_back({ "M3", QRect(0, 1080, 800, 600), false });
    test.core.rotation.monitorsChanged();
    QCOMPARE(
        test.desktop.shownOnMonitors.last(), (QByteArrayList { drawn[1], drawn[0], drawn[2], drawn[0] }));
    QCOMPARE(test.core.rotation.onMonitors().back().monitor, QByteArray("M3"));

    QCOMPARE(again.size(), 2);
    QCOMPARE(test.core.collection.current(), current);
    QCOMPARE(test.core.rotation.history().entries().size(), history);
    QVERIFY(test.desktop.shown.isEmpty());

    // A picture that cannot be shown now is reported, as a tick's is.
    QSignalSpy errors(&test.core.rotation, &Rotation::unattendedError);
    test.desktop.refuse = true;
    test.core.rotation.monitorsChanged();
    QCOMPARE(errors.size(), 1);
}

void CoreMonitorsTest::withTheOptionOffAChangeShowsTheOnePictureAgain()
{
    TestCore test(10, 2);
    test.core.rotation.setPerMonitor(false);
    // Nothing shown yet by this copy: nothing to show again.
    test.core.rotation.monitorsChanged();
    QVERIFY(test.desktop.shown.isEmpty());

    test.core.rotation.SetActive(true);
    test.timer.tick();
    const QByteArray shown = test.desktop.shown.last();
    test.desktop.monitorList = monitorsInARow(3);
    test.core.rotation.monitorsChanged();
    QCOMPARE(test.desktop.shown.last(), shown);
    QVERIFY(test.desktop.shownOnMonitors.isEmpty());
    QCOMPARE(test.core.rotation.onMonitors().size(), size_t(1));
}

void CoreMonitorsTest::storedOption_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("perMonitor");
    QTest::addColumn<QByteArray>("savedBack");
    QTest::newRow("absent") << QByteArray() << false << QByteArray("\"PerMonitor\"=\"0\"");
    QTest::newRow("0") << QByteArray("\"PerMonitor\"=\"0\"\n") << false << QByteArray("\"PerMonitor\"=\"0\"");
    QTest::newRow("1") << QByteArray("\"PerMonitor\"=\"1\"\n") << true << QByteArray("\"PerMonitor\"=\"1\"");
    QTest::newRow("3") << QByteArray("\"PerMonitor\"=\"3\"\n") << true << QByteArray("\"PerMonitor\"=\"1\"");
}

void CoreMonitorsTest::storedOption()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, perMonitor);
    QFETCH(QByteArray, savedBack);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tapestrel.reg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n" + stored);
    file.close();

    TestCore test(0, 1, path);
    test.core.rotation.setPerMonitor(!perMonitor);
    bool enabled = false;
    bool preview = false;
    QVERIFY(test.core.settings.LoadSettings(test.core.collection, test.core.rotation, enabled, preview)
                .isEmpty());
    QCOMPARE(test.core.rotation.perMonitor(), perMonitor);
    QVERIFY(test.core.settings.SaveSettings(test.core.collection, test.core.rotation, preview).isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(savedBack), savedBack.constData());
}

QTEST_GUILESS_MAIN(CoreMonitorsTest)
#include "tst_core_monitors.moc"
