// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ColumnSort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

#include <QtEndian>

namespace {

template<typename T> using LargeArray = std::vector<T, LargeBlockAllocator<T>>;

struct TextKey
{
    std::uint64_t head; // the next eight bytes from the depth being sorted, big-endian, 0-padded
    // The eight bytes after the head at the depth the sort starts from: taken when the text is
    // first read, so that a run of keys still equal after their heads is sorted further without
    // reading the texts again.
    std::uint64_t next;
    const char *data;
    std::uint32_t size;
    std::uint32_t index;
};

// Bytes depth..depth+7 of the text as an integer that orders as the bytes do.
std::uint64_t headAt(const char *data, std::uint32_t size, std::uint32_t depth)
{
    if (size >= 8 && depth <= size - 8)
        return qFromBigEndian<std::uint64_t>(data + depth);
    unsigned char bytes[8] = {};
    if (depth < size)
        std::memcpy(bytes, data + depth, std::min<std::uint32_t>(8, size - depth));
    std::uint64_t head = 0;
    for (const unsigned char byte : bytes)
        head = (head << 8) | byte;
    return head;
}

// How many bytes a text has from depth on, up to 9: equal heads with equal counts up to 8 are
// equal texts, and 9 means both go on past these eight bytes. A text that ends sooner sorts
// first, as the shorter of two texts where one begins the other.
std::uint32_t tailAt(const TextKey &key, std::uint32_t depth)
{
    return std::min<std::uint32_t>(key.size - std::min(key.size, depth), 9);
}

// Below this many keys a comparison sort is quicker than the passes of a radix sort.
constexpr std::ptrdiff_t FewestForRadix = 256;

// The key's digit for one pass of the radix sort: 0 is the count of bytes left (the least
// significant part), 1..8 the bytes of the head from its last.
unsigned digitOf(const TextKey &key, int digit, std::uint32_t depth)
{
    return digit == 0 ? tailAt(key, depth) : unsigned(key.head >> (8 * (digit - 1))) & 0xffu;
}

// Orders the keys by head, then by the bytes left, keeping the order of equal keys: one pass a
// byte from the least significant, each stable. The counts of every pass are taken in one read,
// and a byte every key has alike needs no pass. spare holds as many keys as first..last.
void radixSort(TextKey *first, TextKey *last, std::uint32_t depth, TextKey *spare)
{
    const auto size = std::uint32_t(last - first);
    std::array<std::array<std::uint32_t, 256>, 9> counts {};
    for (const TextKey *key = first; key != last; ++key) {
        for (int digit = 0; digit < 9; ++digit)
            ++counts[size_t(digit)][digitOf(*key, digit, depth)];
    }
    TextKey *from = first, *to = spare;
    for (int digit = 0; digit < 9; ++digit) {
        std::array<std::uint32_t, 256> &count = counts[size_t(digit)];
        if (std::find(count.begin(), count.end(), size) != count.end())
            continue;
        std::uint32_t next = 0;
        for (std::uint32_t &bucket : count)
            next += std::exchange(bucket, next);
        for (const TextKey *key = from; key != from + size; ++key)
            to[count[digitOf(*key, digit, depth)]++] = *key;
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + size, first);
}

// nextDepth: the depth of the keys' next bytes.
void sortTexts(TextKey *first, TextKey *last, std::uint32_t depth, TextKey *spare, std::uint32_t nextDepth,
    bool headsTaken = false)
{
    while (last - first > 1) {
        if (!headsTaken) {
            for (TextKey *key = first; key != last; ++key)
                key->head = depth == nextDepth ? key->next : headAt(key->data, key->size, depth);
        }
        headsTaken = false;
        const std::uint64_t head = first->head;
        const std::uint32_t tail = tailAt(*first, depth);
        const bool allEqual = std::all_of(first + 1, last,
            [&](const TextKey &key) { return key.head == head && tailAt(key, depth) == tail; });
        if (allEqual) {
            // The keys are in index order within a run of equal ones: nothing to sort here.
            if (tail < 9)
                return;
            depth += 8;
            continue;
        }
        if (last - first >= FewestForRadix) {
            radixSort(first, last, depth, spare);
        } else {
            std::sort(first, last, [depth](const TextKey &a, const TextKey &b) {
                if (a.head != b.head)
                    return a.head < b.head;
                const std::uint32_t tailA = tailAt(a, depth), tailB = tailAt(b, depth);
                if (tailA != tailB)
                    return tailA < tailB;
                return a.index < b.index;
            });
        }
        // Runs that are still equal and go on are sorted by their next bytes.
        for (TextKey *run = first; run != last;) {
            TextKey *end = run + 1;
            const std::uint32_t runTail = tailAt(*run, depth);
            while (end != last && end->head == run->head && tailAt(*end, depth) == runTail)
                ++end;
            if (runTail == 9 && end - run > 1)
                sortTexts(run, end, depth + 8, spare, nextDepth);
            run = end;
        }
        return;
    }
}

template<typename Order, typename Items>
Order sortedByText(const Items &items, QByteArray TWallpaperItem::*text)
{
    // Each text is read once here, for its heads at the depth the sort starts from (after the
    // bytes every text begins with, which decide nothing) and the eight bytes after them. The
    // texts lie apart from their entries and from each other: reading them again at each step of
    // the sort is what a long list spent its time on. The keys' room is filled in one go.
    LargeArray<TextKey> keys(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const QByteArray &value = (*items[i]).*text;
        keys[i] = { 0, 0, value.constData(), std::uint32_t(value.size()), std::uint32_t(i) };
    }
    // The texts are read a few keys ahead of their turn, so that the reads overlap.
    constexpr size_t ReadAhead = 16;
    std::uint32_t common = keys.empty() ? 0 : keys[0].size;
    // The keys before this one took their heads at a depth that a later text showed too deep.
    size_t takenDeeper = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + ReadAhead < keys.size())
            __builtin_prefetch(keys[i + ReadAhead].data);
        TextKey &key = keys[i];
        std::uint32_t same = 0;
        const std::uint32_t limit = std::min(common, key.size);
        while (same < limit && key.data[same] == keys[0].data[same])
            ++same;
        if (same < common) {
            common = same;
            takenDeeper = i;
        }
        key.head = headAt(key.data, key.size, common);
        key.next = headAt(key.data, key.size, common + 8);
    }
    for (size_t i = 0; i < takenDeeper; ++i) {
        keys[i].head = headAt(keys[i].data, keys[i].size, common);
        keys[i].next = headAt(keys[i].data, keys[i].size, common + 8);
    }
    LargeArray<TextKey> spare(keys.size());
    sortTexts(keys.data(), keys.data() + keys.size(), common, spare.data(), common + 8, true);
    Order order(keys.size());
    std::transform(keys.begin(), keys.end(), order.begin(), [](const TextKey &key) { return key.index; });
    return order;
}

