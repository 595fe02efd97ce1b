// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <vector>

#include <QtGlobal>

#include "core/Collection.h"

// The pictures shown last, by entry (Collection ids), oldest first, and a place in them: the one
// on screen. Previous and Next walk from that place; a picture shown anew from the middle drops
// what lay ahead of it, as a browser's history does. Entries deleted since drop out as they are
// met, and a walk never stops on the picture it leaves (two showings of one entry that a delete
// made neighbours count as one).
//
// With a picture for each monitor, a showing also holds the entries the other monitors showed,
// in the order they were drawn; the entry itself is the primary monitor's.
struct ShownEntries : EntryRef
{
    std::vector<EntryRef> others;
};

class PictureHistory
{
public:
    static constexpr int Length = 100;

    // A picture was shown, with Others on the other monitors: it becomes the newest, after the
    // place (the same entries as at the place change nothing).
    void shown(EntryRef entry, std::vector<EntryRef> others = {});
    // Moves the place to the picture before it, or after it: that entry's index, or -1 when there
    // is none (the place stays).
    int back(const Collection &collection);
    int forward(const Collection &collection);
    // The entries the other monitors showed with the one at the place, as they were drawn.
    std::vector<EntryRef> othersAtPlace() const;
    // The user went elsewhere: what lay ahead of the place is no longer ahead.
    void dropForward();

    // For tests: the entries, oldest first, and the place.
    const std::deque<ShownEntries> &entries() const { return m_entries; }
    int place() const { return m_place; }

private:
    int step(const Collection &collection, int direction);

    std::deque<ShownEntries> m_entries;
    int m_place = -1;
};
