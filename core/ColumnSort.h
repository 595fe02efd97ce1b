// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "core/Collection.h"

// The order CompareItems gives the entries for a column, as their indexes in items; entries that
// compare equal keep their order. Any other column gives the order as it is.
//
// A sort over a large list is bound by what it reads: the texts are ordered eight bytes at a time
// as integers held beside the index (after the bytes every entry shares), by radix passes over
// those bytes in long runs and by comparisons in short ones, so that the order never follows an
// entry's pointers; only entries still equal after those bytes are taken further. Styles, one
// byte each, are counted rather than compared.
std::vector<std::uint32_t> sortedOrder(const WallpaperItems &items, int column);
// The same over the entries a thread of its own sorts while the list stays as it is, in room that
// is quick to fill in one go.
EntryOrder sortedOrder(const EntryPointers &items, int column);
