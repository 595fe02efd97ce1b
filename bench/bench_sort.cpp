// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the list by each column (a click on its header) from each starting order: the list as it
// was made, reversed, shuffled, and sorted by another column. Beside it, std::sort of the same
// keys in the same starting order, compared by memcmp (styles: as bytes): the least a comparison
// sort of those keys costs.
// Usage: tests/run-isolated.sh build/bench/bench_sort   (runs on Qt's offscreen platform)

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "desktop/UnavailableDesktop.h"
#include "gui/MainUnit.h"
#include "system/AppError.h"
#include "system/PlatformTimer.h"

namespace {

constexpr int Runs = 5;

template<typename F> double timed(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A collection as an import of camera folders makes it: folder after folder, each folder's files
// in the order the listing gave them, named after the file.
void makeEntries(WallpaperItems &items, int count)
{
    std::mt19937 random(26);
    const char *places[] = { "Holidays", "Family", "Garden", "Mountains", "Sea", "City", "Winter", "Birds" };
    items.clear();
    int folder = 0;
    while (int(items.size()) < count) {
        const QByteArray path = QByteArray("/home/ana/Pictures/") + places[folder % 8] + " "
            + QByteArray::number(2010 + folder / 8) + "/";
        const int files = std::min(count - int(items.size()), 500 + int(random() % 3000));
        for (int i = 0; i < files; ++i) {
            char stem[32];
            std::snprintf(stem, sizeof stem, "IMG_%04d%02d%02d_%06u", 2010 + folder / 8,
                int(random() % 12 + 1), int(random() % 28 + 1), unsigned(random() % 1000000));
            items.push_back(std::make_unique<TWallpaperItem>(
                TWallpaperItem { stem, path + stem + ".jpg", TWallpaperStyle(random() % 5) }));
        }
        ++folder;
    }
}

enum class Start
{
    Made,
    Reversed,
    Shuffled,
    ByAnotherColumn
};

void arrange(Collection &collection, Start start, int column)
{
    WallpaperItems &items = collection.itemsForLoading();
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a->Id < b->Id; });
    switch (start) {
    case Start::Made:
        break;
    case Start::Reversed:
        std::reverse(items.begin(), items.end());
        break;
    case Start::Shuffled: {
        std::mt19937 random(7);
        std::shuffle(items.begin(), items.end(), random);
        break;
    }
    case Start::ByAnotherColumn:
        collection.sortBy(column == 0 ? 2 : 0);
        break;
    }
    collection.setCurrent(0);
}

// std::sort of the column's keys, in the order the entries are in now.
double peerSort(const WallpaperItems &items, int column)
{
    if (column == 1) {
        std::vector<quint8> styles;
        styles.reserve(items.size());
        for (const auto &item : items)
            styles.push_back(item->Style);
        return timed([&] { std::sort(styles.begin(), styles.end()); });
    }
    std::vector<std::string_view> keys;
    keys.reserve(items.size());
    for (const auto &item : items) {
        const QByteArray &text = column == 0 ? item->Name : item->FileName;
        keys.emplace_back(text.constData(), size_t(text.size()));
    }
    return timed([&] {
        std::sort(keys.begin(), keys.end(), [](std::string_view a, std::string_view b) {
            const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
            return c != 0 ? c < 0 : a.size() < b.size();
        });
    });
}

void measure(TMainForm &form, int count)
{
    form.SetActive(false);
    makeEntries(form.collection().itemsForLoading(), count);
    form.collection().identifyNewEntries();
    form.collection().setCurrent(0);
    form.RefreshList();
    // Sorting is offered while rotation runs. This desktop shows nothing: switching on ends with
    // its error, after rotation is on.
    try {
        form.SetActive(true);
    } catch (const AppError &) { }

    std::printf(
        "\n%d entries, median of %d runs (ms)      click   std::sort   ratio   target\n", count, Runs);
    const char *columns[] = { "Name", "Style", "File Name" };
    const char *starts[] = { "as made", "reversed", "shuffled", "by another" };
    for (int column = 0; column < 3; ++column) {
        for (int start = 0; start < 4; ++start) {
            std::vector<double> ours, peers;
            for (int run = 0; run < Runs; ++run) {
                // Interleaved: the peer's sort, then ours, from the same starting order.
                arrange(form.collection(), Start(start), column);
                peers.push_back(peerSort(form.collection().items(), column));
                // The click, and its order put in place in the rows once sorted.
                ours.push_back(timed([&] {
                    form.ListViewColumnClick(&form, column);
                    form.collection().settleSort();
                    form.RefreshList();
                }));
            }
            std::printf("%-10s from %-10s             %7.1f  %7.1f     %5.2fx  <= 1.5x\n", columns[column],
                starts[start], median(ours), median(peers), medianRatio(ours, peers));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    QRandomGenerator random(1);
    UnavailableDesktop desktop(QStringLiteral("none"), QStringLiteral("sorting needs no desktop"));
    PlatformTimer timer;
    Core core({ tmp.filePath(QStringLiteral("Orvendale/Tapestrel.reg")), &desktop, &random, &timer });
    MainFormContext context;
    context.core = &core;
    TMainForm form(context);
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    measure(form, 100000);
    measure(form, 1000000);
    std::printf("\nclick: the header click (sort and list view); ratio: median of the per-run ratios\n"
                "click / std::sort; load average at the end: %s\n",
        loadAverage().c_str());
    return 0;
}
