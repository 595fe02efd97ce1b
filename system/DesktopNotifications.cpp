// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage askTheBus(QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 1000);
}

} // namespace

bool DesktopNotifications::available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (askTheBus(bus, QStringLiteral("NameHasOwner"), { Service }).arguments().value(0).toBool())
        return true;
    return askTheBus(bus, QStringLiteral("ListActivatableNames"))
        .arguments()
        .value(0)
        .toStringList()
        .contains(Service);
}

void DesktopNotifications::show(const QString &title, const QString &text) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A bare message, sent and left: an interface object would first ask the service to describe
    // itself and wait for it, and a service that hangs would hold the program that long.
    QDBusMessage notify
        = QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify.setArguments({ QGuiApplication::applicationDisplayName(), 0u, QStringLiteral("dialog-warning"),
        title, text, QStringList(), QVariantMap(), -1 });
    notify.setAutoStartService(true);
    bus.send(notify);
}
