#include "platform/desktop/WallpaperRender.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/AppError.h"
#include "platform/ImageDecode.h"
#include "platform/desktop/StretchKernels.h"
#include "platform/picture/BmpReader.h"
#include "platform/picture/ExifOrientation.h"
#include "platform/picture/PngReader.h"
#include "platform/picture/WebpReader.h"

namespace {

[[noreturn]] void fail(const QByteArray &path, const QString &reason)
{
    throw AppError(
        QStringLiteral("Cannot show \"%1\" as the wallpaper: %2").arg(QString::fromUtf8(path), reason));
}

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

// Buffers of one render: the stretch's rows, or the JPEG's cropped row for Center and Tile.
struct StretchScratch
{
    std::vector<uchar> raw;
    std::vector<quint16> rows[2];
    StretchAxis xs;
    StretchAxis ys;
};

// Fills the canvas from a picture of srcW x srcH whose BGRX rows readNext delivers top to
// bottom, one per call. Only two resampled rows are held at any time.
template<typename ReadNext>
void stretchRows(int srcW, int srcH, const ReadNext &readNext, StretchScratch &scratch, QImage &canvas)
{
    const int screenW = canvas.width();
    const int screenH = canvas.height();
    // Already the screen's size (a decode's reduction often lands there): nothing to filter.
    if (srcW == screenW && srcH == screenH) {
        for (int y = 0; y < screenH; ++y)
            readNext(canvas.scanLine(y));
        return;
    }
    const StretchKernelSet &kernels = FastestStretchKernels();
    scratch.xs = BilinearAxis(srcW, screenW);
    scratch.ys = BilinearAxis(srcH, screenH);
    scratch.raw.resize(size_t(srcW) * 4);
    scratch.rows[0].resize(size_t(screenW) * 4);
    scratch.rows[1].resize(size_t(screenW) * 4);
    const StretchAxis &xs = scratch.xs;
    const StretchAxis &ys = scratch.ys;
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
        kernels.horizontal(raw.data(), srcW, xs, rows[slot].data());
        have[slot] = want;
        return rows[slot];
    };

    for (int y = 0; y < screenH; ++y) {
        const int y0 = ys.i0[size_t(y)];
        const int f = ys.f[size_t(y)];
        auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
        // The same rows at the same weight as the row above (the clamped edges of an
        // enlargement, every row of a one-row picture): the same pixels.
        if (y > 0 && y0 == ys.i0[size_t(y - 1)] && f == ys.f[size_t(y - 1)]) {
            std::memcpy(out, canvas.constScanLine(y - 1), size_t(screenW) * 4);
            continue;
        }
        const quint16 *a = fetch(y0).data();
        // Fetching y0 + 1 evicts the lower of the two rows held, never y0 itself.
        const quint16 *b = fetch(y0 + 1).data();
        kernels.vertical(a, b, f, screenW, out);
    }
}

// ---- JPEG --------------------------------------------------------------------------------

// Stretch: decode at the smallest size that still covers the screen, resample as rows arrive.
void jpegStretch(JpegReader &jpeg, StretchScratch &scratch, QImage &canvas)
{
    jpeg.start(CoveringReduction(jpeg.size().width(), jpeg.size().height(), canvas.size()));
    const QSize out = jpeg.outputSize();
    const auto readNext = [&jpeg](uchar *row) {
        jpeg.readRow(row);
    };
    stretchRows(out.width(), out.height(), readNext, scratch, canvas);
    // Read to the end so that a fatal error after the last row used still shows.
    jpeg.finish();
}

// Center and Tile: full scale, only the visible window of rows and columns.
void jpegOwnSize(JpegReader &jpeg, StretchScratch &scratch, DesktopStyle style, QImage &canvas)
{
    jpeg.start(1);
    const QSize out = jpeg.outputSize();
    const Placement p = placeAtOwnSize(out.width(), out.height(), canvas.width(), canvas.height(), style);
    // Cropping starts on a block boundary at or before the column asked for.
    int cropX = p.srcX;
    int cropW = p.width;
    jpeg.cropColumns(cropX, cropW);
    const int skipCols = p.srcX - cropX;
    std::vector<uchar> &raw = scratch.raw;
    raw.resize(size_t(cropW) * 4);
    if (p.srcY > 0)
        jpeg.skipRows(p.srcY);
    for (int y = 0; y < p.height; ++y) {
        jpeg.readRow(raw.data());
        std::memcpy(canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4, raw.data() + size_t(skipCols) * 4,
            size_t(p.width) * 4);
    }
    if (style == DesktopStyle::Tile)
        repeatTopLeft(canvas, p.width, p.height);
    // Rows below the visible window are never needed; libjpeg drops them when the reader goes.
}

