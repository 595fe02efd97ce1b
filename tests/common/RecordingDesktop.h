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

    void clear()
    {
        m_current = {};
        shown.clear();
        refuse = false;
    }

    QByteArrayList shown; // the wallpapers taken up, in order
    bool refuse = false;

private:
    ShownWallpaper m_current;
};
