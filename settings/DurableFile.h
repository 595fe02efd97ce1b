// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <sys/stat.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include "settings/FileIo.h"

// Replaces the file at path with bytes, all or nothing: the bytes go to a new file in the same
// folder (mode 0600), which is synced, then renamed over path, then the folder is synced. Missing
// folders are created with mode 0700. On any failure the file at path is left as it was, no
// temporary file stays behind, and AppError tells which file and why. A failed sync is a failure:
// a save that the disk did not confirm is not reported as done.
void saveFileDurably(const QString &path, QByteArrayView bytes, FileIo &io = FileIo::system());
// The same, with the bytes handed over in pieces by produce (which may raise; the save then fails
// as above), so that a large file need not be held whole in memory.
// saved, when given, receives the status of the new file once it is in place.
void saveFileDurably(const QString &path,
    const std::function<void(const std::function<void(QByteArrayView)> &)> &produce,
    FileIo &io = FileIo::system(), struct stat *saved = nullptr);

// The file read whole. error is 0 when the file was read, ENOENT when it does not exist, and the
// errno of the failure otherwise. Something that is not a regular file (a FIFO, a device, a
// folder) is never read: error is then EINVAL and notAFile says what it is ("a FIFO (named pipe)").
struct FileContents
{
    QByteArray bytes;
    int error = 0;
    QString notAFile;
};
FileContents readWholeFile(const QString &path);

// The same without holding the file: its bytes are handed to take a piece at a time (of up to a
// megabyte, through one buffer), until the end or until take returns false. error and notAFile
// as above (bytes stays empty); after a read error, take has seen only part of the file.
//
// skipped, when given, is asked once the file is open (with its descriptor and status) for a range
// of bytes [first, second) that is not read at all; an empty range reads everything. status, when
// given, receives the status of the file read.
struct ByteRange
{
    qint64 first = 0;
    qint64 second = 0;
};
FileContents readFileInPieces(const QString &path, const std::function<bool(QByteArrayView piece)> &take,
    const std::function<ByteRange(int fd, const struct stat &status)> &skipped = {},
    struct stat *status = nullptr);

// "<path>.<tag>-<UTC time>", e.g. Tapestrel.reg.unreadable-20260102T030405Z; a number is added
// when that name is taken.
QString asideName(const QString &path, const QString &tag, const QDateTime &now);

// Renames the file at path to its asideName and returns the new name; AppError on failure.
QString moveFileAside(const QString &path, const QString &tag, const QDateTime &now);

// Copies the file at path, durably, to its asideName and returns that name; an empty text when
// there is no file to copy. AppError on failure.
QString copyFileAside(
    const QString &path, const QString &tag, const QDateTime &now, FileIo &io = FileIo::system());

// Removes temporary files that an interrupted save of path left behind (".<name>.tmp-XXXXXX" in
// the same folder, and nothing else), when they are older than minAgeSeconds, so that a save still running
// elsewhere keeps its own.
void removeStaleTemporaries(const QString &path, int minAgeSeconds = 60);

// The name pattern of those temporary files, for checks.
bool isTemporaryOf(const QString &fileName, const QString &targetFileName);
