// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one step of the rotation in each order, and of Previous and Next through the
// history, on 100,000 and 1,000,000 entries, beside a step in Random order (a single draw, the
// cheapest there is) measured by turns with them, and beside a display frame (16.7 ms), the most
// a step may hold the window up. Shuffle and Previous find an entry at once where it was last
// seen; after a delete has moved every entry they look through the list, which is measured too.
// The desktop does nothing here: only the choice of the entry is measured.
//
//   build/bench/bench_orders [rounds]

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "BenchFigures.h"
#include "core/Core.h"
#include "desktop/Desktop.h"
#include "system/TickTimer.h"

namespace {

constexpr int Steps = 200; // of each kind, each round

class NullDesktop : public Desktop
{
public:
    QString name() const override { return QStringLiteral("none"); }
    void showWallpaper(const ShownWallpaper &) override { }
    ShownWallpaper currentWallpaper() override { return {}; }
};

class IdleTimer : public TickTimer
{
public:
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    quint32 interval() const override { return m_interval; }
    void setInterval(quint32 milliseconds) override { m_interval = milliseconds; }
    bool isCounting() const override { return false; }
    qint64 remainingTime() const override { return -1; }

private:
    bool m_enabled = false;
    quint32 m_interval = 300000;
};

struct Bench
{
    explicit Bench(int entries)
        : core({ QString(), &desktop, &random, &timer })
    {
        for (int i = 0; i < entries; ++i)
            core.collection.AppendItem(
                "Picture " + QByteArray::number(i), "/p/" + QByteArray::number(i) + ".jpg", 0);
        core.collection.setCurrent(0);
    }

    // Microseconds per step, over steps calls.
    template<typename Step> double perStep(int steps, Step step)
    {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < steps; ++i)
            step();
        return clock.nsecsElapsed() / 1e3 / steps;
    }

    NullDesktop desktop;
    QRandomGenerator random { 1 };
    IdleTimer timer;
    Core core;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(3, app.arguments().value(1).toInt());

    std::printf("One step of the rotation, µs (median of %d rounds, taken by turns; load %s)\n\n", rounds,
        loadAverage().c_str());
    std::printf("%-10s %8s %8s %8s %10s %10s %10s %10s %10s %8s\n", "entries", "Random", "Cycle", "Shuffle",
        "new round", "Previous", "Next hist.", "Shuffle*", "Previous*", "frame");
    for (const int entries : { 100000, 1000000 }) {
        Bench bench(entries);
        Rotation &rotation = bench.core.rotation;
        Collection &collection = bench.core.collection;
        std::vector<double> random, cycle, shuffle, deal, previous, next, shuffleMoved, previousMoved, scan;
        for (int round = 0; round < rounds; ++round) {
            // What the round before left ahead in the history would be walked first.
            rotation.chooseEntry(0);
            rotation.setOrder(Rotation::Order::Random);
            random.push_back(bench.perStep(Steps, [&] { rotation.nextPicture(); }));
            rotation.setOrder(Rotation::Order::Cycle);
            cycle.push_back(bench.perStep(Steps, [&] { rotation.nextPicture(); }));
            // The first step deals the round; the ones after it take from it.
            rotation.setOrder(Rotation::Order::Shuffle);
            deal.push_back(bench.perStep(1, [&] { rotation.nextPicture(); }));
            shuffle.push_back(bench.perStep(Steps, [&] { rotation.nextPicture(); }));
            // A full history of entries at the end of the list, the farthest to look for.
            rotation.setOrder(Rotation::Order::Cycle);
            collection.setCurrent(entries - PictureHistory::Length - 1);
            for (int i = 0; i < PictureHistory::Length; ++i)
                rotation.nextPicture();
            previous.push_back(
                bench.perStep(PictureHistory::Length - 1, [&] { rotation.previousPicture(); }));
            next.push_back(bench.perStep(PictureHistory::Length - 1, [&] { rotation.nextPicture(); }));
            // * After a delete at the top, which moves every entry one up: a full history again.
            while (rotation.previousPicture()) { }
            for (int i = 1; i < PictureHistory::Length; ++i)
                rotation.nextPicture();
            rotation.setOrder(Rotation::Order::Shuffle);
            rotation.nextPicture();
            // A delete at the top before each, so that no entry is where it was last seen.
            const auto deleteFirst = [&collection] {
                const int current = collection.current();
                collection.setCurrent(0);
                collection.deleteCurrent();
                collection.setCurrent(current - 1);
            };
            deleteFirst();
            shuffleMoved.push_back(bench.perStep(20, [&] { rotation.nextPicture(); }));
            deleteFirst();
            previousMoved.push_back(bench.perStep(20, [&] { rotation.previousPicture(); }));
            collection.AppendItem("Again", "/p/again.jpg", 0);
            const quint32 lastId = collection.items().back()->Id;
            scan.push_back(bench.perStep(20, [&] { collection.indexOf(lastId); }));
        }
        std::printf("%-10d %8.2f %8.2f %8.2f %10.0f %10.2f %10.2f %10.0f %10.0f %8.0f\n", entries,
            median(random), median(cycle), median(shuffle), median(deal), median(previous), median(next),
            median(shuffleMoved), median(previousMoved), 16667.0);
        std::printf("%-10s %8s %8.1f %8.1f %10.0f %10.1f %10.1f %10.0f %10.0f   × Random\n", "", "1",
            medianRatio(cycle, random), medianRatio(shuffle, random), medianRatio(deal, random),
            medianRatio(previous, random), medianRatio(next, random), medianRatio(shuffleMoved, random),
            medianRatio(previousMoved, random));
        std::printf(
            "%-10s a look through the whole list takes %.0f µs; a shuffled round holds %.1f MiB (8 bytes "
            "an entry)\n\n",
            "", median(scan), entries * 8.0 / (1 << 20));
    }
    return 0;
}
