// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "settings/FileIo.h"

// Stands in for the system calls of a save: the nth call of one of them fails with an error.
class FailingFileIo : public FileIo
{
public:
    FailingFileIo(QByteArray call, int nth, int error)
        : m_call(std::move(call))
        , m_nth(nth)
        , m_error(error)
    { }

    bool tmpfileUnsupported = false;
    bool fired = false;
    QStringList created; // names of the files a save made, as it made them

    int open(const char *path, int flags, mode_t mode) override
    {
        if (tmpfileUnsupported && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if ((flags & O_TMPFILE) != O_TMPFILE && (flags & O_CREAT))
            created << QFileInfo(QFile::decodeName(path)).fileName();
        return fail("open") ? -1 : FileIo::open(path, flags, mode);
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        return fail("write") ? -1 : FileIo::write(fd, data, size);
    }
    int fsync(int fd) override { return fail("fsync") ? -1 : FileIo::fsync(fd); }
    int fchmod(int fd, mode_t mode) override { return fail("fchmod") ? -1 : FileIo::fchmod(fd, mode); }
    int close(int fd) override
    {
        // A failed close still releases the descriptor, as close(2) does.
        const bool failing = fail("close");
        const int result = FileIo::close(fd);
        if (failing)
            errno = m_error;
        return failing ? -1 : result;
    }
    int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) override
    {
        created << QFileInfo(QFile::decodeName(to)).fileName();
        return fail("linkat") ? -1 : FileIo::linkat(fromDir, from, toDir, to, flags);
    }
    int rename(const char *from, const char *to) override
    {
        return fail("rename") ? -1 : FileIo::rename(from, to);
    }

private:
    bool fail(const char *call)
    {
        if (m_call != call || ++m_count != m_nth)
            return false;
        fired = true;
        errno = m_error;
        return true;
    }

    QByteArray m_call;
    int m_nth;
    int m_error;
    int m_count = 0;
};
