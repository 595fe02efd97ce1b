/*
 * Opens a picture file, tells JPEG from BMP by its first bytes and decodes it to 32-bit RGB,
 * reduced by 1, 2, 4 or 8 to suit the size asked for. PictureFile maps the file into memory, and
 * the decoders read from that mapping, so it must outlive them. PictureReader sends JPEG through
 * JpegReader, plain 24- and 32-bit BMP through ReducedBmpRows, and other BMP kinds through Qt.
 * JpegReader needs its calls in order: the constructor reads the header, start() fixes the output
 * size, then rows are read and finish() ends. Errors end in PictureFile::fail(), which throws
 * PictureError.
 */
#include "platform/ImageDecode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

PictureError::PictureError(const QByteArray &path, const QString &reason)
    : AppError(QStringLiteral("Cannot read the picture \"%1\": %2").arg(QString::fromUtf8(path), reason))
    , m_reason(reason)
{ }

// ---- The file ---------------------------------------------------------------------------

PictureFile::PictureFile(const QByteArray &path)
    : m_path(path)
{
    // The path goes to the kernel as the bytes we hold: no decoding, no shell, no rewriting.
    if (path.contains('\0'))
        fail(QStringLiteral("the name contains a NUL byte"));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st = {};
    // Asks about the open descriptor, not the path, so the file checked is the file mapped. The
    // descriptor is closed by hand before fail(), since a destructor does not run when its
    // constructor throws.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("it is not a regular file"));
    }
    m_size = st.st_size;
    // mmap refuses a length of zero, so an empty file keeps no mapping. That is why isJpeg() and
    // isBmp() test the size before they touch the data.
    if (m_size > 0) {
        void *data = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            // close() may overwrite errno, so the reason is saved first.
            const int error = errno;
            ::close(fd);
            fail(QString::fromLocal8Bit(std::strerror(error)));
        }
        m_data = static_cast<const uchar *>(data);
    }
    ::close(fd);
}

PictureFile::~PictureFile()
{
    if (m_data)
        ::munmap(const_cast<uchar *>(m_data), size_t(m_size));
}

bool PictureFile::isJpeg() const
{
    return m_size >= 3 && m_data[0] == 0xFF && m_data[1] == 0xD8 && m_data[2] == 0xFF;
}

bool PictureFile::isBmp() const
{
    return m_size >= 2 && m_data[0] == 'B' && m_data[1] == 'M';
}

// Does not return. Callers count on that and carry on after a failed check without a return of
// their own.
void PictureFile::fail(const QString &reason) const
{
    throw PictureError(m_path, reason);
}

// ---- JPEG through libjpeg-turbo ---------------------------------------------------------

namespace {

struct JpegError
{
    // Must stay the first member: libjpeg keeps a pointer to mgr, and the callbacks cast it back
    // to JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool plainMessage; // message is our own reason, not libjpeg's
};

// libjpeg requires this callback not to return. It jumps to the latest setjmp, so every member
// function that can fail inside libjpeg sets its own; a jump into a function that has already
// returned would be undefined.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings mean damaged data (a cut file reads as grey): treat them as errors, except the
// harmless stray bytes before a marker that many cameras leave.
void jpegMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings. Trace messages, at 0 and above, are dropped without being
    // printed.
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA)
        jpegErrorExit(cinfo);
}

// A progressive file can hold any number of scans, each making libjpeg walk the whole image
// again: a few hundred kilobytes can take minutes. Stop counting at a sane limit.
void jpegProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    if (d->input_scan_number > MaxJpegScans) {
        // Tells raise() to show this text as it is, without the wording for damaged data. The jump
        // value 2 is not told apart from 1, since callers test only for non-zero.
        err->plainMessage = true;
        std::snprintf(err->message, JMSG_LENGTH_MAX, "it has more than %d scans", MaxJpegScans);
        std::longjmp(err->jump, 2);
    }
}

} // namespace

// A longjmp from libjpeg's callbacks lands in the member function that called into libjpeg,
// which then throws. Those functions own no C++ objects, so nothing is skipped by the jump.
struct JpegReader::State
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
};

JpegReader::JpegReader(const PictureFile &file)
    : m(std::make_unique<State>())
    , m_file(file)
{
    std::memset(m.get(), 0, sizeof(State));
    m->cinfo.err = jpeg_std_error(&m->err.mgr);
    m->err.mgr.error_exit = jpegErrorExit;
    m->err.mgr.emit_message = jpegMessage;
    m->progress.progress_monitor = jpegProgress;
    jpeg_create_decompress(&m->cinfo);
    // The destructor does not run for a constructor that throws, so libjpeg's memory is released
    // here.
    try {
        readHeader();
    } catch (...) {
        jpeg_destroy_decompress(&m->cinfo);
        throw;
    }
}

