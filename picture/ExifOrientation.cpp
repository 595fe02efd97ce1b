// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/ExifOrientation.h"

#include <cstring>

// Finds the orientation by walking a TIFF directory, then moves pixels between stored and turned
// positions. toTurned holds the one table of coordinate formulas, and toStored reuses it with the
// inverse orientation. The two row functions map just the first two pixels of a row, take the
// distance between them as a pointer step and follow it for the rest.
int exifOrientation(const uchar *app1, size_t size)
{
    // Six signature bytes plus the eight-byte TIFF header, so the fixed reads at offsets 0 to 7
    // below stay inside the segment.
    if (size < 6 + 8 || std::memcmp(app1, "Exif\0\0", 6) != 0)
        return 1;
    const uchar *tiff = app1 + 6;
    const size_t n = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](size_t at) -> quint32 {
        return little ? quint32(tiff[at] | tiff[at + 1] << 8) : quint32(tiff[at] << 8 | tiff[at + 1]);
    };
    const auto u32 = [&](size_t at) -> quint32 {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    if (u16(2) != 42)
        return 1;
    const size_t ifd = u32(4);
    // n is at least 8 here, so n - 2 cannot wrap, and passing this test leaves room for the
    // two-byte entry count.
    if (ifd > n - 2 || ifd < 8)
        return 1;
    const size_t entries = u16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        // The entry count comes from the file and may claim more than the segment holds, so the
        // walk ends at the first entry that does not fit.
        if (e + 12 > n)
            break;
        if (u16(e) == 0x0112) {
            // SHORT, one value, kept in the first two bytes of the value field.
            if (u16(e + 2) != 3 || u32(e + 4) != 1)
                return 1;
            const quint32 v = u16(e + 8);
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    return 1;
}

QSize turnedSize(QSize stored, int orientation)
{
    return swapsAxes(orientation) ? stored.transposed() : stored;
}

QPoint toTurned(QPoint s, QSize stored, int orientation)
{
    const int w = stored.width();
    const int h = stored.height();
    switch (orientation) {
    case 2:
        return { w - 1 - s.x(), s.y() };
    case 3:
        return { w - 1 - s.x(), h - 1 - s.y() };
    case 4:
        return { s.x(), h - 1 - s.y() };
    case 5:
        return { s.y(), s.x() };
    case 6:
        return { h - 1 - s.y(), s.x() };
    case 7:
        return { h - 1 - s.y(), w - 1 - s.x() };
    case 8:
        return { s.y(), w - 1 - s.x() };
    default:
        return s;
    }
}

QPoint toStored(QPoint t, QSize stored, int orientation)
{
    // Every orientation undoes itself, except the two quarter turns, which undo each other.
    const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    // The starting picture is now the turned one, so its size is passed. With 4 x 3 stored and
    // orientation 6, (2, 0) goes through case 8 with w = 3 and gives (0, 0).
    return toTurned(t, turnedSize(stored, orientation), inverse);
}

void putStoredRow(const quint32 *row, int y, QSize stored, int orientation, QImage &turned)
{
    const int w = stored.width();
    const QPoint first = toTurned(QPoint(0, y), stored, orientation);
    const QPoint second = toTurned(QPoint(w > 1 ? 1 : 0, y), stored, orientation);
    // Along a stored row the turned position moves by one pixel right or left, or one row down
    // or up.
    const qsizetype stride = turned.bytesPerLine() / 4;
    auto *origin = reinterpret_cast<quint32 *>(turned.bits());
    quint32 *out = origin + first.y() * stride + first.x();
    // For 4 x 3 stored and orientation 6, row 0 starts at (2, 0) and continues at (2, 1), so the
    // step is one stride.
    const qsizetype step = w > 1 ? (second.y() - first.y()) * stride + (second.x() - first.x()) : 0;
    if (step == 1) {
        std::memcpy(out, row, size_t(w) * 4);
        return;
    }
    for (int x = 0; x < w; ++x, out += step)
        *out = row[x];
}

void getTurnedRow(const QImage &stored, int orientation, int y, quint32 *out)
{
    const int w = turnedSize(stored.size(), orientation).width();
    // For the same picture, turned row 0 starts at stored (0, 2) and continues at (0, 1): the step
    // is minus one stride, up the first column.
    const QPoint first = toStored(QPoint(0, y), stored.size(), orientation);
    const QPoint second = toStored(QPoint(w > 1 ? 1 : 0, y), stored.size(), orientation);
    // Along a turned row the stored position moves by one pixel right or left, or one row down
    // or up.
    const qsizetype stride = stored.bytesPerLine() / 4;
    const auto *in = reinterpret_cast<const quint32 *>(stored.constBits()) + first.y() * stride + first.x();
    const qsizetype step = w > 1 ? (second.y() - first.y()) * stride + (second.x() - first.x()) : 0;
    if (step == 1) {
        std::memcpy(out, in, size_t(w) * 4);
        return;
    }
    for (int x = 0; x < w; ++x, in += step)
        out[x] = *in;
}
