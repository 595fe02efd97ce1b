#pragma once

#include <QRect>

class QLabel;
class QWidget;

// What the small fixed-size dialogs (progress, About) share: their controls sit at fixed places
// laid out for an 11-pixel font, so they use the desktop's font family at that size.
void UseDialogFont(QWidget &dialog);

// Puts a one-line label at its place; a text wider or taller than the place widens it rather than
// being clipped, as a label sized to its text would be.
void PlaceLabel(QLabel &label, QRect place);

// Centres a window on the screen it is on (the primary screen before it is first shown).
void CentreOnScreen(QWidget &window);
