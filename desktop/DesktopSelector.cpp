// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopSelector.h"

#include <QProcessEnvironment>

#include "desktop/GSettingsDesktop.h"
#include "desktop/LxdeDesktop.h"
#include "desktop/LxqtDesktop.h"
#include "desktop/PlasmaDesktop.h"
#include "desktop/SessionFolders.h"
#include "desktop/SwayDesktop.h"
#include "desktop/SwaybgDesktop.h"
#include "desktop/UnavailableDesktop.h"
#include "desktop/X11Desktop.h"
#include "desktop/XfconfDesktop.h"

namespace {

// Finds which desktop runs and makes the object that sets its wallpaper. Detection walks through
// the clues in a fixed order and stops at the first that decides, so moving a check changes which
// desktop wins when a session carries several clues. The helpers turn one name or window class
// into a family with the user's name for it and the clue. Selection then maps the family to a
// backend, or to an object that carries the reason for refusing.
DetectedDesktop found(DesktopFamily family, const char *name, const QString &clue)
{
    return { family, QString::fromUtf8(name), clue };
}

// One element of XDG_CURRENT_DESKTOP, compared without regard to case.
DetectedDesktop fromDesktopName(const QString &element, const QString &clue)
{
    // " X-Cinnamon" and "x-cinnamon" are the same here; the clue keeps the spelling of the
    // session.
    const QString e = element.trimmed().toLower();
    if (e == u"gnome" || e == u"gnome-classic" || e == u"gnome-flashback" || e == u"ubuntu" || e == u"budgie"
        || e == u"unity" || e == u"pantheon")
        return found(DesktopFamily::Gnome, "GNOME", clue);
    if (e == u"x-cinnamon" || e == u"cinnamon")
        return found(DesktopFamily::Cinnamon, "Cinnamon", clue);
    if (e == u"mate")
        return found(DesktopFamily::Mate, "MATE", clue);
    if (e == u"xfce")
        return found(DesktopFamily::Xfce, "XFCE", clue);
    if (e == u"kde")
        return found(DesktopFamily::Plasma, "KDE Plasma", clue);
    if (e == u"lxqt")
        return found(DesktopFamily::Lxqt, "LXQt", clue);
    if (e == u"lxde")
        return found(DesktopFamily::Lxde, "LXDE", clue);
    if (e == u"sway")
        return found(DesktopFamily::Sway, "sway", clue);
    if (e == u"hyprland")
        return found(DesktopFamily::Hyprland, "Hyprland", clue);
    if (e == u"wayfire")
        return found(DesktopFamily::Wlroots, "Wayfire", clue);
    if (e == u"labwc")
        return found(DesktopFamily::Wlroots, "labwc", clue);
    if (e == u"river")
        return found(DesktopFamily::Wlroots, "river", clue);
    if (e == u"enlightenment")
        return found(DesktopFamily::Enlightenment, "Enlightenment", clue);
    // The default family is None, which tells the caller to go on to the next element.
    return {};
}

// A desktop window over the X root, by the class in its WM_CLASS.
DetectedDesktop fromDesktopWindow(const QByteArray &windowClass)
{
    // Only the comparison is in lower case: "Xfdesktop" matches "xfdesktop", while the clue shows
    // the class as the window gave it.
    const QString c = QString::fromLocal8Bit(windowClass).toLower();
    const QString clue
        = QStringLiteral("a desktop window of class \"%1\"").arg(QString::fromLocal8Bit(windowClass));
    if (c == u"pcmanfm")
        return found(DesktopFamily::Lxde, "LXDE", clue);
    if (c == u"pcmanfm-qt")
        return found(DesktopFamily::Lxqt, "LXQt", clue);
    if (c == u"xfdesktop")
        return found(DesktopFamily::Xfce, "XFCE", clue);
    if (c == u"caja")
        return found(DesktopFamily::Mate, "MATE", clue);
    if (c == u"nemo-desktop")
        return found(DesktopFamily::Cinnamon, "Cinnamon", clue);
    if (c == u"plasmashell")
        return found(DesktopFamily::Plasma, "KDE Plasma", clue);
    // Unlike an unknown name in XDG_CURRENT_DESKTOP, an unknown class does decide: this window
    // hides the root, so a picture drawn there would not be seen. The class stands in for the
    // desktop's name.
    return { DesktopFamily::CoveredX11, QString::fromLocal8Bit(windowClass), clue };
}

std::unique_ptr<Desktop> unsupported(const DetectedDesktop &d, const QString &why)
{
    return std::make_unique<UnavailableDesktop>(d.Name, why);
}

} // namespace

