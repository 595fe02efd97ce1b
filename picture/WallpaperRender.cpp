// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/WallpaperRender.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/ExifOrientation.h"
#include "picture/ImageDecode.h"
#include "picture/PngReader.h"
#include "picture/RowsAhead.h"
#include "picture/ScaledPlacement.h"
#include "picture/StretchKernels.h"
#include "picture/WebpReader.h"
#include "system/AppError.h"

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

// Buffers of one render: the stretch's rows, or the JPEG's cropped row for Center and Tile; a
// whole row of a picture that is read whole and cropped after.
struct StretchScratch
{
    std::vector<uchar> raw;
    std::vector<uchar> wide;
    std::vector<quint16> rows[2];
    StretchAxis xs;
    StretchAxis ys;
};

// Fills a block of Block's size from a picture of srcW x srcH whose BGRX rows readNext delivers
// top to bottom, one per call: it writes the row into the buffer it is given and returns that,
// or returns a row of its own, readable until its next call. Only two resampled rows are held
// at any time. Rows that come
// wider than the picture (a decoder crops on its own boundaries) are RowWidth pixels wide, with
// the picture from column SkipCols on.
template<typename ReadNext>
void stretchRows(int srcW, int srcH, const ReadNext &readNext, StretchScratch &scratch, QSize block,
    ShownRows &out, int skipCols = 0, int rowWidth = 0)
{
    const int blockW = block.width();
    const int blockH = block.height();
    if (rowWidth < srcW + skipCols)
        rowWidth = srcW + skipCols;
    out.begin(block);
    // Already the block's size (a decode's reduction often lands there): nothing to filter.
    if (srcW == blockW && srcH == blockH) {
        const auto bytes = size_t(std::max(srcW, 1)) * 4;
        if (rowWidth == srcW) {
            for (int y = 0; y < blockH; ++y) {
                uchar *row = out.row(y);
                const uchar *given = readNext(row);
                if (given != row)
                    std::memcpy(row, given, bytes);
            }
            return;
        }
        scratch.raw.resize(size_t(rowWidth) * 4);
        for (int y = 0; y < blockH; ++y)
            std::memcpy(out.row(y), readNext(scratch.raw.data()) + size_t(skipCols) * 4, bytes);
        return;
    }
    const StretchKernelSet &kernels = fastestStretchKernels();
    scratch.xs = bilinearAxis(srcW, blockW);
    scratch.ys = bilinearAxis(srcH, blockH);
    scratch.raw.resize(size_t(rowWidth) * 4);
    scratch.rows[0].resize(size_t(blockW) * 4);
    scratch.rows[1].resize(size_t(blockW) * 4);
    const StretchAxis &xs = scratch.xs;
    const StretchAxis &ys = scratch.ys;
    std::vector<uchar> &raw = scratch.raw;
    std::vector<quint16> *rows = scratch.rows;
    int have[2] = { -1, -1 }; // source row held by each slot
    int next = 0; // the next row readNext delivers
    const uchar *last = raw.data(); // the row it delivered last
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
            last = readNext(raw.data());
            ++next;
        }
        kernels.horizontal(last + size_t(skipCols) * 4, srcW, xs, rows[slot].data());
        have[slot] = want;
        return rows[slot];
    };

    const uchar *above = nullptr; // the row written before, still readable
    for (int y = 0; y < blockH; ++y) {
        const int y0 = ys.i0[size_t(y)];
        const int f = ys.f[size_t(y)];
        uchar *row = out.row(y);
        // The same rows at the same weight as the row above (the clamped edges of an
        // enlargement, every row of a one-row picture): the same pixels.
        if (y > 0 && y0 == ys.i0[size_t(y - 1)] && f == ys.f[size_t(y - 1)]) {
            std::memcpy(row, above, size_t(blockW) * 4);
        } else {
            const quint16 *a = fetch(y0).data();
            // Fetching y0 + 1 evicts the lower of the two rows held, never y0 itself.
            const quint16 *b = fetch(y0 + 1).data();
            kernels.vertical(a, b, f, blockW, reinterpret_cast<quint32 *>(row));
        }
        above = row;
    }
}

