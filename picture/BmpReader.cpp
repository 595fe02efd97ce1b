// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/BmpReader.h"

#include <algorithm>
#include <cstring>

#include <QtEndian>

#include "picture/BgrPixels.h"
#include "picture/PictureFile.h"

namespace {

constexpr qint64 MaxBmpSide = 65535;
constexpr quint32 Black = 0xff000000u;

quint32 le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}
quint16 le16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

// Reads forward through the run-length data from any offset, a block at a time.
class ByteStream
{
public:
    ByteStream(const PictureFile &file, qint64 offset)
        : m_file(file)
        , m_offset(offset)
    { }
    qint64 offset() const { return m_offset - (m_end - m_pos); }
    // False at the end of the file.
    bool next(uchar &byte)
    {
        if (m_pos == m_end && !refill())
            return false;
        byte = m_buffer[m_pos++];
        return true;
    }
    bool skip(qint64 count)
    {
        const qint64 buffered = m_end - m_pos;
        if (count <= buffered) {
            m_pos += int(count);
            return true;
        }
        m_offset += count - buffered;
        m_pos = m_end = 0;
        return m_offset <= m_file.size();
    }

private:
    bool refill()
    {
        m_end = int(m_file.readAt(m_offset, m_buffer, sizeof m_buffer));
        m_pos = 0;
        m_offset += m_end;
        return m_end > 0;
    }
    const PictureFile &m_file;
    qint64 m_offset;
    uchar m_buffer[4096];
    int m_pos = 0;
    int m_end = 0;
};

} // namespace

BmpReader::BmpReader(const PictureFile &file)
    : m_file(file)
{
    readHeader();
    if (m_layout == Layout::Direct) {
        checkDirectRows();
    } else {
        indexRunLengthRows();
        m_line.resize(size_t(m_width));
    }
}

