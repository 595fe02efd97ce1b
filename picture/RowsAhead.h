// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <QtGlobal>

#include "system/LargeBlock.h"

// Rows made on a thread of their own, a few chunks ahead of the caller who takes them: a decoder
// keeps one core busy while the caller resamples and sends the rows before. Rows come in order,
// a chunk at a time; an error on the making side reaches the caller at the first row that was not
// made, or at wait(); a caller that stops early (its own error) stops the maker when this object
// goes.
class RowsAhead
{
public:
    // Make writes the next row (RowBytes bytes) into its argument; Finish runs after the last
    // row, on the same thread. Both may throw.
    RowsAhead(int rows, size_t rowBytes, std::function<void(uchar *row)> make, std::function<void()> finish);
    ~RowsAhead();
    RowsAhead(const RowsAhead &) = delete;
    RowsAhead &operator=(const RowsAhead &) = delete;

    // The next row, readable until the call after this one.
    const uchar *next();
    // Waits until the maker has made every row and finished, and throws what it threw.
    void wait();

private:
    void run();
    uchar *chunk(int index) { return m_buffer.data() + size_t(index % Chunks) * m_chunkBytes; }

    static constexpr int Chunks = 4;
    int m_rows;
    size_t m_rowBytes;
    int m_chunkRows;
    size_t m_chunkBytes;
    std::function<void(uchar *)> m_make;
    std::function<void()> m_finish;
    HugePageBuffer m_buffer;

    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_madeRows = 0; // rows the caller may read
    int m_freedChunks = 0; // chunks the caller is done with
    bool m_ended = false; // the maker has returned, with or without an error
    bool m_stop = false; // the caller has gone
    bool m_draining = false; // the caller wants no more rows, only the end
    std::exception_ptr m_error;

    int m_taken = 0; // rows handed to the caller
    std::thread m_thread;
};
