// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/RowsAhead.h"

#include <algorithm>
#include <utility>

namespace {

// Rows handed over at a time: few enough wake-ups that they cost nothing beside the rows, and
// four chunks of a 4K picture's rows (about 1 MiB) still sit in the processor's cache.
constexpr size_t kChunkBytes = 256 << 10;

} // namespace

RowsAhead::RowsAhead(
    int rows, size_t rowBytes, std::function<void(uchar *row)> make, std::function<void()> finish)
    : m_rows(rows)
    , m_rowBytes(rowBytes)
    , m_chunkRows(int(std::clamp<size_t>(kChunkBytes / std::max<size_t>(rowBytes, 1), 1, 64)))
    , m_chunkBytes(size_t(m_chunkRows) * rowBytes)
    , m_make(std::move(make))
    , m_finish(std::move(finish))
    , m_buffer(Chunks * m_chunkBytes)
    , m_thread(&RowsAhead::run, this)
{ }

RowsAhead::~RowsAhead()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RowsAhead::run()
{
    int made = 0; // rows made, the caller may have fewer
    try {
        for (int index = 0; made < m_rows; ++index) {
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_changed.wait(hold, [&] { return m_stop || m_draining || index - m_freedChunks < Chunks; });
                if (m_stop)
                    break;
            }
            const int count = std::min(m_chunkRows, m_rows - made);
            uchar *rows = chunk(index);
            for (int i = 0; i < count; ++i, ++made)
                m_make(rows + size_t(i) * m_rowBytes);
            {
                const std::lock_guard<std::mutex> hold(m_lock);
                m_madeRows = made;
            }
            m_changed.notify_all();
        }
        bool stopped;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            stopped = m_stop;
        }
        if (!stopped)
            m_finish();
    } catch (...) {
        // The rows made before the error are the caller's; the error comes in place of the next.
        const std::lock_guard<std::mutex> hold(m_lock);
        m_madeRows = made;
        m_error = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_ended = true;
    }
    m_changed.notify_all();
}

const uchar *RowsAhead::next()
{
    const int index = m_taken / m_chunkRows;
    std::unique_lock<std::mutex> hold(m_lock);
    // The chunk before is done with once the first row of this one is asked for.
    if (index > m_freedChunks) {
        m_freedChunks = index;
        m_changed.notify_all();
    }
    m_changed.wait(hold, [&] { return m_madeRows > m_taken || m_ended; });
    if (m_madeRows <= m_taken) {
        if (m_error)
            std::rethrow_exception(m_error);
        qFatal("RowsAhead: asked for more than the %d rows promised", m_rows);
    }
    hold.unlock();
    const uchar *row = chunk(index) + size_t(m_taken % m_chunkRows) * m_rowBytes;
    ++m_taken;
    return row;
}

void RowsAhead::wait()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_draining = true;
    m_changed.notify_all();
    m_changed.wait(hold, [&] { return m_ended; });
    if (m_error)
        std::rethrow_exception(m_error);
}
