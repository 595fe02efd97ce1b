// SPDX-License-Identifier: GPL-3.0-or-later
// Processor families without vector kernels of their own: the scalar kernels do all the work.
#include "picture/StretchKernels.h"

std::vector<StretchKernelSet> VectorStretchKernels()
{
    return {};
}
