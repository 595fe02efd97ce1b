// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QtGlobal>

// What the program knows of the settings file that it last read or wrote itself: which file it is
// (device, inode, size, modification and change times) and where the list's section lies in it.
// A save that finds the very same file does not read that section again: it is about to be
// replaced, and it was whole when it was read or written. Any change to the file by anyone else
// (an edit in place, a file put in its place) changes its change time, and the save then reads
// and checks the whole file. Kept by the caller from one store to the next.
struct SettingsFileStamp
{
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // The section's bytes: from the "[" of its key line to the end of its last value's line.
    qint64 sectionStart = -1;
    qint64 sectionEnd = -1;
};
