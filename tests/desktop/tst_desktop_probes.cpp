// SPDX-License-Identifier: GPL-3.0-or-later
// What detection asks a running session where its variables say too little, asked of a real X
// server (desktop windows over the root) and a real session bus (the desktops' names).
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include "desktop/DesktopSelector.h"

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A window as a file manager's desktop makes it: of type _NET_WM_WINDOW_TYPE_DESKTOP, with a
// WM_CLASS, from the top-left: over the whole root, or a fifth of its width.
xcb_window_t desktopWindow(xcb_connection_t *c, const QByteArray &wmClass, bool covers, bool map)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = covers ? screen->width_in_pixels : screen->width_in_pixels / 5;
    const int height = screen->height_in_pixels;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = { 1 }; // override-redirect: no window manager here to place it
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        uint32_t(wmClass.size()), wmClass.constData());
    if (map)
        xcb_map_window(c, w);
    // Everything above has reached the server once it answers.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
}

} // namespace

class TestDesktopProbes : public QObject
{
    Q_OBJECT

    xcb_connection_t *m_x = nullptr;
    SessionEnvironment m_env;

    DetectedDesktop detect() const { return detectDesktop(m_env, sessionProbes(m_env)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_env = { { QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY") } };
        m_x = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(m_x));
    }
    void cleanupTestCase() { xcb_disconnect(m_x); }

    void desktopWindowOverTheRoot_data()
    {
        QTest::addColumn<QByteArray>("wmClass");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<QString>("found");
        const QByteArray lxde("pcmanfm\0Pcmanfm\0", 16);
        QTest::newRow("LXDE's desktop") << lxde << true << true << "LXDE";
        QTest::newRow("XFCE's desktop") << QByteArray("xfdesktop\0Xfdesktop\0", 20) << true << true << "XFCE";
        QTest::newRow("one we do not know") << QByteArray("idesk\0Idesk\0", 12) << true << true << "Idesk";
        // A desktop-type window that leaves most of the root visible (a conky) hides nothing.
        QTest::newRow("a small one") << lxde << false << true << "bare X11";
        QTest::newRow("not shown") << lxde << true << false << "bare X11";
    }
    void desktopWindowOverTheRoot()
    {
        QFETCH(QByteArray, wmClass);
        QFETCH(bool, covers);
        QFETCH(bool, mapped);
        QFETCH(QString, found);
        QCOMPARE(detect().Name, QStringLiteral("bare X11"));
        const xcb_window_t w = desktopWindow(m_x, wmClass, covers, mapped);
        QCOMPARE(detect().Name, found);
        xcb_destroy_window(m_x, w);
        xcb_flush(m_x);
    }

    // Desktops found by their names on the session bus, where the variables are missing.
    void busNames_data()
    {
        QTest::addColumn<QString>("busName");
        QTest::addColumn<QString>("found");
        QTest::newRow("Plasma") << "org.kde.plasmashell"
                                << "KDE Plasma";
        QTest::newRow("LXQt") << "org.pcmanfm.PCManFM"
                              << "LXQt";
        QTest::newRow("Enlightenment") << "org.enlightenment.wm.service"
                                       << "Enlightenment";
    }
    void busNames()
    {
        QFETCH(QString, busName);
        QFETCH(QString, found);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService(busName));
        QCOMPARE(detect().Name, found);
        QVERIFY(bus.unregisterService(busName));
        QCOMPARE(detect().Name, QStringLiteral("bare X11"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopProbes)
#include "tst_desktop_probes.moc"
