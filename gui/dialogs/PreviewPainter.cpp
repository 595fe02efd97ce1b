#include "gui/dialogs/PreviewPainter.h"

#include <algorithm>

#include <QBrush>
#include <QPainter>
#include <QRectF>

#include "system/AppError.h"
#include "picture/ImageDecode.h"
#include "desktop/WPProc.h"

namespace {

// Past this a preview is magnified from a smaller decode rather than decoded larger: only a
// very small screen makes a picture that large on a 201-pixel preview.
constexpr qint64 MaxDecodeSide = 2048;

int DecodeSide(qint64 drawn, int own)
{
    return int(std::clamp<qint64>(drawn, 1, std::min<qint64>(own, MaxDecodeSide)));
}

} // namespace

QImage PreviewBitmap(QSize LogicalSize, qreal DevicePixelRatio, const QColor &Fill)
{
    QImage bitmap((QSizeF(LogicalSize) * DevicePixelRatio).toSize(), QImage::Format_RGB32);
    bitmap.fill(Fill);
    return bitmap;
}

QPixmap PreviewPixmap(const QImage &Bitmap, qreal DevicePixelRatio)
{
    QPixmap pixmap = QPixmap::fromImage(Bitmap);
    pixmap.setDevicePixelRatio(DevicePixelRatio);
    return pixmap;
}

void DrawScaledClipped(QImage &Bitmap, const QImage &Picture, const PreviewRect &Target)
{
    const qint64 width = Target.Right - Target.Left;
    const qint64 height = Target.Bottom - Target.Top;
    if (width <= 0 || height <= 0 || Picture.isNull())
        return;
    const qint64 left = std::max<qint64>(Target.Left, 0);
    const qint64 top = std::max<qint64>(Target.Top, 0);
    const qint64 right = std::min<qint64>(Target.Right, Bitmap.width());
    const qint64 bottom = std::min<qint64>(Target.Bottom, Bitmap.height());
    if (left >= right || top >= bottom)
        return;
    // Only the visible part goes to the painter, with the part of the picture that maps onto it,
    // so that a target far larger than the bitmap costs no more than the bitmap.
    const double scaleX = double(Picture.width()) / double(width);
    const double scaleY = double(Picture.height()) / double(height);
    const QRectF source((left - Target.Left) * scaleX, (top - Target.Top) * scaleY, (right - left) * scaleX,
        (bottom - top) * scaleY);
    QPainter painter(&Bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(left, top, right - left, bottom - top), Picture, source);
}

void DrawPreview(QImage &Bitmap, QImage &Picture, const QByteArray &FileName, PreviewItem Item,
    const std::function<QSize()> &ScreenSize)
{
    // The loader goes by the name first, as the file dialog's filters do.
    if (!IsImageFile(FileName))
        throw AppError(
            QStringLiteral("\"%1\" is not named as a BMP, JPEG, PNG or WebP picture").arg(QString::fromUtf8(FileName)));
    PictureReader reader(FileName);
    // The bitmap holds the desktop colour: transparent parts of the picture show it.
    reader.setBackground(Bitmap.pixel(0, 0));
    const QSize own = reader.size();
    const QSize screen = ScreenSize();
    const int pw = Bitmap.width();
    const int ph = Bitmap.height();
    const PreviewGeometry g
        = ComputePreviewGeometry(pw, ph, own.width(), own.height(), screen.width(), screen.height());

    QSize drawn(pw, ph);
    if (Item != PreviewItem::Stretch)
        drawn = QSize(DecodeSide(DrawnTileSide(g.TileWidth), own.width()),
            DecodeSide(DrawnTileSide(g.TileHeight), own.height()));
    Picture = reader.read(drawn);

    switch (Item) {
    case PreviewItem::Center:
        DrawScaledClipped(Bitmap, Picture, g.Center);
        break;
    case PreviewItem::Tile: {
        const qint64 tw = DrawnTileSide(g.TileWidth);
        const qint64 th = DrawnTileSide(g.TileHeight);
        // One tile, cut to what can show; the painter repeats it from the top-left corner.
        QImage tile(int(std::min<qint64>(tw, pw)), int(std::min<qint64>(th, ph)), QImage::Format_RGB32);
        if (tile.isNull())
            throw AppError(QStringLiteral("There is not enough memory for the preview"));
        tile.fill(Qt::black);
        DrawScaledClipped(tile, Picture, PreviewRect { 0, 0, tw, th });
        QPainter painter(&Bitmap);
        painter.fillRect(QRect(0, 0, pw, ph), QBrush(tile));
        break;
    }
    case PreviewItem::Stretch:
        DrawScaledClipped(Bitmap, Picture, g.Stretch);
        break;
    case PreviewItem::None:
        break;
    }
}