void BmpReader::readHeader()
{
    uchar h[14 + 124] = {};
    const qint64 got = m_file.readAt(0, h, sizeof h);
    if (got < 14 + 12)
        m_file.fail(QStringLiteral("the BMP header is cut short"));
    const quint32 infoSize = le32(h + 14);
    qint64 w = 0;
    qint64 signedH = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    int planes = 1;
    int paletteEntrySize = 4;
    if (infoSize == 12) { // the old OS/2 header: 16-bit sizes, 3-byte palette entries
        w = le16(h + 18);
        signedH = le16(h + 20);
        planes = le16(h + 22);
        m_bpp = le16(h + 24);
        paletteEntrySize = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        if (got < 14 + qint64(infoSize))
            m_file.fail(QStringLiteral("the BMP header is cut short"));
        w = qFromLittleEndian<qint32>(h + 18);
        signedH = qFromLittleEndian<qint32>(h + 22);
        planes = le16(h + 26);
        m_bpp = le16(h + 28);
        compression = le32(h + 30);
        coloursUsed = le32(h + 46);
    } else {
        m_file.fail(
            QStringLiteral("the BMP header is damaged (an information block of %1 bytes)").arg(infoSize));
    }
    const qint64 absH = qAbs(signedH);
    if (w * absH > MaxPicturePixels)
        m_file.fail(QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels").arg(w).arg(absH));
    if (w <= 0 || absH == 0 || planes != 1)
        m_file.fail(QStringLiteral("the BMP header is damaged (%1x%2 pixels, %3 planes)")
                        .arg(w)
                        .arg(signedH)
                        .arg(planes));
    if (w > MaxBmpSide || absH > MaxBmpSide)
        m_file.fail(QStringLiteral("it claims %1x%2 pixels, more than %3 on a side")
                        .arg(w)
                        .arg(absH)
                        .arg(MaxBmpSide));
    m_width = int(w);
    m_height = int(absH);
    m_bottomUp = signedH > 0;
    m_pixelOffset = le32(h + 10);

    // Where the masks or the palette start: right after the information block, or after the
    // three masks that follow a 40-byte block.
    qint64 tableOffset = 14 + infoSize;
    switch (compression) {
    case 0: // uncompressed
        if (m_bpp != 1 && m_bpp != 4 && m_bpp != 8 && m_bpp != 16 && m_bpp != 24 && m_bpp != 32)
            m_file.fail(QStringLiteral("the BMP header is damaged (%1 bits per pixel)").arg(m_bpp));
        if (m_bpp == 16) {
            m_masked = true;
            m_masks[0].mask = 0x7c00;
            m_masks[1].mask = 0x03e0;
            m_masks[2].mask = 0x001f;
        } else if (m_bpp == 32) {
            m_masked = true;
            m_masks[0].mask = 0x00ff0000;
            m_masks[1].mask = 0x0000ff00;
            m_masks[2].mask = 0x000000ff;
        }
        break;
    case 1:
    case 2:
        if (m_bpp != (compression == 1 ? 8 : 4))
            m_file.fail(QStringLiteral("the BMP header is damaged (run-length coding with %1 bits per pixel)")
                            .arg(m_bpp));
        if (!m_bottomUp)
            m_file.fail(QStringLiteral("the BMP header is damaged (run-length coded rows stored top-down)"));
        m_layout = compression == 1 ? Layout::Rle8 : Layout::Rle4;
        break;
    case 3: // bit fields
    case 6: {
        if (m_bpp != 16 && m_bpp != 32)
            m_file.fail(
                QStringLiteral("the BMP header is damaged (bit fields with %1 bits per pixel)").arg(m_bpp));
        uchar masks[12] = {};
        const qint64 at = infoSize >= 52 ? 14 + 40 : tableOffset;
        m_file.readExactly(at, masks, sizeof masks, "BMP header");
        for (int i = 0; i < 3; ++i)
            m_masks[i].mask = le32(masks + 4 * i);
        m_masked = true;
        if (infoSize == 40)
            tableOffset += compression == 6 ? 16 : 12;
        break;
    }
    default:
        m_file.fail(QStringLiteral("this kind of BMP (compression %1) is not supported").arg(compression));
    }
    for (Mask &m : m_masks) {
        if (m_bpp == 16)
            m.mask &= 0xffff;
        if (m.mask == 0)
            continue;
        while (!(m.mask >> m.shift & 1))
            ++m.shift;
        m.max = m.mask >> m.shift;
    }

    if (m_bpp <= 8) {
        // Entries missing from a cut or short palette stay black.
        qint64 wanted = coloursUsed > 0 && coloursUsed < (1u << m_bpp) ? coloursUsed : (1 << m_bpp);
        // The palette ends where the pixels start: pixel bytes are not colours.
        if (m_pixelOffset >= tableOffset)
            wanted = std::min(wanted, (m_pixelOffset - tableOffset) / paletteEntrySize);
        m_palette.assign(size_t(1) << m_bpp, Black);
        std::vector<uchar> table(size_t(wanted * paletteEntrySize));
        const qint64 read = m_file.readAt(tableOffset, table.data(), qint64(table.size()));
        for (qint64 i = 0; i < read / paletteEntrySize; ++i) {
            const uchar *e = table.data() + i * paletteEntrySize;
            m_palette[size_t(i)] = Black | quint32(e[2]) << 16 | quint32(e[1]) << 8 | e[0];
        }
    }
}

void BmpReader::checkDirectRows()
{
    m_stride = (qint64(m_width) * m_bpp + 31) / 32 * 4;
    const qint64 needed = m_stride * m_height;
    const qint64 n = m_file.size();
    if (m_pixelOffset > n || n - m_pixelOffset < needed)
        m_file.fail(QStringLiteral("the BMP data is cut short: %1 bytes of pixels where %2 are needed")
                        .arg(qMax<qint64>(0, n - m_pixelOffset))
                        .arg(needed));
    m_raw.resize(size_t(m_stride));
}

// One pass over the codes, decoding nothing: where each row starts, so that rows can then be
// decoded in any order (the file stores the bottom row first).
void BmpReader::indexRunLengthRows()
{
    m_rows.assign(size_t(m_height), RowStart {});
    ByteStream in(m_file, m_pixelOffset);
    int row = 0;
    m_rows[0] = { m_pixelOffset, 0 };
    qint64 x = 0;
    const auto cut = [this] {
        m_file.fail(QStringLiteral("the BMP's run-length data is cut short"));
    };
    for (;;) {
        uchar count = 0;
        uchar code = 0;
        if (!in.next(count) || !in.next(code))
            cut();
        if (count > 0) { // a run of one colour
            x += count;
            continue;
        }
        if (code == 0) { // end of the row
            if (++row >= m_height)
                return;
            x = 0;
            m_rows[size_t(row)] = { in.offset(), 0 };
        } else if (code == 1) { // end of the picture: the rest is skipped
            return;
        } else if (code == 2) { // a jump right and up
            uchar dx = 0;
            uchar dy = 0;
            if (!in.next(dx) || !in.next(dy))
                cut();
            x += dx;
            if (dy > 0) {
                row += dy;
                if (row >= m_height)
                    return;
                m_rows[size_t(row)] = { in.offset(), int(std::min<qint64>(x, m_width)) };
            }
        } else { // Code pixels stored as they are, padded to a 16-bit boundary
            const qint64 bytes = m_layout == Layout::Rle8 ? code : (code + 1) / 2;
            if (!in.skip(bytes + (bytes & 1)))
                cut();
            x += code;
        }
    }
}

quint32 BmpReader::colour(quint32 index) const
{
    return index < m_palette.size() ? m_palette[index] : Black;
}

// The Length bytes from First on of a stored row. Rows mostly wanted are read a block at a
// time, in the direction the picture is read (top first, so up the file for a bottom-up one):
// one read for many rows. A block that runs past a file cut short since the header was read
// keeps the rows that are whole; only a row that is not there at all is an error.
const uchar *BmpReader::directRowBytes(int storedRow, qint64 first, qint64 length)
{
    constexpr qint64 blockBytes = 256 << 10;
    if (length * 2 < m_stride || m_stride * 2 > blockBytes) {
        m_file.readExactly(m_pixelOffset + m_stride * storedRow + first, m_raw.data(), length, "BMP data");
        return m_raw.data();
    }
    if (storedRow < m_blockFirst || storedRow >= m_blockFirst + m_blockRows) {
        const int rows = int(std::min<qint64>(blockBytes / m_stride, m_height));
        const int low = m_bottomUp ? std::max(0, storedRow - rows + 1) : storedRow;
        const int high = m_bottomUp ? storedRow : std::min(m_height - 1, storedRow + rows - 1);
        // The last row's padding may be missing from the end of the file.
        const qint64 rowBytes = (qint64(m_width) * m_bpp + 7) / 8;
        m_block.resize(size_t(m_stride * (high - low) + rowBytes));
        const qint64 got
            = m_file.readAt(m_pixelOffset + m_stride * low, m_block.data(), qint64(m_block.size()));
        m_blockFirst = low;
        m_blockRows = int(std::max<qint64>(
            0, got >= qint64(m_block.size()) ? high - low + 1 : (got - rowBytes) / m_stride + 1));
        if (got < rowBytes)
            m_blockRows = 0;
        if (storedRow >= m_blockFirst + m_blockRows) {
            m_file.readExactly(
                m_pixelOffset + m_stride * storedRow + first, m_raw.data(), length, "BMP data");
            return m_raw.data();
        }
    }
    return m_block.data() + m_stride * (storedRow - m_blockFirst) + first;
}

// The bytes of columns x .. x + n - 1 are decoded straight into Out.
void BmpReader::decodeDirectRow(int storedRow, int x, int n, quint32 *out, RowUse use)
{
    const qint64 first = qint64(x) * m_bpp / 8;
    const qint64 end = (qint64(x + n) * m_bpp + 7) / 8;
    const uchar *in = directRowBytes(storedRow, first, end - first);
    if (m_bpp == 24) {
        const BgrUnpacker &unpacker = fastestBgrUnpacker();
        (use == RowUse::HandedOn ? unpacker.unpackHandedOn : unpacker.unpack)(in, n, out);
    } else if (m_masked) {
        const bool plain32 = m_bpp == 32 && m_masks[0].mask == 0x00ff0000 && m_masks[1].mask == 0x0000ff00
            && m_masks[2].mask == 0x000000ff;
        for (int i = 0; i < n; ++i) {
            const quint32 p = m_bpp == 32 ? le32(in + 4 * i) : le16(in + 2 * i);
            if (plain32) {
                out[i] = Black | p;
                continue;
            }
            quint32 c = Black;
            for (int k = 0; k < 3; ++k) {
                const Mask &m = m_masks[k];
                const quint32 v = m.max ? ((p & m.mask) >> m.shift) * 255 / m.max : 0;
                c |= v << (16 - 8 * k);
            }
            out[i] = c;
        }
    } else {
        // Columns count from the row's start; the bytes read start at the first one's byte.
        const int perByte = 8 / m_bpp;
        const quint32 low = (1u << m_bpp) - 1;
        for (int i = 0; i < n; ++i) {
            const qint64 column = qint64(x) + i;
            const int shift = 8 - m_bpp * int(column % perByte + 1);
            out[i] = colour((in[column / perByte - first] >> shift) & low);
        }
    }
}

void BmpReader::decodeRunLengthRow(int storedRow)
{
    quint32 *out = m_line.data();
    std::fill(m_line.begin(), m_line.end(), Black);
    const RowStart start = m_rows[size_t(storedRow)];
    if (start.offset < 0)
        return;
    ByteStream in(m_file, start.offset);
    const qint64 w = m_width;
    qint64 x = start.x;
    const bool rle4 = m_layout == Layout::Rle4;
    // The data was checked by the index; a file changed since then ends the row where it ends.
    for (;;) {
        uchar count = 0;
        uchar code = 0;
        if (!in.next(count) || !in.next(code))
            return;
        if (count > 0) {
            const quint32 a = colour(rle4 ? code >> 4 : code);
            const quint32 b = colour(rle4 ? code & 15 : code);
            for (qint64 i = 0; i < count && x < w; ++i, ++x)
                out[x] = (i & 1) ? b : a;
            continue;
        }
        if (code == 0 || code == 1)
            return;
        if (code == 2) {
            uchar dx = 0;
            uchar dy = 0;
            if (!in.next(dx) || !in.next(dy) || dy > 0)
                return;
            x += dx;
            continue;
        }
        const qint64 bytes = rle4 ? (code + 1) / 2 : code;
        for (qint64 i = 0; i < bytes; ++i) {
            uchar v = 0;
            if (!in.next(v))
                return;
            if (rle4) {
                if (x < w && 2 * i < code)
                    out[x] = colour(v >> 4);
                ++x;
                if (x < w && 2 * i + 1 < code)
                    out[x] = colour(v & 15);
                if (2 * i + 1 < code)
                    ++x;
            } else {
                if (x < w)
                    out[x] = colour(v);
                ++x;
            }
        }
        if (bytes & 1)
            in.skip(1);
    }
}

void BmpReader::copyRow(int y, int x, int n, uchar *bgrx, RowUse use)
{
    const int stored = m_bottomUp ? m_height - 1 - y : y;
    if (m_layout == Layout::Direct) {
        decodeDirectRow(stored, x, n, reinterpret_cast<quint32 *>(bgrx), use);
        return;
    }
    decodeRunLengthRow(stored);
    std::memcpy(bgrx, m_line.data() + x, size_t(n) * 4);
}

void BmpReader::readBgrRow(int y, uchar *bgr)
{
    const int stored = m_bottomUp ? m_height - 1 - y : y;
    std::memcpy(bgr, directRowBytes(stored, 0, qint64(m_width) * 3), size_t(m_width) * 3);
}
