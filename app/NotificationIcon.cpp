#include "app/NotificationIcon.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

NotificationIcon::NotificationIcon(const QIcon &icon, const QString &hint, QMenu *popupMenu, QObject *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(icon, this))
    , m_popupMenu(popupMenu)
{
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(hint);
    m_icon->setContextMenu(popupMenu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT doubleClicked();
    });
    m_icon->show();
    // Qt's XEmbed icon is a small top-level widget of its own, made whenever a tray appears; its
    // mouse events are picked out of the application's stream (only mouse events are looked at).
    qApp->installEventFilter(this);
}

NotificationIcon::~NotificationIcon()
{
    m_icon->hide();
}

bool NotificationIcon::isDocked() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

bool NotificationIcon::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((press || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton && watched->isWidgetType()
        && qstrcmp(watched->metaObject()->className(), "QSystemTrayIconSys") == 0) {
        if (!press)
            m_popupMenu->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true; // the press is swallowed: the menu opens on the release
    }
    return QObject::eventFilter(watched, event);
}
