// SPDX-License-Identifier: GPL-3.0-or-later
// Saving and loading 100,000 and 1,000,000 list entries of about 80 bytes through the settings
// store, beside copying and syncing the same file with cp and sync (the least any durable save can
// cost), and the memory a save and a load take beside the size of the file.
// Usage: bench_settings_store [FOLDER]   (default: a temporary folder under the system's temp)
// The figures mean most when FOLDER is on the file system that holds ~/.config.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "core/EntryText.h"
#include "core/StoredList.h"
#include "settings/SettingsStore.h"
#include "system/IntegerText.h"

namespace {

const QByteArray kKey = "Software\\Orvendale\\Tapestrel";

std::vector<TWallpaperItem> makeItems(int count)
{
    std::vector<TWallpaperItem> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QByteArray stem = "IMG_2023" + intToStr(100000 + i) + "_" + intToStr(123456 + i);
        items.push_back(
            { stem, "/home/ana/Pictures/Holidays 2023/" + stem + ".jpg", TWallpaperStyle(i % 3) });
    }
    return items;
}

// What the program knows of the file it last read or wrote, kept from one load or save to the next
// as the program keeps it.
SettingsFileStamp stamp;

// What saving the settings does: open, write the options, replace the list, commit. With the stamp
// a save that finds the file as the program left it does not read the list it replaces; without,
// as after another program changed the file, it reads and checks all of it.
void save(const QString &file, const std::vector<TWallpaperItem> &items, bool withStamp = true)
{
    SettingsStore store(file, kKey, FileIo::system(), "List", StreamedValue(), withStamp ? &stamp : nullptr);
    store.writeInteger("", "Enabled", 1);
    store.writeInteger("", "Interval", 300);
    store.writeInteger("", "Random", 1);
    store.writeInteger("", "Current", 0);
    store.writeInteger("EditDialog", "Preview", 1);
    store.eraseSection("List");
    store.writeSectionValues(
        "List", items.size(), [&items](size_t i, QByteArray &text) { appendEntryText(text, items[i]); });
    store.commit();
}

// What loading does: open the store, which reads the file and makes the entries as it goes.
std::vector<std::unique_ptr<TWallpaperItem>> load(const QString &file)
{
    std::vector<std::unique_ptr<TWallpaperItem>> items;
    StoredListReader list(items);
    SettingsStore store(
        file, kKey, FileIo::system(), "List",
        [&list](size_t place, const HiveValue &value) { list.take(place, value); }, &stamp);
    list.finish();
    return items;
}

double copyAndSync(const QString &from, const QString &to)
{
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("cp"), { from, to }) != 0
        || QProcess::execute(QStringLiteral("sync"), { to }) != 0)
        std::fprintf(stderr, "cp or sync failed\n");
    return double(timer.nsecsElapsed()) / 1e6;
}

template<typename F> double timed(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

int measure(const QString &folder, int entries, int runs, int warmups)
{
    const QString file = folder + QStringLiteral("/Orvendale/Tapestrel.reg");
    const QString copy = folder + QStringLiteral("/copy.reg");
    const std::vector<TWallpaperItem> items = makeItems(entries);

    std::vector<double> saves, fullSaves, loads, floors;
    for (int run = 0; run < warmups + runs; ++run) {
        // Alternate ours and the floor (save, floor, load, save, ...), so that both see the same
        // load on the machine; the ratios are taken pair by pair.
        const double full = timed([&] { save(file, items, false); });
        const double s = timed([&] { save(file, items); });
        const double f = copyAndSync(file, copy);
        size_t loaded = 0;
        const double l = timed([&] { loaded = load(file).size(); });
        if (loaded != items.size()) {
            std::fprintf(stderr, "loaded %zu entries, expected %zu\n", loaded, items.size());
            return 1;
        }
        if (run >= warmups) {
            saves.push_back(s);
            fullSaves.push_back(full);
            loads.push_back(l);
            floors.push_back(f);
        }
    }

    // Memory: what a save adds at its peak, and what a load holds afterwards and at its peak.
    const double fileMiB = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    const double savePeak = extraPeakMiB([&] { save(file, items); });
    malloc_trim(0);
    const long beforeLoad = statusKiB("VmRSS");
    std::vector<std::unique_ptr<TWallpaperItem>> held;
    const double loadPeak = extraPeakMiB([&] { held = load(file); });
    malloc_trim(0);
    const double loadSteady = double(statusKiB("VmRSS") - beforeLoad) / 1024.0;

    const double floor = median(floors);
    std::printf("\n%d entries, settings file %.1f MiB, in %s (load average %s)\n", entries, fileMiB,
        qPrintable(folder), loadAverage().c_str());
    std::printf(
        "median of %d runs (ms)      ours    cp+sync floor   ratio (median of pairs)   limit\n", runs);
    std::printf("save (open, write, commit)  %7.1f  %7.1f        %5.2fx                    2x\n",
        median(saves), floor, medianRatio(saves, floors));
    std::printf("save, file changed by other %7.1f  %7.1f        %5.2fx\n", median(fullSaves), floor,
        medianRatio(fullSaves, floors));
    std::printf("load (open, parse entries)  %7.1f  %7.1f        %5.2fx\n", median(loads), floor,
        medianRatio(loads, floors));
    std::printf("save: extra peak %.1f MiB = %.2f x the file (limit 2 x)\n", savePeak, savePeak / fileMiB);
    std::printf("load: holds %.1f MiB after, %.1f MiB at its peak (%.2f x, limit 1.3 x)\n", loadSteady,
        loadPeak, loadPeak / loadSteady);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator keeps what it frees between runs, so that each timed step finds the heap as
    // warm as the one before it, whatever the previous step happened to free. (Without this, a
    // load timed right after a save that allocates little pays for faulting in fresh pages.)
    // Compare with MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ set likewise for a peer.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(
        argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-store-XXXXXX") : QString());
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    if (const int failed = measure(tmp.path() + QStringLiteral("/100k"), 100000, 15, 2))
        return failed;
    return measure(tmp.path() + QStringLiteral("/1M"), 1000000, 7, 1);
}