JpegReader::~JpegReader()
{
    // Rows never read are simply dropped.
    jpeg_destroy_decompress(&m->cinfo);
}

void JpegReader::readHeader()
{
    // setjmp returns 0 when called directly and non-zero when an error callback jumps back here,
    // with the reason already in err.message.
    if (setjmp(m->err.jump) != 0)
        raise();
    // Set only now because jpeg_create_decompress clears the structure apart from its error
    // handler and client data.
    m->cinfo.progress = &m->progress;
    jpeg_mem_src(&m->cinfo, m_file.data(), static_cast<unsigned long>(m_file.size()));
    jpeg_read_header(&m->cinfo, TRUE);
    // Widened to 64 bits before multiplying, since two large 32-bit sides would wrap around and
    // could slip under the limit.
    if (qint64(m->cinfo.image_width) * m->cinfo.image_height > MaxPicturePixels) {
        std::snprintf(m->err.message, JMSG_LENGTH_MAX, "it claims %ux%u pixels, more than 100 megapixels",
            m->cinfo.image_width, m->cinfo.image_height);
        m->err.plainMessage = true;
        raise();
    }
}

QSize JpegReader::size() const
{
    return QSize(int(m->cinfo.image_width), int(m->cinfo.image_height));
}

// libjpeg rounds a reduced side up: 1001 pixels at a reduction of 8 become 126. outputSize() has
// meaning only after this call.
void JpegReader::start(int reduction)
{
    if (setjmp(m->err.jump) != 0)
        raise();
    // BGRX in memory is exactly QImage::Format_RGB32 on a little-endian machine.
    m->cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    m->cinfo.scale_num = 1;
    m->cinfo.scale_denom = unsigned(reduction);
    jpeg_start_decompress(&m->cinfo);
}

QSize JpegReader::outputSize() const
{
    return QSize(int(m->cinfo.output_width), int(m->cinfo.output_height));
}

// Call after start() and before the first row. libjpeg moves x left to a block boundary and widens
// the range to match, so the caller must go on with the values it gets back.
void JpegReader::cropColumns(int &x, int &width)
{
    if (setjmp(m->err.jump) != 0)
        raise();
    JDIMENSION cropX = JDIMENSION(x);
    JDIMENSION cropW = JDIMENSION(width);
    jpeg_crop_scanline(&m->cinfo, &cropX, &cropW);
    x = int(cropX);
    width = int(cropW);
}

void JpegReader::skipRows(int count)
{
    if (setjmp(m->err.jump) != 0)
        raise();
    jpeg_skip_scanlines(&m->cinfo, JDIMENSION(count));
}

// The buffer must hold four bytes for each output column. A read past the last row makes libjpeg
// warn, which jpegMessage() turns into an error.
void JpegReader::readRow(uchar *bgrx)
{
    if (setjmp(m->err.jump) != 0)
        raise();
    JSAMPROW row = bgrx;
    jpeg_read_scanlines(&m->cinfo, &row, 1);
}

void JpegReader::finish()
{
    // libjpeg reports an error when it is finished before all rows are read, so the rest are
    // decoded into a scratch row; damage in them is noticed too. The vector lives here, where no
    // setjmp is, so that a failure in readRow() reaches it as an exception and frees it.
    if (m->cinfo.output_scanline < m->cinfo.output_height) {
        std::vector<uchar> row(size_t(m->cinfo.output_width) * 4);
        while (m->cinfo.output_scanline < m->cinfo.output_height)
            readRow(row.data());
    }
    finishDecompress();
}

void JpegReader::finishDecompress()
{
    if (setjmp(m->err.jump) != 0)
        raise();
    jpeg_finish_decompress(&m->cinfo);
}

void JpegReader::raise()
{
    const QString message = QString::fromLatin1(m->err.message);
    m_file.fail(m->err.plainMessage ? message
                                    : QStringLiteral("it cannot be decoded as JPEG: the data is damaged, cut "
                                                     "short or of an unsupported kind (%1)")
                                          .arg(message));
}

// ---- BMP --------------------------------------------------------------------------------

