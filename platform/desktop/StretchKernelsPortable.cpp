// Processor families without vector kernels of their own: the scalar kernels do all the work.
#include "platform/desktop/StretchKernels.h"

std::vector<StretchKernelSet> VectorStretchKernels()
{
    return {};
}
