// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QString>

// What kind of thing a file-system entry is, in words for the user ("a folder", "a FIFO", ...),
// from the type bits of its st_mode.
QString describeFileKind(mode_t mode);
