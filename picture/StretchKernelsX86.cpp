// SPDX-License-Identifier: GPL-3.0-or-later
// The stretch's kernels with SSE2 (every x86-64 CPU) and AVX2, each function compiled for its
// own instruction set through a target attribute, so that the rest of the program stays at the
// baseline and the choice is made at run time.
//
// The vertical kernels write the finished pixels past the cache (streaming stores) where the row
// is aligned for it: they are seldom read here again (only a row repeated at a clamped edge),
// and their reader is another process (the X server, reading the band in shared memory on
// another core) or a canvas far larger than the cache, so keeping them in our cache only costs
// the fetch of every line before it is overwritten. A fence after each row orders them before
// whatever hands the row on.
#include <immintrin.h>

#include "picture/StretchScalar.h"

namespace {

// ---- SSE2: two pixels a step ---------------------------------------------------------------

__attribute__((target("sse2"))) void horizontalSse2(
    const uchar *src, int width, const StretchAxis &axis, quint16 *out)
{
    const size_t w = axis.i0.size();
    size_t x = 0;
    // Each tap pair is one 8-byte load at i0, which stays inside a row of two pixels or more.
    if (width > 1) {
        const int *i0 = axis.i0.data();
        const quint16 *f4 = axis.f4.data();
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(256);
        for (; x + 2 <= w; x += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + size_t(i0[x]) * 4));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + size_t(i0[x + 1]) * 4));
            const __m128i pq = _mm_unpacklo_epi32(a, b); // p0 p1 q0 q1
            const __m128i p = _mm_unpacklo_epi8(pq, zero);
            const __m128i q = _mm_unpackhi_epi8(pq, zero);
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f4 + x * 4));
            const __m128i g = _mm_sub_epi16(full, f);
            // Each product is at most 255 * 256 and so is their sum: 16 bits hold them.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4),
                _mm_add_epi16(_mm_mullo_epi16(p, g), _mm_mullo_epi16(q, f)));
        }
    }
    horizontalScalarRange(src, width, axis, x, w, out);
}

// Eight 16-bit channels of A and B blended as A * G + B * F, rounded, shifted back to 8 bits:
// the full 32-bit products come from the low and high halves of 16-bit multiplies.
__attribute__((target("sse2"))) inline __m128i blendSse2(__m128i a, __m128i b, __m128i g, __m128i f)
{
    const __m128i round = _mm_set1_epi32(32768);
    const __m128i aLo = _mm_mullo_epi16(a, g);
    const __m128i aHi = _mm_mulhi_epu16(a, g);
    const __m128i bLo = _mm_mullo_epi16(b, f);
    const __m128i bHi = _mm_mulhi_epu16(b, f);
    __m128i first = _mm_add_epi32(_mm_unpacklo_epi16(aLo, aHi), _mm_unpacklo_epi16(bLo, bHi));
    __m128i second = _mm_add_epi32(_mm_unpackhi_epi16(aLo, aHi), _mm_unpackhi_epi16(bLo, bHi));
    first = _mm_srli_epi32(_mm_add_epi32(first, round), 16);
    second = _mm_srli_epi32(_mm_add_epi32(second, round), 16);
    return _mm_packs_epi32(first, second); // every value is at most 255
}

__attribute__((target("sse2"))) void verticalSse2(
    const quint16 *a, const quint16 *b, int f, int width, quint32 *out)
{
    const __m128i fv = _mm_set1_epi16(short(f));
    const __m128i gv = _mm_set1_epi16(short(256 - f));
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const bool aligned = (reinterpret_cast<quintptr>(out) & 15) == 0;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const size_t at = size_t(x) * 4;
        const __m128i first = blendSse2(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at)),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at)), gv, fv);
        const __m128i second = blendSse2(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at + 8)),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at + 8)), gv, fv);
        const __m128i pixels = _mm_or_si128(_mm_packus_epi16(first, second), opaque);
        if (aligned)
            _mm_stream_si128(reinterpret_cast<__m128i *>(out + x), pixels);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), pixels);
    }
    if (aligned)
        _mm_sfence();
    verticalScalarRange(a, b, f, x, width, out);
}

