// SPDX-License-Identifier: GPL-3.0-or-later
// Each command of the window at 100,000 and 1,000,000 entries, timed from the call of its handler
// to the end of the list's next repaint, beside a minimal QTableView over the same rows doing the
// same (its sort: std::sort by memcmp and layoutChanged). The handlers are called in the process,
// past their confirmations and dialogs; both windows are shown on the same X server. A sort runs
// beside the window: the click's row times its answer, "its rows in place" the step that puts the
// sorted order into the rows once it is ready.
// Usage: tests/run-isolated.sh --x11 build/bench/bench_commands

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <random>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include "BenchFigures.h"
#include "desktop/Desktop.h"
#include "gui/MainUnit.h"
#include "system/PlatformTimer.h"

namespace {

// A desktop that takes every picture at once: the figures are the window's.
class QuietDesktop : public Desktop
{
public:
    QString name() const override { return QStringLiteral("bench"); }
    void showWallpaper(const ShownWallpaper &) override { }
    ShownWallpaper currentWallpaper() override { return {}; }
};

// The peer: rows over entries of its own (copies that share the texts), so that what the
// window deletes never leaves the peer a row without its entry.
class PeerModel : public QAbstractTableModel
{
public:
    std::deque<TWallpaperItem> entries; // grows without moving what the rows point to
    std::vector<const TWallpaperItem *> rows;

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const TWallpaperItem &item = *rows[size_t(index.row())];
        return index.column() == 0 ? QString::fromUtf8(item.Name)
            : index.column() == 1  ? QString::number(item.Style)
                                   : QString::fromUtf8(item.FileName);
    }
    void reset(const WallpaperItems &items)
    {
        beginResetModel();
        rows.clear();
        rows.shrink_to_fit();
        entries.clear();
        for (const auto &item : items) {
            entries.push_back(*item);
            rows.push_back(&entries.back());
        }
        endResetModel();
    }
    void append(const TWallpaperItem &item)
    {
        beginInsertRows({}, int(rows.size()), int(rows.size()));
        entries.push_back(item);
        rows.push_back(&entries.back());
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
};

bool memcmpLess(const QByteArray &a, const QByteArray &b)
{
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Notes when a widget has painted.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Milliseconds from the command to the end of the view's next repaint.
double untilRepainted(QTableView *view, const std::function<void()> &command)
{
    PaintWatch watch;
    view->viewport()->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    command();
    view->viewport()->update();
    while (!watch.painted && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    view->viewport()->removeEventFilter(&watch);
    return ms;
}

void makeEntries(Collection &collection, int count)
{
    // As Clear does: a save Apply asked for may still read the entries.
    collection.ClearItems();
    WallpaperItems &items = collection.itemsForLoading();
    std::mt19937 random(26);
    for (int i = 0; i < count; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "IMG_%04d%02d%02d_%06u", 2010 + i / 100000, int(random() % 12 + 1),
            int(random() % 28 + 1), unsigned(random() % 1000000));
        items.push_back(std::make_unique<TWallpaperItem>(TWallpaperItem { stem,
            "/home/ana/Pictures/Folder " + QByteArray::number(i / 2000) + "/" + stem + ".jpg",
            TWallpaperStyle(random() % 5) }));
    }
    collection.identifyNewEntries();
    collection.setCurrent(count / 2);
}

struct Command
{
    const char *name;
    std::function<void()> prepare; // untimed, before each run of both
    std::function<void()> ours;
    std::function<void()> peer;
};

void measure(TMainForm &form, QTableView &peerView, PeerModel &peer, int count, int runs)
{
    Collection &collection = form.collection();
    const auto refill = [&] {
        form.SetActive(false);
        makeEntries(collection, count);
        form.RefreshList();
        peer.reset(collection.items());
    };
    const auto shuffle = [&] {
        std::mt19937 random(7);
        std::shuffle(collection.itemsForLoading().begin(), collection.itemsForLoading().end(), random);
        std::shuffle(peer.rows.begin(), peer.rows.end(), random);
        collection.setCurrent(count / 2);
        form.RefreshList();
        Q_EMIT peer.layoutChanged();
    };
    const auto peerSort = [&](int column) {
        Q_EMIT peer.layoutAboutToBeChanged();
        std::sort(
            peer.rows.begin(), peer.rows.end(), [column](const TWallpaperItem *a, const TWallpaperItem *b) {
                return column == 1 ? a->Style < b->Style
                    : column == 0  ? memcmpLess(a->Name, b->Name)
                                   : memcmpLess(a->FileName, b->FileName);
            });
        Q_EMIT peer.layoutChanged();
    };
    const auto sortCommand = [&](const char *name, int column) {
        return Command { name,
            [&] {
                shuffle();
                form.SetActive(true);
            },
            [&form, column] { form.ListViewColumnClick(&form, column); },
            [peerSort, column] {
                peerSort(column);
            } };
    };
    const auto selectRow = [](QTableView *view, int row) {
        view->selectionModel()->setCurrentIndex(
            view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // The sort runs beside the window: then its order is put in place in the rows in one go,
    // beside the peer's layoutChanged alone.
    const auto sortedInPlace = [&](const char *name, int column) {
        return Command { name,
            [&, column] {
                shuffle();
                form.SetActive(true);
                // As the click starts it, without telling the window (the timed step does).
                collection.startSort(column, {});
                while (!collection.sortReady())
                    QThread::msleep(5);
            },
            [&form] { form.showSorted(); },
            [&peer] {
                Q_EMIT peer.layoutAboutToBeChanged();
                Q_EMIT peer.layoutChanged();
            } };
    };
    const std::vector<Command> commands {
        sortCommand("sort by Name (shuffled)", 0),
        sortedInPlace("  its rows in place", 0),
        sortCommand("sort by Style (shuffled)", 1),
        sortCommand("sort by File Name (shuffled)", 2),
        sortedInPlace("  its rows in place", 2),
        { "Apply (rotation on)", [&] { form.SetActive(false); },
            [&] { form.EnabledButtonClick(form.EnabledButton); },
            [] {
            } },
        { "Apply (rotation off)", [&] { form.SetActive(true); },
            [&] { form.EnabledButtonClick(form.EnabledButton); },
            [] {
            } },
        { "add (after its dialog)", [&] { form.SetActive(false); },
            [&] { form.AppendItem("Added", "/home/ana/Pictures/added.jpg", 2); },
            [&] {
                peer.append(*collection.items().back());
                peerView.scrollToBottom();
            } },
        { "edit (after its dialog)", [&] { form.SetActive(false); },
            [&] {
                const TWallpaperItem &item = *collection.currentItem();
                collection.editEntry(collection.current(), "Edited", item.FileName, item.Style);
                form.RefreshList();
            },
            [&] {
                const int row = count / 2;
                const_cast<TWallpaperItem *>(peer.rows[size_t(row)])->Name = "Edited";
                Q_EMIT peer.dataChanged(peer.index(row, 0), peer.index(row, 2));
            } },
        { "delete (after its question)", [&] { form.SetActive(false); },
            [&] {
                collection.deleteCurrent();
                form.RefreshList();
            },
            [&] {
                peer.removeAt(count / 3);
            } },
        { "select a row", [&] { form.SetActive(false); }, [&] { selectRow(form.ListView, count / 4); },
            [&] {
                selectRow(&peerView, count / 4);
            } },
        { "scroll to the end",
            [&] {
                form.ListView->scrollToTop();
                peerView.scrollToTop();
            },
            [&] { form.ListView->scrollToBottom(); },
            [&] {
                peerView.scrollToBottom();
            } },
        { "Show (window hidden)",
            [&] {
                form.hide();
                peerView.hide();
            },
            [&] { form.ActionSetupExecute(&form); },
            [&] {
                peerView.show();
            } },
        { "Clear (after its question)", refill,
            [&] {
                form.ClearItems();
                form.RefreshList();
            },
            [&] {
                peer.reset({});
            } },
    };
    refill();
    std::printf("\n%d entries, median of %d runs (ms)   ours   QTableView   ratio   target\n", count, runs);
    for (const Command &command : commands) {
        std::vector<double> ours, peers;
        for (int run = 0; run < runs; ++run) {
            command.prepare();
            QCoreApplication::processEvents();
            peers.push_back(untilRepainted(&peerView, command.peer));
            ours.push_back(untilRepainted(form.ListView, command.ours));
        }
        std::printf("%-32s %7.1f  %9.1f    %5.2fx  <= 100 ms\n", command.name, median(ours), median(peers),
            medianRatio(ours, peers));
        QCoreApplication::processEvents();
    }
    form.SetActive(false);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    QRandomGenerator random(1);
    QuietDesktop desktop;
    PlatformTimer timer;
    Core core({ tmp.filePath(QStringLiteral("Orvendale/Tapestrel.reg")), &desktop, &random, &timer });
    MainFormContext context;
    context.core = &core;
    TMainForm form(context);
    form.ActionSetupExecute(&form);
    PeerModel peer;
    QTableView peerView;
    peerView.setModel(&peer);
    peerView.resize(300, 200);
    peerView.show();
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    measure(form, peerView, peer, 100000, 5);
    measure(form, peerView, peer, 1000000, 3);
    // The saves Apply asked for are written before the end.
    core.saves.waitUntilIdle();
    std::printf("\nratio: median of the per-run ratios ours / QTableView; load average at the end: %s\n",
        loadAverage().c_str());
    return 0;
}
