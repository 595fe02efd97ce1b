// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Where the edit dialog's preview puts a picture: the screen scaled down to the preview, with
// the picture at its own screen size (Center, Tile), over the whole screen (Stretch), or where
// the desktop puts it in its own shape (Fit, Fill: ScaledPlacement).
//
// All sizes are 32-bit signed. The products width x preview width and height x preview height
// wrap around in 32 bits as such products do; every other step is exact arithmetic, rounded to
// the nearest integer with halves going to the even one (100.5 -> 100, -75.5 -> -76). Halves of
// sizes are real halves: 801 / 2 is 400.5.

// A rectangle by its edges; Right and Bottom are exclusive. They can lie outside the preview
// (a picture larger than the screen), and then only the part on the preview is drawn.
struct PreviewRect
{
    qint64 Left = 0;
    qint64 Top = 0;
    qint64 Right = 0;
    qint64 Bottom = 0;

    friend bool operator==(const PreviewRect &, const PreviewRect &) = default;
};

struct PreviewGeometry
{
    PreviewRect Center;
    // The tile, as large as the Center rectangle. Tiles are laid from the preview's top-left
    // corner; the last column and row may stick out and are clipped.
    qint64 TileWidth = 0;
    qint64 TileHeight = 0;
    PreviewRect Stretch;
    // The whole picture at the size that fits the screen, in the middle as Center places it.
    PreviewRect Fit;
    // The whole picture at the size at which the part Fill shows covers the preview; what sticks
    // out is clipped.
    PreviewRect Fill;
};

// Throws AppError for a screen with a side of 0, which has no scale.
PreviewGeometry computePreviewGeometry(qint32 previewWidth, qint32 previewHeight, qint32 pictureWidth,
    qint32 pictureHeight, qint32 screenWidth, qint32 screenHeight);

// A tile side as drawn: a picture so small on the screen that its tile rounds to 0 (or less)
// is drawn 1 pixel wide, so that tiling always moves on and fills the preview.
qint64 drawnTileSide(qint64 side);