QImage blankPicture(const PictureFile &file, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        file.fail(QStringLiteral("there is not enough memory for %1x%2 pixels")
                      .arg(size.width())
                      .arg(size.height()));
    return image;
}

// A JPEG whose EXIF orientation turns it. Stretch streams and stretches the rows as stored, then
// turns the screen-sized result; Center and Tile decode the stored window that turns into the
// visible one, turn it, and place it.
void jpegTurned(
    const PictureFile &file, JpegReader &jpeg, StretchScratch &scratch, DesktopStyle style, QImage &canvas)
{
    const int o = jpeg.orientation();
    if (style == DesktopStyle::Stretch) {
        // Stretching commutes with turning: stretch the rows as stored, as they stream, onto a
        // screen of the stored orientation, then turn only that screen-sized result.
        const QSize storedScreen = TurnedSize(canvas.size(), o);
        jpeg.start(CoveringReduction(jpeg.size().width(), jpeg.size().height(), storedScreen));
        const QSize out = jpeg.outputSize();
        QImage stretched = blankPicture(file, storedScreen);
        const auto readNext = [&jpeg](uchar *row) {
            jpeg.readRow(row);
        };
        stretchRows(out.width(), out.height(), readNext, scratch, stretched);
        jpeg.finish();
        for (int y = 0; y < stretched.height(); ++y)
            PutStoredRow(
                reinterpret_cast<const quint32 *>(stretched.constScanLine(y)), y, storedScreen, o, canvas);
        return;
    }

    jpeg.start(1);
    const QSize stored = jpeg.outputSize();
    const QSize shown = TurnedSize(stored, o);
    const Placement p = placeAtOwnSize(shown.width(), shown.height(), canvas.width(), canvas.height(), style);
    // The stored rectangle that turns into the visible one.
    const QPoint a = ToStored(QPoint(p.srcX, p.srcY), stored, o);
    const QPoint b = ToStored(QPoint(p.srcX + p.width - 1, p.srcY + p.height - 1), stored, o);
    const QRect window(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
        QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    int cropX = window.left();
    int cropW = window.width();
    jpeg.cropColumns(cropX, cropW);
    const int skipCols = window.left() - cropX;
    scratch.raw.resize(size_t(cropW) * 4);
    QImage part = blankPicture(file, TurnedSize(window.size(), o));
    if (window.top() > 0)
        jpeg.skipRows(window.top());
    for (int y = 0; y < window.height(); ++y) {
        jpeg.readRow(scratch.raw.data());
        PutStoredRow(
            reinterpret_cast<const quint32 *>(scratch.raw.data()) + skipCols, y, window.size(), o, part);
    }
    for (int y = 0; y < p.height; ++y)
        std::memcpy(
            canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4, part.constScanLine(y), size_t(p.width) * 4);
    if (style == DesktopStyle::Tile)
        repeatTopLeft(canvas, p.width, p.height);
}

void renderJpeg(const PictureFile &file, DesktopStyle style, QImage &canvas)
{
    JpegReader jpeg(file);
    StretchScratch scratch;
    if (jpeg.orientation() != 1)
        jpegTurned(file, jpeg, scratch, style, canvas);
    else if (style == DesktopStyle::Stretch)
        jpegStretch(jpeg, scratch, canvas);
    else
        jpegOwnSize(jpeg, scratch, style, canvas);
}

// ---- BMP: rows read from the file as they are needed --------------------------------------

void renderBmp(const PictureFile &file, DesktopStyle style, QImage &canvas)
{
    BmpReader bmp(file);
    if (style != DesktopStyle::Stretch) {
        const Placement p = placeAtOwnSize(bmp.width(), bmp.height(), canvas.width(), canvas.height(), style);
        for (int y = 0; y < p.height; ++y)
            bmp.copyRow(p.srcY + y, p.srcX, p.width, canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4);
        if (style == DesktopStyle::Tile)
            repeatTopLeft(canvas, p.width, p.height);
        return;
    }

    // Stretch: first average k x k blocks, the same reduction a JPEG gets from its DCT, so that
    // the bilinear step never skips over pixels; then resample as rows arrive.
    int next = 0;
    const auto readBmp = [&bmp, &next](uchar *out) {
        bmp.copyRow(next, 0, bmp.width(), out);
        ++next;
    };
    StretchScratch scratch;
    const int k = CoveringReduction(bmp.width(), bmp.height(), canvas.size());
    if (k == 1) {
        stretchRows(bmp.width(), bmp.height(), readBmp, scratch, canvas);
        return;
    }
    // A 24-bit picture is averaged straight from the file's bytes.
    const auto readBgr = [&bmp, &next](uchar *out) {
        bmp.readBgrRow(next, out);
        ++next;
    };
    ReducedRows rows = bmp.storesBgr() ? ReducedRows(bmp.width(), bmp.height(), k, readBgr, 3)
                                       : ReducedRows(bmp.width(), bmp.height(), k, readBmp);
    const auto readNext = [&rows](uchar *out) {
        rows.readNext(out);
    };
    stretchRows(rows.width(), rows.height(), readNext, scratch, canvas);
}

// ---- PNG: rows streamed as libpng gives them ---------------------------------------------

void renderPng(const PictureFile &file, DesktopStyle style, QRgb background, QImage &canvas)
{
    PngReader png(file, background);
    const int w = png.width();
    const int h = png.height();
    StretchScratch scratch;
    if (style != DesktopStyle::Stretch) {
        const Placement p = placeAtOwnSize(w, h, canvas.width(), canvas.height(), style);
        scratch.raw.resize(size_t(w) * 4);
        for (int y = 0; y < p.srcY; ++y)
            png.readRow(scratch.raw.data());
        for (int y = 0; y < p.height; ++y) {
            png.readRow(scratch.raw.data());
            std::memcpy(canvas.scanLine(p.dstY + y) + size_t(p.dstX) * 4,
                scratch.raw.data() + size_t(p.srcX) * 4, size_t(p.width) * 4);
        }
        if (style == DesktopStyle::Tile)
            repeatTopLeft(canvas, p.width, p.height);
        return;
    }
    ReducedRows rows(w, h, CoveringReduction(w, h, canvas.size()), [&png](uchar *out) { png.readRow(out); });
    const auto readNext = [&rows](uchar *out) {
        rows.readNext(out);
    };
    stretchRows(rows.width(), rows.height(), readNext, scratch, canvas);
    // A file cut after the last row used is still a cut file.
    png.finish();
}

// ---- WebP: libwebp scales or crops while it decodes ----------------------------------------

void renderWebp(const PictureFile &file, DesktopStyle style, QRgb background, QImage &canvas)
{
    WebpReader webp(file);
    const QSize own = webp.size();
    if (style == DesktopStyle::Stretch) {
        const QImage picture = webp.read(QRect(QPoint(0, 0), own), canvas.size(), background);
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(canvas.scanLine(y), picture.constScanLine(y), size_t(canvas.width()) * 4);
        return;
    }
    const Placement p = placeAtOwnSize(own.width(), own.height(), canvas.width(), canvas.height(), style);
    // libwebp crops from even coordinates only: ask for one more pixel where needed.
    const int x = p.srcX & ~1;
    const int y = p.srcY & ~1;
    const int extraX = p.srcX - x;
    const int extraY = p.srcY - y;
    const QRect part(x, y, p.width + extraX, p.height + extraY);
    const QImage picture = webp.read(part, part.size(), background);
    for (int row = 0; row < p.height; ++row)
        std::memcpy(canvas.scanLine(p.dstY + row) + size_t(p.dstX) * 4,
            picture.constScanLine(row + extraY) + size_t(extraX) * 4, size_t(p.width) * 4);
    if (style == DesktopStyle::Tile)
        repeatTopLeft(canvas, p.width, p.height);
}

} // namespace

void RenderWallpaper(const PictureFile &File, DesktopStyle Style, QRgb Background, QImage &Canvas)
{
    if (Style == DesktopStyle::Center)
        Canvas.fill(Background);
    switch (File.kind()) {
    case PictureKind::Jpeg:
        renderJpeg(File, Style, Canvas);
        break;
    case PictureKind::Bmp:
        renderBmp(File, Style, Canvas);
        break;
    case PictureKind::Png:
        renderPng(File, Style, Background, Canvas);
        break;
    case PictureKind::WebP:
        renderWebp(File, Style, Background, Canvas);
        break;
    default:
        File.fail(UnknownPictureReason());
    }
}

void RenderWallpaper(const QByteArray &Path, DesktopStyle Style, QRgb Background, QImage &Canvas)
{
    // The reader's reasons, said in terms of what we were doing.
    try {
        const PictureFile file(Path);
        RenderWallpaper(file, Style, Background, Canvas);
    } catch (const PictureError &e) {
        fail(Path, e.reason());
    }
}
