// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

// The colour of the X root at a point, as "#RRGGBB", read back from the server.
inline QString rootColour()
{
    QProcess import;
    import.start(
        QStringLiteral("import"), { "-window", "root", "-crop", "1x1+200+150", "-depth", "8", "txt:-" });
    import.waitForFinished();
    static const QRegularExpression hex(QStringLiteral("#([0-9A-Fa-f]{6})"));
    const auto match = hex.match(QString::fromUtf8(import.readAllStandardOutput()));
    return match.hasMatch() ? QLatin1Char('#') + match.captured(1).toUpper() : QString();
}
