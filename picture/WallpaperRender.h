// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include "picture/DesktopStyle.h"
#include "picture/PictureFile.h"
#include "picture/ShownRows.h"

// Draws the picture at Path onto Canvas (the whole screen, QImage::Format_RGB32) the way Style
// places it: Center at its own size in the middle with Background around it, Tile repeated from
// the top-left corner, Stretch over the whole screen, Fit whole and of its own shape in the
// middle with Background in the bars, Fill over the whole screen in its own shape, the overflow
// cut evenly (ScaledPlacement).
//
// Files are recognised by their content. A JPEG is decoded at the largest power-of-two reduction
// that still covers what it is drawn on and streamed row by row into the canvas, so no
// full-size bitmap is ever made; Center, Tile and Fill decode only the rows and columns that
// show. A JPEG's EXIF
// orientation is applied. Pictures over 100 megapixels, JPEGs with more than 100 scans or too
// large to decode in bounded memory, and files damaged beyond what the decoder recovers from
// fail at once with AppError naming the file and the reason.
void renderWallpaper(const QByteArray &path, DesktopStyle Style, QRgb background, QImage &canvas);
// The same from a file already open; failures are PictureError.
void renderWallpaper(const PictureFile &file, DesktopStyle Style, QRgb background, QImage &canvas);

// The same drawing, delivered as the rows of the style's block (see ShownRows) for a screen of
// Screen's size, so that no screen-sized picture need be held: the receiver places the block,
// fills the background around a centred one and repeats a tiled one. Rows come as they are
// decoded; a failure part way throws after some rows were delivered.
void renderShownRows(
    const QByteArray &path, DesktopStyle Style, QRgb background, QSize screen, ShownRows &rows);
void renderShownRows(
    const PictureFile &file, DesktopStyle Style, QRgb background, QSize screen, ShownRows &rows);
