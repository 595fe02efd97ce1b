// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

// The system calls that saving a file makes, one virtual function each, so that a test can make
// any one of them fail with the error of its choice. Each returns what the system call returns
// and leaves errno set on failure.
class FileIo
{
public:
    virtual ~FileIo() = default;

    virtual int open(const char *path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int fsync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int close(int fd);
    virtual int linkat(int fromDir, const char *from, int toDir, const char *to, int flags);
    virtual int rename(const char *from, const char *to);
    virtual int unlink(const char *path);
    virtual int mkdir(const char *path, mode_t mode);

    // The real calls.
    static FileIo &system();
};
