#include "system/ReleaseMemory.h"

#include <malloc.h>

void ReleaseFreedMemory()
{
    malloc_trim(0);
}
