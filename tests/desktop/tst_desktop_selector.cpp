// Which desktop a session gets, and what a session without a usable one says when asked to set
// a wallpaper. Also the one translation every backend shares between the three values and a
// file and style.
#include <QTest>

#include "platform/AppError.h"
#include "platform/desktop/DesktopSelector.h"
#include "wallpaper/WPProc.h"

Q_DECLARE_METATYPE(DesktopFamily)

class TestDesktopSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detects_data()
    {
        QTest::addColumn<SessionEnvironment>("env");
        QTest::addColumn<DesktopFamily>("family");
        QTest::addColumn<QString>("name");

        const auto row = [](const char *tag, SessionEnvironment env, DesktopFamily family, const char *name) {
            QTest::newRow(tag) << env << family << QString::fromUtf8(name);
        };
        const QString x = QStringLiteral(":0");
        row("nothing", {}, DesktopFamily::None, "");
        row("DISPLAY only", { { "DISPLAY", x } }, DesktopFamily::BareX11, "bare X11");
        row("i3 is bare X11", { { "DISPLAY", x }, { "I3SOCK", "/run/i3" }, { "XDG_CURRENT_DESKTOP", "i3" } },
            DesktopFamily::BareX11, "bare X11");
        row("GNOME", { { "XDG_CURRENT_DESKTOP", "GNOME" }, { "DISPLAY", x } }, DesktopFamily::Gnome, "GNOME");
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
        row("sway:wlroots", { { "XDG_CURRENT_DESKTOP", "sway:wlroots" } }, DesktopFamily::Sway, "sway");
        row("Hyprland signature",
            { { "HYPRLAND_INSTANCE_SIGNATURE", "abc" }, { "XDG_CURRENT_DESKTOP", "KDE" } },
            DesktopFamily::Hyprland, "Hyprland");
        row("XDG before KDE_SESSION_VERSION",
            { { "XDG_CURRENT_DESKTOP", "XFCE" }, { "KDE_SESSION_VERSION", "5" } }, DesktopFamily::Xfce,
            "XFCE");
        row("unknown Wayland", { { "DISPLAY", x }, { "WAYLAND_DISPLAY", "wayland-0" } },
            DesktopFamily::UnknownWayland, "Wayland");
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
        const DetectedDesktop d = DetectDesktop(env);
        QCOMPARE(d.Family, family);
        QCOMPARE(d.Name, name);
    }

    // Desktops that cannot be set refuse with a message saying why; none pretends to succeed.
    void unusableDesktopsRefuse_data()
    {
        QTest::addColumn<SessionEnvironment>("env");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("nothing") << SessionEnvironment { { "XDG_CURRENT_DESKTOP", "Foo" } }
                                 << QStringList { "No desktop", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE",
                                        "XDG_CURRENT_DESKTOP (\"Foo\")", "KDE_SESSION_VERSION", "DISPLAY" };
        QTest::newRow("KDE Plasma") << SessionEnvironment {
            { "XDG_CURRENT_DESKTOP", "KDE" }, { "DISPLAY", ":0" }
        } << QStringList { "KDE Plasma", "not supported yet", "XDG_CURRENT_DESKTOP=KDE" };
        QTest::newRow("sway") << SessionEnvironment { { "SWAYSOCK", "/run/s" } }
                              << QStringList { "sway", "SWAYSOCK" };
        QTest::newRow("Hyprland") << SessionEnvironment { { "HYPRLAND_INSTANCE_SIGNATURE", "x" } }
                                  << QStringList { "Hyprland" };
        QTest::newRow("Wayland") << SessionEnvironment { { "DISPLAY", ":0" },
            { "WAYLAND_DISPLAY", "wayland-1" } }
                                 << QStringList { "Wayland", "WAYLAND_DISPLAY" };
    }
    void unusableDesktopsRefuse()
    {
        QFETCH(SessionEnvironment, env);
        QFETCH(QStringList, mentions);
        const auto desktop = SelectDesktop(env);

        SetWallpaper(*desktop, "", WallpaperStyle::Center); // nothing to do, nothing to refuse
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    SetWallpaper(*desktop, "/p/sea.jpg", WallpaperStyle::Stretch);
                else {
                    TWPItem item;
                    GetWallpaper(*desktop, item);
                }
                QFAIL("no error");
            } catch (const AppError &e) {
                for (const QString &m : mentions)
                    QVERIFY2(e.message().contains(m), qPrintable(e.message()));
            }
        }
    }

};

QTEST_GUILESS_MAIN(TestDesktopSelector)
#include "tst_desktop_selector.moc"
