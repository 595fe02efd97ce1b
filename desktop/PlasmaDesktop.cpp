// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/PlasmaDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "desktop/DesktopCall.h"
#include "desktop/X11MonitorWatch.h"
#include "system/AppError.h"

namespace {

const QString kImagePlugin = QStringLiteral("org.kde.image");

// The shell's FillMode numbers (Qt's Image.fillMode): 6 centred, 3 tiled, 0 stretched, 1 scaled
// keeping proportions, 2 scaled and cropped (the shell's default); 4 and 5, tiled one way only,
// are modes of its own.
int fillModeOf(DesktopStyle style)
{
    switch (style) {
    case DesktopStyle::Tile:
        return 3;
    case DesktopStyle::Stretch:
        return 0;
    case DesktopStyle::Fit:
        return 1;
    case DesktopStyle::Fill:
        return 2;
    case DesktopStyle::Center:
        break;
    }
    return 6;
}

// Sets the picture on every desktop and prints "kept total": how many desktops read the new
// values back, out of how many there are. %1 is the URL as a literal, %2 the fill mode, filled
// in one pass, so that the URL's own percent signs are never taken for these.
const char *const kShowScript = R"(var image = %1;
var fillMode = %2;
var all = desktops();
var kept = 0;
for (var i = 0; i < all.length; ++i) {
    var d = all[i];
    d.wallpaperPlugin = "org.kde.image";
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    d.writeConfig("Image", image);
    d.writeConfig("FillMode", fillMode);
    if (d.readConfig("Image") == image && d.readConfig("FillMode") == fillMode)
        ++kept;
}
print(kept + " " + all.length);
)";

// Prints, as JSON, the plugin and the image settings of the desktop on the first screen (or of
// the first desktop, when none is on a screen); {} when there is no desktop.
const char *const kCurrentScript = R"(var all = desktops();
var first = null;
for (var i = 0; i < all.length; ++i) {
    if (all[i].screen >= 0 && (first === null || first.screen < 0 || all[i].screen < first.screen))
        first = all[i];
    else if (first === null)
        first = all[i];
}
if (first === null) {
    print("{}");
} else {
    first.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    print(JSON.stringify({ plugin: String(first.wallpaperPlugin), image: String(first.readConfig("Image")),
        fillMode: String(first.readConfig("FillMode")) }));
}
)";

// Sets each screen's desktop to its own picture and prints "kept total" as the show script does.
// %1 is a list of { screen, image, fillMode }, one per screen; desktops on no screen (or on a
// screen not in the list) take the first entry's, the primary monitor's. Filled in one pass.
const char *const kShowEachScript = R"(var pictures = %1;
var all = desktops();
var kept = 0;
for (var i = 0; i < all.length; ++i) {
    var d = all[i];
    var p = pictures[0];
    for (var j = 0; j < pictures.length; ++j) {
        if (pictures[j].screen == d.screen)
            p = pictures[j];
    }
    d.wallpaperPlugin = "org.kde.image";
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    d.writeConfig("Image", p.image);
    d.writeConfig("FillMode", p.fillMode);
    if (d.readConfig("Image") == p.image && d.readConfig("FillMode") == p.fillMode)
        ++kept;
}
print(kept + " " + all.length);
)";

// Prints the screens as lines "number x y width height"; screen 0 is the primary one.
const char *const kScreensScript = R"(for (var s = 0; s < screenCount; ++s) {
    var g = screenGeometry(s);
    print(s + " " + g.x + " " + g.y + " " + g.width + " " + g.height + "\n");
}
)";

// The shell's answer "kept total" to a show script; throws when not every desktop kept Shown.
void checkKept(const QString &answer, const QString &shown)
{
    const QStringList counts = answer.trimmed().split(QLatin1Char(' '));
    const int kept = counts.value(0).toInt();
    const int total = counts.value(1, QStringLiteral("-1")).toInt();
    if (counts.size() != 2 || total < 0)
        throw AppError(QStringLiteral("KDE Plasma answered the new wallpaper with something unreadable: %1")
                           .arg(counts.join(QLatin1Char(' ')).left(200)));
    if (total == 0)
        throw AppError(QStringLiteral("KDE Plasma has no desktop to show the wallpaper on"));
    if (kept != total)
        throw AppError(QStringLiteral("KDE Plasma kept the wallpaper \"%1\" on only %2 of its %3 desktops")
                           .arg(shown)
                           .arg(kept)
                           .arg(total));
}

