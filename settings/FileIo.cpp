// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FileIo.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The wrappers pass their arguments on unchanged, with no retry on EINTR; the leading :: is
// needed, as an unqualified call would find the member itself and recurse without end.
int FileIo::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t FileIo::write(int fd, const void *data, size_t size)
{
    // May write fewer than size bytes without failing, so the caller must compare the result with
    // size.
    return ::write(fd, data, size);
}

int FileIo::fsync(int fd)
{
    return ::fsync(fd);
}

int FileIo::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int FileIo::close(int fd)
{
    return ::close(fd);
}

int FileIo::linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    return ::linkat(fromDir, from, toDir, to, flags);
}

int FileIo::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileIo::unlink(const char *path)
{
    return ::unlink(path);
}

int FileIo::mkdir(const char *path, mode_t mode)
{
    return ::mkdir(path, mode);
}

FileIo &FileIo::system()
{
    // Built on the first call and shared by later ones; it has no data members, so callers share
    // no state through it.
    static FileIo real;
    return real;
}
