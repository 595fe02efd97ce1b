// Saving and loading 100,000 list entries of about 80 bytes through the settings store, beside
// copying and syncing the same file with cp and sync (the least any durable save can cost).
// Usage: bench_settings_store [FOLDER]   (default: a temporary folder under the system's temp)
// The figures mean most when FOLDER is on the file system that holds ~/.config.

#include "BenchFigures.h"
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/IntegerText.h"
#include "platform/SettingsStore.h"
#include "wallpaper/EntryText.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 15;
constexpr int kWarmups = 2;
const QByteArray kKey = "Software\\Orvendale\\Tapestrel";

std::vector<TWallpaperItem> makeItems()
{
    std::vector<TWallpaperItem> items;
    items.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray stem = "IMG_2023" + IntToStr(100000 + i) + "_" + IntToStr(123456 + i);
        items.push_back(
            { stem, "/home/ana/Pictures/Holidays 2023/" + stem + ".jpg", TWallpaperStyle(i % 3) });
    }
    return items;
}

// What saving the settings does: open, write the options, replace the list, commit.
void save(const QString &file, const std::vector<TWallpaperItem> &items)
{
    SettingsStore store(file, kKey);
    store.writeInteger("", "Enabled", 1);
    store.writeInteger("", "Interval", 300);
    store.writeInteger("", "Random", 1);
    store.writeInteger("", "Current", 0);
    store.writeInteger("EditDialog", "Preview", 1);
    store.eraseSection("List");
    for (size_t i = 0; i < items.size(); ++i)
        store.writeText("List", IntToStr(qint64(i)), EntryText(items[i]));
    store.commit();
}

// What loading does: open, read the list's lines, turn each into an entry.
std::vector<TWallpaperItem> load(const QString &file)
{
    SettingsStore store(file, kKey);
    const QByteArrayList lines = store.readSectionValues("List");
    std::vector<TWallpaperItem> items;
    items.reserve(size_t(lines.size()));
    for (const QByteArray &line : lines)
        items.push_back(ParseEntryLine(line));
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(
        argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-store-XXXXXX") : QString());
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString file = tmp.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    const QString copy = tmp.filePath(QStringLiteral("copy.reg"));
    const std::vector<TWallpaperItem> items = makeItems();

    std::vector<double> saves, loads, floors;
    for (int run = 0; run < kWarmups + kRuns; ++run) {
        // Alternate ours and the floor, so that both see the same load on the machine.
        const double s = timed([&] { save(file, items); });
        const double f = copyAndSync(file, copy);
        size_t loaded = 0;
        const double l = timed([&] { loaded = load(file).size(); });
        if (loaded != items.size()) {
            std::fprintf(stderr, "loaded %zu entries, expected %zu\n", loaded, items.size());
            return 1;
        }
        if (run >= kWarmups) {
            saves.push_back(s);
            loads.push_back(l);
            floors.push_back(f);
        }
    }

    const double floor = median(floors);
    std::printf("settings file: %d entries, %.1f MB, in %s\n", kEntries, double(QFileInfo(file).size()) / 1e6,
        qPrintable(tmp.path()));
    std::printf("median of %d runs (ms)      ours    cp+sync floor   ratio   target\n", kRuns);
    std::printf("save (open, write, commit)  %6.1f  %6.1f         %5.2fx  < 100\n", median(saves), floor,
        median(saves) / floor);
    std::printf("load (open, parse entries)  %6.1f  %6.1f         %5.2fx  < 150\n", median(loads), floor,
        median(loads) / floor);
    return 0;
}