// The shell decodes the URL as UTF-8: any other name would name a file that is not there, and
// the shell would show its own default picture without a word.
void requireUtf8(const QByteArray &fileName)
{
    if (QString::fromUtf8(fileName).toUtf8() != fileName)
        throw AppError(QStringLiteral("Cannot give \"%1\" to KDE Plasma: its name is not valid UTF-8")
                           .arg(QString::fromUtf8(fileName)));
}

} // namespace

QString plasmaImageUrl(const QByteArray &FileName)
{
    return QStringLiteral("file://") + QString::fromLatin1(FileName.toPercentEncoding("/"));
}

QByteArray plasmaImageFile(const QString &image)
{
    if (image.startsWith(QLatin1Char('/')))
        return image.toUtf8();
    const QString scheme = QStringLiteral("file://");
    if (!image.startsWith(scheme, Qt::CaseInsensitive))
        return {};
    // file://HOST/PATH: a local file has no host, or "localhost". Raw '?' and '#' end the path,
    // as they do for the shell's own URL parser.
    const qsizetype pathStart = image.indexOf(QLatin1Char('/'), scheme.size());
    if (pathStart < 0)
        return {};
    const QStringView host = QStringView(image).mid(scheme.size(), pathStart - scheme.size());
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        return {};
    QStringView path = QStringView(image).mid(pathStart);
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == u'?' || path[i] == u'#') {
            path = path.left(i);
            break;
        }
    }
    return QByteArray::fromPercentEncoding(path.toUtf8());
}

QString plasmaScriptString(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != u'"' && u != u'\\')
            literal += c;
        else
            literal += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    literal += QLatin1Char('"');
    return literal;
}

QString runPlasmaScript(const QString &script)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw AppError(
            QStringLiteral("KDE Plasma's wallpaper cannot be reached: there is no session D-Bus (%1)")
                .arg(bus.lastError().message()));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
        QStringLiteral("evaluateScript"));
    call.setArguments({ script });
    const QDBusMessage reply
        = callDesktopPart(bus, call, QStringLiteral("KDE Plasma's desktop shell (plasmashell)"));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments().value(0).toString();

    const QString error = reply.errorName();
    // The shell's script errors run over several lines (the error, then a backtrace).
    const QString message = reply.errorMessage().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        throw AppError(
            QStringLiteral("KDE Plasma's desktop shell (plasmashell) is not running, so it cannot show "
                           "the wallpaper (%1)")
                .arg(message));
    throw AppError(
        QStringLiteral("KDE Plasma's desktop shell refused the wallpaper script: %1").arg(message));
}

PlasmaDesktop::PlasmaDesktop(QString imagePluginFolder, QByteArray x11Display)
    : m_imagePluginFolder(std::move(imagePluginFolder))
    , m_x11Display(std::move(x11Display))
{ }

std::unique_ptr<MonitorWatch> PlasmaDesktop::watchMonitors()
{
    if (m_x11Display.isEmpty())
        return nullptr;
    return X11MonitorWatch::create(m_x11Display);
}

QString PlasmaDesktop::imagePluginFolder(const QString &sessionVersion)
{
    return sessionVersion.trimmed() == u"6" ? QStringLiteral(TAPESTREL_QT6_IMAGE_PLUGINS)
                                            : QStringLiteral(TAPESTREL_QT5_IMAGE_PLUGINS);
}

QString PlasmaDesktop::name() const
{
    return QStringLiteral("KDE Plasma");
}

bool PlasmaDesktop::showsWebP() const
{
    // Qt's WebP reader is its own plugin, "libqwebp.so" (or another plugin named for WebP).
    const QDir folder(m_imagePluginFolder);
    return !folder.entryList({ QStringLiteral("*webp*.so") }, QDir::Files).isEmpty();
}

