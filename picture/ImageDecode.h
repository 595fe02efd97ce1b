// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "picture/PictureFile.h"

// Reading the pictures a user points us at, with bounds: any file may be damaged or crafted,
// and a decode runs on the GUI thread. Both the desktop's root picture and the edit dialog's
// preview read pictures through this unit.

// The most memory one JPEG decode may take. A progressive JPEG keeps every coefficient of the
// whole picture (2 bytes a sample) until its last scan; one whose coefficients alone exceed
// MaxJpegCoefficientBytes is refused before any is read. The limit still takes a 6000 x 4000
// progressive photo without chroma subsampling (137 MiB).
inline constexpr long MaxJpegMemory = 150L << 20;
inline constexpr qint64 MaxJpegCoefficientBytes = 140LL << 20;

// A JPEG decode in steps, so that a caller can stream rows and crop instead of holding a
// full-size bitmap. Rows come out as BGRX (QImage::Format_RGB32). Damage libjpeg recovers from
// (a corrupt byte, a file cut short) is shown the way libjpeg decodes it, grey where data is
// missing, as other viewers show it; only errors libjpeg cannot go on from refuse the file.
// A file with more than MaxJpegScans scans, more than MaxPicturePixels pixels, or needing more
// memory than the limits above is refused. Every failure throws PictureError.
class JpegReader
{
public:
    explicit JpegReader(const PictureFile &file); // reads the header
    ~JpegReader();
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    QSize size() const; // the picture's own size, as stored
    int orientation() const { return m_orientation; } // EXIF, 1 to 8
    void start(int reduction); // 1, 2, 4 or 8: libjpeg's DCT scaling
    QSize outputSize() const;
    // Narrows the rows that readRow gives to the columns x .. x + width - 1; libjpeg moves x back
    // to a block boundary and widens width to match.
    void cropColumns(int &x, int &width);
    void skipRows(int count);
    void readRow(uchar *bgrx);
    // Reads the rows not read yet and the end of the file, so that a fatal error after the last
    // row used still shows.
    void finish();

private:
    struct State;
    void readHeader();
    void finishDecompress();
    [[noreturn]] void raise();
    std::unique_ptr<State> m;
    const PictureFile &m_file;
    int m_orientation = 1;
};

// Rows of a picture reduced by averaging Factor x Factor blocks, the same reduction a JPEG gets
// from its DCT scaling, delivered top to bottom as BGRX. Factor is 1, 2, 4 or 8; at 1 the rows
// pass through untouched. ReadRow gives the picture's full-width rows in order, top first, as
// BGRX, or as BGR (3 bytes a pixel) when InputBytes is 3: a 24-bit picture's rows need no
// unpacking to be averaged.
class ReducedRows
{
public:
    using ReadRow = std::function<void(uchar *row)>;
    ReducedRows(int width, int height, int factor, ReadRow readRow, int inputBytes = 4);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void readNext(uchar *bgrx);

private:
    ReadRow m_read;
    int m_factor;
    int m_width;
    int m_height;
    int m_inputBytes;
    std::vector<quint16> m_sums; // k rows added up, channel by channel
    std::vector<uchar> m_line;
};

// The largest power-of-two reduction (1, 2, 4 or 8) that leaves a picture of PicW x PicH at
// least as large as Target both ways: the least work that loses nothing at that size.
int coveringReduction(int picW, int picH, QSize target);

// A whole picture decoded at a reduced size: open it, look at its size, then read it at the
// smallest reduction that still covers the size asked for. Sizes are those of the picture as it
// shows, turned the way its EXIF orientation says.
class PictureReader
{
public:
    explicit PictureReader(const QByteArray &path); // throws PictureError
    explicit PictureReader(std::unique_ptr<PictureFile> file);
    ~PictureReader();
    QSize size() const { return m_size; }
    // What transparent parts of a PNG or WebP show: the colour they are drawn on. Black unless
    // set before read().
    void setBackground(QRgb background) { m_background = background; }
    // At least AtLeast both ways where the picture is that large. Once only. Format_RGB32.
    QImage read(QSize atLeast);

private:
    void open();
    std::unique_ptr<PictureFile> m_file;
    std::unique_ptr<JpegReader> m_jpeg;
    struct Other;
    std::unique_ptr<Other> m_other;
    QSize m_size;
    QRgb m_background = qRgb(0, 0, 0);
};
