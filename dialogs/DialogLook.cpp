/*
 * Fits dialogs with hand-placed controls to the desktop font, and puts labels and windows in their
 * places. ScaleToDesktopFont takes one factor from FontScale, applies it to the child widgets
 * through ScaleChildren, then fixes the dialog's size around the result. It starts from the
 * current places, so a second call would enlarge them again.
 */
#include "dialogs/DialogLook.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

int Scaled(int value, double scale)
{
    return int(std::lround(value * scale));
}

// Scales the places of the widgets that no layout places, and of their own children.
void ScaleChildren(QWidget &parent, double scale)
{
    for (QWidget *child : parent.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        // A layout sets its widgets' geometry itself and would override places set here.
        if (!parent.layout()) {
            const QRect place = child->geometry();
            child->setGeometry(Scaled(place.x(), scale), Scaled(place.y(), scale), Scaled(place.width(), scale),
                               Scaled(place.height(), scale));
        }
        ScaleChildren(*child, scale);
    }
}

} // namespace

double FontScale(const QWidget &dialog)
{
    // Never below 1, so a smaller font leaves the dialog as designed.
    return std::max(1.0, double(QFontInfo(dialog.font()).pixelSize()) / DesignFontPixels);
}

void ScaleToDesktopFont(QWidget &dialog)
{
    const double scale = FontScale(dialog);
    if (scale <= 1.0)
        return;
    const QSize designed = dialog.size();
    ScaleChildren(dialog, scale);
    QSize size(Scaled(designed.width(), scale), Scaled(designed.height(), scale));
    // Whatever still sticks out (a label widened to its text) widens the dialog.
    const QRect children = dialog.childrenRect();
    // right() is the last pixel inside: children ending at 99 ask for a width of 107.
    size = size.expandedTo(QSize(children.right() + 8, children.bottom() + 8));
    dialog.setFixedSize(size);
}

void PlaceLabel(QLabel &label, QRect place)
{
    const QSize text = label.sizeHint();
    place.setWidth(std::max(place.width(), text.width()));
    place.setHeight(std::max(place.height(), text.height()));
    label.setGeometry(place);
}

void CentreOnScreen(QWidget &window)
{
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    // move() takes the frame's corner, so the title bar counts in the centring.
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
