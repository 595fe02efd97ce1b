// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/X11Monitors.h"

#include <cstdlib>
#include <memory>
#include <xcb/randr.h>

#include "desktop/XcbReply.h"

namespace {

using MonitorsReply = std::unique_ptr<xcb_randr_get_monitors_reply_t, FreeDeleter>;

// The server's list of active monitors, or null without RandR 1.5.
MonitorsReply randrMonitors(xcb_connection_t *connection, xcb_window_t root)
{
    // The connection owns this extension data and caches it, so unlike the replies below it is not
    // freed here.
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return nullptr;
    // The client declares the version it speaks before the server answers in it. The server
    // takes requests in order, so the list is asked for in the same round trip; a server older
    // than RandR 1.5 refuses it, and the refusal is dropped.
    const auto versionCookie = xcb_randr_query_version(connection, 1, 5);
    const auto monitorsCookie = xcb_randr_get_monitors(connection, root, 1);
    std::unique_ptr<xcb_randr_query_version_reply_t, FreeDeleter> version(
        xcb_randr_query_version_reply(connection, versionCookie, nullptr));
    // Stays null when the list arrives, and free accepts null, so one call serves both outcomes.
    xcb_generic_error_t *refused = nullptr;
    MonitorsReply reply(xcb_randr_get_monitors_reply(connection, monitorsCookie, &refused));
    std::free(refused);
    // Version 1.4 fails both tests, 1.5 passes on the minor number and 2.0 on the major one.
    // Without a version reply the list is dropped even if one came.
    const bool listsMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
    return listsMonitors ? std::move(reply) : nullptr;
}

} // namespace

std::vector<QRect> x11Monitors(xcb_connection_t *connection, xcb_window_t root, QSize screen)
{
    const QRect whole(QPoint(0, 0), screen);
    std::vector<QRect> monitors;
    if (const MonitorsReply reply = randrMonitors(connection, root)) {
        // Monitor records vary in length, each followed by its outputs, so they are stepped
        // through with the iterator rather than indexed. They lie inside the reply, which must
        // outlive the loop.
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            // On a screen 1920 wide, a monitor at x 1280 that is 1920 wide is cut to 640. One
            // wholly outside becomes empty and is skipped.
            const QRect monitor = QRect(it.data->x, it.data->y, it.data->width, it.data->height) & whole;
            if (!monitor.isEmpty())
                monitors.push_back(monitor);
        }
    }
    if (monitors.empty())
        monitors.push_back(whole);
    return monitors;
}

std::vector<DesktopMonitor> x11DesktopMonitors(xcb_connection_t *connection, xcb_window_t root, QSize screen)
{
    const QRect whole(QPoint(0, 0), screen);
    std::vector<DesktopMonitor> monitors;
    // Runs parallel to monitors: entry i asks for the name of monitor i, so a skipped monitor must
    // add to neither.
    std::vector<xcb_get_atom_name_cookie_t> names;
    if (const MonitorsReply reply = randrMonitors(connection, root)) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const QRect geometry = QRect(it.data->x, it.data->y, it.data->width, it.data->height) & whole;
            if (geometry.isEmpty())
                continue;
            monitors.push_back({ {}, geometry, it.data->primary != 0 });
            names.push_back(xcb_get_atom_name(connection, it.data->name));
        }
    }
    // The names, asked for together: one round trip.
    for (size_t i = 0; i < names.size(); ++i) {
        std::unique_ptr<xcb_get_atom_name_reply_t, FreeDeleter> name(
            xcb_get_atom_name_reply(connection, names[i], nullptr));
        // The name in the reply has no terminating zero, hence the explicit length; QByteArray
        // copies it before the reply is freed. If the lookup fails, the monitor stays listed with
        // an empty name.
        if (name)
            monitors[i].name
                = QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    if (monitors.empty())
        monitors.push_back({ QByteArrayLiteral("screen"), whole, true });
    // Sorting has to wait until the names are filled in, as they are matched by position.
    sortMonitors(monitors);
    return monitors;
}

std::vector<DesktopMonitor> x11DisplayMonitors(const QByteArray &displayName)
{
    int screenNumber = 0;
    xcb_connection_t *c
        = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    std::vector<DesktopMonitor> monitors;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // A display of ":0.1" sets screenNumber to 1, so one step reaches its root.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        monitors = x11DesktopMonitors(
            c, it.data->root, QSize(it.data->width_in_pixels, it.data->height_in_pixels));
    }
    // Even a failed xcb_connect returns an object that must be disconnected, so both paths come
    // through here.
    xcb_disconnect(c);
    return monitors;
}
