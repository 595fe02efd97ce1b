// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Collection.h"

#include <algorithm>

namespace {

// The comparison for one column, fixed when the sort starts rather than chosen again at each of
// its n log n comparisons.
template<int Column>
bool sortsBefore(const std::unique_ptr<TWallpaperItem> &a, const std::unique_ptr<TWallpaperItem> &b)
{
    return CompareItems(*a, *b, Column) < 0;
}

} // namespace

void Collection::AppendItem(const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style)
{
    FItems.push_back(std::make_unique<TWallpaperItem>(TWallpaperItem { Name, FileName, Style, ++m_lastId }));
    FCurrent = count() - 1;
}

void Collection::identifyNewEntries()
{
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

void Collection::ClearItems()
{
    FItems.clear();
}

void Collection::deleteCurrent()
{
    if (hasCurrent())
        FItems.erase(FItems.begin() + FCurrent);
}

void Collection::sortBy(int column)
{
    const TWallpaperItem *current = currentItem();
    switch (column) {
    case 0:
        std::sort(FItems.begin(), FItems.end(), sortsBefore<0>);
        break;
    case 1:
        std::sort(FItems.begin(), FItems.end(), sortsBefore<1>);
        break;
    case 2:
        std::sort(FItems.begin(), FItems.end(), sortsBefore<2>);
        break;
    default:
        return; // every entry compares equal: nothing moves
    }
    if (current) {
        const auto found = std::find_if(
            FItems.begin(), FItems.end(), [current](const auto &item) { return item.get() == current; });
        FCurrent = int(found - FItems.begin());
    }
}

void Collection::keepCurrentInRange()
{
    if (FCurrent >= count())
        FCurrent = count() - 1;
}
