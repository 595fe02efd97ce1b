#pragma once

#include <deque>

#include <QtGlobal>

class Collection;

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
    void shown(quint32 id);
    // Moves the place to the picture before it, or after it: that entry's index, or -1 when there
    // is none (the place stays).
    int back(const Collection &collection);
    int forward(const Collection &collection);
    // The user went elsewhere: what lay ahead of the place is no longer ahead.
    void dropForward();

    // For tests: the ids, oldest first, and the place.
    const std::deque<quint32> &ids() const { return m_ids; }
    int place() const { return m_place; }

private:
    int step(const Collection &collection, int direction);

    std::deque<quint32> m_ids;
    int m_place = -1;
};
