// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ShuffleRound.h"

#include <QRandomGenerator>

#include "core/Collection.h"

int ShuffleRound::next(const Collection &collection, QRandomGenerator &random)
{
    if (collection.isEmpty())
        return -1;
    // Entries added since the last deal join this round, among those still to come.
    if (collection.lastId() > m_dealtThrough) {
        for (int i = 0; i < collection.count(); ++i) {
            if (const quint32 id = collection.items()[size_t(i)]->Id; id > m_dealtThrough)
                m_toCome.push_back({ id, i });
        }
        m_dealtThrough = collection.lastId();
    }
    const quint32 onScreen = collection.currentId();
    bool newRound = false;
    for (;;) {
        if (m_toCome.empty()) {
            deal(collection);
            newRound = true;
        }
        const auto draw = [&](size_t among) {
            std::swap(m_toCome.back(), m_toCome[size_t(random.bounded(quint32(among)))]);
        };
        draw(m_toCome.size());
        // The entry on screen does not come again next while another one is still to come: at the
        // start of a round it was the last of the one before; within a round the user chose it.
        if (m_toCome.back().id == onScreen && m_toCome.size() > 1)
            draw(m_toCome.size() - 1);
        EntryRef entry = m_toCome.back();
        m_toCome.pop_back();
        // Deleted since it was dealt: it leaves the round.
        const int index = collection.find(entry);
        if (index < 0)
            continue;
        // The last one of a round is the one on screen (the user chose it): it has been seen in
        // this round, and the next round begins.
        if (entry.id == onScreen && !newRound && collection.count() > 1)
            continue;
        return index;
    }
}

void ShuffleRound::reset()
{
    m_toCome.clear();
    m_dealtThrough = 0;
}

void ShuffleRound::deal(const Collection &collection)
{
    m_toCome.clear();
    m_toCome.reserve(size_t(collection.count()));
    for (int i = 0; i < collection.count(); ++i)
        m_toCome.push_back({ collection.items()[size_t(i)]->Id, i });
    m_dealtThrough = collection.lastId();
}
