// SPDX-License-Identifier: GPL-3.0-or-later
// The BGR unpacker with SSSE3's byte shuffle, compiled for it through a target attribute, so
// that the rest of the program stays at the baseline and the choice is made at run time.
#include <immintrin.h>

#include "picture/BgrPixels.h"

namespace {

// Sixteen pixels a step from three 16-byte loads, which read exactly the 48 bytes they use:
// each group of four pixels (12 bytes) is moved into place and the X byte set.
template<bool PastCache>
__attribute__((target("ssse3"))) void unpackSsse3(const uchar *in, int n, quint32 *out)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const bool stream = PastCache && (reinterpret_cast<quintptr>(out) & 15) == 0;
    int i = 0;
    for (; i + 16 <= n; i += 16, in += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 32));
        const __m128i p[4] = {
            _mm_or_si128(_mm_shuffle_epi8(v0, spread), opaque),
            _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), spread), opaque),
            _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), spread), opaque),
            _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(v2, 4), spread), opaque),
        };
        __m128i *o = reinterpret_cast<__m128i *>(out + i);
        for (int k = 0; k < 4; ++k) {
            if (stream)
                _mm_stream_si128(o + k, p[k]);
            else
                _mm_storeu_si128(o + k, p[k]);
        }
    }
    // Streamed pixels are ordered before whatever hands the row on.
    if (stream)
        _mm_sfence();
    scalarBgrUnpacker().unpack(in, n - i, out + i);
}

} // namespace

std::vector<BgrUnpacker> vectorBgrUnpackers()
{
    std::vector<BgrUnpacker> unpackers;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        unpackers.push_back({ "SSSE3", unpackSsse3<false>, unpackSsse3<true> });
    return unpackers;
}
