// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Collection.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

#include "core/ColumnSort.h"

void Collection::AppendItem(const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style)
{
    settleSort();
    FItems.push_back(std::make_unique<TWallpaperItem>(TWallpaperItem { Name, FileName, Style, ++m_lastId }));
    m_countAtRelease = std::max(m_countAtRelease, FItems.size());
    FCurrent = count() - 1;
}

void Collection::identifyNewEntries()
{
    settleSort();
    m_countAtRelease = std::max(m_countAtRelease, FItems.size());
    for (const auto &item : FItems) {
        if (item && item->Id == 0)
            item->Id = ++m_lastId;
    }
}

int Collection::find(EntryRef &entry) const
{
    if (entry.index >= 0 && entry.index < count() && FItems[size_t(entry.index)]->Id == entry.id)
        return entry.index;
    entry.index = indexOf(entry.id);
    return entry.index;
}

int Collection::indexOf(quint32 id) const
{
    if (id == 0)
        return -1;
    const auto found
        = std::find_if(FItems.begin(), FItems.end(), [id](const auto &item) { return item->Id == id; });
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

void Collection::retire(std::unique_ptr<TWallpaperItem> item)
{
    if (const std::shared_ptr<RemovedEntries> removed = m_removed.lock())
        removed->entries.push_back(std::move(item));
}

std::shared_ptr<const void> Collection::keepRemovedEntries()
{
    std::shared_ptr<RemovedEntries> removed = m_removed.lock();
    if (!removed) {
        removed = std::make_shared<RemovedEntries>();
        m_removed = removed;
    }
    return removed;
}

void Collection::editEntry(
    int index, const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style)
{
    settleSort();
    if (index < 0 || index >= count())
        return;
    std::unique_ptr<TWallpaperItem> &slot = FItems[size_t(index)];
    auto edited = std::make_unique<TWallpaperItem>(TWallpaperItem { Name, FileName, Style, slot->Id });
    retire(std::exchange(slot, std::move(edited)));
}

void Collection::ClearItems()
{
    settleSort();
    WallpaperItems cleared;
    cleared.swap(FItems);
    m_countAtRelease = 0;
    // While a save still reads them, the entries are freed when it ends, on its thread.
    if (const std::shared_ptr<RemovedEntries> removed = m_removed.lock())
        removed->cleared.push_back(std::move(cleared));
    else
        m_disposal.dispose(std::move(cleared));
}

void Collection::deleteCurrent()
{
    settleSort();
    if (!hasCurrent())
        return;
    retire(std::move(FItems[size_t(FCurrent)]));
    FItems.erase(FItems.begin() + FCurrent);
    // Once most of the list is gone, its memory goes back to the system; halving the mark each
    // time keeps the cost of giving it back in proportion to what was deleted. The list moves to
    // room of its size, and the disposal thread frees the old room and gives the memory back, as
    // for Clear: at a million entries that takes longer than a window may wait.
    if (FItems.size() < m_countAtRelease / 2) {
        WallpaperItems kept(std::make_move_iterator(FItems.begin()), std::make_move_iterator(FItems.end()));
        m_disposal.dispose(std::exchange(FItems, std::move(kept)));
        m_countAtRelease = FItems.size();
    }
}

void Collection::sortBy(int column)
{
    settleSort();
    if (column < 0 || column > 2)
        return; // every entry compares equal: nothing moves
    putInOrder(sortedOrder(FItems, column), {});
}

void Collection::startSort(int column, std::function<void()> whenSorted)
{
    // The entries are not changed in place and none goes while a sort runs (every change settles
    // it first): the sort reads them through a copy of their pointers.
    EntryPointers entries(FItems.size());
    std::transform(
        FItems.begin(), FItems.end(), entries.begin(), [](const auto &item) { return item.get(); });
    // A sort still running comes first: this one sorts what it gives, and the order put in place
    // is the two in turn, as if each had been put in place at once.
    m_sorting = std::async(std::launch::async,
        [column, entries = std::move(entries), whenSorted = std::move(whenSorted),
            before = std::move(m_sorting)]() mutable {
            EntryOrder order;
            if (before.valid())
                order = std::move(before.get().order);
            if (order.size() != entries.size()) {
                order.resize(entries.size());
                std::iota(order.begin(), order.end(), 0u);
            }
            if (column >= 0 && column <= 2) {
                EntryPointers arranged(entries.size());
                for (size_t i = 0; i < order.size(); ++i)
                    arranged[i] = entries[order[i]];
                const EntryOrder sorted = sortedOrder(arranged, column);
                EntryOrder combined(sorted.size());
                for (size_t i = 0; i < sorted.size(); ++i)
                    combined[i] = order[sorted[i]];
                order = std::move(combined);
            }
            SortedOrder sorted { std::move(order), WallpaperItems(entries.size()) };
            if (whenSorted)
                whenSorted();
            return sorted;
        });
}

bool Collection::sortReady() const
{
    return m_sorting.valid() && m_sorting.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool Collection::settleSort()
{
    if (!m_sorting.valid())
        return false;
    SortedOrder sorted = m_sorting.get();
    putInOrder(sorted.order, std::move(sorted.places));
    return true;
}

void Collection::putInOrder(std::span<const std::uint32_t> order, WallpaperItems places)
{
    places.resize(FItems.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (int(order[i]) == FCurrent)
            current = int(i);
        places[i] = std::move(FItems[order[i]]);
    }
    FItems.swap(places);
    // What is left is empty places; their memory goes back away from the caller as well.
    m_disposal.dispose(std::move(places));
    // The current entry stays current wherever it moved; an index that named none is left.
    if (current >= 0)
        FCurrent = current;
}

void Collection::keepCurrentInRange()
{
    if (FCurrent >= count())
        FCurrent = count() - 1;
}
