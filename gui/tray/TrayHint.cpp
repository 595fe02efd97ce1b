#include "gui/tray/TrayHint.h"

QString trayHint(const QString &shownName, bool rotating, qint64 intervalSeconds)
{
    QString hint = QStringLiteral("Tapestrel");
    if (!shownName.isEmpty())
        hint += QStringLiteral(" — ") + shownName;
    if (rotating)
        hint += QStringLiteral(" (every %1 s)").arg(intervalSeconds);
    else if (!shownName.isEmpty())
        hint += QStringLiteral(" (rotation off)");
    return hint;
}
