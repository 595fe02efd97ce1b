// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ReleaseMemory.h"

#include <malloc.h>

// Trims glibc's heap on demand, leaving live allocations untouched.
void releaseFreedMemory()
{
    // Zero padding: no extra slack is kept at the heap's top.
    malloc_trim(0);
}