QString PlasmaDesktop::missingWebPReader() const
{
    return QStringLiteral("its Qt has no WebP image plugin in %1; on Debian it is the package "
                          "qt5-image-formats-plugins for Plasma 5, qt6-image-formats-plugins for Plasma 6")
        .arg(m_imagePluginFolder);
}

ShownWallpaper PlasmaDesktop::current()
{
    const QString answer = runPlasmaScript(QString::fromLatin1(kCurrentScript)).trimmed();
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(answer.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError || !json.isObject())
        throw AppError(
            QStringLiteral("KDE Plasma answered the question for its wallpaper with something unreadable: %1")
                .arg(answer.left(200)));
    const QJsonObject shown = json.object();
    if (shown.value(QLatin1String("plugin")).toString() != kImagePlugin)
        return {}; // a slide show, a colour, a plugin of someone else's
    ShownWallpaper wallpaper;
    wallpaper.FileName = plasmaImageFile(shown.value(QLatin1String("image")).toString());
    const QString fillMode = shown.value(QLatin1String("fillMode")).toString();
    if (fillMode == u"6")
        wallpaper.Style = DesktopStyle::Center;
    else if (fillMode == u"3")
        wallpaper.Style = DesktopStyle::Tile;
    else if (fillMode == u"0")
        wallpaper.Style = DesktopStyle::Stretch;
    else if (fillMode == u"1")
        wallpaper.Style = DesktopStyle::Fit;
    else if (fillMode == u"2")
        wallpaper.Style = DesktopStyle::Fill;
    else
        return {}; // tiled one way only, or a mode we do not know
    if (wallpaper.FileName.isEmpty())
        return {};
    return wallpaper;
}

void PlasmaDesktop::show(const ShownWallpaper &wallpaper)
{
    requireUtf8(wallpaper.FileName);
    const QString script = QString::fromLatin1(kShowScript)
                               .arg(plasmaScriptString(plasmaImageUrl(wallpaper.FileName)),
                                   QString::number(fillModeOf(wallpaper.Style)));
    checkKept(runPlasmaScript(script), QString::fromUtf8(wallpaper.FileName));
}

std::vector<DesktopMonitor> PlasmaDesktop::monitors()
{
    std::vector<DesktopMonitor> screens;
    const QString answer = runPlasmaScript(QString::fromLatin1(kScreensScript));
    for (const QString &line : answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(QLatin1Char(' '));
        if (f.size() != 5)
            throw AppError(QStringLiteral("KDE Plasma answered the question for its screens with something "
                                          "unreadable: %1")
                               .arg(answer.left(200)));
        // The shell's screen number names the screen: it is what its desktops know it by.
        screens.push_back({ f[0].toUtf8(),
            QRect(qRound(f[1].toDouble()), qRound(f[2].toDouble()), qRound(f[3].toDouble()),
                qRound(f[4].toDouble())),
            f[0] == u"0" });
    }
    sortMonitors(screens);
    return screens;
}

void PlasmaDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    // The primary monitor's picture first: desktops on no screen take it.
    std::vector<const MonitorWallpaper *> ordered { primaryWallpaper(wallpapers) };
    for (const MonitorWallpaper &w : wallpapers) {
        if (&w != ordered.front())
            ordered.push_back(&w);
    }
    QStringList pictures;
    for (const MonitorWallpaper *w : ordered) {
        requireUtf8(w->wallpaper.FileName);
        pictures << QStringLiteral("{ screen: %1, image: %2, fillMode: %3 }")
                        .arg(QString::number(w->monitor.name.toInt()),
                            plasmaScriptString(plasmaImageUrl(w->wallpaper.FileName)),
                            QString::number(fillModeOf(w->wallpaper.Style)));
    }
    const QString script
        = QString::fromLatin1(kShowEachScript)
              .arg(QLatin1Char('[') + pictures.join(QStringLiteral(", ")) + QLatin1Char(']'));
    checkKept(runPlasmaScript(script), QString::fromUtf8(ordered.front()->wallpaper.FileName));
}
