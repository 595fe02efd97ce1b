// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/X11MonitorWatch.h"

#include <cstdlib>
#include <memory>
#include <xcb/randr.h>

#include <QSocketNotifier>

#include "desktop/X11Monitors.h"
#include "desktop/XcbReply.h"

std::unique_ptr<X11MonitorWatch> X11MonitorWatch::create(const QByteArray &displayName)
{
    int screenNumber = 0;
    xcb_connection_t *c
        = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return std::unique_ptr<X11MonitorWatch>(new X11MonitorWatch(c, it.data->root));
}

X11MonitorWatch::X11MonitorWatch(xcb_connection_t *connection, xcb_window_t root)
    : m_c(connection)
    , m_root(root)
{
    // Reading the monitors declares the RandR version first, which the notices depend on.
    m_told = readMonitors();
    xcb_randr_select_input(m_c, m_root,
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
            | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    // Each client has its own event mask on a window: this one adds to no other's.
    const uint32_t structure[] = { XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, structure);
    xcb_flush(m_c);
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &X11MonitorWatch::settle);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11MonitorWatch::readNotices);
}

X11MonitorWatch::~X11MonitorWatch()
{
    delete m_notifier;
    xcb_disconnect(m_c);
}

void X11MonitorWatch::readNotices()
{
    bool noticed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
        noticed = true;
        std::free(event);
    }
    if (xcb_connection_has_error(m_c)) {
        // The server went away: nothing more will come.
        m_notifier->setEnabled(false);
        m_settle.stop();
        return;
    }
    if (noticed)
        m_settle.start();
}

void X11MonitorWatch::settle()
{
    std::vector<DesktopMonitor> now = readMonitors();
    // Notices that came in while the monitors were read wait in the connection's queue, where
    // the socket tells nothing of them: they start another wait.
    bool more = false;
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(m_c)) {
        more = true;
        std::free(event);
    }
    if (more)
        m_settle.start();
    if (now == m_told)
        return;
    m_told = std::move(now);
    Q_EMIT changed();
}

std::vector<DesktopMonitor> X11MonitorWatch::readMonitors()
{
    if (xcb_connection_has_error(m_c))
        return m_told;
    // The screen's size as it is now: the one in the connection's setup is from when it was made.
    std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_root), nullptr));
    if (!geometry)
        return m_told;
    return x11DesktopMonitors(m_c, m_root, QSize(geometry->width, geometry->height));
}
