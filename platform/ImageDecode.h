#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "platform/AppError.h"

// Reading the JPEG and BMP pictures a user points us at, with bounds: any file may be damaged or
// crafted, and a decode runs on the GUI thread. Both the desktop's root picture and the edit
// dialog's preview read pictures through this unit.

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

// The file's bytes, mapped read-only for as long as the object lives.
class PictureFile
{
public:
    explicit PictureFile(const QByteArray &path);
    ~PictureFile();
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    const QByteArray &path() const { return m_path; }
    const uchar *data() const { return m_data; }
    qint64 size() const { return m_size; }
    // Recognised by their content, never by the name.
    bool isJpeg() const;
    bool isBmp() const;
    [[noreturn]] void fail(const QString &reason) const;

private:
    QByteArray m_path;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
};

// A JPEG decode in steps, so that a caller can stream rows and crop instead of holding a
// full-size bitmap. Rows come out as BGRX (QImage::Format_RGB32). Warnings count as errors
// (a cut file would otherwise read as grey), and a file with more than MaxJpegScans scans or
// more than MaxPicturePixels pixels is refused. Every failure throws PictureError.
class JpegReader
{
public:
    explicit JpegReader(const PictureFile &file); // reads the header
    ~JpegReader();
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    QSize size() const; // the picture's own size
    void start(int reduction); // 1, 2, 4 or 8: libjpeg's DCT scaling
    QSize outputSize() const;
    // Narrows the rows that readRow gives to the columns x .. x + width - 1; libjpeg moves x back
    // to a block boundary and widens width to match.
    void cropColumns(int &x, int &width);
    void skipRows(int count);
    void readRow(uchar *bgrx);
    // Reads the rows not read yet and the end of the file, so that damage after the last row
    // used still shows.
    void finish();

private:
    struct State;
    void readHeader();
    void finishDecompress();
    [[noreturn]] void raise();
    std::unique_ptr<State> m;
    const PictureFile &m_file;
};

// An uncompressed 24- or 32-bit BMP, the kind nearly every large BMP is: its rows are pixels
// already, read straight from the mapped file without any full-size bitmap.
struct PlainBmp
{
    const uchar *pixels;
    int width;
    int height;
    int bytesPerPixel;
    qint64 stride;
    bool bottomUp;

    const uchar *row(int y) const { return pixels + stride * (bottomUp ? height - 1 - y : y); }
    // Columns x .. x + n - 1 of row y as BGRX.
    void copyRow(int y, int x, int n, uchar *out) const;
};

// Refuses a BMP whose header claims more than MaxPicturePixels, before any reader sees it.
void CheckBmpClaimedSize(const PictureFile &file);
// The plain layout, or nothing for the other kinds (palettes, run-length coding, 16 bits,
// unusual masks). Rows that run past the end of the file are an error here: a reader would show
// them as garbage.
std::optional<PlainBmp> FindPlainBmp(const PictureFile &file);
// The other BMP kinds through Qt's reader, at full size, as Format_RGB32.
QImage ReadBmpWithQt(const PictureFile &file);

// Rows of a plain BMP reduced by averaging Factor x Factor blocks, the same reduction a JPEG
// gets from its DCT scaling, delivered top to bottom as BGRX.
class ReducedBmpRows
{
public:
    ReducedBmpRows(const PlainBmp &bmp, int factor);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void readNext(uchar *bgrx);

private:
    const PlainBmp &m_bmp;
    int m_factor;
    int m_width;
    int m_height;
    int m_next = 0;
    std::vector<quint32> m_sums;
    std::vector<uchar> m_line;
};

// The largest power-of-two reduction (1, 2, 4 or 8) that leaves a picture of PicW x PicH at
// least as large as Target both ways: the least work that loses nothing at that size.
int CoveringReduction(int picW, int picH, QSize target);

// A whole picture decoded at a reduced size: open it, look at its size, then read it at the
// smallest power-of-two reduction that still covers the size asked for.
class PictureReader
{
public:
    explicit PictureReader(const QByteArray &path); // throws PictureError
    ~PictureReader();
    QSize size() const { return m_size; }
    // Format_RGB32, at least AtLeast both ways where the picture is that large. Once only.
    QImage read(QSize atLeast);

private:
    PictureFile m_file;
    std::unique_ptr<JpegReader> m_jpeg;
    std::optional<PlainBmp> m_plainBmp;
    QSize m_size;
};
