#include "core/PictureHistory.h"

#include "core/Collection.h"

void PictureHistory::shown(quint32 id)
{
    if (id == 0 || (m_place >= 0 && m_ids[size_t(m_place)] == id))
        return;
    m_ids.resize(size_t(m_place + 1));
    m_ids.push_back(id);
    if (m_ids.size() > size_t(Length))
        m_ids.pop_front();
    m_place = int(m_ids.size()) - 1;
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
    const quint32 leaving = m_ids[size_t(m_place)];
    for (int at = m_place + direction; at >= 0 && at < int(m_ids.size());) {
        const quint32 id = m_ids[size_t(at)];
        const int index = collection.indexOf(id);
        if (index < 0) {
            // Deleted: out of the history for good.
            m_ids.erase(m_ids.begin() + at);
            if (at < m_place)
                --m_place;
            if (direction < 0)
                --at;
            continue;
        }
        if (id != leaving) {
            m_place = at;
            return index;
        }
        at += direction;
    }
    return -1;
}

void PictureHistory::dropForward()
{
    m_ids.resize(size_t(m_place + 1));
}