template<typename Order, typename Items> Order sortedByStyle(const Items &items)
{
    // Each entry is visited once: its style is read into a row of bytes the counting then reads.
    LargeArray<TWallpaperStyle> styles(items.size());
    std::array<std::uint32_t, 257> start {};
    for (size_t i = 0; i < items.size(); ++i) {
        styles[i] = items[i]->Style;
        ++start[size_t(styles[i]) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    Order order(items.size());
    for (size_t i = 0; i < styles.size(); ++i)
        order[start[styles[i]]++] = std::uint32_t(i);
    return order;
}

template<typename Order, typename Items> Order sortedOrderOf(const Items &items, int column)
{
    switch (column) {
    case 0:
        return sortedByText<Order>(items, &TWallpaperItem::Name);
    case 1:
        return sortedByStyle<Order>(items);
    case 2:
        return sortedByText<Order>(items, &TWallpaperItem::FileName);
    default: {
        Order order(items.size());
        std::iota(order.begin(), order.end(), 0u);
        return order;
    }
    }
}

} // namespace

std::vector<std::uint32_t> sortedOrder(const WallpaperItems &items, int column)
{
    return sortedOrderOf<std::vector<std::uint32_t>>(items, column);
}

EntryOrder sortedOrder(const EntryPointers &items, int column)
{
    return sortedOrderOf<EntryOrder>(items, column);
}
