// SPDX-License-Identifier: GPL-3.0-or-later
// GIO first: GLib has struct fields named "signals", which Qt's keywords would turn into code.
#define G_SETTINGS_ENABLE_BACKEND
#include "desktop/GSettingsDesktop.h"

#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <QFile>

#include "desktop/ComposedMonitors.h"
#include "desktop/DesktopCall.h"
#include "desktop/PixbufFormats.h"
#include "desktop/X11MonitorWatch.h"
#include "desktop/X11Monitors.h"
#include "system/AppError.h"

namespace {

// Waits for the settings just applied to reach the settings service, at most as long as any
// desktop part may take: dconf's own wait has no limit, so it waits on a thread of its own, which
// a service that never answers keeps.
void syncSettings(const QString &desktopName)
{
    auto synced = std::make_shared<std::promise<void>>();
    std::future<void> done = synced->get_future();
    std::thread([synced] {
        g_settings_sync();
        synced->set_value();
    }).detach();
    if (done.wait_for(std::chrono::milliseconds(DesktopCallTimeoutMs)) != std::future_status::ready)
        throw AppError(noAnswerMessage(QStringLiteral("%1's settings service (dconf)").arg(desktopName)));
}

struct GObjectUnref
{
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct SchemaUnref
{
    void operator()(GSettingsSchema *p) const { g_settings_schema_unref(p); }
};
struct GFree
{
    void operator()(gpointer p) const { g_free(p); }
};
struct ErrorFree
{
    void operator()(GError *p) const { g_error_free(p); }
};
using Settings = std::unique_ptr<GSettings, GObjectUnref>;
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using Text = std::unique_ptr<gchar, GFree>;
using Error = std::unique_ptr<GError, ErrorFree>;

const char kOptions[] = "picture-options";

// GNOME, Cinnamon and MATE share these nicks (their numbers differ, so never write numbers).
const char *nickOf(DesktopStyle style)
{
    switch (style) {
    case DesktopStyle::Tile:
        return "wallpaper";
    case DesktopStyle::Stretch:
        return "stretched";
    case DesktopStyle::Fit:
        return "scaled";
    case DesktopStyle::Fill:
        return "zoom";
    case DesktopStyle::Center:
        break;
    }
    return "centered";
}

// "spanned" stretches one picture over all monitors together, which is Stretch on one screen.
// "none" shows no picture; an unknown mode is nothing we can name either.
bool styleOfNick(const QByteArray &nick, DesktopStyle &style)
{
    if (nick == "centered")
        style = DesktopStyle::Center;
    else if (nick == "wallpaper")
        style = DesktopStyle::Tile;
    else if (nick == "stretched" || nick == "spanned")
        style = DesktopStyle::Stretch;
    else if (nick == "scaled")
        style = DesktopStyle::Fit;
    else if (nick == "zoom")
        style = DesktopStyle::Fill;
    else
        return false;
    return true;
}

} // namespace

GSettingsDesktop::GSettingsDesktop(
    QString name, QByteArray schema, PathKind kind, QByteArray x11Display, QString cacheFolder)
    : m_name(std::move(name))
    , m_schema(std::move(schema))
    , m_kind(kind)
    , m_x11Display(std::move(x11Display))
    , m_cacheFolder(std::move(cacheFolder))
{ }

GSettingsDesktop GSettingsDesktop::gnome(QByteArray x11Display, QString cacheFolder)
{
    return { QStringLiteral("GNOME"), "org.gnome.desktop.background", PathKind::Uri, std::move(x11Display),
        std::move(cacheFolder) };
}

GSettingsDesktop GSettingsDesktop::cinnamon(QByteArray x11Display, QString cacheFolder)
{
    return { QStringLiteral("Cinnamon"), "org.cinnamon.desktop.background", PathKind::Uri,
        std::move(x11Display), std::move(cacheFolder) };
}

GSettingsDesktop GSettingsDesktop::mate(QByteArray x11Display, QString cacheFolder)
{
    return { QStringLiteral("MATE"), "org.mate.background", PathKind::Filename, std::move(x11Display),
        std::move(cacheFolder) };
}

QString GSettingsDesktop::name() const
{
    return m_name;
}

namespace {

// The schema, looked up first: creating settings for a missing schema aborts the process.
Schema lookUp(const QString &desktop, const QByteArray &id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    Schema schema(source ? g_settings_schema_source_lookup(source, id.constData(), TRUE) : nullptr);
    if (!schema)
        throw AppError(QStringLiteral("The %1 settings schema \"%2\" is not installed, so the %1 wallpaper "
                                      "cannot be set")
                           .arg(desktop, QString::fromLatin1(id)));
    return schema;
}

// Settings kept only in this process's memory would be lost silently, and look set until then.
void requireLastingBackend(const QString &desktop)
{
    std::unique_ptr<GSettingsBackend, GObjectUnref> backend(g_settings_backend_get_default());
    const QByteArray type = G_OBJECT_TYPE_NAME(backend.get());
    if (type == "GMemorySettingsBackend" || type == "GNullSettingsBackend")
        throw AppError(QStringLiteral("The %1 wallpaper cannot be set: GSettings has nowhere to keep it (%2)")
                           .arg(desktop, QString::fromLatin1(type)));
}

QByteArray stringOf(GSettings *settings, const char *key)
{
    Text value(g_settings_get_string(settings, key));
    return QByteArray(value.get());
}

} // namespace

ShownWallpaper GSettingsDesktop::current()
{
    const Schema schema = lookUp(m_name, m_schema);
    const Settings settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    ShownWallpaper shown;
    if (!styleOfNick(stringOf(settings.get(), kOptions), shown.Style))
        return {};
    if (m_kind == PathKind::Filename) {
        shown.FileName = stringOf(settings.get(), "picture-filename");
    } else {
        const QByteArray uri = stringOf(settings.get(), "picture-uri");
        Text path(g_filename_from_uri(uri.constData(), nullptr, nullptr));
        shown.FileName = path ? QByteArray(path.get()) : QByteArray(); // not a local file: not ours to name
    }
    // Our composed picture reads back as the primary monitor's.
    if (!m_composed.isEmpty() && shown.FileName == m_composed)
        return m_composedPrimary;
    return shown.FileName.isEmpty() ? ShownWallpaper {} : shown;
}

void GSettingsDesktop::show(const ShownWallpaper &wallpaper)
{
    setPicture(wallpaper.FileName, nickOf(wallpaper.Style));
    m_composed.clear();
}

std::vector<DesktopMonitor> GSettingsDesktop::monitors()
{
    if (m_x11Display.isEmpty() || m_cacheFolder.isEmpty())
        return {};
    return x11DisplayMonitors(m_x11Display);
}

std::unique_ptr<MonitorWatch> GSettingsDesktop::watchMonitors()
{
    if (m_x11Display.isEmpty())
        return nullptr;
    return X11MonitorWatch::create(m_x11Display);
}

void GSettingsDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    const ShownWallpaper &primary = primaryWallpaper(wallpapers)->wallpaper;
    if (m_cacheFolder.isEmpty() || wallpapers.size() == 1) {
        show(primary);
        return;
    }
    m_composed = showComposed(
        wallpapers, m_cacheFolder, [this](const QByteArray &composed) { setPicture(composed, "spanned"); });
    m_composedPrimary = primary;
}

