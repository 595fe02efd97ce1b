// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SwayDesktop.h"

#include <QJsonArray>
#include <QJsonObject>

#include "desktop/PixbufFormats.h"
#include "desktop/SwayIpc.h"
#include "desktop/SwaybgProcesses.h"
#include "system/AppError.h"

namespace { } // namespace

SwayDesktop::SwayDesktop(QByteArray socketPath)
    : m_socket(std::move(socketPath))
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
    if (swaybg.isEmpty() || (m_shownAt > 0 && SwaybgProcesses::startTime(swaybg.last()) < m_shownAt))
        return m_shown;
    return SwaybgProcesses::shown(SwaybgProcesses::arguments(swaybg.last()));
}

void SwayDesktop::show(const ShownWallpaper &wallpaper)
{
    const QString name = QString::fromUtf8(wallpaper.FileName);
    const std::optional<QByteArray> token = SwayIpc::pathToken(wallpaper.FileName);
    if (!token)
        throw AppError(QStringLiteral("Cannot show \"%1\" on sway: sway cannot take a file name with a line "
                                      "break in it; rename the file")
                           .arg(name));
    // The fill colour is sent every time: sway keeps the last one it was given.
    const QByteArray command = "output * bg " + *token + ' ' + styleWord(wallpaper.Style) + " #000000";
    const quint64 asked = SwaybgProcesses::now();
    const QJsonDocument reply = SwayIpc::ask(m_socket, SwayIpc::RunCommand, command);
    if (!reply.isArray() || reply.array().isEmpty())
        throw AppError(QStringLiteral("Cannot show \"%1\" on sway: sway's answer was not understood (%2)")
                           .arg(name, QString::fromUtf8(reply.toJson(QJsonDocument::Compact))));
    for (const QJsonValue &result : reply.array()) {
        const QJsonObject r = result.toObject();
        if (!r.value(QLatin1String("success")).toBool())
            throw AppError(
                QStringLiteral("sway refused to show \"%1\": %2")
                    .arg(name, r.value(QLatin1String("error")).toString(QStringLiteral("no reason given"))));
    }
    m_shown = wallpaper;
    m_shownAt = asked;
}
