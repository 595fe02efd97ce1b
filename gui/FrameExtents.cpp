// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FrameExtents.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

template<typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

std::optional<QMargins> frameExtents(const QWidget &window)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // internalWinId() is 0 until the native window exists; winId() would create it as a side
    // effect.
    if (!connection || !window.internalWinId())
        return std::nullopt;
    static constexpr char name[] = "_NET_FRAME_EXTENTS";
    // The 1 asks for the atom only if it already exists; sizeof name - 1 leaves out the closing
    // zero.
    const ReplyPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    const ReplyPointer<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
            xcb_get_property(
                connection, 0, xcb_window_t(window.internalWinId()), atom->atom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        &std::free);
    // Exactly four 32-bit values make 16 bytes; a property that is not set has format 0 and ends
    // here too.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 16)
        return std::nullopt;
    // Left, right, top, bottom, in device pixels.
    const auto *extents = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    const qreal ratio = window.devicePixelRatioF();
    // QMargins takes left, top, right, bottom, hence the order 0, 2, 1, 3: at ratio 2, the values
    // 10, 10, 60, 10 give 5, 30, 5, 5.
    const QMargins margins(
        int(extents[0] / ratio), int(extents[2] / ratio), int(extents[1] / ratio), int(extents[3] / ratio));
    if (margins.isNull())
        return std::nullopt;
    return margins;
}
