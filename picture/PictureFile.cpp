// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/PictureFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/FileKind.h"

PictureError::PictureError(const QByteArray &path, const QString &reason)
    : AppError(QStringLiteral("Cannot read the picture \"%1\": %2").arg(QString::fromUtf8(path), reason))
    , m_reason(reason)
{ }

QString unknownPictureReason()
{
    return QStringLiteral("it is not a JPEG, BMP, PNG or WebP picture");
}

namespace {

// What a name that is not a regular file stands for, in the user's words.
QString notAFile(mode_t mode)
{
    if (S_ISDIR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is %1, not a picture file").arg(describeFileKind(mode));
    return QStringLiteral("it is not a regular file");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PictureFile::PictureFile(const QByteArray &path)
    : m_path(path)
{
    // The path goes to the kernel as the bytes we hold: no decoding, no shell, no rewriting.
    if (path.contains('\0'))
        fail(QStringLiteral("the name contains a NUL byte"));
    // Without O_NONBLOCK a FIFO with no writer would block here for ever; with it, a FIFO opens
    // at once and the check below refuses it. A socket cannot be opened at all (ENXIO).
    m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        const int error = errno;
        struct stat st = {};
        if (error == ENXIO && ::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            fail(notAFile(st.st_mode));
        fail(systemReason(error));
    }
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        fail(systemReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        fail(notAFile(st.st_mode));
    }
    m_size = st.st_size;
    sniff();
}

PictureFile::PictureFile(const QByteArray &name, QByteArray bytes)
    : m_path(name)
    , m_bytes(std::move(bytes))
    , m_size(m_bytes.size())
{
    sniff();
}

PictureFile::~PictureFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PictureFile::sniff()
{
    uchar h[12] = {};
    const qint64 n = readAt(0, h, sizeof h);
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        m_kind = PictureKind::Jpeg;
    else if (n >= 2 && h[0] == 'B' && h[1] == 'M')
        m_kind = PictureKind::Bmp;
    else if (n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0)
        m_kind = PictureKind::Png;
    else if (n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0)
        m_kind = PictureKind::WebP;
}

qint64 PictureFile::readAt(qint64 offset, void *buffer, qint64 length) const
{
    if (offset < 0 || offset >= m_size || length <= 0)
        return 0;
    length = std::min(length, m_size - offset);
    if (m_fd < 0) {
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(length));
        return length;
    }
    qint64 done = 0;
    auto *out = static_cast<char *>(buffer);
    while (done < length) {
        const ssize_t n = ::pread(m_fd, out + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(systemReason(errno));
        if (n == 0)
            break; // the file was cut short after it was opened
        done += n;
    }
    return done;
}

void PictureFile::readExactly(qint64 offset, void *buffer, qint64 length, const char *what) const
{
    if (readAt(offset, buffer, length) != length)
        fail(QStringLiteral("the %1 is cut short").arg(QLatin1String(what)));
}

QByteArray PictureFile::readAll() const
{
    if (m_fd < 0)
        return m_bytes;
    QByteArray bytes(m_size, Qt::Uninitialized);
    if (bytes.size() != m_size)
        fail(QStringLiteral("there is not enough memory to read it"));
    bytes.resize(readAt(0, bytes.data(), m_size));
    return bytes;
}

void PictureFile::fail(const QString &reason) const
{
    throw PictureError(m_path, reason);
}
