// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayList>

#include "desktop/Desktop.h"
#include "system/AppError.h"

// Stands in for the desktop where the main window's logic is tested: keeps the wallpaper it
// shows, and notes each wallpaper it is asked to show. It can be told to refuse the next one.
class RecordingDesktop : public Desktop
{
public:
    QString name() const override { return QStringLiteral("recording desktop"); }
    void showWallpaper(const ShownWallpaper &wallpaper) override
    {
        if (refuse) {
            refuse = false;
            throw AppError(
                QStringLiteral("The desktop refused %1").arg(QString::fromUtf8(wallpaper.FileName)));
        }
        m_current = wallpaper;
        shown << wallpaper.FileName;
    }
    ShownWallpaper currentWallpaper() override { return m_current; }
    std::vector<DesktopMonitor> monitors() override { return monitorList; }
    void showWallpapers(const std::vector<MonitorWallpaper> &wallpapers) override
    {
        QByteArrayList files;
        for (const MonitorWallpaper &w : wallpapers)
            files << w.wallpaper.FileName;
        if (refuse) {
            refuse = false;
            throw AppError(QStringLiteral("The desktop refused %1").arg(QString::fromUtf8(files.join(' '))));
        }
        m_current = primaryWallpaper(wallpapers)->wallpaper;
        shownOnMonitors << files;
    }

    void clear()
    {
        m_current = {};
        shown.clear();
        shownOnMonitors.clear();
        refuse = false;
    }

    QByteArrayList shown; // the wallpapers taken up, in order
    // The monitors it lists, and each change of a picture for each of them: the files, in the
    // order of the monitors.
    std::vector<DesktopMonitor> monitorList;
    QList<QByteArrayList> shownOnMonitors;
    bool refuse = false;

private:
    ShownWallpaper m_current;
};