// ---- AVX2: four pixels a step horizontally, eight vertically --------------------------------

__attribute__((target("avx2"))) void horizontalAvx2(
    const uchar *src, int width, const StretchAxis &axis, quint16 *out)
{
    const size_t w = axis.i0.size();
    size_t x = 0;
    if (width > 1) {
        const int *i0 = axis.i0.data();
        const quint16 *f4 = axis.f4.data();
        const __m256i full = _mm256_set1_epi16(256);
        const auto taps = [src, i0](size_t i) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + size_t(i0[i]) * 4));
        };
        for (; x + 4 <= w; x += 4) {
            const __m128i ab = _mm_unpacklo_epi32(taps(x), taps(x + 1)); // p0 p1 q0 q1
            const __m128i cd = _mm_unpacklo_epi32(taps(x + 2), taps(x + 3)); // p2 p3 q2 q3
            const __m256i p = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(ab, cd));
            const __m256i q = _mm256_cvtepu8_epi16(_mm_unpackhi_epi64(ab, cd));
            const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f4 + x * 4));
            const __m256i g = _mm256_sub_epi16(full, f);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x * 4),
                _mm256_add_epi16(_mm256_mullo_epi16(p, g), _mm256_mullo_epi16(q, f)));
        }
    }
    horizontalScalarRange(src, width, axis, x, w, out);
}

// As blendSse2, in each 128-bit lane.
__attribute__((target("avx2"))) inline __m256i blendAvx2(__m256i a, __m256i b, __m256i g, __m256i f)
{
    const __m256i round = _mm256_set1_epi32(32768);
    const __m256i aLo = _mm256_mullo_epi16(a, g);
    const __m256i aHi = _mm256_mulhi_epu16(a, g);
    const __m256i bLo = _mm256_mullo_epi16(b, f);
    const __m256i bHi = _mm256_mulhi_epu16(b, f);
    __m256i first = _mm256_add_epi32(_mm256_unpacklo_epi16(aLo, aHi), _mm256_unpacklo_epi16(bLo, bHi));
    __m256i second = _mm256_add_epi32(_mm256_unpackhi_epi16(aLo, aHi), _mm256_unpackhi_epi16(bLo, bHi));
    first = _mm256_srli_epi32(_mm256_add_epi32(first, round), 16);
    second = _mm256_srli_epi32(_mm256_add_epi32(second, round), 16);
    return _mm256_packs_epi32(first, second);
}

__attribute__((target("avx2"))) void verticalAvx2(
    const quint16 *a, const quint16 *b, int f, int width, quint32 *out)
{
    const __m256i fv = _mm256_set1_epi16(short(f));
    const __m256i gv = _mm256_set1_epi16(short(256 - f));
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    const bool aligned = (reinterpret_cast<quintptr>(out) & 31) == 0;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const size_t at = size_t(x) * 4;
        const __m256i first = blendAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + at)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + at)), gv, fv); // pixels 0-3
        const __m256i second = blendAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + at + 16)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + at + 16)), gv, fv); // pixels 4-7
        // Packing works per lane: pixels 0-1 4-5 | 2-3 6-7; put the 8-byte groups back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xd8);
        const __m256i pixels = _mm256_or_si256(packed, opaque);
        if (aligned)
            _mm256_stream_si256(reinterpret_cast<__m256i *>(out + x), pixels);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), pixels);
    }
    if (aligned)
        _mm_sfence();
    verticalScalarRange(a, b, f, x, width, out);
}

} // namespace

std::vector<StretchKernelSet> vectorStretchKernels()
{
    std::vector<StretchKernelSet> sets;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        sets.push_back({ "AVX2", horizontalAvx2, verticalAvx2 });
    if (__builtin_cpu_supports("sse2"))
        sets.push_back({ "SSE2", horizontalSse2, verticalSse2 });
    return sets;
}
