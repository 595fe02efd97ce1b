// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopCall.h"

#include "system/AppError.h"

// Makes D-Bus calls that block for a limited time and turns a missing answer into an exception;
// 5000 ms is told to the user as 5 seconds.
QString noAnswerMessage(const QString &part)
{
    return QStringLiteral("%1 did not answer within %2 seconds").arg(part).arg(DesktopCallTimeoutMs / 1000);
}

QDBusMessage callDesktopPart(QDBusConnection &bus, const QDBusMessage &message, const QString &part)
{
    QDBusMessage reply = bus.call(message, QDBus::Block, DesktopCallTimeoutMs);
    // Other errors are returned, so the caller must still check the reply's type.
    if (reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")))
        throw AppError(noAnswerMessage(part));
    return reply;
}
