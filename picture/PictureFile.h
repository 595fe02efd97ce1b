// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "system/AppError.h"

// A picture file the user pointed us at, open for reading. Any file may be damaged, crafted,
// rewritten while we read it, or not a file at all (a FIFO, a socket, a device, a folder), and
// pictures are read on the GUI thread: so the file is opened without blocking, must be a
// regular file, and is read with plain reads at the offsets a decoder asks for. Nothing is
// mapped: a file that shrinks under a mapping kills the process, a read just comes back short.

// Beyond these a picture is almost certainly crafted, and decoding it would stall the program.
inline constexpr qint64 MaxPicturePixels = 100'000'000;
inline constexpr int MaxJpegScans = 100;

// A picture that cannot be read. reason() says why in words a user understands; message() adds
// the file name, and callers that know what they were doing put their own words around reason().
class PictureError : public AppError
{
public:
    PictureError(const QByteArray &path, const QString &reason);
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// What the first bytes say the file holds; the name is never looked at.
enum class PictureKind
{
    Unknown,
    Jpeg,
    Bmp,
    Png,
    WebP
};

class PictureFile
{
public:
    // Opens Path; throws PictureError when it cannot be opened or is not a regular file.
    explicit PictureFile(const QByteArray &path);
    // Bytes already in memory, under Name: for pictures that never were a file.
    PictureFile(const QByteArray &name, QByteArray bytes);
    ~PictureFile();
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    const QByteArray &path() const { return m_path; }
    // The size when the file was opened; reads never go past it, so a file that keeps growing
    // is never read forever.
    qint64 size() const { return m_size; }
    PictureKind kind() const { return m_kind; }

    // Up to Length bytes from Offset into Buffer; fewer at the end of the file, or where it was
    // cut short since it was opened. Throws PictureError when the system cannot read it.
    qint64 readAt(qint64 offset, void *buffer, qint64 length) const;
    // Exactly Length bytes, or PictureError saying that What is cut short.
    void readExactly(qint64 offset, void *buffer, qint64 length, const char *what) const;
    // The whole file (at most size() bytes).
    QByteArray readAll() const;

    [[noreturn]] void fail(const QString &reason) const;

private:
    void sniff();

    QByteArray m_path;
    int m_fd = -1;
    QByteArray m_bytes; // the picture itself when it is not a file
    qint64 m_size = 0;
    PictureKind m_kind = PictureKind::Unknown;
};

// The reason given for a file of a kind we do not read.
QString unknownPictureReason();
