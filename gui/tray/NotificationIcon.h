// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QObject>
#include <QString>

#include "system/DesktopNotifications.h"

class QMenu;
class QSystemTrayIcon;

// The notification-area icon: picture, hint, a popup menu that opens where the right mouse
// button is released, a request to open the window, and messages for the user.
//
// Trays come in two kinds. StatusNotifierItem hosts (Plasma, GNOME's AppIndicator extension,
// waybar, lxqt-panel) show the icon and its menu themselves and report a click as Qt's Trigger; on
// an XEmbed tray the icon is a small window of ours, opened with a double click, and Qt would
// open the menu on the press: there the X events of that window are watched so that the menu
// opens on the release, also while a modal box blocks the program's other windows.
//
// At login the tray host often starts after the program. Qt picks the kind of icon once, when it
// is first asked, so the icon is made only once a host is there (TrayHostWatch tells when one
// comes), and docked() tells when it came.
class NotificationIcon : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    NotificationIcon(const QIcon &icon, const QString &hint, QMenu *popupMenu, QObject *parent);
    ~NotificationIcon() override;

    // Whether a notification area shows the icon now.
    bool isDocked() const;
    // The icon, once docked (null before).
    QSystemTrayIcon *systemTrayIcon() const { return m_icon; }

    QString hint() const { return m_hint; }
    void setHint(const QString &hint);

    // Tells the user something without blocking: a message from the tray icon, or without a
    // tray, a desktop notification.
    void showMessage(const QString &title, const QString &text);

    // Whether a tray host (of either kind) is there now.
    static bool hostAvailable();

Q_SIGNALS:
    // The user asks for the window: a double click on an XEmbed tray, a click on a
    // StatusNotifierItem host.
    void setupRequested();
    // A tray host appeared and shows the icon.
    void docked();
    // A message was given to the user (through the tray or as a desktop notification).
    void messageShown(const QString &text);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void dock();
    void lookForHost();

    QIcon m_iconPicture;
    QString m_hint;
    QMenu *m_popupMenu;
    QSystemTrayIcon *m_icon = nullptr;
    DesktopNotifications m_notifications;
};
