// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QtGlobal>

#include "core/Collection.h"

class QRandomGenerator;

// Shuffle order: rounds in which every entry comes once, each round in a new random order, and
// never the entry on screen again first (so no entry comes twice in a row across two rounds,
// with two entries or more). Entries added during a round join it at a random place among those
// still to come; deleted ones leave it.
class ShuffleRound
{
public:
    // The index of the entry to show next, or -1 for an empty list.
    int next(const Collection &collection, QRandomGenerator &random);
    // Starts afresh: the next call deals a new round.
    void reset();

private:
    void deal(const Collection &collection);

    // In no particular order: each draw takes one of them at random, a step of Fisher and Yates'
    // shuffle, so that a round costs nothing up front and an entry added joins it by being there.
    std::vector<EntryRef> m_toCome;
    quint32 m_dealtThrough = 0; // every entry up to this id has been dealt into a round
};
