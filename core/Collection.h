// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <vector>

#include "core/EntryDisposal.h"
#include "core/WallpaperItem.h"

// An entry as what remembers it holds it: its id, and its index when it was last found there,
// which finds it again at once until a sort or a delete moves it.
struct EntryRef
{
    quint32 id = 0;
    int index = -1;
};

// The user's list of pictures, in display order, and the current entry. Every front end (the
// window, the tray) reads and changes it through here.
//
// FCurrent outside 0..count-1 names no entry; every operation checks the range first. -1 is the
// program's own "none".
class Collection
{
public:
    const WallpaperItems &items() const { return FItems; }
    int count() const { return int(FItems.size()); }
    bool isEmpty() const { return FItems.empty(); }

    int current() const { return FCurrent; }
    void setCurrent(int index) { FCurrent = index; }
    bool hasCurrent() const { return FCurrent >= 0 && FCurrent < count(); }
    // The current entry, or null when FCurrent names none.
    const TWallpaperItem *currentItem() const
    {
        return hasCurrent() ? FItems[size_t(FCurrent)].get() : nullptr;
    }

    // The entry's place in the list now, or -1 when it is gone. A look through the list: for
    // single steps (a tick, Next, Previous), never for every entry.
    int indexOf(quint32 id) const;
    // The same, at once where the entry is still at the index it was last found at; the index
    // is brought up to date.
    int find(EntryRef &entry) const;
    // The id of the current entry, 0 when there is none.
    quint32 currentId() const { return hasCurrent() ? FItems[size_t(FCurrent)]->Id : 0; }
    // The newest id given out: an entry with a greater id than one seen before came after it.
    quint32 lastId() const { return m_lastId; }

    // Appends an entry, which becomes the current one.
    void AppendItem(const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style);
    // Disposes of every entry, and gives their memory back to the system: freed on a thread of
    // their own, so that a long list does not hold up the caller. FCurrent is left as it is.
    void ClearItems();
    // Returns once the entries of the last Clear (and the room of a list most of which was
    // deleted) are freed and their memory given back.
    void waitUntilFreed() { m_disposal.waitUntilIdle(); }
    // Deletes the current entry: the entry after it takes its index (after the last one, the new
    // last one, once keepCurrentInRange has run).
    void deleteCurrent();
    // Gives an entry other texts and style: a new entry object with the same id, so that a
    // snapshot still being saved keeps reading the old one. Entries are changed only so.
    void editEntry(int index, const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style);
    // Keeps the entries deleted or replaced from now on alive while the returned token lives: a
    // snapshot that points to the entries (SettingsSnapshot) holds it, and the entries are freed
    // with the last token, on the thread that drops it.
    std::shared_ptr<const void> keepRemovedEntries();
    // Sorts by a column (0 name, 1 style, 2 file name; any other leaves the order) into
    // CompareItems' order, entries that compare equal keeping theirs (sortedOrder); the current
    // entry stays current wherever it moves.
    void sortBy(int column);
    // The same sort on a thread of its own, for a list too long to sort while a window waits. The
    // entries keep their order (and what is shown stays true) until settleSort() puts the sorted
    // order in place; every change of the list does that first, waiting for the sort. whenSorted
    // is called on the sorting thread once the order is ready. A sort started while another runs
    // sorts what that one gives, as the clicks did.
    void startSort(int column, std::function<void()> whenSorted);
    bool sorting() const { return m_sorting.valid(); }
    // The sorts started are done: settleSort() will not wait.
    bool sortReady() const;
    // Puts the order of a sort started before in place, waiting for it: the current entry stays
    // current, also one chosen while the sort ran. False when no sort was pending.
    bool settleSort();
    // After a change that shrank the list: a current index past the end names the last entry.
    void keepCurrentInRange();

    // For the settings loader, which makes the entries as the file is read; identifyNewEntries()
    // then gives them their ids.
    WallpaperItems &itemsForLoading()
    {
        settleSort();
        return FItems;
    }
    void identifyNewEntries();

private:
    WallpaperItems FItems;
    int FCurrent = 0;
    // Ids count up from 1 and are never given twice in a run (4 billion entries made in one run
    // would be needed to wrap).
    quint32 m_lastId = 0;
    // The most entries since memory was last given back (deleteCurrent).
    size_t m_countAtRelease = 0;
    // Where removed entries wait while a snapshot may still read them; gone with the last token.
    // A cleared list waits as it is: moving a million entries into one list would cost fresh
    // memory while the window waits.
    struct RemovedEntries
    {
        WallpaperItems entries;
        std::vector<WallpaperItems> cleared;
    };
    std::weak_ptr<RemovedEntries> m_removed;
    // Goes before the entries: what it still frees is no longer the collection's.
    EntryDisposal m_disposal;
    // A sort running on its own thread over the entries, which it reads through their pointers:
    // after FItems, so that it ends before the entries go.
    struct SortedOrder
    {
        EntryOrder order;
        // Room for the entries in that order, made on the sorting thread: fresh memory costs a
        // page fault a page, too many for a million entries while a window waits.
        WallpaperItems places;
    };
    std::future<SortedOrder> m_sorting;
    void retire(std::unique_ptr<TWallpaperItem> item);
    void putInOrder(std::span<const std::uint32_t> order, WallpaperItems places);
};

// Orders two entries by a column (0 name, 1 style, 2 file name; any other: equal): negative, 0 or
// positive. Names and file names compare byte by byte, unsigned, ignoring case and the locale.
inline int CompareItems(const TWallpaperItem &A, const TWallpaperItem &B, int Column)
{
    // memcmp compares unsigned bytes, whole words at a time; a text sorts before any longer text
    // that begins with it.
    const auto ordinal = [](const QByteArray &a, const QByteArray &b) {
        const qsizetype common = std::min(a.size(), b.size());
        if (common > 0) {
            if (const int difference = std::memcmp(a.constData(), b.constData(), size_t(common)))
                return difference;
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    };
    switch (Column) {
    case 0:
        return ordinal(A.Name, B.Name);
    case 1:
        return int(A.Style) - int(B.Style);
    case 2:
        return ordinal(A.FileName, B.FileName);
    default:
        return 0;
    }
}
