// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/XfconfDesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include "desktop/DesktopCall.h"
#include "desktop/PixbufFormats.h"
#include "desktop/X11MonitorWatch.h"
#include "desktop/X11Monitors.h"
#include "system/AppError.h"

namespace {

const QString kXfconfService = QStringLiteral("org.xfce.Xfconf");
const QString kXfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString kXfconfInterface = QStringLiteral("org.xfce.Xfconf");
const QString kChannel = QStringLiteral("xfce4-desktop");
const QString kBackdrop = QStringLiteral("/backdrop");
const QString kLastImage = QStringLiteral("/last-image");
const QString kImageStyle = QStringLiteral("/image-style");
// Where xfdesktop looks first when nothing has been set yet.
const QString kFirstMonitor = QStringLiteral("/backdrop/screen0/monitor0/workspace0");

// xfdesktop's image-style numbers.
int numberOf(DesktopStyle style)
{
    switch (style) {
    case DesktopStyle::Tile:
        return 2;
    case DesktopStyle::Stretch:
        return 3;
    case DesktopStyle::Fit:
        return 4; // scaled
    case DesktopStyle::Fill:
        return 5; // zoomed
    case DesktopStyle::Center:
        break;
    }
    return 1;
}

QDBusMessage callRaw(const QString &method, const QVariantList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw AppError(QStringLiteral("The XFCE wallpaper cannot be reached: there is no session D-Bus (%1)")
                           .arg(bus.lastError().message()));
    QDBusMessage message
        = QDBusMessage::createMethodCall(kXfconfService, kXfconfPath, kXfconfInterface, method);
    message.setArguments(arguments);
    return callDesktopPart(bus, message, QStringLiteral("XFCE's settings service (xfconfd)"));
}

[[noreturn]] void refused(const QString &method, const QDBusMessage &reply)
{
    throw AppError(
        QStringLiteral("XFCE's settings service refused %1: %2").arg(method, reply.errorMessage()));
}

QVariant call(const QString &method, const QVariantList &arguments)
{
    const QDBusMessage reply = callRaw(method, arguments);
    if (reply.type() != QDBusMessage::ReplyMessage)
        refused(method, reply);
    return reply.arguments().value(0);
}

// Every monitor's and workspace's backdrop property prefix, e.g.
// /backdrop/screen0/monitorVirtual-1/workspace0.
QStringList backdrops(const QVariantMap &all)
{
    QStringList found;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.key().endsWith(kLastImage))
            found << it.key().chopped(kLastImage.size());
    }
    return found;
}

// Everything under /backdrop; empty when nothing has been set there yet, which xfconfd answers
// with an error of its own.
QVariantMap allBackdropProperties()
{
    const QString method = QStringLiteral("GetAllProperties");
    const QDBusMessage reply = callRaw(method, { kChannel, kBackdrop });
    if (reply.type() == QDBusMessage::ReplyMessage)
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    if (reply.errorName() == QLatin1String("org.xfce.Xfconf.Error.PropertyNotFound"))
        return {};
    refused(method, reply);
}

// The backdrop prefix of monitor Name's workspaces, without the workspace's number.
QString monitorPrefix(const QByteArray &name)
{
    return QStringLiteral("/backdrop/screen0/monitor%1/workspace").arg(QString::fromUtf8(name));
}

// Monitor Name's backdrops among Found, one per workspace; its first workspace's when it has none
// yet.
QStringList monitorBackdrops(const QStringList &found, const QByteArray &name)
{
    const QString prefix = monitorPrefix(name);
    QStringList own;
    for (const QString &backdrop : found) {
        if (backdrop.startsWith(prefix))
            own << backdrop;
    }
    if (own.isEmpty())
        own << prefix + QLatin1Char('0');
    return own;
}

// The picture's path as xfconf takes it: D-Bus strings are UTF-8, any other name would arrive
// altered.
QString xfconfPath(const ShownWallpaper &wallpaper)
{
    const QString path = QString::fromUtf8(wallpaper.FileName);
    if (path.toUtf8() != wallpaper.FileName)
        throw AppError(QStringLiteral("Cannot give \"%1\" to XFCE: its name is not valid UTF-8").arg(path));
    return path;
}

struct Backdrop
{
    QString prefix;
    QString path;
    DesktopStyle style;
};

