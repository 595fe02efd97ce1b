// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The program's question: caption "Confirm", a question-mark icon, "&Yes" (the default) and "&No"
// (which Esc presses), centred on the screen. True only for Yes.
bool confirm(const QString &question);
// The same box with "&No" as the default, for a question whose Yes loses something.
bool confirmNo(const QString &question);

// A result for the user: caption "Tapestrel", no icon, one OK button.
void showMessage(const QString &message);
