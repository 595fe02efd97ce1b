// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/tray/TrayHostWatch.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include "gui/tray/QtXcbConnection.h"

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// xcb replies are allocated with malloc, so free releases them on every return; a failed request
// leaves the pointer null.
template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Qt's X connection uses the default screen of the display.
int defaultScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    // Only a dot after the last colon starts a screen number: ":0.1" gives 1, while ":0",
    // "my.host:0" and an unset DISPLAY give 0.
    const int dot = display.lastIndexOf('.');
    const int colon = display.lastIndexOf(':');
    return dot > colon ? display.mid(dot + 1).toInt() : 0;
}

// The screen's system tray selection, _NET_SYSTEM_TRAY_S<screen>.
xcb_atom_t traySelection(xcb_connection_t *connection)
{
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(defaultScreen());
    // The 0 asks the server to create the atom if it is missing, so the selection can be watched
    // before a tray has ever claimed it.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A StatusNotifierItem host registered with the watcher on the session bus.
bool statusNotifierHostPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() needs a live connection, so that is tested first.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    QDBusInterface properties(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    // The call below blocks, so a watcher that does not answer it holds the program up for one
    // second at most.
    properties.setTimeout(1000);
    // The watcher can run without a host, so its property decides. Get wraps the value in a
    // variant, hence the double unwrapping; an error counts as no host.
    const QDBusReply<QDBusVariant> reply = properties.call(
        QStringLiteral("Get"), WatcherService, QStringLiteral("IsStatusNotifierHostRegistered"));
    return reply.isValid() && reply.value().variant().toBool();
}

// An XEmbed tray: the owner of the screen's system tray selection.
bool xembedTrayPresent()
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection)
        return false;
    const xcb_atom_t selection = traySelection(connection);
    if (selection == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

TrayHostWatch::TrayHostWatch(QObject *parent)
    : QObject(parent)
{
    // Nothing is emitted for a host already there, so callers ask hostAvailable() themselves.
    watchSelection();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcher
            = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHostWatch::changed);
        // The watcher may get its owner before a host registers, so the owner change alone could
        // come too early; this signal reports the later step.
        bus.connect(WatcherService, WatcherPath, WatcherService,
            QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(statusNotifierHostRegistered()));
    }
}

TrayHostWatch::~TrayHostWatch()
{
    // Set just before the filter is installed, so nonzero means there is one to remove.
    if (m_selectionNotify)
        qApp->removeNativeEventFilter(this);
}

bool TrayHostWatch::hostAvailable()
{
    return xembedTrayPresent() || statusNotifierHostPresent();
}

void TrayHostWatch::statusNotifierHostRegistered()
{
    Q_EMIT changed();
}

void TrayHostWatch::watchSelection()
{
    xcb_connection_t *connection = qtXcbConnection();
    if (!connection)
        return;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // The server sends XFixes events only to a client that said which version it speaks.
    const Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr),
        &std::free);
    if (!version)
        return;
    m_selection = traySelection(connection);
    if (m_selection == XCB_ATOM_NONE)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the default screen's root but stops at the last screen, so data stays valid if
    // DISPLAY names a higher number.
    for (int i = defaultScreen(); i > 0 && screens.rem > 1; --i)
        xcb_screen_next(&screens);
    // A tray that crashes gives up the selection without a new owner, so its window's destruction
    // and its connection's end are asked for too.
    xcb_xfixes_select_selection_input(connection, screens.data->root, m_selection,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // No reply is awaited, so the request could otherwise stay in xcb's buffer.
    xcb_flush(connection);
    // The server assigns extension event numbers at run time, so the type is counted from
    // first_event.
    m_selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    qApp->installNativeEventFilter(this);
}

bool TrayHostWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) != m_selectionNotify)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection == m_selection) {
        // Qt handles what the host asks of a new icon after this event: the icon is made from the
        // event loop, not inside its filter.
        QMetaObject::invokeMethod(this, &TrayHostWatch::changed, Qt::QueuedConnection);
    }
    // Qt's clipboard watches other selections through the same events.
    return false;
}
