// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bench's own X connection: input as a user gives it (XTest), and what the X server reports
// back as events: windows mapped, properties changed, and drawing into a window (DAMAGE).

#include <X11/extensions/damagewire.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/uio.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QThread>

class XTestSide
{
public:
    explicit XTestSide(const QByteArray &display)
        : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XTestSide() { xcb_disconnect(m_c); }
    XTestSide(const XTestSide &) = delete;
    XTestSide &operator=(const XTestSide &) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    xcb_connection_t *connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr),
            &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // Where the window's top-left corner is on the root, or a null point when it is gone.
    QPoint origin(xcb_window_t window)
    {
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
            xcb_translate_coordinates_reply(
                m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr),
            &free);
        return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    }
    void selectEvents(xcb_window_t window, uint32_t mask)
    {
        xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
    }

    void click(QPoint at, uint8_t button, int times = 1)
    {
        xcb_test_fake_input(
            m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()), int16_t(at.y()), 0);
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(m_c);
    }
    // A key, with the modifier keys given held down around it.
    void key(uint8_t keycode, const std::vector<uint8_t> &held = {})
    {
        for (const uint8_t modifier : held)
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (const uint8_t modifier : held)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

    // Drops the events that came so far.
    void forget()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c))
            free(e);
    }
    // Waits for an event of a type (XCB_MAP_NOTIFY, ...) that the test accepts.
    bool waitFor(
        uint8_t type, int timeoutMs, const std::function<bool(const xcb_generic_event_t *)> &accept = {})
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                if (xcb_connection_has_error(m_c))
                    return false;
                QThread::usleep(100);
                continue;
            }
            const bool hit = (e->response_type & 0x7f) == type && (!accept || accept(e));
            free(e);
            if (hit)
                return true;
        }
        return false;
    }

    // The next top-level window mapped (the root's SubstructureNotify selected), 0 when none
    // within timeoutMs. Menus and tooltips (override-redirect) are passed over unless asked for.
    xcb_window_t nextMapped(int timeoutMs, bool popups = false)
    {
        xcb_window_t mapped = 0;
        waitFor(XCB_MAP_NOTIFY, timeoutMs, [&mapped, popups](const xcb_generic_event_t *e) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            if (map->override_redirect && !popups)
                return false;
            mapped = map->window;
            return true;
        });
        return mapped;
    }

    // Reports every drawing into the window from now on (DAMAGE, raw rectangles): the X server
    // sees each repaint the window's program sends, whoever draws it and however. xcb's own DAMAGE
    // library is not a package the machine has, so the two requests are sent as they are.
    bool watchDrawing(xcb_window_t window)
    {
        const xcb_query_extension_reply_t *damage = nullptr;
        std::unique_ptr<xcb_query_extension_reply_t, decltype(&free)> reply(
            xcb_query_extension_reply(
                m_c, xcb_query_extension(m_c, uint16_t(std::strlen(DAMAGE_NAME)), DAMAGE_NAME), nullptr),
            &free);
        damage = reply.get();
        if (!damage || !damage->present)
            return false;
        m_damageEvent = uint8_t(damage->first_event + XDamageNotify);
        // QueryVersion (a reply, which the server wants before any other request), then Create.
        uint32_t version[3] = { 0, 1, 1 };
        if (!sendRaw(damage->major_opcode, X_DamageQueryVersion, version, sizeof version, true))
            return false;
        uint32_t create[4] = { 0, xcb_generate_id(m_c), window, XDamageReportRawRectangles };
        sendRaw(damage->major_opcode, X_DamageCreate, create, sizeof create, false);
        xcb_flush(m_c);
        return true;
    }
    // After input at clock's start: seconds until the last drawing into the watched window,
    // once none came for quietMs; -1 when none came within timeoutMs.
    double lastDrawing(const QElapsedTimer &clock, int quietMs, int timeoutMs)
    {
        qint64 last = -1;
        while (clock.elapsed() < timeoutMs) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                if (xcb_connection_has_error(m_c)
                    || (last >= 0 && (clock.nsecsElapsed() - last) / 1000000 >= quietMs))
                    break;
                QThread::usleep(100);
                continue;
            }
            if ((e->response_type & 0x7f) == m_damageEvent)
                last = clock.nsecsElapsed();
            free(e);
        }
        return last < 0 ? -1 : double(last) / 1e9;
    }

private:
    bool sendRaw(uint8_t major, uint8_t minor, uint32_t *words, size_t bytes, bool withReply)
    {
        auto *header = reinterpret_cast<uint8_t *>(words);
        header[0] = major;
        header[1] = minor;
        iovec parts[4] = {};
        parts[2].iov_base = words;
        parts[2].iov_len = bytes;
        xcb_protocol_request_t request = { 1, nullptr, major, uint8_t(withReply ? 0 : 1) };
        const unsigned sequence
            = xcb_send_request(m_c, withReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &request);
        if (!withReply)
            return true;
        xcb_generic_error_t *error = nullptr;
        void *answer = xcb_wait_for_reply(m_c, sequence, &error);
        free(error);
        free(answer);
        return answer != nullptr;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
};

// A notification area (trayer, XEmbed) at the top right of the bench's X server, as a panel
// would have it.
inline void startTrayer(QProcess &tray)
{
    tray.start(QStringLiteral("trayer"),
        { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
            QStringLiteral("24"), QStringLiteral("--transparent"), QStringLiteral("false") });
}
