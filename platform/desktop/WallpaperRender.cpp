#include "platform/desktop/WallpaperRender.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include "platform/AppError.h"

namespace {

// Beyond these a picture is almost certainly crafted, and decoding it would stall the program.
constexpr qint64 kMaxPixels = 100'000'000;
constexpr int kMaxScans = 100;

[[noreturn]] void fail(const QByteArray &path, const QString &reason)
{
    throw AppError(
        QStringLiteral("Cannot show \"%1\" as the wallpaper: %2").arg(QString::fromUtf8(path), reason));
}

// The file's bytes, mapped read-only for the time of one render.
class MappedFile
{
public:
    explicit MappedFile(const QByteArray &path)
    {
        // The path goes to the kernel as the bytes we hold: no decoding, no shell, no rewriting.
        if (path.contains('\0'))
            fail(path, QStringLiteral("the name contains a NUL byte"));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail(path, QString::fromLocal8Bit(std::strerror(errno)));
        struct stat st = {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fail(path, QStringLiteral("it is not a regular file"));
        }
        m_size = st.st_size;
        if (m_size > 0) {
            void *data = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data == MAP_FAILED) {
                ::close(fd);
                fail(path, QString::fromLocal8Bit(std::strerror(errno)));
            }
            m_data = static_cast<const uchar *>(data);
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<uchar *>(m_data), size_t(m_size));
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const uchar *data() const { return m_data; }
    qint64 size() const { return m_size; }

private:
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
};

// Where the visible part of a picture comes from and where it goes, for Center and Tile.
struct Placement
{
    int srcX, srcY, width, height; // in the picture
    int dstX, dstY; // on the canvas
};

Placement placeAtOwnSize(int picW, int picH, int screenW, int screenH, DesktopStyle style)
{
    Placement p {};
    p.width = std::min(picW, screenW);
    p.height = std::min(picH, screenH);
    if (style == DesktopStyle::Center) {
        p.srcX = (picW - p.width) / 2;
        p.srcY = (picH - p.height) / 2;
        p.dstX = (screenW - p.width) / 2;
        p.dstY = (screenH - p.height) / 2;
    }
    return p;
}

// Repeats the block at the canvas's top-left corner over the whole canvas.
void repeatTopLeft(QImage &canvas, int blockW, int blockH)
{
    const int w = canvas.width();
    const int h = canvas.height();
    for (int y = 0; y < blockH; ++y) {
        auto *row = reinterpret_cast<quint32 *>(canvas.scanLine(y));
        for (int x = blockW; x < w; x += blockW)
            std::memcpy(row + x, row, size_t(std::min(blockW, w - x)) * 4);
    }
    for (int y = blockH; y < h; ++y)
        std::memcpy(canvas.scanLine(y), canvas.constScanLine(y % blockH), size_t(w) * 4);
}

// Bilinear sampling positions of one axis: destination i reads source i0 and i0+1, weighted by
// (256 - f) and f.
struct Axis
{
    std::vector<int> i0;
    std::vector<int> f;
};

Axis bilinearAxis(int src, int dst)
{
    Axis a;
    a.i0.resize(size_t(dst));
    a.f.resize(size_t(dst));
    for (int i = 0; i < dst; ++i) {
        const double s = (i + 0.5) * src / dst - 0.5;
        int i0 = int(std::floor(s));
        int f = int((s - i0) * 256 + 0.5);
        if (i0 < 0) {
            i0 = 0;
            f = 0;
        }
        if (i0 >= src - 1) {
            i0 = std::max(src - 2, 0);
            f = src > 1 ? 256 : 0;
        }
        a.i0[size_t(i)] = i0;
        a.f[size_t(i)] = f;
    }
    return a;
}

// One source row resampled to the screen's width; channels kept as 16-bit fixed point.
void resampleRow(const uchar *src, int srcW, const Axis &xs, std::vector<quint16> &out)
{
    const size_t w = xs.i0.size();
    quint16 *o = out.data();
    for (size_t x = 0; x < w; ++x) {
        const uchar *p = src + size_t(xs.i0[x]) * 4;
        const uchar *q = srcW > 1 ? p + 4 : p;
        const int f = xs.f[x];
        const int g = 256 - f;
        o[0] = quint16(p[0] * g + q[0] * f);
        o[1] = quint16(p[1] * g + q[1] * f);
        o[2] = quint16(p[2] * g + q[2] * f);
        o += 4;
    }
}

// The largest power-of-two reduction (1, 2, 4 or 8) that leaves a picture at least as large as
// the screen both ways: the least work that loses nothing the screen can show.
int coveringReduction(int picW, int picH, QSize screen)
{
    int denom = 8;
    while (denom > 1
        && ((picW + denom - 1) / denom < screen.width() || (picH + denom - 1) / denom < screen.height()))
        denom /= 2;
    return denom;
}

// Buffers of one stretch, kept by the caller (see JpegJob for why).
struct StretchScratch
{
    std::vector<uchar> raw;
    std::vector<quint16> rows[2];
    Axis xs;
    Axis ys;
};

// Fills the canvas from a picture of srcW x srcH whose BGRX rows readNext delivers top to
// bottom, one per call. Only two resampled rows are held at any time.
template<typename ReadNext>
void stretchRows(int srcW, int srcH, const ReadNext &readNext, StretchScratch &scratch, QImage &canvas)
{
    const int screenW = canvas.width();
    const int screenH = canvas.height();
    scratch.xs = bilinearAxis(srcW, screenW);
    scratch.ys = bilinearAxis(srcH, screenH);
    scratch.raw.resize(size_t(srcW) * 4);
    scratch.rows[0].resize(size_t(screenW) * 4);
    scratch.rows[1].resize(size_t(screenW) * 4);
    const Axis &xs = scratch.xs;
    const Axis &ys = scratch.ys;
    std::vector<uchar> &raw = scratch.raw;
    std::vector<quint16> *rows = scratch.rows;
    int have[2] = { -1, -1 }; // source row held by each slot
    int next = 0; // the next row readNext delivers
    auto fetch = [&](int want) -> const std::vector<quint16> & {
        want = std::min(want, srcH - 1);
        for (int s = 0; s < 2; ++s) {
            if (have[s] == want)
                return rows[s];
        }
        // Rows are only ever asked for in rising order: read forward to the one wanted,
        // overwriting the slot holding the older row.
        const int slot = have[0] < have[1] ? 0 : 1;
        while (next <= want) {
            readNext(raw.data());
            ++next;
        }
        resampleRow(raw.data(), srcW, xs, rows[slot]);
        have[slot] = want;
        return rows[slot];
    };

    for (int y = 0; y < screenH; ++y) {
        const int y0 = ys.i0[size_t(y)];
        const int f = ys.f[size_t(y)];
        const quint16 *a = fetch(y0).data();
        // Fetching y0 + 1 evicts the lower of the two rows held, never y0 itself.
        const quint16 *b = fetch(y0 + 1).data();
        auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
        const int g = 256 - f;
        for (int x = 0; x < screenW; ++x) {
            const quint32 bl = (quint32(a[0]) * g + quint32(b[0]) * f + 32768) >> 16;
            const quint32 gr = (quint32(a[1]) * g + quint32(b[1]) * f + 32768) >> 16;
            const quint32 rd = (quint32(a[2]) * g + quint32(b[2]) * f + 32768) >> 16;
            out[x] = 0xff000000u | (rd << 16) | (gr << 8) | bl;
            a += 4;
            b += 4;
        }
    }
}

// ---- JPEG through libjpeg-turbo ---------------------------------------------------------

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

// Warnings mean damaged data (a cut file reads as grey): treat them as errors, except the
// harmless stray bytes before a marker that many cameras leave.
void jpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA)
        jpegErrorExit(cinfo);
}

