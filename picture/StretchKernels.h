// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QtGlobal>

// The two-tap (bilinear) filter that stretches a picture over the screen, in two passes: each
// source row is resampled to the screen's width into 16-bit fixed point, then two such rows are
// blended into one output row. Every kernel set computes exactly the same integers; the vector
// ones only compute more of them at a time.

// Bilinear sampling positions of one axis: destination i reads source i0[i] and i0[i] + 1,
// weighted by (256 - f) and f. For the horizontal pass the weights are also kept as four
// 16-bit copies per destination pixel, one per channel, the layout vector loads want.
struct StretchAxis
{
    std::vector<int> i0;
    std::vector<int> f;
    std::vector<quint16> f4;
};
StretchAxis bilinearAxis(int src, int dst);

struct StretchKernelSet
{
    const char *name;
    // One source row of BGRX bytes, Width pixels wide, resampled to Axis's destination width:
    // four 16-bit channels per pixel, each p * (256 - f) + q * f.
    void (*horizontal)(const uchar *src, int width, const StretchAxis &axis, quint16 *out);
    // Two horizontally resampled rows of Width pixels blended as A * (256 - F) + B * F, rounded
    // back to 8 bits, into BGRX pixels with the X byte 0xff (QImage::Format_RGB32).
    void (*vertical)(const quint16 *a, const quint16 *b, int f, int width, quint32 *out);
};

// The plain C++ kernels: the reference every other set must match.
const StretchKernelSet &scalarStretchKernels();
// Every set this CPU can run, the widest first, the scalar one last.
std::vector<StretchKernelSet> supportedStretchKernels();
// The widest set this CPU can run, chosen once.
const StretchKernelSet &fastestStretchKernels();

// The vector kernel sets of this build's processor family that this CPU can run, widest first
// (none on a family without any).
std::vector<StretchKernelSet> vectorStretchKernels();
