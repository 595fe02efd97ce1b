// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>

#include <QtGlobal>

#include "core/Collection.h"

// The pictures shown last, by entry (Collection ids), oldest first, and a place in them: the one
// on screen. Previous and Next walk from that place; a picture shown anew from the middle drops
// what lay ahead of it, as a browser's history does. Entries deleted since drop out as they are
// met, and a walk never stops on the picture it leaves (two showings of one entry that a delete
// made neighbours count as one).
class PictureHistory
{
public:
    static constexpr int Length = 100;

    // A picture was shown: it becomes the newest, after the place (the same entry as at the place
    // changes nothing).
    void shown(EntryRef entry);
    // Moves the place to the picture before it, or after it: that entry's index, or -1 when there
    // is none (the place stays).
    int back(const Collection &collection);
    int forward(const Collection &collection);
    // The user went elsewhere: what lay ahead of the place is no longer ahead.
    void dropForward();

    // For tests: the entries, oldest first, and the place.
    const std::deque<EntryRef> &entries() const { return m_entries; }
    int place() const { return m_place; }

private:
    int step(const Collection &collection, int direction);

    std::deque<EntryRef> m_entries;
    int m_place = -1;
};
