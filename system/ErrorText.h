// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The text the application's error box shows for an error message: the message itself, with a
// full stop added when its last character sorts after the full stop (a letter or a digit does;
// a message ending in ".", "!", ")" or a space is shown as it is).
QString errorBoxText(const QString &message);
