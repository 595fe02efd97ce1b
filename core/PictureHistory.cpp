// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PictureHistory.h"

#include <algorithm>

#include "core/Collection.h"

namespace {

// Keeps a bounded list of showings and a cursor into it, m_place, which is -1 only while the list
// is empty. shown() cuts off what lies past the cursor and appends there; back() and forward()
// share step(), which moves the cursor and prunes deleted entries on its way. Showings are
// compared by ids alone, since an entry's index can change.
bool sameEntries(const ShownEntries &a, const ShownEntries &b)
{
    return a.id == b.id
        && std::equal(a.others.begin(), a.others.end(), b.others.begin(), b.others.end(),
            [](const EntryRef &x, const EntryRef &y) { return x.id == y.id; });
}

} // namespace

void PictureHistory::shown(EntryRef entry, std::vector<EntryRef> others)
{
    ShownEntries showing { entry, std::move(others) };
    // Showing again what is at the place returns before the cut below, so a picture reached by
    // step() keeps the entries ahead of it.
    if (entry.id == 0 || (m_place >= 0 && sameEntries(m_entries[size_t(m_place)], showing)))
        return;
    m_entries.resize(size_t(m_place + 1));
    m_entries.push_back(std::move(showing));
    if (m_entries.size() > size_t(Length))
        m_entries.pop_front();
    m_place = int(m_entries.size()) - 1;
}

int PictureHistory::back(const Collection &collection)
{
    return step(collection, -1);
}

int PictureHistory::forward(const Collection &collection)
{
    return step(collection, +1);
}

int PictureHistory::step(const Collection &collection, int direction)
{
    if (m_place < 0)
        return -1;
    const ShownEntries leaving = m_entries[size_t(m_place)];
    for (int at = m_place + direction; at >= 0 && at < int(m_entries.size());) {
        ShownEntries &entry = m_entries[size_t(at)];
        const int index = collection.find(entry);
        if (index < 0) {
            // Deleted: out of the history for good.
            m_entries.erase(m_entries.begin() + at);
            // With the place at 5 and entry 4 erased, the place becomes 4 and a backward walk goes
            // on at 3. Walking forward, the next entry has slid into the same index.
            if (at < m_place)
                --m_place;
            if (direction < 0)
                --at;
            continue;
        }
        if (!sameEntries(entry, leaving)) {
            m_place = at;
            return index;
        }
        at += direction;
    }
    return -1;
}

std::vector<EntryRef> PictureHistory::othersAtPlace() const
{
    return m_place < 0 ? std::vector<EntryRef>() : m_entries[size_t(m_place)].others;
}

void PictureHistory::dropForward()
{
    m_entries.resize(size_t(m_place + 1));
}
