#include "system/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

void DesktopNotifications::show(const QString &title, const QString &text) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            bus);
        notifications.asyncCall(QStringLiteral("Notify"), QGuiApplication::applicationDisplayName(), 0u,
            QStringLiteral("dialog-warning"), title, text, QStringList(), QVariantMap(), -1);
    }
}
