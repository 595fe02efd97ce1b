// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Memory for an array that is filled in one go while a window waits (a copy of a million
// pointers), taken in huge pages where the system offers them. Fresh memory costs a page fault for
// each page first touched, and in a virtual machine a fault can cost tens of microseconds: 8 MB in
// 4 KiB pages took 45 ms there, in 2 MiB pages under a millisecond. Blocks under a huge page come
// from the heap as any other.
void *allocateLargeBlock(std::size_t bytes);
void freeLargeBlock(void *block, std::size_t bytes) noexcept;

// A buffer that is written all over as soon as it is made (the rows a decoder runs ahead with,
// the bands of a picture being written), in whole huge pages even when it needs less than one:
// putting a 2 MiB page in place took 0.2 ms there, faulting in 1 MiB of 4 KiB pages 2.6 to 5 ms.
// It goes back to the system with the object. Throws std::bad_alloc.
class HugePageBuffer
{
public:
    explicit HugePageBuffer(std::size_t bytes);
    ~HugePageBuffer();
    HugePageBuffer(const HugePageBuffer &) = delete;
    HugePageBuffer &operator=(const HugePageBuffer &) = delete;

    unsigned char *data() const { return m_data; }

private:
    std::size_t m_bytes;
    unsigned char *m_data;
};

template<typename T> struct LargeBlockAllocator
{
    using value_type = T;

    LargeBlockAllocator() = default;
    template<typename U> LargeBlockAllocator(const LargeBlockAllocator<U> &) noexcept { }

    T *allocate(std::size_t count) { return static_cast<T *>(allocateLargeBlock(count * sizeof(T))); }
    void deallocate(T *block, std::size_t count) noexcept { freeLargeBlock(block, count * sizeof(T)); }

    friend bool operator==(const LargeBlockAllocator &, const LargeBlockAllocator &) { return true; }
};
