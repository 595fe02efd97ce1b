// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include "gui/dialogs/PreviewGeometry.h"

// The edit dialog's preview drawn onto a bitmap that already holds the desktop colour.
//
// The pixels are those of the preview geometry: the whole picture scaled into the Center
// rectangle, into every tile, over the whole bitmap, or into the Fit or Fill rectangle, clipped
// at the bitmap's edges. The cost
// is not that of drawing the picture at full size: it is decoded only as large as it is drawn,
// and the tiles are one scaled tile repeated, so a 3 x 3 picture's 30,351 tiles cost no more
// than one.

// The radio items of the style choice; -1 when none is chosen, which draws nothing.
enum class PreviewItem
{
    None = -1,
    Center = 0,
    Tile = 1,
    Stretch = 2,
    Fit = 3,
    Fill = 4
};

// Loads FileName (".bmp", ".jpg", ".jpeg", ".png", ".webp" in any case; the content must be a
// picture we read, whatever the name says),
// asks screenSize for the screen's size once the picture's header has been read, and draws.
// Picture receives the decoded picture. Every failure throws AppError and leaves Bitmap partly
// drawn: the caller blanks it.
void drawPreview(QImage &bitmap, QImage &picture, const QByteArray &FileName, PreviewItem Item,
    const std::function<QSize()> &screenSize);

// The bitmap for a preview that takes LogicalSize on a screen of DevicePixelRatio: one pixel per
// device pixel, so that it is sharp at 2x, filled with Fill. It is drawn at ratio 1 (the preview
// geometry counts device pixels) and handed on with previewPixmap.
QImage previewBitmap(QSize logicalSize, qreal devicePixelRatio, const QColor &fill);
QPixmap previewPixmap(const QImage &bitmap, qreal devicePixelRatio);

// Draws Picture scaled into Target, only the part that falls on Bitmap.
void drawScaledClipped(QImage &bitmap, const QImage &picture, const PreviewRect &target);
