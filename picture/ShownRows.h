// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include "picture/DesktopStyle.h"

// Where a render delivers what the screen shows, a row at a time, top to bottom, so that the
// receiver can pass the rows on in small bands instead of holding a screen-sized picture.
//
// What the rows make up is the style's block: for Stretch and Fill the whole screen; for Fit the
// whole picture at the size that fits, which the receiver places in the middle; for Center and
// Tile the part of the picture that shows, at its own size (never larger than the screen), which
// the receiver places in the middle or repeats from the top-left corner (shownBlockPosition).
class ShownRows
{
public:
    virtual ~ShownRows() = default;
    // Once, before any row: the size of the block the rows make up.
    virtual void begin(QSize block) = 0;
    // Room for row Y of the block (Block.width() BGRX pixels, QImage::Format_RGB32), to be
    // written whole. Rows are asked for in rising order, each once. The row asked for before
    // stays as it was written, readable, until the next call.
    virtual uchar *row(int y) = 0;
};

// Where a block of Block's size goes on a screen of Screen's size: Center and Fit put it in the
// middle (the background colour shows around it), Tile starts its repeats at the top-left corner,
// Stretch and Fill cover the screen from there.
inline QPoint shownBlockPosition(QSize block, QSize screen, DesktopStyle Style)
{
    if (Style != DesktopStyle::Center && Style != DesktopStyle::Fit)
        return { 0, 0 };
    return { (screen.width() - block.width()) / 2, (screen.height() - block.height()) / 2 };
}
