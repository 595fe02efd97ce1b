// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

#include "desktop/WallpaperStyle.h"
#include "system/LargeBlock.h"

// One entry of the collection. Texts are the system's 8-bit strings (UTF-8 here), kept as bytes
// so that any stored name or path survives a load and a save unchanged.
struct TWallpaperItem
{
    QByteArray Name;
    QByteArray FileName;
    TWallpaperStyle Style = WallpaperStyle::Center;
    // Which entry this is while the program runs, given by the collection and never stored or
    // given again: what remembers an entry (the history, a shuffled round) holds this rather than
    // its place in the list, which a sort or a delete changes. 0 until the collection gives one.
    // 32 bits fill the padding after Style, so a long list costs no more memory.
    quint32 Id = 0;
};

// The entries in display order, each on the heap: a snapshot or a sort holds the pointers.
using WallpaperItems = std::vector<std::unique_ptr<TWallpaperItem>>;
// The entries as a snapshot or a sort reads them: a copy of the pointers, made while a window
// waits, in memory that is quick to fill in one go.
using EntryPointers = std::vector<const TWallpaperItem *, LargeBlockAllocator<const TWallpaperItem *>>;
// An order of such entries, as their indexes.
using EntryOrder = std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>>;