// A progressive file can hold any number of scans, each making libjpeg walk the whole image
// again: a few hundred kilobytes can take minutes. Stop counting at a sane limit.
void jpegProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        reinterpret_cast<JpegError *>(cinfo->err)->plainMessage = true;
        std::snprintf(reinterpret_cast<JpegError *>(cinfo->err)->message, JMSG_LENGTH_MAX,
            "it has more than %d scans", kMaxScans);
        std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 2);
    }
}

// All libjpeg state of one decode. A longjmp from the library's callbacks lands in the frame of
// renderJpegSteps; no frame it leaves may own a C++ object, so the job and the row buffers
// (StretchScratch) are made by the caller of that frame.
struct JpegJob
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
};

// Stretch: decode at the smallest size that still covers the screen, resample as rows arrive.
void jpegStretch(JpegJob &job, StretchScratch &scratch, QImage &canvas)
{
    jpeg_decompress_struct &cinfo = job.cinfo;
    const int denom = coveringReduction(int(cinfo.image_width), int(cinfo.image_height), canvas.size());
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denom);
    jpeg_start_decompress(&cinfo);

    const auto readNext = [&cinfo](uchar *row) {
        JSAMPROW r = row;
        jpeg_read_scanlines(&cinfo, &r, 1);
    };
    stretchRows(int(cinfo.output_width), int(cinfo.output_height), readNext, scratch, canvas);
    // Read to the end so that damage after the last row used still shows as an error.
    while (cinfo.output_scanline < cinfo.output_height)
        readNext(scratch.raw.data());
    jpeg_finish_decompress(&cinfo);
}

