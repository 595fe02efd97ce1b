// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/ImageDecode.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>

#include "picture/BmpReader.h"
#include "picture/ExifOrientation.h"
#include "picture/PngReader.h"
#include "picture/WebpReader.h"

// ---- JPEG through libjpeg-turbo ---------------------------------------------------------

namespace {

struct JpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool plainMessage; // message is our own reason, not libjpeg's
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are damage libjpeg has already recovered from: a corrupt byte, data cut short (the
// rest reads as grey). The picture shows the way other viewers show it; nothing is printed.
void jpegMessage(j_common_ptr, int) { }

// A progressive file can hold any number of scans, each making libjpeg walk the whole image
// again: a few hundred kilobytes can take minutes. Stop counting at a sane limit.
void jpegProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    if (d->input_scan_number > MaxJpegScans) {
        err->plainMessage = true;
        std::snprintf(err->message, JMSG_LENGTH_MAX, "it has more than %d scans", MaxJpegScans);
        std::longjmp(err->jump, 2);
    }
}

// The file read in blocks as libjpeg asks, so that the file never needs to be in memory whole
// and a file that shrinks meanwhile just ends early.
struct FileSource
{
    jpeg_source_mgr pub;
    const PictureFile *file;
    qint64 offset;
    bool failed;
    JOCTET buffer[64 * 1024];
};

void sourceInit(j_decompress_ptr) { }
void sourceTerm(j_decompress_ptr) { }

boolean sourceFill(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<FileSource *>(cinfo->src);
    qint64 n = 0;
    try {
        n = src->file->readAt(src->offset, src->buffer, sizeof src->buffer);
    } catch (const PictureError &) {
        src->failed = true;
    }
    // No exception may cross libjpeg's C frames: a read error is reported the C way.
    if (src->failed)
        ERREXIT(cinfo, JERR_FILE_READ);
    if (n <= 0) {
        // The end of the file where more data was expected: a fake end-of-image marker, as
        // libjpeg's own sources do, and the warning that says so.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        src->offset += n;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count)
{
    auto *src = reinterpret_cast<FileSource *>(cinfo->src);
    if (count <= 0)
        return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    src->offset += count - long(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = src->buffer;
}

} // namespace

// A longjmp from libjpeg's callbacks lands in the member function that called into libjpeg,
// which then throws. Those functions own no C++ objects, so nothing is skipped by the jump.
struct JpegReader::State
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    FileSource source;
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
    // Beyond this libjpeg would need a backing store, which this build has not: it stops with
    // an error instead of taking more memory.
    m->cinfo.mem->max_memory_to_use = MaxJpegMemory;
    m->source.file = &file;
    m->source.pub.init_source = sourceInit;
    m->source.pub.fill_input_buffer = sourceFill;
    m->source.pub.skip_input_data = sourceSkip;
    m->source.pub.resync_to_restart = jpeg_resync_to_restart;
    m->source.pub.term_source = sourceTerm;
    m->cinfo.src = &m->source.pub;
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
    if (setjmp(m->err.jump) != 0)
        raise();
    m->cinfo.progress = &m->progress;
    jpeg_save_markers(&m->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&m->cinfo, TRUE);
    if (qint64(m->cinfo.image_width) * m->cinfo.image_height > MaxPicturePixels) {
        std::snprintf(m->err.message, JMSG_LENGTH_MAX, "it claims %ux%u pixels, more than 100 megapixels",
            m->cinfo.image_width, m->cinfo.image_height);
        m->err.plainMessage = true;
        raise();
    }
    // A progressive (or multi-scan) file is decoded into a buffer of every coefficient of the
    // picture first; its size is known now, before any of it is allocated.
    if (jpeg_has_multiple_scans(&m->cinfo)) {
        qint64 bytes = 0;
        for (int i = 0; i < m->cinfo.num_components; ++i) {
            const jpeg_component_info &c = m->cinfo.comp_info[i];
            const qint64 rows
                = (qint64(c.height_in_blocks) + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
            const qint64 cols
                = (qint64(c.width_in_blocks) + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
            bytes += rows * cols * qint64(sizeof(JBLOCK));
        }
        if (bytes > MaxJpegCoefficientBytes) {
            std::snprintf(m->err.message, JMSG_LENGTH_MAX,
                "it is a progressive JPEG of %ux%u pixels, which needs %lld MiB to decode, more than %lld "
                "MiB",
                m->cinfo.image_width, m->cinfo.image_height, static_cast<long long>(bytes >> 20),
                static_cast<long long>(MaxJpegCoefficientBytes >> 20));
            m->err.plainMessage = true;
            raise();
        }
    }
    for (jpeg_saved_marker_ptr marker = m->cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            m_orientation = exifOrientation(marker->data, marker->data_length);
            if (m_orientation != 1)
                break;
        }
    }
}

QSize JpegReader::size() const
{
    return QSize(int(m->cinfo.image_width), int(m->cinfo.image_height));
}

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

void JpegReader::readRow(uchar *bgrx)
{
    if (setjmp(m->err.jump) != 0)
        raise();
    JSAMPROW row = bgrx;
    jpeg_read_scanlines(&m->cinfo, &row, 1);
}

void JpegReader::finish()
{
    // Rows below a cropped part are only skipped: libjpeg still reads their data, so damage there
    // shows, but neither transforms nor converts them. The last one is read, because skipping to
    // the very end would skip the data as well.
    const int left = int(m->cinfo.output_height - m->cinfo.output_scanline);
    if (left > 1)
        skipRows(left - 1);
    if (left > 0) {
        std::vector<uchar> row(size_t(m->cinfo.output_width) * 4);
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

// ---- Reduction ----------------------------------------------------------------------------

namespace {

// A block never reaches past the picture: a 3 x 3 picture is not averaged in blocks of 8.
int factorWithin(int width, int height, int factor)
{
    while (factor > 1 && (width < factor || height < factor))
        factor /= 2;
    return factor;
}

} // namespace

ReducedRows::ReducedRows(int width, int height, int factor, ReadRow readRow, int inputBytes)
    : m_read(std::move(readRow))
    , m_factor(factorWithin(width, height, factor))
    , m_width(width / m_factor)
    , m_height(height / m_factor)
    , m_inputBytes(inputBytes)
    // The block sums of the last pixel are read 8 bytes at a time: one 16-bit lane to spare.
    , m_sums(m_factor > 1 ? size_t(m_width) * size_t(m_factor) * size_t(inputBytes) + 1 : 0)
    , m_line(m_factor > 1 || inputBytes != 4 ? size_t(width) * size_t(inputBytes) : 0)
{ }

namespace {

// Sixteen channels at a time, in the compiler's portable vector types (SSE2 on every x86-64,
// NEON on ARM, plain code elsewhere).
using Bytes16 = uchar __attribute__((vector_size(16)));
using Words16 = quint16 __attribute__((vector_size(32)));

// Sums = In, widened to 16 bits; or Sums += In when Add.
template<bool Add> void addRow(const uchar *in, quint16 *sums, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 bytes;
        std::memcpy(&bytes, in + i, sizeof bytes);
        Words16 words = __builtin_convertvector(bytes, Words16);
        if constexpr (Add) {
            Words16 before;
            std::memcpy(&before, sums + i, sizeof before);
            words += before;
        }
        std::memcpy(sums + i, &words, sizeof words);
    }
    for (; i < n; ++i)
        sums[i] = quint16((Add ? sums[i] : 0) + in[i]);
}

// Each output pixel from the column sums of its K x K block, whose pixels are C lanes apart:
// the K pixels added with all their channels at once in one 64-bit word (at most 64 x 255 a
// lane: no carry crosses lanes; for C = 3 the fourth lane is the next pixel's and unused), and
// divided by the area, a power of four, with a shift.
template<int K, int C> void blockMeans(const quint16 *sums, int width, uchar *out)
{
    constexpr int shift = 2 * std::countr_zero(unsigned(K));
    for (int x = 0; x < width; ++x, out += 4) {
        quint64 sum = 0;
        for (int j = 0; j < K; ++j, sums += C) {
            quint64 pixel;
            std::memcpy(&pixel, sums, sizeof pixel);
            sum += pixel;
        }
        // Back in memory order, whichever the machine's byte order.
        quint16 lanes[4];
        std::memcpy(lanes, &sum, sizeof lanes);
        out[0] = uchar(lanes[0] >> shift);
        out[1] = uchar(lanes[1] >> shift);
        out[2] = uchar(lanes[2] >> shift);
        out[3] = 0xff;
    }
}

template<int C> void blockMeans(int k, const quint16 *sums, int width, uchar *out)
{
    switch (k) {
    case 2:
        blockMeans<2, C>(sums, width, out);
        break;
    case 4:
        blockMeans<4, C>(sums, width, out);
        break;
    default:
        blockMeans<8, C>(sums, width, out);
    }
}

} // namespace

void ReducedRows::readNext(uchar *out)
{
    const int k = m_factor;
    if (k == 1 && m_inputBytes == 4) {
        m_read(out);
        return;
    }
    if (k == 1) {
        m_read(m_line.data());
        const uchar *in = m_line.data();
        for (int x = 0; x < m_width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xff;
        }
        return;
    }
    // First the k rows are added up channel by channel across the width (at most 8 x 255: 16
    // bits hold it); then each output pixel adds up the k columns of its block. Columns past the
    // last whole block are dropped.
    const size_t n = m_sums.size() - 1;
    m_read(m_line.data());
    addRow<false>(m_line.data(), m_sums.data(), n);
    for (int row = 1; row < k; ++row) {
        m_read(m_line.data());
        addRow<true>(m_line.data(), m_sums.data(), n);
    }
    if (m_inputBytes == 3)
        blockMeans<3>(k, m_sums.data(), m_width, out);
    else
        blockMeans<4>(k, m_sums.data(), m_width, out);
}

int coveringReduction(int picW, int picH, QSize target)
{
    int denom = 8;
    while (denom > 1
        && ((picW + denom - 1) / denom < target.width() || (picH + denom - 1) / denom < target.height()))
        denom /= 2;
    return denom;
}

// ---- A whole picture --------------------------------------------------------------------

struct PictureReader::Other
{
    std::unique_ptr<BmpReader> bmp;
    std::unique_ptr<PngReader> png;
    std::unique_ptr<WebpReader> webp;
};

PictureReader::PictureReader(const QByteArray &path)
    : PictureReader(std::make_unique<PictureFile>(path))
{ }

PictureReader::PictureReader(std::unique_ptr<PictureFile> file)
    : m_file(std::move(file))
    , m_other(std::make_unique<Other>())
{
    switch (m_file->kind()) {
    case PictureKind::Jpeg:
        m_jpeg = std::make_unique<JpegReader>(*m_file);
        m_size = turnedSize(m_jpeg->size(), m_jpeg->orientation());
        break;
    case PictureKind::Bmp:
        m_other->bmp = std::make_unique<BmpReader>(*m_file);
        m_size = QSize(m_other->bmp->width(), m_other->bmp->height());
        break;
    case PictureKind::Png:
        // Opened with the background set at read time: the header is all that is read here.
        m_other->png = std::make_unique<PngReader>(*m_file, m_background);
        m_size = QSize(m_other->png->width(), m_other->png->height());
        break;
    case PictureKind::WebP:
        m_other->webp = std::make_unique<WebpReader>(*m_file);
        m_size = m_other->webp->size();
        break;
    default:
        m_file->fail(unknownPictureReason());
    }
}

PictureReader::~PictureReader() = default;

namespace {

QImage blank(const PictureFile &file, QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    if (image.isNull())
        file.fail(QStringLiteral("there is not enough memory for %1x%2 pixels")
                      .arg(size.width())
                      .arg(size.height()));
    return image;
}

} // namespace

QImage PictureReader::read(QSize atLeast)
{
    if (m_jpeg) {
        const int o = m_jpeg->orientation();
        const QSize stored = m_jpeg->size();
        // The reduction that covers the size asked for once the picture is turned.
        m_jpeg->start(coveringReduction(stored.width(), stored.height(), turnedSize(atLeast, o)));
        const QSize out = m_jpeg->outputSize();
        if (o == 1) {
            QImage image = blank(*m_file, out);
            for (int y = 0; y < image.height(); ++y)
                m_jpeg->readRow(image.scanLine(y));
            m_jpeg->finish();
            return image;
        }
        QImage image = blank(*m_file, turnedSize(out, o));
        std::vector<quint32> row(size_t(out.width()));
        for (int y = 0; y < out.height(); ++y) {
            m_jpeg->readRow(reinterpret_cast<uchar *>(row.data()));
            putStoredRow(row.data(), y, out, o, image);
        }
        m_jpeg->finish();
        return image;
    }
    const int k = coveringReduction(m_size.width(), m_size.height(), atLeast);
    if (m_other->webp) {
        const QSize scaled((m_size.width() + k - 1) / k, (m_size.height() + k - 1) / k);
        return m_other->webp->read(QRect(QPoint(0, 0), m_size), scaled, m_background);
    }
    if (m_other->png) {
        // The header was read before the background was known: open the file again.
        PngReader png(*m_file, m_background);
        ReducedRows rows(m_size.width(), m_size.height(), k, [&png](uchar *out) { png.readRow(out); });
        QImage image = blank(*m_file, QSize(rows.width(), rows.height()));
        for (int y = 0; y < image.height(); ++y)
            rows.readNext(image.scanLine(y));
        png.finish();
        return image;
    }
    BmpReader &bmp = *m_other->bmp;
    int next = 0;
    ReducedRows rows(bmp.width(), bmp.height(), coveringReduction(bmp.width(), bmp.height(), atLeast),
        [&bmp, &next](uchar *out) {
            bmp.copyRow(next, 0, bmp.width(), out);
            ++next;
        });
    QImage image = blank(*m_file, QSize(rows.width(), rows.height()));
    for (int y = 0; y < image.height(); ++y)
        rows.readNext(image.scanLine(y));
    return image;
}