// Probes are called only when the search reaches them, and without a check for an empty function,
// so each one that can be reached must be set.
DetectedDesktop detectDesktop(const SessionEnvironment &environment, const DesktopProbes &probes)
{
    const auto value = [&environment](const char *name) {
        return environment.value(QString::fromLatin1(name));
    };
    const auto clue = [](const char *name, const QString &v) {
        return QStringLiteral("%1=%2").arg(QLatin1String(name), v);
    };
    const QString swaySocket = value("SWAYSOCK");
    // A SWAYSOCK left from an ended sway session must not win over the session that runs now.
    const bool swayAnswers = !swaySocket.isEmpty() && probes.SwayAnswers(swaySocket.toLocal8Bit());

    // The only way to DesktopFamily::Sway, so SwayDesktop is chosen only for a socket that has
    // just answered.
    if (swayAnswers)
        return found(DesktopFamily::Sway, "sway", clue("SWAYSOCK", swaySocket));
    if (const QString v = value("HYPRLAND_INSTANCE_SIGNATURE"); !v.isEmpty())
        return found(DesktopFamily::Hyprland, "Hyprland", clue("HYPRLAND_INSTANCE_SIGNATURE", v));
    const QString current = value("XDG_CURRENT_DESKTOP");
    // The elements are tried from left to right: "ubuntu:GNOME" is settled by "ubuntu", and in
    // "other:XFCE" the first is unknown and the second decides. The clue holds the whole value in
    // both cases.
    for (const QString &element : current.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        DetectedDesktop d = fromDesktopName(element, clue("XDG_CURRENT_DESKTOP", current));
        // sway whose socket does not answer is drawn on like the other wlroots desktops.
        if (d.Family == DesktopFamily::Sway)
            d.Family = DesktopFamily::Wlroots;
        if (d.Family != DesktopFamily::None)
            return d;
    }
    // Reached only when no element above was known, so these variables cannot overrule
    // XDG_CURRENT_DESKTOP.
    if (const QString v = value("E_START"); !v.isEmpty())
        return found(DesktopFamily::Enlightenment, "Enlightenment", clue("E_START", v));
    if (const QString v = value("KDE_SESSION_VERSION"); !v.isEmpty())
        return found(DesktopFamily::Plasma, "KDE Plasma", clue("KDE_SESSION_VERSION", v));

    // The session says nothing: ask who runs. Only running desktops own these names; none can be
    // started by asking for it.
    const struct
    {
        // The name asked for on the bus; the name below is the one shown to the user.
        const char *busName;
        DesktopFamily family;
        const char *name;
    } services[] = {
        { "org.kde.plasmashell", DesktopFamily::Plasma, "KDE Plasma" },
        { "org.pcmanfm.PCManFM", DesktopFamily::Lxqt, "LXQt" },
        { "org.enlightenment.wm.service", DesktopFamily::Enlightenment, "Enlightenment" },
    };
    // The first owned name wins, so the order of the table matters where two of these programs run
    // together.
    for (const auto &s : services) {
        const QString busName = QString::fromLatin1(s.busName);
        if (probes.BusNameOwned(busName))
            return found(s.family, s.name, QStringLiteral("the bus name %1").arg(busName));
    }

    // Under a Wayland compositor DISPLAY may lead to Xwayland, whose root nobody sees.
    if (const QString v = value("WAYLAND_DISPLAY"); !v.isEmpty())
        return found(DesktopFamily::UnknownWayland, "Wayland", clue("WAYLAND_DISPLAY", v));
    // An unset variable is empty here and does not match, so the search goes on to DISPLAY.
    if (const QString v = value("XDG_SESSION_TYPE"); v.compare(u"wayland", Qt::CaseInsensitive) == 0)
        return found(DesktopFamily::UnknownWayland, "Wayland", clue("XDG_SESSION_TYPE", v));
    if (const QString v = value("DISPLAY"); !v.isEmpty()) {
        // Must come before the bare X11 answer, which would otherwise hide a file manager's
        // desktop. An empty result, also from a display that cannot be reached, leaves bare X11.
        if (const QByteArray window = probes.X11DesktopWindow(); !window.isEmpty())
            return fromDesktopWindow(window);
        return found(DesktopFamily::BareX11, "bare X11", clue("DISPLAY", v));
    }
    // No clue at all: the family stays None, which selectDesktop turns into a refusal with a
    // message.
    return {};
}

