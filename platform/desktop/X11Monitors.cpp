/*
 * Asks RandR for the monitor rectangles of a screen and clips them to the screen's area. When
 * RandR 1.5 is missing, the reply fails or nothing visible is listed, the whole screen stands in
 * as a single monitor, so the returned list always has at least one entry.
 */
#include "platform/desktop/X11Monitors.h"

#include <cstdlib>
#include <memory>
#include <xcb/randr.h>

namespace {

// xcb allocates replies with malloc and hands them to the caller, so they need free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// Whether the server speaks RandR 1.5, the version that lists monitors. The client must declare
// the version it speaks before the server answers in it.
bool hasMonitorList(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    std::unique_ptr<xcb_randr_query_version_reply_t, FreeDeleter> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

} // namespace

std::vector<QRect> X11Monitors(xcb_connection_t *Connection, xcb_window_t Root, QSize Screen)
{
    const QRect screen(QPoint(0, 0), Screen);
    std::vector<QRect> monitors;
    if (hasMonitorList(Connection)) {
        std::unique_ptr<xcb_randr_get_monitors_reply_t, FreeDeleter> reply(
            xcb_randr_get_monitors_reply(Connection, xcb_randr_get_monitors(Connection, Root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                // A monitor at x 1280, 1280 wide, on a screen 1920 wide is cut to 640 columns; one
                // wholly outside becomes empty and is dropped.
                const QRect monitor = QRect(it.data->x, it.data->y, it.data->width, it.data->height) & screen;
                if (!monitor.isEmpty())
                    monitors.push_back(monitor);
            }
        }
    }
    if (monitors.empty())
        monitors.push_back(screen);
    return monitors;
}
