// SPDX-License-Identifier: GPL-3.0-or-later
// Which desktop a session gets, and what a session without a usable one says when asked to set
// a wallpaper. Also the one translation every backend shares between the three values and a
// file and style.
#include <QTest>

#include "NoAppError.h"
#include "desktop/DesktopSelector.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"

// Runs desktop detection as a pure function of two inputs, a map of environment variables and a
// set of probes, so no real session is needed. A FakeSession holds the answers a session would
// give, and probesFor() wraps them in the callbacks that both detectDesktop() and selectDesktop()
// take. The detection table pins the family and display name for each combination of clues,
// including which clue wins when two disagree. The refusal table then goes one step further: it
// selects a desktop object and checks the text of the AppError thrown when a wallpaper is set or
// read.
Q_DECLARE_METATYPE(DesktopFamily)

namespace {

// What the running session answers when detection asks it.
struct FakeSession
{
    // True by default, so a row with SWAYSOCK means a live sway unless it says otherwise; the two
    // stale-socket rows turn it off.
    bool swayAnswers = true;
    QStringList busNames; // owned now
    QByteArray desktopWindow; // the class of a desktop window over the X root
};

// Each lambda captures its own copy of the session, so the probes stay valid after a temporary
// such as the result of owning() is gone. The socket path handed to SwayAnswers is ignored: the
// answer depends on the flag alone.
DesktopProbes probesFor(const FakeSession &session)
{
    DesktopProbes probes;
    probes.SwayAnswers = [session](const QByteArray &) {
        return session.swayAnswers;
    };
    probes.BusNameOwned = [session](const QString &name) {
        return session.busNames.contains(name);
    };
    probes.X11DesktopWindow = [session] {
        return session.desktopWindow;
    };
    return probes;
}

// Filled by position, here and in windowOf() and the stale-socket rows, so the order of
// FakeSession's fields must not change without changing these too.
FakeSession owning(const char *busName)
{
    return { true, { QString::fromLatin1(busName) }, {} };
}

FakeSession windowOf(const char *windowClass)
{
    return { true, {}, windowClass };
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the anonymous namespace, and
// before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(FakeSession)

class TestDesktopSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detects_data()
    {
        QTest::addColumn<SessionEnvironment>("env");
        QTest::addColumn<DesktopFamily>("family");
        QTest::addColumn<QString>("name");
        QTest::addColumn<FakeSession>("session");

        // The values are streamed in the order of the addColumn calls above; QTest checks each
        // against its column's type, so a new column needs a matching change here. Left out, the
        // session has a sway that answers, no bus names and no desktop window.
        const auto row = [](const char *tag, SessionEnvironment env, DesktopFamily family, const char *name,
                             FakeSession session = {}) {
            QTest::newRow(tag) << env << family << QString::fromUtf8(name) << session;
        };
        const QString x = QStringLiteral(":0");
        row("nothing", {}, DesktopFamily::None, "");
        row("DISPLAY only", { { "DISPLAY", x } }, DesktopFamily::BareX11, "bare X11");
        // Neither I3SOCK nor the name i3 selects a family, so DISPLAY decides.
        row("i3 is bare X11", { { "DISPLAY", x }, { "I3SOCK", "/run/i3" }, { "XDG_CURRENT_DESKTOP", "i3" } },
            DesktopFamily::BareX11, "bare X11");
        row("GNOME", { { "XDG_CURRENT_DESKTOP", "GNOME" }, { "DISPLAY", x } }, DesktopFamily::Gnome, "GNOME");
        // XDG_CURRENT_DESKTOP is a colon-separated list. The name expected is that of the family,
        // not of the variant: ubuntu, Budgie, Unity and Pantheon all report GNOME.
        row("Ubuntu", { { "XDG_CURRENT_DESKTOP", "ubuntu:GNOME" } }, DesktopFamily::Gnome, "GNOME");
        row("GNOME Classic", { { "XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME" } }, DesktopFamily::Gnome,
            "GNOME");
        row("Budgie", { { "XDG_CURRENT_DESKTOP", "Budgie:GNOME" } }, DesktopFamily::Gnome, "GNOME");
        row("Unity", { { "XDG_CURRENT_DESKTOP", "Unity" } }, DesktopFamily::Gnome, "GNOME");
        row("Pantheon", { { "XDG_CURRENT_DESKTOP", "Pantheon" } }, DesktopFamily::Gnome, "GNOME");
        row("Cinnamon", { { "XDG_CURRENT_DESKTOP", "X-Cinnamon" } }, DesktopFamily::Cinnamon, "Cinnamon");
        row("MATE lower case", { { "XDG_CURRENT_DESKTOP", "mate" } }, DesktopFamily::Mate, "MATE");
        row("XFCE", { { "XDG_CURRENT_DESKTOP", "XFCE" }, { "DISPLAY", x } }, DesktopFamily::Xfce, "XFCE");
        row("unknown element, then XFCE", { { "XDG_CURRENT_DESKTOP", "Foo:XFCE" } }, DesktopFamily::Xfce,
            "XFCE");
        row("KDE", { { "XDG_CURRENT_DESKTOP", "KDE" }, { "DISPLAY", x } }, DesktopFamily::Plasma,
            "KDE Plasma");
        row("KDE_SESSION_VERSION only", { { "KDE_SESSION_VERSION", "5" }, { "DISPLAY", x } },
            DesktopFamily::Plasma, "KDE Plasma");
        row("LXQt", { { "XDG_CURRENT_DESKTOP", "LXQt" } }, DesktopFamily::Lxqt, "LXQt");
        row("LXDE", { { "XDG_CURRENT_DESKTOP", "LXDE" } }, DesktopFamily::Lxde, "LXDE");
        row("sway socket wins", { { "SWAYSOCK", "/run/sway.sock" }, { "XDG_CURRENT_DESKTOP", "GNOME" } },
            DesktopFamily::Sway, "sway");
        // Without a socket that answers, sway is drawn on as any wlroots desktop.
        row("sway:wlroots without SWAYSOCK", { { "XDG_CURRENT_DESKTOP", "sway:wlroots" } },
            DesktopFamily::Wlroots, "sway");
        // The socket is named but does not answer, so detection carries on to the remaining
        // variables: DISPLAY gives bare X11 here, WAYLAND_DISPLAY gives unknown Wayland in the
        // next row.
        row("stale SWAYSOCK on X11", { { "SWAYSOCK", "/run/gone.sock" }, { "DISPLAY", x } },
            DesktopFamily::BareX11, "bare X11", { false, {}, {} });
        row("stale SWAYSOCK on Wayland",
            { { "SWAYSOCK", "/run/gone.sock" }, { "WAYLAND_DISPLAY", "wayland-1" } },
            DesktopFamily::UnknownWayland, "Wayland", { false, {}, {} });
        // Unlike the GNOME rows, the wlroots family reports the desktop's own name:
        // "labwc:wlroots" gives "labwc".
        row("Wayfire", { { "XDG_CURRENT_DESKTOP", "Wayfire" }, { "WAYLAND_DISPLAY", "wayland-1" } },
            DesktopFamily::Wlroots, "Wayfire");
        row("labwc", { { "XDG_CURRENT_DESKTOP", "labwc:wlroots" } }, DesktopFamily::Wlroots, "labwc");
        row("river", { { "XDG_CURRENT_DESKTOP", "river" } }, DesktopFamily::Wlroots, "river");
        row("Hyprland by name", { { "XDG_CURRENT_DESKTOP", "Hyprland" } }, DesktopFamily::Hyprland,
            "Hyprland");
        row("Enlightenment is never bare X11",
            { { "XDG_CURRENT_DESKTOP", "Enlightenment" }, { "DISPLAY", x } }, DesktopFamily::Enlightenment,
            "Enlightenment");
        row("E_START", { { "E_START", "enlightenment_start" }, { "DISPLAY", x } },
            DesktopFamily::Enlightenment, "Enlightenment");
        // With DISPLAY alone this would be bare X11, as in the second row; the owned bus name is
        // what changes the result.
        row("Plasma by its bus name", { { "DISPLAY", x } }, DesktopFamily::Plasma, "KDE Plasma",
            owning("org.kde.plasmashell"));
        row("LXQt by its bus name", { { "DISPLAY", x } }, DesktopFamily::Lxqt, "LXQt",
            owning("org.pcmanfm.PCManFM"));
        row("Enlightenment by its bus name", { { "DISPLAY", x } }, DesktopFamily::Enlightenment,
            "Enlightenment", owning("org.enlightenment.wm.service"));
        row("the variables win over the bus", { { "XDG_CURRENT_DESKTOP", "XFCE" } }, DesktopFamily::Xfce,
            "XFCE", owning("org.kde.plasmashell"));
        row("LXDE by its desktop window", { { "DISPLAY", x } }, DesktopFamily::Lxde, "LXDE",
            windowOf("Pcmanfm"));
        row("XFCE by its desktop window", { { "DISPLAY", x } }, DesktopFamily::Xfce, "XFCE",
            windowOf("Xfdesktop"));
        // A window class that matches no known desktop becomes the name itself, and the refusal
        // message tested further down quotes it.
        row("an unknown desktop window", { { "DISPLAY", x } }, DesktopFamily::CoveredX11, "Idesk",
            windowOf("Idesk"));
        // The same window class gives LXDE in a plain X11 session; WAYLAND_DISPLAY makes it count
        // for nothing.
        row("no X desktop window under Wayland", { { "DISPLAY", x }, { "WAYLAND_DISPLAY", "wayland-0" } },
            DesktopFamily::UnknownWayland, "Wayland", windowOf("Pcmanfm"));
        row("Wayland without DISPLAY", { { "WAYLAND_DISPLAY", "wayland-0" } }, DesktopFamily::UnknownWayland,
            "Wayland");
        // The signature outranks XDG_CURRENT_DESKTOP, as a live sway socket does.
        row("Hyprland signature",
            { { "HYPRLAND_INSTANCE_SIGNATURE", "abc" }, { "XDG_CURRENT_DESKTOP", "KDE" } },
            DesktopFamily::Hyprland, "Hyprland");
        row("XDG before KDE_SESSION_VERSION",
            { { "XDG_CURRENT_DESKTOP", "XFCE" }, { "KDE_SESSION_VERSION", "5" } }, DesktopFamily::Xfce,
            "XFCE");
        row("unknown Wayland", { { "DISPLAY", x }, { "WAYLAND_DISPLAY", "wayland-0" } },
            DesktopFamily::UnknownWayland, "Wayland");
        // The session type is enough without WAYLAND_DISPLAY, and it outranks DISPLAY.
        row("Wayland session type", { { "DISPLAY", x }, { "XDG_SESSION_TYPE", "wayland" } },
            DesktopFamily::UnknownWayland, "Wayland");
        row("empty values count as unset",
            { { "SWAYSOCK", "" }, { "XDG_CURRENT_DESKTOP", "" }, { "DISPLAY", x } }, DesktopFamily::BareX11,
            "bare X11");
    }
    void detects()
    {
        QFETCH(SessionEnvironment, env);
        QFETCH(DesktopFamily, family);
        QFETCH(QString, name);
        QFETCH(FakeSession, session);
        const DetectedDesktop d = detectDesktop(env, probesFor(session));
        QCOMPARE(d.Family, family);
        QCOMPARE(d.Name, name);
    }

    // Desktops that cannot be set refuse with a message saying why; none pretends to succeed.
    void unusableDesktopsRefuse_data()
    {
        QTest::addColumn<SessionEnvironment>("env");
        QTest::addColumn<FakeSession>("session");
        QTest::addColumn<QStringList>("mentions");
        QTest::addColumn<QStringList>("absent"); // the user reads which desktop, not our clues
        const QStringList variables { "SWAYSOCK", "XDG_CURRENT_DESKTOP", "KDE_SESSION_VERSION", "DISPLAY",
            "E_START" };
        // Foo matches no family and there is no display variable to fall back on, so the family is
        // None.
        QTest::newRow("nothing") << SessionEnvironment { { "XDG_CURRENT_DESKTOP", "Foo" } } << FakeSession {}
                                 << QStringList { "No desktop", "not running in a graphical session" }
                                 << variables;
        QTest::newRow("Enlightenment")
            << SessionEnvironment { { "XDG_CURRENT_DESKTOP", "Enlightenment" }, { "DISPLAY", ":0" } }
            << FakeSession {} << QStringList { "Enlightenment lets no other program set its wallpaper" }
            << variables;
        QTest::newRow("Enlightenment by its bus name")
            << SessionEnvironment { { "DISPLAY", ":0" } } << owning("org.enlightenment.wm.service")
            << QStringList { "Enlightenment lets no other program set its wallpaper" } << variables;
        QTest::newRow("an unknown desktop window")
            << SessionEnvironment { { "DISPLAY", ":0" } } << windowOf("Idesk")
            << QStringList { "\"Idesk\" covers the screen", "cannot set" } << variables;
    }
    void unusableDesktopsRefuse()
    {
        QFETCH(SessionEnvironment, env);
        QFETCH(FakeSession, session);
        QFETCH(QStringList, mentions);
        QFETCH(QStringList, absent);
        // Even a session with no usable desktop must yield an object, since it is dereferenced
        // below; the refusal comes from using it, not from selecting it.
        const auto desktop = selectDesktop(env, probesFor(session));

        QVERIFY_NO_APP_ERROR(
            SetWallpaper(*desktop, "", WallpaperStyle::Center)); // nothing to do, nothing to refuse
        // The first pass sets a wallpaper and the second reads one; both must throw, with the same
        // wording requirements.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    SetWallpaper(*desktop, "/p/sea.jpg", WallpaperStyle::Stretch);
                else {
                    TWPItem item;
                    GetWallpaper(*desktop, item);
                }
                // Reached when the call returned normally. The failure is recorded and the
                // function left, so the catch below cannot mistake it for a refusal.
                QFAIL("no error");
            } catch (const AppError &e) {
                for (const QString &m : mentions)
                    QVERIFY2(e.message().contains(m), qPrintable(e.message()));
                for (const QString &a : absent)
                    QVERIFY2(!e.message().contains(a), qPrintable(e.message()));
            }
        }
    }
};

// Runs on a core application without a GUI, so the test needs no display of its own.
QTEST_GUILESS_MAIN(TestDesktopSelector)
#include "tst_desktop_selector.moc"
