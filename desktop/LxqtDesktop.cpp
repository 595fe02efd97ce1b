// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/LxqtDesktop.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QImage>
#include <QSettings>

#include "desktop/ComposedMonitors.h"
#include "desktop/DesktopCall.h"
#include "desktop/SessionFolders.h"
#include "desktop/X11MonitorWatch.h"
#include "desktop/X11Monitors.h"
#include "desktop/XcbReply.h"
#include "picture/PictureCheck.h"
#include "picture/WallpaperRender.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"

namespace {

const QString kService = QStringLiteral("org.pcmanfm.PCManFM");
const QString kPath = QStringLiteral("/Application");
const QString kInterface = QStringLiteral("org.pcmanfm.Application");
const QString kPart = QStringLiteral("LXQt's desktop (pcmanfm-qt)");

// pcmanfm-qt's modes as ours; "none" (a plain colour) and anything unknown name no picture.
std::optional<DesktopStyle> styleOf(const QByteArray &mode)
{
    if (mode == "center")
        return DesktopStyle::Center;
    if (mode == "tile")
        return DesktopStyle::Tile;
    if (mode == "stretch")
        return DesktopStyle::Stretch;
    if (mode == "fit")
        return DesktopStyle::Fit;
    if (mode == "zoom")
        return DesktopStyle::Fill;
    return std::nullopt;
}

// The mode pcmanfm-qt is asked for to show Style. It shows Fill as "zoom", but 1.2 asked for
// "zoom" over D-Bus takes the picture and keeps the mode it shows: a filled picture is drawn at
// the size of the screen instead (empty mode).
QByteArray modeOf(DesktopStyle style)
{
    return style == DesktopStyle::Fill ? QByteArray() : QByteArray(styleWord(style));
}

// A style as our record names it, by its word.
std::optional<DesktopStyle> recordedStyle(const QByteArray &word)
{
    for (DesktopStyle style : { DesktopStyle::Center, DesktopStyle::Tile, DesktopStyle::Stretch,
             DesktopStyle::Fit, DesktopStyle::Fill }) {
        if (word == styleWord(style))
            return style;
    }
    return std::nullopt;
}

// What pcmanfm-qt keeps in its settings file.
struct PcmanfmQtSettings
{
    QByteArray wallpaper;
    QByteArray mode;
    QString background;
};

PcmanfmQtSettings readSettings(const QString &file)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Desktop"));
    return { settings.value(QStringLiteral("Wallpaper")).toString().toUtf8(),
        settings.value(QStringLiteral("WallpaperMode")).toString().toUtf8(),
        settings.value(QStringLiteral("BgColor")).toString() };
}

// Our record of what we last had pcmanfm-qt show:
// "<style>\n<mode given>\n<instance>\n<file it was given>\0<file asked for>".
// The two differ when we drew the picture at the size of the screen.
struct Record
{
    DesktopStyle style = DesktopStyle::Center;
    QByteArray givenMode;
    QByteArray instance;
    QByteArray givenFile;
    QByteArray fileName;
};

std::optional<Record> readRecord(const QString &file)
{
    const QByteArray bytes = readWholeFile(file).bytes;
    const QList<QByteArray> lines = bytes.left(bytes.indexOf('\0')).split('\n');
    const qsizetype nul = bytes.indexOf('\0');
    if (lines.size() < 4 || nul < 0)
        return std::nullopt;
    const std::optional<DesktopStyle> style = recordedStyle(lines[0]);
    if (!style)
        return std::nullopt;
    const qsizetype header = lines[0].size() + lines[1].size() + lines[2].size() + 3;
    return Record { *style, lines[1], lines[2], bytes.mid(header, nul - header), bytes.mid(nul + 1) };
}

void writeRecord(const QString &file, const Record &record)
{
    saveFileDurably(file,
        QByteArray(styleWord(record.style)) + '\n' + record.givenMode + '\n' + record.instance + '\n'
            + record.givenFile + '\0' + record.fileName);
}

QDBusConnection sessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw AppError(QStringLiteral("LXQt's desktop cannot be reached: there is no session D-Bus (%1)")
                           .arg(bus.lastError().message()));
    return bus;
}

