#include "dialogs/DialogLook.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

void UseDialogFont(QWidget &dialog)
{
    QFont small = dialog.font();
    small.setPixelSize(11);
    dialog.setFont(small);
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
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