// Part of a picture of Own size, in the pixels of the same picture reduced to Reduced: never
// empty, never past its edges.
QRect reducedPart(const QRect &part, QSize own, QSize reduced)
{
    if (own == reduced)
        return part;
    const auto scale = [](int v, int from, int to) {
        return int((2 * qint64(v) * to + from) / (2 * qint64(from)));
    };
    const int x0 = std::min(scale(part.left(), own.width(), reduced.width()), reduced.width() - 1);
    const int y0 = std::min(scale(part.top(), own.height(), reduced.height()), reduced.height() - 1);
    const int x1 = std::clamp(
        scale(part.left() + part.width(), own.width(), reduced.width()), x0 + 1, reduced.width());
    const int y1 = std::clamp(
        scale(part.top() + part.height(), own.height(), reduced.height()), y0 + 1, reduced.height());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// ---- JPEG --------------------------------------------------------------------------------

// Stretch, Fit and Fill: decode at the smallest size at which the part that shows still covers
// its block, only that part's columns and rows, and resample as rows arrive.
void jpegScaled(JpegReader &jpeg, const ScaledPlacement &place, StretchScratch &scratch, ShownRows &out)
{
    jpeg.start(coveringReduction(place.part.width(), place.part.height(), place.block));
    const QSize decoded = jpeg.outputSize();
    const QRect part = reducedPart(place.part, jpeg.size(), decoded);
    int cropX = part.x();
    int cropW = part.width();
    if (cropW < decoded.width())
        jpeg.cropColumns(cropX, cropW);
    if (part.y() > 0)
        jpeg.skipRows(part.y());
    const int skipCols = part.x() - cropX;
    // Read to the end so that a fatal error after the last row used still shows.
    if (part.size() == place.block) {
        const auto readNext = [&jpeg](uchar *row) {
            jpeg.readRow(row);
            return row;
        };
        stretchRows(part.width(), part.height(), readNext, scratch, place.block, out, skipCols, cropW);
        jpeg.finish();
        return;
    }
    // Resampled: the rows are decoded on a second thread while this one resamples and sends the
    // rows before, so that decoding, by far the larger part, is all the time the picture takes.
    RowsAhead ahead(
        part.height(), size_t(cropW) * 4, [&jpeg](uchar *row) { jpeg.readRow(row); },
        [&jpeg] { jpeg.finish(); });
    const auto readNext = [&ahead](uchar *) {
        return ahead.next();
    };
    stretchRows(part.width(), part.height(), readNext, scratch, place.block, out, skipCols, cropW);
    ahead.wait();
}

// Center and Tile: full scale, only the visible window of rows and columns.
void jpegOwnSize(JpegReader &jpeg, StretchScratch &scratch, DesktopStyle style, QSize screen, ShownRows &out)
{
    jpeg.start(1);
    const QSize decoded = jpeg.outputSize();
    const Placement p
        = placeAtOwnSize(decoded.width(), decoded.height(), screen.width(), screen.height(), style);
    // Cropping starts on a block boundary at or before the column asked for.
    int cropX = p.srcX;
    int cropW = p.width;
    jpeg.cropColumns(cropX, cropW);
    const int skipCols = p.srcX - cropX;
    std::vector<uchar> &raw = scratch.raw;
    raw.resize(size_t(cropW) * 4);
    if (p.srcY > 0)
        jpeg.skipRows(p.srcY);
    out.begin(QSize(p.width, p.height));
    for (int y = 0; y < p.height; ++y) {
        jpeg.readRow(raw.data());
        std::memcpy(out.row(y), raw.data() + size_t(skipCols) * 4, size_t(p.width) * 4);
    }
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

// Rows already drawn into a picture of the block's size.
void sendRows(const QImage &block, ShownRows &out)
{
    out.begin(block.size());
    for (int y = 0; y < block.height(); ++y)
        std::memcpy(out.row(y), block.constScanLine(y), size_t(block.width()) * 4);
}

// Rows placed on a whole-screen canvas: the block where the style puts it.
class CanvasRows : public ShownRows
{
public:
    CanvasRows(QImage &canvas, DesktopStyle style)
        : m_canvas(canvas)
        , m_style(style)
    { }
    void begin(QSize block) override
    {
        m_block = block;
        m_at = shownBlockPosition(block, m_canvas.size(), m_style);
    }
    uchar *row(int y) override { return m_canvas.scanLine(m_at.y() + y) + size_t(m_at.x()) * 4; }
    QSize block() const { return m_block; }

private:
    QImage &m_canvas;
    DesktopStyle m_style;
    QSize m_block;
    QPoint m_at;
};

// The rectangle of a picture stored in Stored's size that Orientation turns into Shown.
QRect storedWindow(const QRect &shown, QSize stored, int orientation)
{
    const QPoint a = toStored(shown.topLeft(), stored, orientation);
    const QPoint b = toStored(shown.bottomRight(), stored, orientation);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
        QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// A JPEG whose EXIF orientation turns it. Stretch, Fit and Fill stream and resample the stored
// rows that turn into the part that shows, onto a block of the stored orientation, then gather
// the turned rows from that block-sized result; Center and Tile decode the stored window that
// turns into the visible one, and turn it.
void jpegTurned(const PictureFile &file, JpegReader &jpeg, StretchScratch &scratch, DesktopStyle style,
    QSize screen, ShownRows &out)
{
    const int o = jpeg.orientation();
    if (scalesPicture(style)) {
        // Resampling commutes with turning: what shows is placed on the turned picture, then
        // found in the stored one.
        const ScaledPlacement shownPlace = scaledPlacement(turnedSize(jpeg.size(), o), screen, style);
        const ScaledPlacement storedPlace { storedWindow(shownPlace.part, jpeg.size(), o),
            turnedSize(shownPlace.block, o) };
        QImage stretched = blankPicture(file, storedPlace.block);
        CanvasRows stretchedRows(stretched, DesktopStyle::Stretch);
        jpegScaled(jpeg, storedPlace, scratch, stretchedRows);
        out.begin(shownPlace.block);
        for (int y = 0; y < shownPlace.block.height(); ++y)
            getTurnedRow(stretched, o, y, reinterpret_cast<quint32 *>(out.row(y)));
        return;
    }

    jpeg.start(1);
    const QSize stored = jpeg.outputSize();
    const QSize shown = turnedSize(stored, o);
    const Placement p = placeAtOwnSize(shown.width(), shown.height(), screen.width(), screen.height(), style);
    // The stored rectangle that turns into the visible one.
    const QRect window = storedWindow(QRect(p.srcX, p.srcY, p.width, p.height), stored, o);
    int cropX = window.left();
    int cropW = window.width();
    jpeg.cropColumns(cropX, cropW);
    const int skipCols = window.left() - cropX;
    scratch.raw.resize(size_t(cropW) * 4);
    QImage part = blankPicture(file, turnedSize(window.size(), o));
    if (window.top() > 0)
        jpeg.skipRows(window.top());
    for (int y = 0; y < window.height(); ++y) {
        jpeg.readRow(scratch.raw.data());
        putStoredRow(
            reinterpret_cast<const quint32 *>(scratch.raw.data()) + skipCols, y, window.size(), o, part);
    }
    sendRows(part, out);
}

void renderJpeg(const PictureFile &file, DesktopStyle style, QSize screen, ShownRows &out)
{
    JpegReader jpeg(file);
    StretchScratch scratch;
    if (jpeg.orientation() != 1)
        jpegTurned(file, jpeg, scratch, style, screen, out);
    else if (scalesPicture(style))
        jpegScaled(jpeg, scaledPlacement(jpeg.size(), screen, style), scratch, out);
    else
        jpegOwnSize(jpeg, scratch, style, screen, out);
}

// ---- BMP: rows read from the file as they are needed --------------------------------------

void renderBmp(const PictureFile &file, DesktopStyle style, QSize screen, ShownRows &out)
{
    BmpReader bmp(file);
    if (!scalesPicture(style)) {
        const Placement p = placeAtOwnSize(bmp.width(), bmp.height(), screen.width(), screen.height(), style);
        out.begin(QSize(p.width, p.height));
        for (int y = 0; y < p.height; ++y)
            bmp.copyRow(p.srcY + y, p.srcX, p.width, out.row(y), BmpReader::RowUse::HandedOn);
        return;
    }

    // Stretch, Fit and Fill: only the rows and columns that show are read. First average k x k
    // blocks, the same reduction a JPEG gets from its DCT, so that the bilinear step never skips
    // over pixels; then resample as rows arrive. At the block's own size the rows go to the
    // screen as they are; otherwise each is resampled or averaged at once.
    const ScaledPlacement place = scaledPlacement(QSize(bmp.width(), bmp.height()), screen, style);
    const QRect part = place.part;
    const BmpReader::RowUse use
        = part.size() == place.block ? BmpReader::RowUse::HandedOn : BmpReader::RowUse::ReadAgain;
    int next = part.top();
    const auto readBmp = [&bmp, &next, &part, use](uchar *row) {
        bmp.copyRow(next, part.x(), part.width(), row, use);
        ++next;
        return row;
    };
    StretchScratch scratch;
    const int k = coveringReduction(part.width(), part.height(), place.block);
    if (k == 1) {
        stretchRows(part.width(), part.height(), readBmp, scratch, place.block, out);
        return;
    }
    // A 24-bit picture read whole across is averaged straight from the file's bytes.
    const auto readBgr = [&bmp, &next](uchar *row) {
        bmp.readBgrRow(next, row);
        ++next;
    };
    ReducedRows rows = bmp.storesBgr() && part.width() == bmp.width()
        ? ReducedRows(part.width(), part.height(), k, readBgr, 3)
        : ReducedRows(part.width(), part.height(), k, readBmp);
    const auto readNext = [&rows](uchar *row) {
        rows.readNext(row);
        return row;
    };
    stretchRows(rows.width(), rows.height(), readNext, scratch, place.block, out);
}

// ---- PNG: rows streamed as libpng gives them ---------------------------------------------

void renderPng(const PictureFile &file, DesktopStyle style, QRgb background, QSize screen, ShownRows &out)
{
    PngReader png(file, background);
    const int w = png.width();
    const int h = png.height();
    StretchScratch scratch;
    if (!scalesPicture(style)) {
        const Placement p = placeAtOwnSize(w, h, screen.width(), screen.height(), style);
        scratch.raw.resize(size_t(w) * 4);
        for (int y = 0; y < p.srcY; ++y)
            png.readRow(scratch.raw.data());
        out.begin(QSize(p.width, p.height));
        for (int y = 0; y < p.height; ++y) {
            png.readRow(scratch.raw.data());
            std::memcpy(out.row(y), scratch.raw.data() + size_t(p.srcX) * 4, size_t(p.width) * 4);
        }
        return;
    }
    // Rows come whole and in order: those above the part that shows are read and dropped, and
    // each row used is cut to its columns.
    const ScaledPlacement place = scaledPlacement(QSize(w, h), screen, style);
    const QRect part = place.part;
    scratch.wide.resize(size_t(w) * 4);
    for (int y = 0; y < part.top(); ++y)
        png.readRow(scratch.wide.data());
    const auto readPart = [&png, &part, &scratch, w](uchar *row) {
        if (part.width() == w) {
            png.readRow(row);
            return;
        }
        png.readRow(scratch.wide.data());
        std::memcpy(row, scratch.wide.data() + size_t(part.x()) * 4, size_t(part.width()) * 4);
    };
    ReducedRows rows(
        part.width(), part.height(), coveringReduction(part.width(), part.height(), place.block), readPart);
    const auto readNext = [&rows](uchar *row) {
        rows.readNext(row);
        return row;
    };
    stretchRows(rows.width(), rows.height(), readNext, scratch, place.block, out);
    // A file cut after the last row used is still a cut file.
    png.finish();
}

// ---- WebP: libwebp scales or crops while it decodes ----------------------------------------

void renderWebp(const PictureFile &file, DesktopStyle style, QRgb background, QSize screen, ShownRows &out)
{
    WebpReader webp(file);
    const QSize own = webp.size();
    if (scalesPicture(style)) {
        ScaledPlacement place = scaledPlacement(own, screen, style);
        // libwebp crops from even coordinates only: the part moves left or up by a pixel.
        place.part.moveTo(place.part.x() & ~1, place.part.y() & ~1);
        sendRows(webp.read(place.part, place.block, background), out);
        return;
    }
    const Placement p = placeAtOwnSize(own.width(), own.height(), screen.width(), screen.height(), style);
    // libwebp crops from even coordinates only: ask for one more pixel where needed.
    const int x = p.srcX & ~1;
    const int y = p.srcY & ~1;
    const int extraX = p.srcX - x;
    const int extraY = p.srcY - y;
    const QRect part(x, y, p.width + extraX, p.height + extraY);
    const QImage picture = webp.read(part, part.size(), background);
    out.begin(QSize(p.width, p.height));
    for (int row = 0; row < p.height; ++row)
        std::memcpy(
            out.row(row), picture.constScanLine(row + extraY) + size_t(extraX) * 4, size_t(p.width) * 4);
}

} // namespace

void renderShownRows(
    const PictureFile &file, DesktopStyle Style, QRgb background, QSize screen, ShownRows &rows)
{
    switch (file.kind()) {
    case PictureKind::Jpeg:
        renderJpeg(file, Style, screen, rows);
        break;
    case PictureKind::Bmp:
        renderBmp(file, Style, screen, rows);
        break;
    case PictureKind::Png:
        renderPng(file, Style, background, screen, rows);
        break;
    case PictureKind::WebP:
        renderWebp(file, Style, background, screen, rows);
        break;
    default:
        file.fail(unknownPictureReason());
    }
}

void renderShownRows(
    const QByteArray &path, DesktopStyle Style, QRgb background, QSize screen, ShownRows &rows)
{
    // The reader's reasons, said in terms of what we were doing.
    try {
        const PictureFile file(path);
        renderShownRows(file, Style, background, screen, rows);
    } catch (const PictureError &e) {
        fail(path, e.reason());
    }
}

void renderWallpaper(const PictureFile &file, DesktopStyle Style, QRgb background, QImage &canvas)
{
    if (centresPicture(Style))
        canvas.fill(background);
    CanvasRows rows(canvas, Style);
    renderShownRows(file, Style, background, canvas.size(), rows);
    if (Style == DesktopStyle::Tile)
        repeatTopLeft(canvas, rows.block().width(), rows.block().height());
}

void renderWallpaper(const QByteArray &path, DesktopStyle Style, QRgb background, QImage &canvas)
{
    try {
        const PictureFile file(path);
        renderWallpaper(file, Style, background, canvas);
    } catch (const PictureError &e) {
        fail(path, e.reason());
    }
}
