// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/tray/TrayHint.h"

#include "core/IntervalText.h"

// Appends up to two parts to the program name: the interval appears even without a picture, as in
// "Tapestrel (every 10 min)", while "(rotation off)" needs a picture name.
QString trayHint(const QString &shownName, bool rotating, qint64 intervalSeconds)
{
    QString hint = QStringLiteral("Tapestrel");
    if (!shownName.isEmpty())
        hint += QStringLiteral(" — ") + shownName;
    if (rotating)
        hint += QStringLiteral(" (%1)").arg(everyInterval(intervalSeconds));
    else if (!shownName.isEmpty())
        hint += QStringLiteral(" (rotation off)");
    return hint;
}
