// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

class PictureFile;

// A WebP through libwebp, decoded straight to the size it is drawn at (libwebp scales while it
// decodes) or only the part that shows, with any transparency composed on Background. The
// file is held in memory while it is decoded. A lossless picture is decoded into a full-size
// buffer by libwebp itself: one that would need more than MaxLosslessBytes is refused.
// Failures, including a truncated file, throw PictureError.
class WebpReader
{
public:
    static constexpr qint64 MaxLosslessBytes = 140LL << 20;
    static constexpr qint64 MaxFileBytes = 256LL << 20;

    explicit WebpReader(const PictureFile &file); // reads the header
    QSize size() const { return m_size; }
    // The Part of the picture (in its own pixels) scaled to Size, as Format_RGB32.
    QImage read(QRect part, QSize size, QRgb background);

private:
    const PictureFile &m_file;
    QByteArray m_bytes;
    QSize m_size;
};
