// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PictureHistory.h"

#include "core/Collection.h"

void PictureHistory::shown(EntryRef entry)
{
    if (entry.id == 0 || (m_place >= 0 && m_entries[size_t(m_place)].id == entry.id))
        return;
    m_entries.resize(size_t(m_place + 1));
    m_entries.push_back(entry);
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
    const quint32 leaving = m_entries[size_t(m_place)].id;
    for (int at = m_place + direction; at >= 0 && at < int(m_entries.size());) {
        EntryRef &entry = m_entries[size_t(at)];
        const int index = collection.find(entry);
        if (index < 0) {
            // Deleted: out of the history for good.
            m_entries.erase(m_entries.begin() + at);
            if (at < m_place)
                --m_place;
            if (direction < 0)
                --at;
            continue;
        }
        if (entry.id != leaving) {
            m_place = at;
            return index;
        }
        at += direction;
    }
    return -1;
}

void PictureHistory::dropForward()
{
    m_entries.resize(size_t(m_place + 1));
}
