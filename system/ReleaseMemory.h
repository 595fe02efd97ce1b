// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands heap memory that was freed back to the system. Reading a large settings file leaves
// megabytes of freed buffers that the allocator would otherwise keep for the life of the program.
void releaseFreedMemory();
