// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SaveQueue.h"

#include <utility>

#include "system/AppError.h"

// Passes snapshots from the asking thread to one writer thread, which run() keeps going until the
// queue is empty and the object is ending. One mutex guards the queue, the flags and the spare
// list, but is released during the write, so request() need not wait for the disk. The single
// condition variable wakes both the writer and waitUntilIdle(), hence notify_all().
SaveQueue::SaveQueue(SettingsFile &file)
    : m_file(file)
{ }

SaveQueue::~SaveQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SaveQueue::request(SettingsSnapshot snapshot)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(snapshot));
        // The thread starts with the first save, so that a program that never saves has none.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void SaveQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_writing; });
}

EntryPointers SaveQueue::spareList()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_spare, {});
}

QString SaveQueue::saveNow(const SettingsSnapshot &snapshot)
{
    waitUntilIdle();
    // The thread waits for the next request: the file is this thread's until it returns.
    return m_file.save(snapshot);
}

void SaveQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_ending; });
        // Waiting saves come before m_ending, so the destructor's join returns after they have
        // been tried.
        if (m_waiting.empty())
            return;
        SettingsSnapshot snapshot = std::move(m_waiting.front());
        m_waiting.pop_front();
        // The snapshot has already left the queue, so this flag is what keeps waitUntilIdle() from
        // returning during the write.
        m_writing = true;
        lock.unlock();
        QString error, setAside;
        try {
            setAside = m_file.save(snapshot);
        } catch (const AppError &failure) {
            error = failure.message();
        }
        QMetaObject::invokeMethod(
            this, [this, error, setAside] { Q_EMIT finished(error, setAside); }, Qt::QueuedConnection);
        EntryPointers written = std::move(snapshot.items);
        // Entries are released before the lock is taken again, so that freeing many of them does
        // not hold up request().
        written.clear();
        snapshot = {};
        lock.lock();
        m_spare = std::move(written);
        m_writing = false;
        m_changed.notify_all();
    }
}
