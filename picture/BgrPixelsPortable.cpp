// SPDX-License-Identifier: GPL-3.0-or-later
// Processor families without a vector unpacker of their own: the scalar one does the work.
#include "picture/BgrPixels.h"

std::vector<BgrUnpacker> VectorBgrUnpackers()
{
    return {};
}