namespace {

quint32 le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

// x and n are not checked here, so x + n must stay within the width. A fourth byte in 32-bit
// pixels is ignored and replaced by full alpha.
void PlainBmp::copyRow(int y, int x, int n, uchar *out) const
{
    const uchar *in = row(y) + qint64(x) * bytesPerPixel;
    auto *o = reinterpret_cast<quint32 *>(out);
    for (int i = 0; i < n; ++i, in += bytesPerPixel)
        o[i] = 0xff000000u | (quint32(in[2]) << 16) | (quint32(in[1]) << 8) | in[0];
}

void CheckBmpClaimedSize(const PictureFile &file)
{
    // An info header of 40 bytes or more holds the size as two 32-bit numbers; the height is
    // negative for top-down rows.
    if (file.size() >= 26 && le32(file.data() + 14) >= 40) {
        const qint64 w = qAbs(qint64(qFromLittleEndian<qint32>(file.data() + 18)));
        const qint64 h = qAbs(qint64(qFromLittleEndian<qint32>(file.data() + 22)));
        // The sides are 64-bit, so neither the absolute value of the lowest 32-bit number nor the
        // product can overflow.
        if (w * h > MaxPicturePixels)
            file.fail(QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels").arg(w).arg(h));
    }
}

// An empty result means the BMP is of another kind and is left to Qt; a plain one with too few
// pixel bytes throws instead. CheckBmpClaimedSize() should run first, since the size sums below
// rely on its limit.
std::optional<PlainBmp> FindPlainBmp(const PictureFile &file)
{
    const uchar *d = file.data();
    const qint64 n = file.size();
    // 54 bytes are the 14-byte file header and a 40-byte info header, which covers the fields read
    // next.
    if (n < 54 || le32(d + 14) < 40)
        return std::nullopt;
    const qint32 width = qFromLittleEndian<qint32>(d + 18);
    const qint32 height = qFromLittleEndian<qint32>(d + 22);
    const quint16 planes = qFromLittleEndian<quint16>(d + 26);
    const quint16 bpp = qFromLittleEndian<quint16>(d + 28);
    const quint32 compression = le32(d + 30);
    const bool rgb = compression == 0 && (bpp == 24 || bpp == 32);
    // Bit fields with the usual masks are the same bytes as plain 32-bit pixels.
    const bool fields = compression == 3 && bpp == 32 && n >= 66 && le32(d + 54) == 0x00ff0000u
        && le32(d + 58) == 0x0000ff00u && le32(d + 62) == 0x000000ffu;
    // INT32_MIN is refused because the negation below would overflow.
    if (planes != 1 || !(rgb || fields) || width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;

    PlainBmp bmp {};
    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    bmp.bytesPerPixel = bpp / 8;
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits give (120 + 31) / 32 *
    // 4 = 16 bytes for 15 bytes of colour.
    bmp.stride = (qint64(width) * bpp + 31) / 32 * 4;
    bmp.bottomUp = height > 0;
    const qint64 offset = le32(d + 10);
    const qint64 needed = bmp.stride * bmp.height;
    if (offset > n || n - offset < needed)
        file.fail(QStringLiteral("the BMP data is cut short: %1 bytes of pixels where %2 are needed")
                      .arg(qMax<qint64>(0, n - offset))
                      .arg(needed));
    // Points into the file's mapping, so the result is usable only while the PictureFile lives.
    bmp.pixels = d + offset;
    return bmp;
}

namespace {

// Qt's reader over the mapped bytes; the name is never handed to Qt, which would want it as text.
struct MappedBmpReader
{
    explicit MappedBmpReader(const PictureFile &file)
        : bytes(QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()), file.size()))
        , buffer(&bytes)
        , reader((buffer.open(QIODevice::ReadOnly), &buffer), "bmp")
    { }
    // The order of these members matters: they are initialised as declared, and the buffer needs
    // the bytes and the reader needs the opened buffer.
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
};

} // namespace

QImage ReadBmpWithQt(const PictureFile &file)
{
    MappedBmpReader mapped(file);
    QImageReader &reader = mapped.reader;
    // The size comes from the header, so the limit is applied before Qt decodes the pixels.
    const QSize size = reader.size();
    if (!size.isValid())
        file.fail(QStringLiteral("the BMP header is damaged"));
    if (qint64(size.width()) * size.height() > MaxPicturePixels)
        file.fail(QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels")
                      .arg(size.width())
                      .arg(size.height()));
    const QImage picture = reader.read();
    if (picture.isNull())
        file.fail(QStringLiteral("the BMP data cannot be read (%1)").arg(reader.errorString()));
    return picture.convertToFormat(QImage::Format_RGB32);
}

namespace {

// A block never reaches past the picture: a 3 x 3 picture is not averaged in blocks of 8.
int FactorWithin(const PlainBmp &bmp, int factor)
{
    // For a 3 x 3 picture, 8 becomes 4 and then 2, where the block fits. It stops at 1 at the
    // latest.
    while (factor > 1 && (bmp.width < factor || bmp.height < factor))
        factor /= 2;
    return factor;
}

} // namespace

ReducedBmpRows::ReducedBmpRows(const PlainBmp &bmp, int factor)
    : m_bmp(bmp)
    , m_factor(FactorWithin(bmp, factor))
    , m_width(bmp.width / m_factor)
    , m_height(bmp.height / m_factor)
    , m_sums(size_t(m_width) * 3)
    , m_line(size_t(bmp.width) * 4)
{ }

// Each call averages the next k source rows into one output row, so rows come in order and cannot
// be read twice.
void ReducedBmpRows::readNext(uchar *out)
{
    const int k = m_factor;
    std::fill(m_sums.begin(), m_sums.end(), 0);
    for (int i = 0; i < k; ++i) {
        m_bmp.copyRow(std::min(m_next * k + i, m_bmp.height - 1), 0, m_bmp.width, m_line.data());
        const uchar *in = m_line.data();
        // Columns to the right of the last whole block are left out: 1003 pixels at a factor of 8
        // give 125 blocks, and the last 3 columns are not read.
        for (int x = 0; x < m_width; ++x) {
            quint32 *sum = &m_sums[size_t(x) * 3];
            for (int j = 0; j < k; ++j, in += 4) {
                sum[0] += in[0];
                sum[1] += in[1];
                sum[2] += in[2];
            }
        }
    }
    // The division rounds down: values 10, 20, 30 and 41 in a 2 x 2 block sum to 101 and give 25.
    // At most 64 bytes are added up, so the sums cannot overflow.
    const quint32 area = quint32(k * k);
    for (int x = 0; x < m_width; ++x) {
        out[x * 4 + 0] = uchar(m_sums[size_t(x) * 3 + 0] / area);
        out[x * 4 + 1] = uchar(m_sums[size_t(x) * 3 + 1] / area);
        out[x * 4 + 2] = uchar(m_sums[size_t(x) * 3 + 2] / area);
        out[x * 4 + 3] = 0xff;
    }
    ++m_next;
}

int CoveringReduction(int picW, int picH, QSize target)
{
    // Tries 8, 4 and 2 until both sides, rounded up, reach the target. For 4000x3000 and a target
    // of 1920x1080, 8 gives 500 and 4 gives 1000 columns, both too few; 2 gives 2000x1500 and is
    // taken. A picture smaller than the target gets 1.
    int denom = 8;
    while (denom > 1
        && ((picW + denom - 1) / denom < target.width() || (picH + denom - 1) / denom < target.height()))
        denom /= 2;
    return denom;
}

// ---- A whole picture --------------------------------------------------------------------

PictureReader::PictureReader(const QByteArray &path)
    : m_file(path)
{
    if (m_file.isJpeg()) {
        m_jpeg = std::make_unique<JpegReader>(m_file);
        m_size = m_jpeg->size();
    } else if (m_file.isBmp()) {
        // The claimed size is checked before the layout, so an oversized picture is refused
        // whichever reader would take it.
        CheckBmpClaimedSize(m_file);
        m_plainBmp = FindPlainBmp(m_file);
        if (m_plainBmp)
            m_size = QSize(m_plainBmp->width, m_plainBmp->height);
        else
            m_size = MappedBmpReader(m_file).reader.size();
        if (!m_size.isValid())
            m_file.fail(QStringLiteral("the BMP header is damaged"));
    } else {
        m_file.fail(QStringLiteral("it is neither a JPEG nor a BMP picture"));
    }
}

PictureReader::~PictureReader() = default;

// A JPEG can be read only once per reader, because finish() leaves libjpeg without a header to
// start from again.
QImage PictureReader::read(QSize atLeast)
{
    const auto blank = [this](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            m_file.fail(QStringLiteral("there is not enough memory for %1x%2 pixels")
                            .arg(size.width())
                            .arg(size.height()));
        return image;
    };
    if (m_jpeg) {
        // start() must come first, because outputSize() is known only once the reduction is set.
        m_jpeg->start(CoveringReduction(m_size.width(), m_size.height(), atLeast));
        QImage image = blank(m_jpeg->outputSize());
        for (int y = 0; y < image.height(); ++y)
            m_jpeg->readRow(image.scanLine(y));
        m_jpeg->finish();
        return image;
    }
    if (m_plainBmp) {
        ReducedBmpRows rows(*m_plainBmp, CoveringReduction(m_size.width(), m_size.height(), atLeast));
        QImage image = blank(QSize(rows.width(), rows.height()));
        for (int y = 0; y < image.height(); ++y)
            rows.readNext(image.scanLine(y));
        return image;
    }
    return ReadBmpWithQt(m_file);
}
