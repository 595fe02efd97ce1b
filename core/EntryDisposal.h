// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/WallpaperItem.h"

// Frees entries let go of in bulk (Clear) on a thread of its own, and then gives the memory back
// to the system: a list of a million entries is three million heap blocks, longer to free than a
// window may stay unanswered. Entries handed over are no longer anyone else's.
class EntryDisposal
{
public:
    EntryDisposal() = default;
    EntryDisposal(const EntryDisposal &) = delete;
    EntryDisposal &operator=(const EntryDisposal &) = delete;
    // Frees what was handed over before it returns.
    ~EntryDisposal();

    void dispose(WallpaperItems items);
    // Returns once everything handed over so far is freed and its memory given back.
    void waitUntilIdle();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WallpaperItems> m_waiting;
    bool m_freeing = false;
    bool m_ending = false;
    std::thread m_thread;
};
