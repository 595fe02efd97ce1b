// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QtGlobal>

class PictureFile;

// Every BMP kind a desktop picture comes in, read a row at a time straight from the file, with
// no full-size bitmap: uncompressed 1, 4, 8, 16, 24 and 32 bits (palettes, bit fields, either
// row order), and run-length coded RLE8 and RLE4. Rows come out as BGRX
// (QImage::Format_RGB32), top row first.
//
// Nothing shown is memory that was never written: palette entries missing from a cut palette,
// indices past the palette, and the pixels a run-length picture skips are black. Pixel rows
// that run past the end of the file, and run-length data that stops before the last row, are
// errors. A header claiming more than MaxPicturePixels, or more than 65535 on a side, is refused
// before anything is read.
class BmpReader
{
public:
    explicit BmpReader(const PictureFile &file); // reads the header; throws PictureError
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Columns X .. X + N - 1 of row Y as BGRX, into 4-byte aligned memory (a scanline, a
    // vector). Where those columns are a small part of the row, only their file bytes are read;
    // where they are most of it, the rows are read many at a time, in the order they are asked
    // for (top first). Throws PictureError for data that changed or vanished since the header
    // was read.
    enum class RowUse
    {
        ReadAgain, // read here again at once (a row to resample or average)
        HandedOn, // handed on unread (a screen's row): written past the cache where it can be
    };
    void copyRow(int y, int x, int n, uchar *bgrx, RowUse use = RowUse::ReadAgain);
    // Uncompressed 24 bits: the stored pixels are BGR already, and ReadBgrRow gives row Y's
    // bytes as they are (Width x 3), for a caller that averages them without unpacking.
    bool storesBgr() const { return m_layout == Layout::Direct && m_bpp == 24; }
    void readBgrRow(int y, uchar *bgr);

private:
    enum class Layout
    {
        Direct, // every row has its fixed place in the file
        Rle8,
        Rle4
    };
    struct Mask
    {
        quint32 mask = 0;
        int shift = 0;
        quint32 max = 0;
    };
    struct RowStart
    {
        qint64 offset = -1; // -1: the row holds only skipped pixels
        int x = 0;
    };

    void readHeader();
    void checkDirectRows();
    void indexRunLengthRows();
    const uchar *directRowBytes(int storedRow, qint64 first, qint64 length);
    void decodeDirectRow(int storedRow, int x, int n, quint32 *out, RowUse use);
    void decodeRunLengthRow(int storedRow);
    quint32 colour(quint32 index) const;

    const PictureFile &m_file;
    int m_width = 0;
    int m_height = 0;
    bool m_bottomUp = true;
    int m_bpp = 0;
    Layout m_layout = Layout::Direct;
    bool m_masked = false; // 16 and 32 bits: pixels through the masks
    Mask m_masks[3]; // red, green, blue
    std::vector<quint32> m_palette; // 0xffRRGGBB
    qint64 m_pixelOffset = 0;
    qint64 m_stride = 0;
    std::vector<RowStart> m_rows; // run-length: where each stored row starts
    std::vector<uchar> m_raw;
    std::vector<uchar> m_block; // whole stored rows read together, from m_blockFirst on
    int m_blockFirst = 0;
    int m_blockRows = 0;
    std::vector<quint32> m_line; // run-length: the whole decoded row
};
