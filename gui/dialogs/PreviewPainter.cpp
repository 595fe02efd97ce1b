// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/PreviewPainter.h"

#include <algorithm>

#include <QBrush>
#include <QPainter>
#include <QRectF>

#include "desktop/WPProc.h"
#include "picture/ImageDecode.h"
#include "system/AppError.h"

namespace {

// Past this a preview is magnified from a smaller decode rather than decoded larger: only a
// very small screen makes a picture that large on a 201-pixel preview.
constexpr qint64 MaxDecodeSide = 2048;

int decodeSide(qint64 drawn, int own)
{
    return int(std::clamp<qint64>(drawn, 1, std::min<qint64>(own, MaxDecodeSide)));
}

} // namespace

QImage previewBitmap(QSize logicalSize, qreal devicePixelRatio, const QColor &fill)
{
    QImage bitmap((QSizeF(logicalSize) * devicePixelRatio).toSize(), QImage::Format_RGB32);
    bitmap.fill(fill);
    return bitmap;
}

QPixmap previewPixmap(const QImage &bitmap, qreal devicePixelRatio)
{
    QPixmap pixmap = QPixmap::fromImage(bitmap);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void drawScaledClipped(QImage &bitmap, const QImage &picture, const PreviewRect &target)
{
    const qint64 width = target.Right - target.Left;
    const qint64 height = target.Bottom - target.Top;
    if (width <= 0 || height <= 0 || picture.isNull())
        return;
    const qint64 left = std::max<qint64>(target.Left, 0);
    const qint64 top = std::max<qint64>(target.Top, 0);
    const qint64 right = std::min<qint64>(target.Right, bitmap.width());
    const qint64 bottom = std::min<qint64>(target.Bottom, bitmap.height());
    if (left >= right || top >= bottom)
        return;
    // Only the visible part goes to the painter, with the part of the picture that maps onto it,
    // so that a target far larger than the bitmap costs no more than the bitmap.
    const double scaleX = double(picture.width()) / double(width);
    const double scaleY = double(picture.height()) / double(height);
    const QRectF source((left - target.Left) * scaleX, (top - target.Top) * scaleY, (right - left) * scaleX,
        (bottom - top) * scaleY);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(left, top, right - left, bottom - top), picture, source);
}

void drawPreview(QImage &bitmap, QImage &picture, const QByteArray &FileName, PreviewItem Item,
    const std::function<QSize()> &screenSize)
{
    // The loader goes by the name first, as the file dialog's filters do.
    if (!IsImageFile(FileName))
        throw AppError(QStringLiteral("\"%1\" is not named as a BMP, JPEG, PNG or WebP picture")
                           .arg(QString::fromUtf8(FileName)));
    PictureReader reader(FileName);
    // The bitmap holds the desktop colour: transparent parts of the picture show it.
    reader.setBackground(bitmap.pixel(0, 0));
    const QSize own = reader.size();
    const QSize screen = screenSize();
    const int pw = bitmap.width();
    const int ph = bitmap.height();
    const PreviewGeometry g
        = computePreviewGeometry(pw, ph, own.width(), own.height(), screen.width(), screen.height());

    // Decoded as large as it is drawn, or at most its own size.
    const auto drawnIn = [&own](const PreviewRect &r) {
        return QSize(decodeSide(r.Right - r.Left, own.width()), decodeSide(r.Bottom - r.Top, own.height()));
    };
    QSize drawn(pw, ph);
    if (Item == PreviewItem::Fit)
        drawn = drawnIn(g.Fit);
    else if (Item == PreviewItem::Fill)
        drawn = drawnIn(g.Fill);
    else if (Item != PreviewItem::Stretch)
        drawn = QSize(decodeSide(drawnTileSide(g.TileWidth), own.width()),
            decodeSide(drawnTileSide(g.TileHeight), own.height()));
    picture = reader.read(drawn);

    switch (Item) {
    case PreviewItem::Center:
        drawScaledClipped(bitmap, picture, g.Center);
        break;
    case PreviewItem::Tile: {
        const qint64 tw = drawnTileSide(g.TileWidth);
        const qint64 th = drawnTileSide(g.TileHeight);
        // One tile, cut to what can show; the painter repeats it from the top-left corner.
        QImage tile(int(std::min<qint64>(tw, pw)), int(std::min<qint64>(th, ph)), QImage::Format_RGB32);
        if (tile.isNull())
            throw AppError(QStringLiteral("There is not enough memory for the preview"));
        tile.fill(Qt::black);
        drawScaledClipped(tile, picture, PreviewRect { 0, 0, tw, th });
        QPainter painter(&bitmap);
        painter.fillRect(QRect(0, 0, pw, ph), QBrush(tile));
        break;
    }
    case PreviewItem::Stretch:
        drawScaledClipped(bitmap, picture, g.Stretch);
        break;
    case PreviewItem::Fit:
        drawScaledClipped(bitmap, picture, g.Fit);
        break;
    case PreviewItem::Fill:
        drawScaledClipped(bitmap, picture, g.Fill);
        break;
    case PreviewItem::None:
        break;
    }
}
