// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

#include "picture/DesktopStyle.h"

// What the scaling styles take of a picture and how large they draw it on a screen: Stretch the
// whole picture at the screen's size; Fit the whole picture at the largest size of its own shape
// that the screen holds; Fill the middle part of the picture that has the screen's shape, at the
// screen's size. Sides are rounded to the nearest pixel and are never less than one, so that a
// picture of any shape shows. The render and the edit dialog's preview both place pictures by it.
struct ScaledPlacement
{
    QRect part; // of the picture, in its own pixels
    QSize block; // the size Part is drawn at
};

// For Stretch, Fit and Fill; the other styles draw the picture at its own size, which this
// gives as the whole picture at its size.
ScaledPlacement scaledPlacement(QSize picture, QSize screen, DesktopStyle style);

// Whether Style scales the picture (Stretch, Fit, Fill) rather than showing it at its own size.
constexpr bool scalesPicture(DesktopStyle style)
{
    return style == DesktopStyle::Stretch || style == DesktopStyle::Fit || style == DesktopStyle::Fill;
}

// Whether Style leaves part of the screen to the background around a picture in the middle.
constexpr bool centresPicture(DesktopStyle style)
{
    return style == DesktopStyle::Center || style == DesktopStyle::Fit;
}
