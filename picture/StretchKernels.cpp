// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/StretchKernels.h"

#include <algorithm>
#include <cmath>

#include "picture/StretchScalar.h"

namespace {

void horizontalScalar(const uchar *src, int width, const StretchAxis &axis, quint16 *out)
{
    horizontalScalarRange(src, width, axis, 0, axis.i0.size(), out);
}

void verticalScalar(const quint16 *a, const quint16 *b, int f, int width, quint32 *out)
{
    verticalScalarRange(a, b, f, 0, width, out);
}

} // namespace

StretchAxis bilinearAxis(int src, int dst)
{
    StretchAxis a;
    a.i0.resize(size_t(dst));
    a.f.resize(size_t(dst));
    a.f4.resize(size_t(dst) * 4);
    for (int i = 0; i < dst; ++i) {
        // Pixel centres are aligned, hence the halves: stretching 4 to 8, destination 1 lands at
        // 0.25, giving i0 0 and f 64.
        const double s = (i + 0.5) * src / dst - 0.5;
        int i0 = int(std::floor(s));
        int f = int((s - i0) * 256 + 0.5);
        // Destination 0 lands at -0.25, before the first centre, so pixel 0 is taken alone.
        if (i0 < 0) {
            i0 = 0;
            f = 0;
        }
        // Destination 7 lands at 3.25; stepping back to i0 2 with f 256 takes pixel 3 whole and
        // keeps i0 + 1 inside the source. A one-pixel source gives its missing neighbour weight 0.
        if (i0 >= src - 1) {
            i0 = std::max(src - 2, 0);
            f = src > 1 ? 256 : 0;
        }
        a.i0[size_t(i)] = i0;
        a.f[size_t(i)] = f;
        std::fill_n(a.f4.begin() + ptrdiff_t(i) * 4, 4, quint16(f));
    }
    return a;
}

const StretchKernelSet &scalarStretchKernels()
{
    static const StretchKernelSet set { "scalar", horizontalScalar, verticalScalar };
    return set;
}

std::vector<StretchKernelSet> supportedStretchKernels()
{
    std::vector<StretchKernelSet> sets = vectorStretchKernels();
    sets.push_back(scalarStretchKernels());
    return sets;
}

const StretchKernelSet &fastestStretchKernels()
{
    // Copied, since the list is a temporary; front() always exists because the scalar set is
    // appended unconditionally.
    static const StretchKernelSet fastest = supportedStretchKernels().front();
    return fastest;
}
