// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The tray icon's hint: the program, the picture it showed last and whether rotation is on, as in
// "Tapestrel — Sea (every 10 min)" or "Tapestrel — Sea (rotation off)". Without a picture shown
// yet the name part is left out ("Tapestrel" alone while rotation is off).
QString trayHint(const QString &shownName, bool rotating, qint64 intervalSeconds);
