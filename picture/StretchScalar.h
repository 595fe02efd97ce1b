// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture/StretchKernels.h"

// The scalar arithmetic of the stretch, over a range of destination pixels: the whole of the
// reference kernels, and the last few pixels a vector kernel leaves over.

inline void horizontalScalarRange(
    const uchar *src, int width, const StretchAxis &axis, size_t from, size_t to, quint16 *out)
{
    out += from * 4;
    for (size_t x = from; x < to; ++x, out += 4) {
        const uchar *p = src + size_t(axis.i0[x]) * 4;
        // A one-pixel row has no second tap; its weight is 0 anyway.
        const uchar *q = width > 1 ? p + 4 : p;
        const int f = axis.f[x];
        const int g = 256 - f;
        for (int c = 0; c < 4; ++c)
            out[c] = quint16(p[c] * g + q[c] * f);
    }
}

inline void verticalScalarRange(const quint16 *a, const quint16 *b, int f, int from, int to, quint32 *out)
{
    const quint32 g = quint32(256 - f);
    const quint32 uf = quint32(f);
    a += size_t(from) * 4;
    b += size_t(from) * 4;
    for (int x = from; x < to; ++x, a += 4, b += 4) {
        const quint32 bl = (a[0] * g + b[0] * uf + 32768) >> 16;
        const quint32 gr = (a[1] * g + b[1] * uf + 32768) >> 16;
        const quint32 rd = (a[2] * g + b[2] * uf + 32768) >> 16;
        out[x] = 0xff000000u | (rd << 16) | (gr << 8) | bl;
    }
}
