// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/tray/NotificationIcon.h"

#include <optional>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include "gui/tray/QtXcbConnection.h"
#include "gui/tray/TrayHostWatch.h"

namespace {

struct ButtonEvent
{
    bool release;
    xcb_window_t window;
    QPointF rootPosition; // device pixels
};

// The X Input 2 device event as the X server sends it (XI2 protocol, xXIDeviceEvent), with the
// extra sequence field xcb puts after the first 32 bytes; only the fields read here.
struct XI2ButtonEvent
{
    uint8_t responseType; // XCB_GE_GENERIC
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t eventType; // XI_ButtonPress 4, XI_ButtonRelease 5
    uint16_t deviceId;
    uint32_t time;
    uint32_t detail; // the button
    uint32_t root;
    uint32_t event; // the window
    uint32_t child;
    uint32_t fullSequence;
    int32_t rootX; // 16.16 fixed point
    int32_t rootY;
};

uint8_t xinputOpcode(xcb_connection_t *connection)
{
    static const uint8_t opcode = [connection] {
        static constexpr char name[] = "XInputExtension";
        const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr),
            &std::free);
        return reply && reply->present ? reply->major_opcode : uint8_t(0);
    }();
    return opcode;
}

// A press or release of the right mouse button, whether Qt gets its pointer events from the core
// protocol or, as it usually does, from X Input 2.
std::optional<ButtonEvent> rightButtonEvent(const xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto *button = reinterpret_cast<const xcb_button_press_event_t *>(event);
        if (button->detail != 3)
            return std::nullopt;
        return ButtonEvent { type == XCB_BUTTON_RELEASE, button->event,
            QPointF(button->root_x, button->root_y) };
    }
    if (type != XCB_GE_GENERIC)
        return std::nullopt;
    const auto *device = reinterpret_cast<const XI2ButtonEvent *>(event);
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection || device->extension == 0 || device->extension != xinputOpcode(connection)
        || (device->eventType != 4 && device->eventType != 5) || device->detail != 3)
        return std::nullopt;
    return ButtonEvent { device->eventType == 5, device->event,
        QPointF(device->rootX / 65536.0, device->rootY / 65536.0) };
}

// Qt's own window for the icon on an XEmbed tray (none on a StatusNotifierItem host).
QWidget *xembedIconWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    }
    return nullptr;
}

} // namespace

NotificationIcon::NotificationIcon(const QIcon &icon, const QString &hint, QMenu *popupMenu, QObject *parent)
    : QObject(parent)
    , m_iconPicture(icon)
    , m_hint(hint)
    , m_popupMenu(popupMenu)
{
    connect(new TrayHostWatch(this), &TrayHostWatch::changed, this, &NotificationIcon::lookForHost);
    qApp->installNativeEventFilter(this);
    lookForHost();
}

NotificationIcon::~NotificationIcon()
{
    qApp->removeNativeEventFilter(this);
    if (m_icon)
        m_icon->hide();
}

bool NotificationIcon::hostAvailable()
{
    return TrayHostWatch::hostAvailable();
}

void NotificationIcon::lookForHost()
{
    if (!m_icon && hostAvailable())
        dock();
}

void NotificationIcon::dock()
{
    m_icon = new QSystemTrayIcon(m_iconPicture, this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(m_hint);
    m_icon->setContextMenu(m_popupMenu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A StatusNotifierItem host reports every click as Trigger and never a double click; on
        // an XEmbed tray a single click is Trigger too, and only the double click opens.
        const bool statusNotifier = !xembedIconWindow();
        if (reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Trigger && statusNotifier))
            Q_EMIT setupRequested();
    });
    m_icon->show();
    Q_EMIT docked();
}

bool NotificationIcon::isDocked() const
{
    // A host that has gone away (a panel that ended) shows nothing any more.
    return m_icon && m_icon->isVisible() && hostAvailable();
}

void NotificationIcon::setHint(const QString &hint)
{
    m_hint = hint;
    if (m_icon)
        m_icon->setToolTip(hint);
}

void NotificationIcon::showMessage(const QString &title, const QString &text)
{
    if (m_icon) {
        m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
    } else {
        // The desktop's notification service; where there is none the hint still names it.
        m_notifications.show(title, text);
    }
    Q_EMIT messageShown(text);
}

bool NotificationIcon::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const std::optional<ButtonEvent> button
        = rightButtonEvent(static_cast<const xcb_generic_event_t *>(message));
    if (!button)
        return false;
    const QWidget *iconWindow = xembedIconWindow();
    if (!iconWindow || button->window != xcb_window_t(iconWindow->winId()))
        return false;
    // Seen before Qt's own handling, and before a modal box could block it: the press is
    // swallowed and the menu opens on the release.
    if (button->release) {
        const qreal ratio = iconWindow->devicePixelRatioF();
        m_popupMenu->popup((button->rootPosition / ratio).toPoint());
    }
    return true;
}
