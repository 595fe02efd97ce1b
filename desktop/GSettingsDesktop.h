// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"

// Desktops that keep their background in GSettings (dconf underneath), written through GIO:
// GNOME and those built on its settings (Ubuntu, Budgie, Unity, Pantheon), Cinnamon, MATE.
// Path and style are written in one delayed apply and synced, so the desktop sees them change
// together and the change is on disk before the call returns.
//
// They keep one picture for all monitors. A picture for each monitor is composed into one
// picture of the whole layout (each monitor's picture drawn into its rectangle in its style),
// kept as one file in CacheFolder, replaced as a whole at each change, and shown in their
// "spanned" mode. The monitors are the X display's (RandR); without one, every monitor shows the
// primary monitor's picture.
class GSettingsDesktop : public CheckedDesktop
{
public:
    static GSettingsDesktop gnome(QByteArray x11Display = {}, QString cacheFolder = {});
    static GSettingsDesktop cinnamon(QByteArray x11Display = {}, QString cacheFolder = {});
    static GSettingsDesktop mate(QByteArray x11Display = {}, QString cacheFolder = {});

    QString name() const override;
    std::vector<DesktopMonitor> monitors() override;
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    // The desktop draws the picture through GDK-PixBuf.
    bool showsWebP() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    // The picture lives either in a file URI key (GNOME, Cinnamon) or a plain path key (MATE).
    enum class PathKind
    {
        Uri,
        Filename
    };
    GSettingsDesktop(
        QString name, QByteArray schema, PathKind kind, QByteArray x11Display, QString cacheFolder);
    // Writes the path and the mode in one apply.
    void setPicture(const QByteArray &fileName, const char *nick);

    QString m_name;
    QByteArray m_schema;
    PathKind m_kind;
    QByteArray m_x11Display;
    QString m_cacheFolder;
    // The composed picture shown last, and the primary monitor's picture in it: what reads back.
    QByteArray m_composed;
    ShownWallpaper m_composedPrimary;
};