void GSettingsDesktop::setPicture(const QByteArray &fileName, const char *nick)
{
    const QString picture = QString::fromUtf8(fileName);
    const Schema schema = lookUp(m_name, m_schema);
    requireLastingBackend(m_name);

    // The key's text: a properly encoded file URI (any byte survives), or MATE's plain path,
    // which is a GVariant string and so must be UTF-8.
    const char *pathKey = m_kind == PathKind::Uri ? "picture-uri" : "picture-filename";
    QByteArray value;
    if (m_kind == PathKind::Uri) {
        GError *raw = nullptr;
        Text uri(g_filename_to_uri(fileName.constData(), nullptr, &raw));
        const Error error(raw);
        if (!uri)
            throw AppError(QStringLiteral("Cannot give \"%1\" to %2: %3")
                               .arg(picture, m_name, QString::fromUtf8(error ? error->message : "")));
        value = uri.get();
    } else {
        if (!g_utf8_validate(fileName.constData(), fileName.size(), nullptr))
            throw AppError(
                QStringLiteral("Cannot give \"%1\" to %2: its name is not valid UTF-8").arg(picture, m_name));
        value = fileName;
    }

    // One delayed apply: the desktop sees the path and the mode change together.
    const Settings settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    g_settings_delay(settings.get());
    bool ok = g_settings_set_string(settings.get(), pathKey, value.constData());
    // GNOME shows the dark key whenever the dark style is on: write both, or nothing changes there.
    if (m_kind == PathKind::Uri && g_settings_schema_has_key(schema.get(), "picture-uri-dark"))
        ok = g_settings_set_string(settings.get(), "picture-uri-dark", value.constData()) && ok;
    ok = g_settings_set_string(settings.get(), kOptions, nick) && ok;
    if (!ok) {
        g_settings_revert(settings.get());
        throw AppError(QStringLiteral("%1 refused the wallpaper settings for \"%2\"").arg(m_name, picture));
    }
    g_settings_apply(settings.get());
    syncSettings(m_name);

    // dconf takes writes without a word even when it cannot keep them: look at what it kept.
    const Settings check(g_settings_new_full(schema.get(), nullptr, nullptr));
    if (stringOf(check.get(), pathKey) != value || stringOf(check.get(), kOptions) != nick)
        throw AppError(QStringLiteral("%1 did not keep the wallpaper setting for \"%2\" (is the session's "
                                      "D-Bus and dconf running?)")
                           .arg(m_name, picture));
}

bool GSettingsDesktop::showsWebP() const
{
    return pixbufLoadsWebP();
}
