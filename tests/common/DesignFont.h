// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QFont>

#include "gui/dialogs/DialogLook.h"

// The desktop font the dialogs were laid out for (11 pixels): with it they keep exactly their
// designed places and sizes, which the layout tests compare against. Larger desktop fonts scale
// the dialogs (tst_dialog_look).
inline void useDesignFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(DesignFontPixels);
    QApplication::setFont(font);
}
