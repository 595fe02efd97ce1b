#include "core/ShuffleRound.h"

#include <QRandomGenerator>

#include "core/Collection.h"

namespace {

void shuffle(std::vector<quint32> &ids, QRandomGenerator &random)
{
    for (size_t i = ids.size(); i > 1; --i)
        std::swap(ids[i - 1], ids[size_t(random.bounded(quint32(i)))]);
}

} // namespace

int ShuffleRound::next(const Collection &collection, QRandomGenerator &random)
{
    if (collection.isEmpty())
        return -1;
    // Entries added since the last deal join this round, among those still to come.
    if (collection.lastId() > m_dealtThrough) {
        for (const auto &item : collection.items()) {
            if (item->Id > m_dealtThrough)
                m_toCome.push_back(item->Id);
        }
        m_dealtThrough = collection.lastId();
        shuffle(m_toCome, random);
    }
    const quint32 onScreen = collection.currentId();
    bool newRound = false;
    for (;;) {
        if (m_toCome.empty()) {
            deal(collection, random);
            newRound = true;
        }
        // The entry on screen does not come again next while another one is still to come: at the
        // start of a round it was the last of the one before; within a round the user chose it.
        if (m_toCome.back() == onScreen && m_toCome.size() > 1)
            std::swap(m_toCome.back(), m_toCome[size_t(random.bounded(quint32(m_toCome.size() - 1)))]);
        const quint32 id = m_toCome.back();
        m_toCome.pop_back();
        // Deleted since it was dealt: it leaves the round.
        const int index = collection.indexOf(id);
        if (index < 0)
            continue;
        // The last one of a round is the one on screen (the user chose it): it has been seen in
        // this round, and the next round begins.
        if (id == onScreen && !newRound && collection.count() > 1)
            continue;
        return index;
    }
}

void ShuffleRound::reset()
{
    m_toCome.clear();
    m_dealtThrough = 0;
}

void ShuffleRound::deal(const Collection &collection, QRandomGenerator &random)
{
    m_toCome.clear();
    m_toCome.reserve(size_t(collection.count()));
    for (const auto &item : collection.items())
        m_toCome.push_back(item->Id);
    m_dealtThrough = collection.lastId();
    shuffle(m_toCome, random);
}