std::unique_ptr<Desktop> selectDesktop(
    const SessionEnvironment &environment, const DesktopProbes &probes, QGuiApplication *Screens)
{
    // Detection runs once for each selection; the object made below does not change when the
    // session's clues do.
    const DetectedDesktop d = detectDesktop(environment, probes);
    // Desktops with one picture for all monitors find the monitors on the X display (Xwayland's
    // under Wayland) and keep a picture composed across them in the program's cache folder.
    const QByteArray x11Display = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    // Only the path is put together here; the three GSettings backends are the ones that receive
    // it.
    const QString composedFolder = sessionCacheFolder(environment) + QStringLiteral("/tapestrel");
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // family that has no case.
    switch (d.Family) {
    case DesktopFamily::None:
        return std::make_unique<UnavailableDesktop>(QStringLiteral("no desktop"),
            QStringLiteral("No desktop was found to show the wallpaper on: the program is not running in a "
                           "graphical session (neither X11 nor Wayland)"));
    case DesktopFamily::BareX11:
        return std::make_unique<X11Desktop>(environment.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    case DesktopFamily::Gnome:
        // GNOME, Cinnamon and MATE share one class; the factory function called is what sets them
        // apart here.
        return std::make_unique<GSettingsDesktop>(GSettingsDesktop::gnome(x11Display, composedFolder));
    case DesktopFamily::Cinnamon:
        return std::make_unique<GSettingsDesktop>(GSettingsDesktop::cinnamon(x11Display, composedFolder));
    case DesktopFamily::Mate:
        return std::make_unique<GSettingsDesktop>(GSettingsDesktop::mate(x11Display, composedFolder));
    case DesktopFamily::Xfce:
        return std::make_unique<XfconfDesktop>(x11Display);
    case DesktopFamily::Sway:
        return std::make_unique<SwayDesktop>(
            environment.value(QStringLiteral("SWAYSOCK")).toLocal8Bit(), Screens);
    // swaybg draws on every compositor with layer-shell; on one without, it says so at the first
    // picture.
    case DesktopFamily::Hyprland:
    case DesktopFamily::Wlroots:
    case DesktopFamily::UnknownWayland:
        // The name differs by clue: "Hyprland", "Wayfire", "sway" when its socket did not answer,
        // or plain "Wayland" for a session that was not recognised.
        return std::make_unique<SwaybgDesktop>(d.Name, environment, Screens);
    case DesktopFamily::Enlightenment:
        return unsupported(d,
            QStringLiteral(
                "Enlightenment lets no other program set its wallpaper: it draws its own "
                "background over the screen. Choose the picture in Enlightenment's own settings."));
    // The name in this message is the window's class, so a window without one appears as "?".
    case DesktopFamily::CoveredX11:
        return unsupported(d,
            QStringLiteral("The desktop program \"%1\" covers the screen with a background of its own, "
                           "which this program cannot set.")
                .arg(d.Name));
    case DesktopFamily::Plasma:
        // Plasma may have been found by XDG_CURRENT_DESKTOP or its bus name, so
        // KDE_SESSION_VERSION can be empty when it is passed on here.
        return std::make_unique<PlasmaDesktop>(
            PlasmaDesktop::imagePluginFolder(environment.value(QStringLiteral("KDE_SESSION_VERSION"))),
            x11Display);
    case DesktopFamily::Lxqt:
        return std::make_unique<LxqtDesktop>(environment);
    case DesktopFamily::Lxde:
        return std::make_unique<LxdeDesktop>(environment);
    }
    // Every family is handled above; a value outside them still gets a readable refusal.
    return unsupported(d, QStringLiteral("Setting the wallpaper on %1 is not supported").arg(d.Name));
}

std::unique_ptr<Desktop> selectDesktop(const SessionEnvironment &environment, QGuiApplication *Screens)
{
    // The same environment feeds both the probes and the detection, so DISPLAY in the clue is the
    // display that is searched for a desktop window.
    return selectDesktop(environment, sessionProbes(environment), Screens);
}

SessionEnvironment currentSessionEnvironment()
{
    SessionEnvironment env;
    // A copy taken at this moment: variables changed later in the process do not reach the map
    // returned.
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    return env;
}
