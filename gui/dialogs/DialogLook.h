// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QLabel;
class QWidget;

// What the small fixed-size dialogs (edit, progress, About) share. Their controls sit at fixed
// places laid out for the design font (11 pixels); they use the desktop's own font, and where
// that is larger, the whole dialog is scaled by the same ratio, as its layout was meant to be.
// Call it once every control is in place.
void scaleToDesktopFont(QWidget &dialog);

// The design font's size in pixels, and the scale the desktop's font asks for (never below 1).
constexpr int DesignFontPixels = 11;
double fontScale(const QWidget &dialog);

// Puts a one-line label at its place; a text wider or taller than the place widens it rather than
// being clipped, as a label sized to its text would be.
void placeLabel(QLabel &label, QRect place);

// Centres a window on the screen it is on (the primary screen before it is first shown).
void centreOnScreen(QWidget &window);
