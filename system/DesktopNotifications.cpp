#include "system/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

void DesktopNotifications::show(const QString &title, const QString &text) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A bare message, sent and left: an interface object would first ask the service to describe
    // itself and wait for it, and a service that hangs would hold the program that long.
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    notify.setArguments({ QGuiApplication::applicationDisplayName(), 0u, QStringLiteral("dialog-warning"),
        title, text, QStringList(), QVariantMap(), -1 });
    notify.setAutoStartService(true);
    bus.send(notify);
}