// Center and Tile: full scale, only the visible window of rows and columns.
void jpegOwnSize(JpegJob &job, StretchScratch &scratch, DesktopStyle style, QImage &canvas)
{
    jpeg_decompress_struct &cinfo = job.cinfo;
    jpeg_start_decompress(&cinfo);
    const Placement p = placeAtOwnSize(
        int(cinfo.output_width), int(cinfo.output_height), canvas.width(), canvas.height(), style);
    // Cropping starts on a block boundary at or before the column asked for.
    JDIMENSION cropX = JDIMENSION(p.srcX);
    JDIMENSION cropW = JDIMENSION(p.width);
    jpeg_crop_scanline(&cinfo, &cropX, &cropW);
    const int skipCols = p.srcX - int(cropX);
    std::vector<uchar> &raw = scratch.raw;
    raw.resize(size_t(cropW) * 4);
    if (p.srcY > 0)
        jpeg_skip_scanlines(&cinfo, JDIMENSION(p.srcY));
    for (int y = 0; y < p.height; ++y) {
        JSAMPROW r = raw.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        std::memcpy(canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4, raw.data() + size_t(skipCols) * 4,
            size_t(p.width) * 4);
    }
    if (style == DesktopStyle::Tile)
        repeatTopLeft(canvas, p.width, p.height);
    // Rows below the visible window are never needed; libjpeg drops them on destroy.
}

// False when libjpeg gave up or the picture is refused; the reason is in job.err.message.
bool renderJpegSteps(
    JpegJob &job, StretchScratch &scratch, const MappedFile &file, DesktopStyle style, QImage &canvas)
{
    job.cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = jpegErrorExit;
    job.err.mgr.emit_message = jpegMessage;
    job.progress.progress_monitor = jpegProgress;

    jpeg_create_decompress(&job.cinfo);
    if (setjmp(job.err.jump) != 0)
        return false;
    job.cinfo.progress = &job.progress;
    jpeg_mem_src(&job.cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&job.cinfo, TRUE);
    if (qint64(job.cinfo.image_width) * job.cinfo.image_height > kMaxPixels) {
        std::snprintf(job.err.message, JMSG_LENGTH_MAX, "it claims %ux%u pixels, more than 100 megapixels",
            job.cinfo.image_width, job.cinfo.image_height);
        job.err.plainMessage = true;
        return false;
    }
    // BGRX in memory is exactly QImage::Format_RGB32 on a little-endian machine.
    job.cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    if (style == DesktopStyle::Stretch)
        jpegStretch(job, scratch, canvas);
    else
        jpegOwnSize(job, scratch, style, canvas);
    return true;
}

void renderJpeg(const QByteArray &path, const MappedFile &file, DesktopStyle style, QImage &canvas)
{
    JpegJob job;
    std::memset(&job, 0, sizeof job);
    StretchScratch scratch;
    const bool ok = renderJpegSteps(job, scratch, file, style, canvas);
    jpeg_destroy_decompress(&job.cinfo);
    if (!ok) {
        const QString message = QString::fromLatin1(job.err.message);
        fail(path,
            job.err.plainMessage ? message
                                 : QStringLiteral("it cannot be decoded as JPEG: the data is damaged, cut "
                                                  "short or of an unsupported kind (%1)")
                                       .arg(message));
    }
}

// ---- BMP: plain layouts read directly, the rest through Qt's reader ---------------------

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
    void copyRow(int y, int x, int n, uchar *out) const
    {
        const uchar *in = row(y) + qint64(x) * bytesPerPixel;
        auto *o = reinterpret_cast<quint32 *>(out);
        for (int i = 0; i < n; ++i, in += bytesPerPixel)
            o[i] = 0xff000000u | (quint32(in[2]) << 16) | (quint32(in[1]) << 8) | in[0];
    }
};

quint32 le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