[[noreturn]] void notRunning()
{
    throw AppError(QStringLiteral("LXQt's desktop is not running: nothing owns %1 on the session D-Bus "
                                  "(pcmanfm-qt --desktop draws LXQt's wallpaper)")
                       .arg(kService));
}

// Which pcmanfm-qt runs now: the bus's own id and the unique name that owns the service. Unique
// names are never reused on one bus, and a new login has a new bus. Empty when none runs.
QByteArray runningInstance(QDBusConnection &bus)
{
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(kService);
    if (!owner.isValid() || owner.value().isEmpty())
        return {};
    const QDBusMessage id = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetId")));
    return id.arguments().value(0).toString().toLatin1() + ' ' + owner.value().toLatin1();
}

void setWallpaper(QDBusConnection &bus, const QByteArray &file, const QByteArray &mode)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("setWallpaper"));
    message.setArguments({ QString::fromUtf8(file), QString::fromLatin1(mode) });
    const QDBusMessage reply = callDesktopPart(bus, message, kPart);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        notRunning();
    throw AppError(
        QStringLiteral("LXQt's desktop (pcmanfm-qt) refused the wallpaper: %1").arg(reply.errorMessage()));
}

// The mode pcmanfm-qt shows now, as far as it can be known: the one we gave this very pcmanfm-qt
// for the file it still names; for a pcmanfm-qt we never told anything, the mode of its settings
// file, which it started with; else (someone else changed the picture since) unknown.
std::optional<QByteArray> shownMode(
    const PcmanfmQtSettings &settings, const std::optional<Record> &record, const QByteArray &instance)
{
    if (record && record->instance == instance) {
        if (record->givenFile == settings.wallpaper)
            return record->givenMode;
        return std::nullopt;
    }
    return settings.mode;
}

// The size of the X screen, which pcmanfm-qt's desktop covers.
QSize screenSize(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> closer(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        throw AppError(QStringLiteral("Cannot connect to the X display \"%1\" to size LXQt's wallpaper")
                           .arg(QString::fromLocal8Bit(display)));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return { screen->width_in_pixels, screen->height_in_pixels };
}

} // namespace

LxqtDesktop::LxqtDesktop(const SessionEnvironment &environment)
    : LxqtDesktop(sessionConfigFolder(environment) + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf"),
        sessionStateFolder(environment) + QStringLiteral("/Orvendale"),
        environment.value(QStringLiteral("DISPLAY")).toLocal8Bit(),
        sessionCacheFolder(environment) + QStringLiteral("/tapestrel"))
{ }

LxqtDesktop::LxqtDesktop(QString settingsFile, QString stateFolder, QByteArray display, QString cacheFolder)
    : m_settingsFile(std::move(settingsFile))
    , m_stateFolder(std::move(stateFolder))
    , m_display(std::move(display))
    , m_cacheFolder(std::move(cacheFolder))
{ }

std::vector<DesktopMonitor> LxqtDesktop::monitors()
{
    if (m_display.isEmpty() || m_cacheFolder.isEmpty())
        return {};
    return x11DisplayMonitors(m_display);
}

std::unique_ptr<MonitorWatch> LxqtDesktop::watchMonitors()
{
    if (m_display.isEmpty())
        return nullptr;
    return X11MonitorWatch::create(m_display);
}

void LxqtDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    const ShownWallpaper &primary = primaryWallpaper(wallpapers)->wallpaper;
    if (m_cacheFolder.isEmpty() || wallpapers.size() == 1) {
        show(primary);
        return;
    }
    m_composed = showComposed(wallpapers, m_cacheFolder, [this](const QByteArray &composed) {
        show({ composed, DesktopStyle::Stretch });
    });
    m_composedPrimary = primary;
}

QString LxqtDesktop::name() const
{
    return QStringLiteral("LXQt");
}

QString LxqtDesktop::recordFile() const
{
    return m_stateFolder + QStringLiteral("/Tapestrel-LXQt-wallpaper");
}

QString LxqtDesktop::drawnFile(int number) const
{
    return m_stateFolder + QStringLiteral("/Tapestrel-LXQt-wallpaper-%1.bmp").arg(number);
}

