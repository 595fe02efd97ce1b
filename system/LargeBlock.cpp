// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/LargeBlock.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

std::size_t inHugePages(std::size_t bytes)
{
    return (bytes + HugePage - 1) / HugePage * HugePage;
}

} // namespace

void *allocateLargeBlock(std::size_t bytes)
{
    if (bytes < HugePage)
        return ::operator new(bytes);
    const std::size_t size = inHugePages(bytes);
    // Only a block aligned to a huge page can be made of them: one more is mapped, and what lies
    // before and after the aligned block is given back.
    void *mapped = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char *const start = static_cast<char *>(mapped);
    const std::size_t head = (HugePage - std::uintptr_t(start) % HugePage) % HugePage;
    char *const block = start + head;
    if (head > 0)
        munmap(start, head);
    munmap(block + size, HugePage - head);
    // Advice only: where huge pages are switched off, the block is made of ordinary ones.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void freeLargeBlock(void *block, std::size_t bytes) noexcept
{
    if (bytes < HugePage) {
        ::operator delete(block);
        return;
    }
    munmap(block, inHugePages(bytes));
}

HugePageBuffer::HugePageBuffer(std::size_t bytes)
    : m_bytes(inHugePages(std::max<std::size_t>(bytes, 1)))
    , m_data(static_cast<unsigned char *>(allocateLargeBlock(m_bytes)))
{ }

HugePageBuffer::~HugePageBuffer()
{
    freeLargeBlock(m_data, m_bytes);
}
