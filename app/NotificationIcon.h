#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QIcon;

// The notification-area icon: picture, hint, a popup menu that opens where the right mouse
// button is released, and a double-click signal.
//
// Hosts that speak StatusNotifier show the menu themselves, on their own terms. On an XEmbed tray
// Qt would open it on the press; there the icon's own window is watched so that it opens on the
// release instead.
class NotificationIcon : public QObject
{
    Q_OBJECT

public:
    NotificationIcon(const QIcon &icon, const QString &hint, QMenu *popupMenu, QObject *parent);
    ~NotificationIcon() override;

    // Whether a notification area shows the icon (or can show it) now.
    bool isDocked() const;
    QSystemTrayIcon *systemTrayIcon() const { return m_icon; }

Q_SIGNALS:
    void doubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSystemTrayIcon *m_icon;
    QMenu *m_popupMenu;
};