ShownWallpaper LxqtDesktop::current()
{
    const ShownWallpaper shown = currentOfDesktop();
    // Our composed picture reads back as the primary monitor's.
    if (!m_composed.isEmpty() && shown.FileName == m_composed)
        return m_composedPrimary;
    return shown;
}

ShownWallpaper LxqtDesktop::currentOfDesktop()
{
    const PcmanfmQtSettings settings = readSettings(m_settingsFile);
    if (settings.wallpaper.isEmpty())
        return {};
    const std::optional<Record> record = readRecord(recordFile());
    if (record && record->givenFile == settings.wallpaper) {
        QByteArray instance;
        if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected())
            instance = runningInstance(bus);
        // The pcmanfm-qt we told shows what we told it; a picture we drew at the size of the
        // screen looks the same in any mode that shows a picture, whoever shows it.
        const bool drawn = record->givenFile != record->fileName;
        if (instance == record->instance || (drawn && styleOf(settings.mode)))
            return { record->fileName, record->style };
    }
    const std::optional<DesktopStyle> style = styleOf(settings.mode);
    if (!style)
        return {};
    return { settings.wallpaper, *style };
}

QByteArray LxqtDesktop::drawAtScreenSize(
    const ShownWallpaper &wallpaper, const QString &background, const QByteArray &avoid)
{
    QImage canvas(screenSize(m_display), QImage::Format_RGB32);
    const QColor colour(background);
    renderWallpaper(
        wallpaper.FileName, wallpaper.Style, colour.isValid() ? colour.rgb() : qRgb(0, 0, 0), canvas);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "BMP"))
        throw AppError(QStringLiteral("Cannot write the picture for LXQt's desktop"));
    // pcmanfm-qt only takes a file it does not show already.
    const QString file = drawnFile(QFile::encodeName(drawnFile(1)) == avoid ? 2 : 1);
    saveFileDurably(file, bmp);
    return QFile::encodeName(file);
}

void LxqtDesktop::show(const ShownWallpaper &wallpaper)
{
    // D-Bus strings are UTF-8; any other name would arrive altered.
    if (QString::fromUtf8(wallpaper.FileName).toUtf8() != wallpaper.FileName)
        throw AppError(QStringLiteral("Cannot give \"%1\" to LXQt: its name is not valid UTF-8")
                           .arg(QString::fromUtf8(wallpaper.FileName)));

    QDBusConnection bus = sessionBus();
    const QByteArray instance = runningInstance(bus);
    if (instance.isEmpty())
        notRunning();
    const PcmanfmQtSettings before = readSettings(m_settingsFile);
    const QByteArray mode = modeOf(wallpaper.Style);

    Record record { wallpaper.Style, mode, instance, wallpaper.FileName, wallpaper.FileName };
    // Asked for its saved mode, pcmanfm-qt keeps the mode it shows; it reads pictures with Qt's
    // image plugins, which may lack WebP; and it cannot be asked for Fill. Any of these, and the
    // picture is drawn here instead.
    const bool savedModeIgnored
        = before.mode == mode && shownMode(before, readRecord(recordFile()), instance) != mode;
    if (mode.isEmpty() || savedModeIgnored || checkWallpaperFile(wallpaper.FileName) == PictureKind::WebP) {
        record.givenFile = drawAtScreenSize(wallpaper, before.background, before.wallpaper);
        record.givenMode = before.mode == "center" ? "tile" : "center";
    }
    setWallpaper(bus, record.givenFile, record.givenMode);

    const PcmanfmQtSettings after = readSettings(m_settingsFile);
    if (after.wallpaper != record.givenFile)
        throw AppError(
            QStringLiteral("LXQt's desktop did not take \"%1\" as the wallpaper: its settings file %2 "
                           "names \"%3\" (is pcmanfm-qt running as the desktop, with --desktop?)")
                .arg(
                    QString::fromUtf8(record.givenFile), m_settingsFile, QString::fromUtf8(after.wallpaper)));
    writeRecord(recordFile(), record);
    // A drawn picture no longer shown is of no use.
    for (int number : { 1, 2 }) {
        if (QFile::encodeName(drawnFile(number)) != record.givenFile)
            QFile::remove(drawnFile(number));
    }
    m_composed.clear();
}
