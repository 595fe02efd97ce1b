// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopProbes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "desktop/SwayIpc.h"
#include "desktop/XcbReply.h"

namespace {

// Answers the questions desktop detection puts to the running session: sway's socket, the owners
// of bus names, and the X server's windows. Making the probes contacts nothing; each one does its
// asking when it is called. The X helpers send a request and wait for its reply, and a failed
// reply becomes an empty value, so a display that cannot be reached reads the same as one without
// a desktop window.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 1 asks only for an atom that exists already: a name nobody has used gives XCB_ATOM_NONE
    // instead of being created.
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    // The length is in units of 4 bytes, so at most 256 bytes are read. A property of another type
    // gives no bytes.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 64), nullptr));
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

QList<xcb_window_t> children(xcb_connection_t *c, xcb_window_t w)
{
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *first = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
}

QByteArray x11DesktopWindow(const QByteArray &display)
{
    if (display.isEmpty())
        return {};
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    // Set up before the check, because a connection that failed must be released with
    // xcb_disconnect too.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> closer(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // If either atom does not exist, no window can be marked as a desktop.
    if (type == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return {};

    const auto isDesktop = [&](xcb_window_t w) {
        const QByteArray types = property(c, w, type, XCB_ATOM_ATOM);
        const auto *atoms = reinterpret_cast<const xcb_atom_t *>(types.constData());
        // A window may list several types: 8 bytes are two atoms, and a match at either counts. No
        // property means no atoms and no match.
        return std::find(atoms, atoms + types.size() / qsizetype(sizeof(xcb_atom_t)), desktop)
            != atoms + types.size() / qsizetype(sizeof(xcb_atom_t));
    };
    for (const xcb_window_t top : children(c, screen->root)) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
        // A window can vanish between the requests, which leaves a null reply. On a 1920x1080
        // root, a window at (0,0) of 1920x1080 passes, one at (0,30) does not.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE || geometry->x > 0
            || geometry->y > 0 || geometry->x + geometry->width < screen->width_in_pixels
            || geometry->y + geometry->height < screen->height_in_pixels)
            continue;
        // The window itself, or the client inside a window manager's frame.
        QList<xcb_window_t> candidates { top };
        candidates += children(c, top);
        for (const xcb_window_t w : candidates) {
            if (!isDesktop(w))
                continue;
            // WM_CLASS holds the instance, then the class, each ended by a NUL.
            const QList<QByteArray> names = property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
            // "pcmanfm\0Pcmanfm\0" splits into "pcmanfm", "Pcmanfm" and an empty end, so index 1
            // is the class; value() gives an empty name where a part is absent.
            const QByteArray name = names.value(1).isEmpty() ? names.value(0) : names.value(1);
            // An empty result would mean no desktop window, so a nameless one is told as "?".
            return name.isEmpty() ? QByteArrayLiteral("?") : name;
        }
    }
    return {};
}

} // namespace

DesktopProbes sessionProbes(const QMap<QString, QString> &environment)
{
    DesktopProbes probes;
    probes.SwayAnswers = [](const QByteArray &socket) {
        return SwayIpc::answers(socket);
    };
    probes.BusNameOwned = [](const QString &name) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The connection is checked first, as interface() is null without one.
        return bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    };
    const QByteArray display = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    probes.X11DesktopWindow = [display] {
        return x11DesktopWindow(display);
    };
    return probes;
}
