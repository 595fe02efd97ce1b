// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/FileKind.h"

#include <sys/stat.h>

// Turns a mode into a phrase for use inside a sentence. The mask drops the permission bits first,
// so 0100644 gives "a file"; a type without a case gets the default.
QString describeFileKind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a file");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a FIFO (named pipe)");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    default:
        return QStringLiteral("not a file");
    }
}
