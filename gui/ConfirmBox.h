#pragma once

#include <QString>

// The program's question: caption "Confirm", a question-mark icon, "&Yes" (the default) and "&No"
// (which Esc presses), centred on the screen. True only for Yes.
bool Confirm(const QString &question);
// The same box with "&No" as the default, for a question whose Yes loses something.
bool ConfirmNo(const QString &question);

// A result for the user: caption "Tapestrel", no icon, one OK button.
void ShowMessage(const QString &message);
