/*
 * Works out from environment variables which desktop the session runs and creates the Desktop
 * object that sets its wallpaper. Detection only reads the map it is given and yields a family, a
 * display name and the variable that decided it; selection then turns the family into a backend.
 * Sessions that cannot be served still get an object, an UnavailableDesktop carrying a message
 * that quotes what was found. Nothing is kept between calls.
 */
#include "platform/desktop/DesktopSelector.h"

#include <QProcessEnvironment>

#include "platform/desktop/GSettingsDesktop.h"
#include "platform/desktop/LxdeDesktop.h"
#include "platform/desktop/LxqtDesktop.h"
#include "platform/desktop/PlasmaDesktop.h"
#include "platform/desktop/UnavailableDesktop.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/desktop/XfconfDesktop.h"

namespace {

DetectedDesktop found(DesktopFamily family, const char *name, const QString &clue)
{
    return { family, QString::fromUtf8(name), clue };
}

// One element of XDG_CURRENT_DESKTOP, compared without regard to case.
DetectedDesktop fromDesktopName(const QString &element, const QString &clue)
{
    // The literals below must stay lower case, since the element is lowered before it is compared.
    const QString e = element.trimmed().toLower();
    // Relatives of GNOME share its family and its display name, so a Budgie session is also
    // reported as "GNOME"; the clue still shows the real value.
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
    // Family None tells DetectDesktop to try the next element.
    return {};
}

// The two-argument arg() fills both places in one pass, so a "%1" inside the clue, which holds raw
// environment text, is not expanded again.
std::unique_ptr<Desktop> notSupportedYet(const DetectedDesktop &d)
{
    return std::make_unique<UnavailableDesktop>(d.Name,
        QStringLiteral("Setting the wallpaper on %1 is not supported yet (found %2); %1 draws its own "
                       "background, which would hide one set on the X root window")
            .arg(d.Name, d.Clue));
}

} // namespace

// The first match wins: with SWAYSOCK set and XDG_CURRENT_DESKTOP=GNOME the answer is sway.
DetectedDesktop DetectDesktop(const SessionEnvironment &Environment)
{
    // A variable that is unset and one that is set but empty both read as an empty string, so both
    // count as absent.
    const auto value = [&Environment](const char *name) {
        return Environment.value(QString::fromLatin1(name));
    };
    const auto clue = [](const char *name, const QString &v) {
        return QStringLiteral("%1=%2").arg(QLatin1String(name), v);
    };

    if (const QString v = value("SWAYSOCK"); !v.isEmpty())
        return found(DesktopFamily::Sway, "sway", clue("SWAYSOCK", v));
    if (const QString v = value("HYPRLAND_INSTANCE_SIGNATURE"); !v.isEmpty())
        return found(DesktopFamily::Hyprland, "Hyprland", clue("HYPRLAND_INSTANCE_SIGNATURE", v));
    const QString current = value("XDG_CURRENT_DESKTOP");
    // For "Foo:KDE" the first element gives None and the second gives Plasma, while the clue keeps
    // the whole list. An empty variable yields no elements, and the search moves on.
    for (const QString &element : current.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const DetectedDesktop d = fromDesktopName(element, clue("XDG_CURRENT_DESKTOP", current));
        if (d.Family != DesktopFamily::None)
            return d;
    }
    if (const QString v = value("KDE_SESSION_VERSION"); !v.isEmpty())
        return found(DesktopFamily::Plasma, "KDE Plasma", clue("KDE_SESSION_VERSION", v));
    if (const QString v = value("DISPLAY"); !v.isEmpty()) {
        // Under a Wayland compositor DISPLAY may lead to Xwayland, whose root nobody sees.
        if (!value("WAYLAND_DISPLAY").isEmpty())
            return found(
                DesktopFamily::UnknownWayland, "Wayland", clue("WAYLAND_DISPLAY", value("WAYLAND_DISPLAY")));
        // Catches a Wayland session that has no WAYLAND_DISPLAY but does state its type.
        if (value("XDG_SESSION_TYPE").compare(u"wayland", Qt::CaseInsensitive) == 0)
            return found(DesktopFamily::UnknownWayland, "Wayland",
                clue("XDG_SESSION_TYPE", value("XDG_SESSION_TYPE")));
        return found(DesktopFamily::BareX11, "bare X11", clue("DISPLAY", v));
    }
    // Name and Clue stay empty here, so SelectDesktop supplies its own wording for None.
    return {};
}

// The switch has no default: a family added without a case of its own ends in notSupportedYet, so
// the result is still not null.
std::unique_ptr<Desktop> SelectDesktop(const SessionEnvironment &Environment)
{
    const DetectedDesktop d = DetectDesktop(Environment);
    switch (d.Family) {
    case DesktopFamily::None:
        return std::make_unique<UnavailableDesktop>(QStringLiteral("no desktop"),
            QStringLiteral(
                "No desktop was found to show the wallpaper on: none of SWAYSOCK, "
                "HYPRLAND_INSTANCE_SIGNATURE, XDG_CURRENT_DESKTOP (\"%1\"), KDE_SESSION_VERSION or "
                "DISPLAY names one")
                .arg(Environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))));
    case DesktopFamily::UnknownWayland:
        return std::make_unique<UnavailableDesktop>(d.Name,
            QStringLiteral("Setting the wallpaper on this Wayland desktop is not supported (found %1, but no "
                           "known desktop in XDG_CURRENT_DESKTOP)")
                .arg(d.Clue));
    // DISPLAY is not empty here, because DetectDesktop reports BareX11 only after finding it set.
    case DesktopFamily::BareX11:
        return std::make_unique<X11Desktop>(Environment.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    case DesktopFamily::Gnome:
        return std::make_unique<GSettingsDesktop>(GSettingsDesktop::Gnome());
    case DesktopFamily::Cinnamon:
        return std::make_unique<GSettingsDesktop>(GSettingsDesktop::Cinnamon());
    case DesktopFamily::Mate:
        return std::make_unique<GSettingsDesktop>(GSettingsDesktop::Mate());
    case DesktopFamily::Xfce:
        return std::make_unique<XfconfDesktop>();
    case DesktopFamily::Plasma:
        // KDE_SESSION_VERSION may be empty at this point, since XDG_CURRENT_DESKTOP=KDE alone is
        // enough to detect Plasma.
        return std::make_unique<PlasmaDesktop>(
            PlasmaDesktop::ImagePluginFolder(Environment.value(QStringLiteral("KDE_SESSION_VERSION"))));
    case DesktopFamily::Lxqt:
        return std::make_unique<LxqtDesktop>(Environment);
    case DesktopFamily::Lxde:
        return std::make_unique<LxdeDesktop>(Environment);
    case DesktopFamily::Sway:
    case DesktopFamily::Hyprland:
        break;
    }
    return notSupportedYet(d);
}

// The result is a copy taken at the time of the call; later changes to the process's environment
// do not reach it.
SessionEnvironment CurrentSessionEnvironment()
{
    SessionEnvironment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    return env;
}