// Sets each backdrop's picture and style, then checks that xfconfd kept them all.
void setBackdrops(const std::vector<Backdrop> &backdrops)
{
    for (const Backdrop &b : backdrops) {
        call(QStringLiteral("SetProperty"),
            { kChannel, b.prefix + kLastImage, QVariant::fromValue(QDBusVariant(b.path)) });
        call(QStringLiteral("SetProperty"),
            { kChannel, b.prefix + kImageStyle, QVariant::fromValue(QDBusVariant(numberOf(b.style))) });
    }
    const QVariantMap kept = allBackdropProperties();
    for (const Backdrop &b : backdrops) {
        if (kept.value(b.prefix + kLastImage).toString() != b.path
            || kept.value(b.prefix + kImageStyle).toInt() != numberOf(b.style))
            throw AppError(QStringLiteral("XFCE did not keep the wallpaper setting for \"%1\" at %2")
                               .arg(b.path, b.prefix));
    }
}

} // namespace

XfconfDesktop::XfconfDesktop(QByteArray x11Display)
    : m_x11Display(std::move(x11Display))
{ }

std::vector<DesktopMonitor> XfconfDesktop::monitors()
{
    if (m_x11Display.isEmpty())
        return {};
    return x11DisplayMonitors(m_x11Display);
}

std::unique_ptr<MonitorWatch> XfconfDesktop::watchMonitors()
{
    if (m_x11Display.isEmpty())
        return nullptr;
    return X11MonitorWatch::create(m_x11Display);
}

QString XfconfDesktop::name() const
{
    return QStringLiteral("XFCE");
}

ShownWallpaper XfconfDesktop::current()
{
    const QVariantMap all = allBackdropProperties();
    // Monitors and workspaces can differ: the primary monitor's first workspace stands for the
    // desktop once each monitor was given its own picture, else the first in name order.
    const QStringList found = backdrops(all);
    if (found.isEmpty())
        return {};
    QString first = found.first();
    if (!m_primary.isEmpty()) {
        for (const QString &backdrop : found) {
            if (backdrop.startsWith(monitorPrefix(m_primary))) {
                first = backdrop;
                break;
            }
        }
    }
    ShownWallpaper shown;
    shown.FileName = all.value(first + kLastImage).toString().toUtf8();
    switch (all.value(first + kImageStyle, 5).toInt()) {
    case 1:
        shown.Style = DesktopStyle::Center;
        break;
    case 2:
        shown.Style = DesktopStyle::Tile;
        break;
    case 3: // stretched
    case 6: // spanning screens
        shown.Style = DesktopStyle::Stretch;
        break;
    case 4: // scaled
        shown.Style = DesktopStyle::Fit;
        break;
    case 5: // zoomed (xfdesktop's default)
        shown.Style = DesktopStyle::Fill;
        break;
    default: // 0: no picture; anything else: nothing we can name
        return {};
    }
    return shown;
}

void XfconfDesktop::show(const ShownWallpaper &wallpaper)
{
    const QString path = xfconfPath(wallpaper);
    QStringList targets = backdrops(allBackdropProperties());
    // Each monitor and workspace keeps its own picture: all of them get the new one, or the
    // change would show on one screen or workspace only.
    if (targets.isEmpty())
        targets << kFirstMonitor;
    std::vector<Backdrop> set;
    for (const QString &target : targets)
        set.push_back({ target, path, wallpaper.Style });
    setBackdrops(set);
    m_primary.clear();
}

void XfconfDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    // One monitor is the whole desktop, whatever xfdesktop calls it.
    if (wallpapers.size() == 1) {
        show(wallpapers.front().wallpaper);
        return;
    }
    const QStringList found = backdrops(allBackdropProperties());
    std::vector<Backdrop> set;
    // Every workspace of a monitor shows that monitor's picture, as with one picture for all.
    for (const MonitorWallpaper &w : wallpapers) {
        const QString path = xfconfPath(w.wallpaper);
        for (const QString &target : monitorBackdrops(found, w.monitor.name))
            set.push_back({ target, path, w.wallpaper.Style });
    }
    setBackdrops(set);
    m_primary = primaryWallpaper(wallpapers)->monitor.name;
}

bool XfconfDesktop::showsWebP() const
{
    return pixbufLoadsWebP();
}
