// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SwayDesktop.h"

#include <QJsonArray>
#include <QJsonObject>

#include "desktop/PixbufFormats.h"
#include "desktop/SwayIpc.h"
#include "desktop/SwayOutputWatch.h"
#include "desktop/SwaybgProcesses.h"
#include "system/AppError.h"

// Turns a wallpaper into sway command text, sends it over the IPC socket and remembers it once
// sway has accepted all of it. Both ways of showing go through run(), which records the wallpaper
// and the time that current() later weighs against the running swaybg. File names and output names
// are escaped before they enter a command.
SwayDesktop::SwayDesktop(QByteArray socketPath, QGuiApplication *Screens)
    : m_socket(std::move(socketPath))
    , m_screens(Screens)
{ }

QString SwayDesktop::name() const
{
    return QStringLiteral("sway");
}

bool SwayDesktop::showsWebP() const
{
    return pixbufLoadsWebP();
}

ShownWallpaper SwayDesktop::current()
{
    // sway hands its SWAYSOCK to every program it starts, its swaybg included; the newest one is
    // the one sway started last.
    const QList<pid_t> swaybg = SwaybgProcesses::find("SWAYSOCK", m_socket);
    // A swaybg older than the last request still shows the previous picture. With m_shownAt at
    // 500, one started at 480 is passed over for m_shown, and one started at 510 is read. Zero
    // means nothing has been shown yet, so the swaybg found is believed.
    if (swaybg.isEmpty() || (m_shownAt > 0 && SwaybgProcesses::startTime(swaybg.last()) < m_shownAt))
        return m_shown;
    return SwaybgProcesses::shown(SwaybgProcesses::arguments(swaybg.last()));
}

namespace {

// "<path> <style> #000000", the arguments of "output <name> bg".
QByteArray bgArguments(const ShownWallpaper &wallpaper)
{
    const std::optional<QByteArray> token = SwayIpc::pathToken(wallpaper.FileName);
    if (!token)
        throw AppError(QStringLiteral("Cannot show \"%1\" on sway: sway cannot take a file name with a line "
                                      "break in it; rename the file")
                           .arg(QString::fromUtf8(wallpaper.FileName)));
    // The fill colour is sent every time: sway keeps the last one it was given.
    return *token + ' ' + styleWord(wallpaper.Style) + " #000000";
}

} // namespace

void SwayDesktop::show(const ShownWallpaper &wallpaper)
{
    run("output * bg " + bgArguments(wallpaper), wallpaper);
}

void SwayDesktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    const ShownWallpaper &primary = primaryWallpaper(wallpapers)->wallpaper;
    // The "*" command must come first: it covers every output, so after the named ones it would
    // replace their pictures.
    QByteArray command = "output * bg " + bgArguments(primary);
    for (const MonitorWallpaper &w : wallpapers) {
        const std::optional<QByteArray> output = SwayIpc::pathToken(w.monitor.name);
        // An empty name yields an empty token, not nullopt, so it needs its own test.
        if (!output || w.monitor.name.isEmpty())
            continue; // not a name sway gave
        // One message carries all the commands; for DP-1 this adds "; output DP-1 bg" and its
        // arguments.
        command += "; output " + *output + " bg " + bgArguments(w.wallpaper);
    }
    run(command, primary);
}

std::vector<DesktopMonitor> SwayDesktop::monitors()
{
    const QJsonDocument reply = SwayIpc::ask(m_socket, SwayIpc::GetOutputs, {});
    std::vector<DesktopMonitor> monitors;
    for (const QJsonValue &value : reply.array()) {
        const QJsonObject output = value.toObject();
        if (!output.value(QLatin1String("active")).toBool())
            continue;
        const QJsonObject rect = output.value(QLatin1String("rect")).toObject();
        monitors.push_back({ output.value(QLatin1String("name")).toString().toUtf8(),
            QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()),
            false });
    }
    sortMonitors(monitors);
    return monitors;
}

std::unique_ptr<MonitorWatch> SwayDesktop::watchMonitors()
{
    // The callback holds this object, so the desktop must outlive the watch.
    return SwayOutputWatch::create(
        m_socket, [this] { return monitors(); }, m_screens);
}

void SwayDesktop::run(const QByteArray &command, const ShownWallpaper &shown)
{
    const QString name = QString::fromUtf8(shown.FileName);
    // Taken before the request, so that the swaybg sway starts in answer to it does not count as
    // older.
    const quint64 asked = SwaybgProcesses::now();
    const QJsonDocument reply = SwayIpc::ask(m_socket, SwayIpc::RunCommand, command);
    if (!reply.isArray() || reply.array().isEmpty())
        throw AppError(QStringLiteral("Cannot show \"%1\" on sway: sway's answer was not understood (%2)")
                           .arg(name, QString::fromUtf8(reply.toJson(QJsonDocument::Compact))));
    // sway answers with one result per command, and a single refusal fails the whole call.
    for (const QJsonValue &result : reply.array()) {
        const QJsonObject r = result.toObject();
        if (!r.value(QLatin1String("success")).toBool())
            throw AppError(
                QStringLiteral("sway refused to show \"%1\": %2")
                    .arg(name, r.value(QLatin1String("error")).toString(QStringLiteral("no reason given"))));
    }
    // Reached only when every command succeeded; after a failure the earlier record stands.
    m_shown = shown;
    m_shownAt = asked;
}
