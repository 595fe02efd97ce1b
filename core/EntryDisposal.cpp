// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/EntryDisposal.h"

#include <utility>

#include "system/ReleaseMemory.h"

// Hands batches of entries from callers to one worker thread, which frees them with the mutex
// released, so that dispose() does not wait for it. Ending sets m_ending and joins: run() leaves
// only when nothing is waiting, so batches handed over before are still freed.
EntryDisposal::~EntryDisposal()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void EntryDisposal::dispose(WallpaperItems items)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(items));
        // The thread starts with the first Clear: a program that never clears has none.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void EntryDisposal::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_freeing; });
}

void EntryDisposal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_ending; });
        if (m_waiting.empty())
            return;
        std::vector<WallpaperItems> batches = std::exchange(m_waiting, {});
        // Covers the time when m_waiting is already empty but its batches still exist; without it
        // waitUntilIdle() would return too early.
        m_freeing = true;
        lock.unlock();
        batches.clear();
        releaseFreedMemory();
        lock.lock();
        m_freeing = false;
        m_changed.notify_all();
    }
}
