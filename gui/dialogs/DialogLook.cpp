// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/DialogLook.h"

#include <algorithm>
#include <cmath>

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

// Rounds to the nearest pixel: 13 at a scale of 15/11 is 17.7 and becomes 18.
int scaled(int value, double scale)
{
    return int(std::lround(value * scale));
}

// Scales the places of the widgets that no layout places, and of their own children.
void scaleChildren(QWidget &parent, double scale)
{
    for (QWidget *child : parent.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        // A layout sets its widgets' geometry itself, so only the recursion below applies to them.
        if (!parent.layout()) {
            const QRect place = child->geometry();
            child->setGeometry(scaled(place.x(), scale), scaled(place.y(), scale),
                scaled(place.width(), scale), scaled(place.height(), scale));
        }
        scaleChildren(*child, scale);
        // A panel holds whatever of its own grew beyond it.
        if (!child->layout() && !child->children().isEmpty()) {
            // In the child's own coordinates. QRect::right() is the last pixel inside, hence the +
            // 1; the 4 leaves a small border.
            const QRect inner = child->childrenRect();
            if (!inner.isEmpty())
                child->resize(child->size().expandedTo(QSize(inner.right() + 1 + 4, inner.bottom() + 1 + 4)));
        }
    }
}

} // namespace

double fontScale(const QWidget &dialog)
{
    // QFontInfo gives a pixel size even for a font set in points. 15 pixels give 15/11, about
    // 1.36; 9 pixels give 1.
    return std::max(1.0, double(QFontInfo(dialog.font()).pixelSize()) / DesignFontPixels);
}

// Scales from the current geometry, so a second call would enlarge the dialog again.
void scaleToDesktopFont(QWidget &dialog)
{
    const double scale = fontScale(dialog);
    if (scale <= 1.0)
        return;
    const QSize designed = dialog.size();
    scaleChildren(dialog, scale);
    QSize size(scaled(designed.width(), scale), scaled(designed.height(), scale));
    // Whatever still sticks out (a label widened to its text, leftwards when it is right-aligned)
    // moves the controls along and widens the dialog.
    constexpr int margin = 8;
    // Measured after scaling, since labels may have grown. A leftmost edge at -6 gives a shift of
    // 8 + 6 = 14.
    const QRect children = dialog.childrenRect();
    const QPoint shift(std::max(0, margin - children.left()), std::max(0, margin - children.top()));
    if (!shift.isNull()) {
        for (QWidget *child : dialog.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->move(child->pos() + shift);
    }
    // The rectangle predates the move, so the shift is added: right() 299 with shift 14 needs 299
    // + 1 + 14 + 8 = 322.
    size = size.expandedTo(
        QSize(children.right() + 1 + shift.x() + margin, children.bottom() + 1 + shift.y() + margin));
    dialog.setFixedSize(size);
}

void placeLabel(QLabel &label, QRect place)
{
    // The hint depends on the label's current font and text, so set both first. The top left
    // corner stays put.
    const QSize text = label.sizeHint();
    place.setWidth(std::max(place.width(), text.width()));
    place.setHeight(std::max(place.height(), text.height()));
    label.setGeometry(place);
}

void centreOnScreen(QWidget &window)
{
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar, and move() positions a window by its frame, so the whole
    // window is centred.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