// The plain layout, or nothing for the other kinds (palettes, run-length coding, 16 bits,
// unusual masks), which are left to Qt's reader. Rows that run past the end of the file are an
// error here: a reader would show them as garbage.
std::optional<PlainBmp> plainBmp(const QByteArray &path, const MappedFile &file)
{
    const uchar *d = file.data();
    const qint64 n = file.size();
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
    if (planes != 1 || !(rgb || fields) || width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;

    PlainBmp bmp {};
    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    bmp.bytesPerPixel = bpp / 8;
    bmp.stride = (qint64(width) * bpp + 31) / 32 * 4;
    bmp.bottomUp = height > 0;
    const qint64 offset = le32(d + 10);
    const qint64 needed = bmp.stride * bmp.height;
    if (offset > n || n - offset < needed)
        fail(path,
            QStringLiteral("the BMP data is cut short: %1 bytes of pixels where %2 are needed")
                .arg(qMax<qint64>(0, n - offset))
                .arg(needed));
    bmp.pixels = d + offset;
    return bmp;
}

void renderPlainBmp(const PlainBmp &bmp, DesktopStyle style, QImage &canvas)
{
    if (style != DesktopStyle::Stretch) {
        const Placement p = placeAtOwnSize(bmp.width, bmp.height, canvas.width(), canvas.height(), style);
        for (int y = 0; y < p.height; ++y)
            bmp.copyRow(p.srcY + y, p.srcX, p.width, canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4);
        if (style == DesktopStyle::Tile)
            repeatTopLeft(canvas, p.width, p.height);
        return;
    }

    // Stretch: first average k x k blocks, the same reduction a JPEG gets from its DCT, so that
    // the bilinear step never skips over pixels; then resample as rows arrive.
    const int k = coveringReduction(bmp.width, bmp.height, canvas.size());
    const int srcW = std::max(1, bmp.width / k);
    const int srcH = std::max(1, bmp.height / k);
    std::vector<quint32> sums(size_t(srcW) * 3);
    std::vector<uchar> line(size_t(bmp.width) * 4);
    int next = 0;
    const auto readNext = [&](uchar *out) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int i = 0; i < k; ++i) {
            bmp.copyRow(std::min(next * k + i, bmp.height - 1), 0, bmp.width, line.data());
            const uchar *in = line.data();
            for (int x = 0; x < srcW; ++x) {
                quint32 *sum = &sums[size_t(x) * 3];
                for (int j = 0; j < k; ++j, in += 4) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
        }
        const quint32 area = quint32(k * k);
        for (int x = 0; x < srcW; ++x) {
            out[x * 4 + 0] = uchar(sums[size_t(x) * 3 + 0] / area);
            out[x * 4 + 1] = uchar(sums[size_t(x) * 3 + 1] / area);
            out[x * 4 + 2] = uchar(sums[size_t(x) * 3 + 2] / area);
            out[x * 4 + 3] = 0xff;
        }
        ++next;
    };
    StretchScratch scratch;
    stretchRows(srcW, srcH, readNext, scratch, canvas);
}

void renderBmp(const QByteArray &path, const MappedFile &file, DesktopStyle style, QImage &canvas)
{
    // The size as the file claims it, before any reader sees it (an info header of 40 bytes or
    // more holds it as two 32-bit numbers; the height is negative for top-down rows).
    if (file.size() >= 26 && le32(file.data() + 14) >= 40) {
        const qint64 w = qAbs(qint64(qFromLittleEndian<qint32>(file.data() + 18)));
        const qint64 h = qAbs(qint64(qFromLittleEndian<qint32>(file.data() + 22)));
        if (w * h > kMaxPixels)
            fail(path, QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels").arg(w).arg(h));
    }
    if (const auto bmp = plainBmp(path, file)) {
        renderPlainBmp(*bmp, style, canvas);
        return;
    }

    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()), file.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size();
    if (!size.isValid())
        fail(path, QStringLiteral("the BMP header is damaged"));
    if (qint64(size.width()) * size.height() > kMaxPixels)
        fail(path,
            QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels")
                .arg(size.width())
                .arg(size.height()));
    QImage picture = reader.read();
    if (picture.isNull())
        fail(path, QStringLiteral("the BMP data cannot be read (%1)").arg(reader.errorString()));
    picture = picture.convertToFormat(QImage::Format_RGB32);

    if (style == DesktopStyle::Stretch) {
        const QImage scaled = picture.scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(canvas.scanLine(y), scaled.constScanLine(y), size_t(canvas.width()) * 4);
        return;
    }
    const Placement p
        = placeAtOwnSize(picture.width(), picture.height(), canvas.width(), canvas.height(), style);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4,
            picture.constScanLine(p.srcY + y) + size_t(p.srcX) * 4, size_t(p.width) * 4);
    if (style == DesktopStyle::Tile)
        repeatTopLeft(canvas, p.width, p.height);
}

} // namespace

void RenderWallpaper(const QByteArray &Path, DesktopStyle Style, QRgb Background, QImage &Canvas)
{
    const MappedFile file(Path);
    const uchar *d = file.data();
    const qint64 n = file.size();
    if (Style == DesktopStyle::Center)
        Canvas.fill(Background);
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        renderJpeg(Path, file, Style, Canvas);
    else if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        renderBmp(Path, file, Style, Canvas);
    else
        fail(Path, QStringLiteral("it is neither a JPEG nor a BMP picture"));
}
