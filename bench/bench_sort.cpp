// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the list by each column (a click on its header), beside std::sort of the same entries
// ordered by memcmp of the same key: the least a sort of those entries can cost.
// Usage: tests/run-isolated.sh build/bench/bench_sort   (runs on Qt's offscreen platform)

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "desktop/UnavailableDesktop.h"
#include "gui/MainUnit.h"
#include "system/AppError.h"
#include "system/IntegerText.h"
#include "system/PlatformTimer.h"

namespace {

constexpr int kRuns = 7;

bool memcmpLess(const QByteArray &a, const QByteArray &b)
{
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return c != 0 ? c < 0 : a.size() < b.size();
}

template<typename F> double timed(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Puts the entries in the same shuffled order before every run.
template<typename T> void shuffled(std::vector<T> &items)
{
    std::mt19937 generator(7);
    std::shuffle(items.begin(), items.end(), generator);
}

void measure(TMainForm &form, int count)
{
    form.SetActive(false);
    WallpaperItems &items = form.collection().itemsForLoading();
    items.clear();
    for (int i = 0; i < count; ++i) {
        const QByteArray stem = "IMG_2023" + intToStr(100000 + i) + "_" + intToStr(123456 + i);
        items.push_back(std::make_unique<TWallpaperItem>(TWallpaperItem {
            stem, "/home/ana/Pictures/Holidays 2023/" + stem + ".jpg", TWallpaperStyle(i % 3) }));
    }
    std::vector<const TWallpaperItem *> peer;
    for (const auto &item : form.collection().items())
        peer.push_back(item.get());
    form.collection().setCurrent(0);
    form.RefreshList();
    // Sorting is offered while rotation runs. This desktop shows nothing: switching on ends with
    // its error, after rotation is on.
    try {
        form.SetActive(true);
    } catch (const AppError &) { }

    std::printf(
        "\n%d entries, median of %d runs (ms)   ours   memcmp std::sort   ratio   target\n", count, kRuns);
    const char *names[] = { "Name", "Style", "File Name" };
    for (int column = 0; column < 3; ++column) {
        std::vector<double> ours, floors;
        for (int run = 0; run < kRuns; ++run) {
            shuffled(items);
            form.collection().setCurrent(0);
            ours.push_back(timed([&] { form.ListViewColumnClick(&form, column); }));
            shuffled(peer);
            floors.push_back(timed([&] {
                std::sort(
                    peer.begin(), peer.end(), [column](const TWallpaperItem *a, const TWallpaperItem *b) {
                        if (column == 1)
                            return a->Style < b->Style;
                        return column == 0 ? memcmpLess(a->Name, b->Name)
                                           : memcmpLess(a->FileName, b->FileName);
                    });
            }));
        }
        std::printf("%-10s                              %7.1f  %7.1f           %5.2fx  <= 1.5x\n",
            names[column], median(ours), median(floors), medianRatio(ours, floors));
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
    std::printf("\nratio: median of the per-run ratios ours / std::sort; load average at the end: %s\n",
        loadAverage().c_str());
    return 0;
}
