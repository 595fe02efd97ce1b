// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/ScaledPlacement.h"

#include <algorithm>

namespace {

// Numerator / denominator to the nearest integer (halves up), at least 1 and at most Limit.
int roundedSide(qint64 numerator, qint64 denominator, int limit)
{
    const qint64 side = (2 * numerator + denominator) / (2 * denominator);
    return int(std::clamp<qint64>(side, 1, limit));
}

} // namespace

ScaledPlacement scaledPlacement(QSize picture, QSize screen, DesktopStyle style)
{
    const qint64 pw = std::max(picture.width(), 1);
    const qint64 ph = std::max(picture.height(), 1);
    const qint64 sw = std::max(screen.width(), 1);
    const qint64 sh = std::max(screen.height(), 1);
    // Wider than the screen, or of its very shape: the width decides Fit and the height Fill.
    const bool wider = pw * sh >= ph * sw;
    const QRect whole(QPoint(0, 0), picture);
    switch (style) {
    case DesktopStyle::Stretch:
        return { whole, screen };
    case DesktopStyle::Fit:
        if (wider)
            return { whole, QSize(int(sw), roundedSide(ph * sw, pw, int(sh))) };
        return { whole, QSize(roundedSide(pw * sh, ph, int(sw)), int(sh)) };
    case DesktopStyle::Fill: {
        // The overflow is cut as evenly as whole pixels allow; an odd pixel goes on the right or below.
        if (wider) {
            const int w = roundedSide(ph * sw, sh, int(pw));
            return { QRect(int((pw - w) / 2), 0, w, int(ph)), screen };
        }
        const int h = roundedSide(pw * sh, sw, int(ph));
        return { QRect(0, int((ph - h) / 2), int(pw), h), screen };
    }
    case DesktopStyle::Center:
    case DesktopStyle::Tile:
        break;
    }
    return { whole, picture };
}
