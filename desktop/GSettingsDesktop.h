// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"

// Desktops that keep their background in GSettings (dconf underneath), written through GIO:
// GNOME and those built on its settings (Ubuntu, Budgie, Unity, Pantheon), Cinnamon, MATE.
// Path and style are written in one delayed apply and synced, so the desktop sees them change
// together and the change is on disk before the call returns.
class GSettingsDesktop : public CheckedDesktop
{
public:
    static GSettingsDesktop gnome();
    static GSettingsDesktop cinnamon();
    static GSettingsDesktop mate();

    QString name() const override;

protected:
    // The desktop draws the picture through GDK-PixBuf.
    bool showsWebP() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;

private:
    // The picture lives either in a file URI key (GNOME, Cinnamon) or a plain path key (MATE).
    enum class PathKind
    {
        Uri,
        Filename
    };
    GSettingsDesktop(QString name, QByteArray schema, PathKind kind);

    QString m_name;
    QByteArray m_schema;
    PathKind m_kind;
};
