// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/PreviewGeometry.h"

#include <QString>

#include "picture/ScaledPlacement.h"
#include "system/AppError.h"

namespace {

// Room for a 33-bit difference times a 32-bit size, with no overflow to think about.
__extension__ typedef __int128 Wide;

// The nearest integer to numerator / denominator, halves to the even neighbour. Done in
// integers so that the result is exact: a tie such as 100.5 must be recognised as one, never
// as 100.49999 or 100.50001.
qint64 roundDiv(Wide numerator, Wide denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Wide quotient = numerator / denominator;
    Wide remainder = numerator % denominator; // same sign as numerator
    if (remainder < 0) {
        quotient -= 1;
        remainder += denominator;
    }
    // Now numerator / denominator = quotient + remainder / denominator, with 0 <= remainder < denominator.
    const Wide twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0))
        quotient += 1;
    return qint64(quotient);
}

// The product as a 32-bit multiplication gives it: wrapped around past 2^31.
qint32 product32(qint32 a, qint32 b)
{
    return qint32(quint32(a) * quint32(b));
}

} // namespace

PreviewGeometry computePreviewGeometry(qint32 pw, qint32 ph, qint32 iw, qint32 ih, qint32 sx, qint32 sy)
{
    if (sx == 0 || sy == 0)
        throw AppError(QStringLiteral("The screen size %1x%2 has no scale").arg(sx).arg(sy));

    PreviewGeometry g;
    // (sx / 2 - iw / 2) * pw / sx, with the halves kept exact by doubling the denominator.
    g.Center.Left = roundDiv(Wide(qint64(sx) - iw) * pw, Wide(2) * sx);
    g.Center.Top = roundDiv(Wide(qint64(sy) - ih) * ph, Wide(2) * sy);
    g.TileWidth = roundDiv(product32(iw, pw), sx);
    g.TileHeight = roundDiv(product32(ih, ph), sy);
    g.Center.Right = g.Center.Left + g.TileWidth;
    g.Center.Bottom = g.Center.Top + g.TileHeight;
    g.Stretch = PreviewRect { 0, 0, pw, ph };

    // Fit is the Center rectangle of a picture the size the desktop draws it at.
    const QSize fitted = scaledPlacement(QSize(iw, ih), QSize(sx, sy), DesktopStyle::Fit).block;
    g.Fit.Left = roundDiv(Wide(qint64(sx) - fitted.width()) * pw, Wide(2) * sx);
    g.Fit.Top = roundDiv(Wide(qint64(sy) - fitted.height()) * ph, Wide(2) * sy);
    g.Fit.Right = g.Fit.Left + roundDiv(Wide(fitted.width()) * pw, sx);
    g.Fit.Bottom = g.Fit.Top + roundDiv(Wide(fitted.height()) * ph, sy);

    // Fill draws the part it keeps over the whole preview: the picture's own edges lie that far
    // beyond the preview's, at that scale.
    const QRect part = scaledPlacement(QSize(iw, ih), QSize(sx, sy), DesktopStyle::Fill).part;
    g.Fill.Left = roundDiv(-Wide(part.x()) * pw, part.width());
    g.Fill.Top = roundDiv(-Wide(part.y()) * ph, part.height());
    g.Fill.Right = g.Fill.Left + roundDiv(Wide(iw) * pw, part.width());
    g.Fill.Bottom = g.Fill.Top + roundDiv(Wide(ih) * ph, part.height());
    return g;
}

qint64 drawnTileSide(qint64 side)
{
    return side < 1 ? 1 : side;
}
