// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ColumnSort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

struct TextKey
{
    std::uint64_t head; // the next eight bytes from the depth being sorted, big-endian, 0-padded
    const char *data;
    std::uint32_t size;
    std::uint32_t index;
};

// Bytes depth..depth+7 of the text as an integer that orders as the bytes do.
std::uint64_t headAt(const char *data, std::uint32_t size, std::uint32_t depth)
{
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

void sortTexts(TextKey *first, TextKey *last, std::uint32_t depth, TextKey *spare)
{
    while (last - first > 1) {
        for (TextKey *key = first; key != last; ++key)
            key->head = headAt(key->data, key->size, depth);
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
                sortTexts(run, end, depth + 8, spare);
            run = end;
        }
        return;
    }
}

template<typename Items>
std::vector<std::uint32_t> sortedByText(const Items &items, QByteArray TWallpaperItem::*text)
{
    std::vector<TextKey> keys(items.size());
    std::uint32_t common = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const QByteArray &value = (*items[i]).*text;
        keys[i] = { 0, value.constData(), std::uint32_t(value.size()), std::uint32_t(i) };
    }
    // The bytes every text begins with decide nothing: the sort starts after them.
    if (!keys.empty()) {
        common = keys[0].size;
        for (const TextKey &key : keys) {
            common = std::min(common, key.size);
            std::uint32_t same = 0;
            while (same < common && key.data[same] == keys[0].data[same])
                ++same;
            common = same;
            if (common == 0)
                break;
        }
    }
    std::vector<TextKey> spare(keys.size());
    sortTexts(keys.data(), keys.data() + keys.size(), common, spare.data());
    std::vector<std::uint32_t> order(keys.size());
    std::transform(keys.begin(), keys.end(), order.begin(), [](const TextKey &key) { return key.index; });
    return order;
}

template<typename Items> std::vector<std::uint32_t> sortedByStyle(const Items &items)
{
    // Each entry is visited once: its style is read into a row of bytes the counting then reads.
    std::vector<TWallpaperStyle> styles(items.size());
    std::array<std::uint32_t, 257> start {};
    for (size_t i = 0; i < items.size(); ++i) {
        styles[i] = items[i]->Style;
        ++start[size_t(styles[i]) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> order(items.size());
    for (size_t i = 0; i < styles.size(); ++i)
        order[start[styles[i]]++] = std::uint32_t(i);
    return order;
}

template<typename Items> std::vector<std::uint32_t> sortedOrderOf(const Items &items, int column)
{
    switch (column) {
    case 0:
        return sortedByText(items, &TWallpaperItem::Name);
    case 1:
        return sortedByStyle(items);
    case 2:
        return sortedByText(items, &TWallpaperItem::FileName);
    default: {
        std::vector<std::uint32_t> order(items.size());
        std::iota(order.begin(), order.end(), 0u);
        return order;
    }
    }
}

} // namespace

std::vector<std::uint32_t> sortedOrder(const WallpaperItems &items, int column)
{
    return sortedOrderOf(items, column);
}

std::vector<std::uint32_t> sortedOrder(const EntryPointers &items, int column)
{
    return sortedOrderOf(items, column);
}
