// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include "desktop/CheckedDesktop.h"

// How pictures travel to the X server: through shared memory where the server offers it, or
// always as PutImage requests.
enum class X11Upload
{
    SharedMemoryWhereOffered,
    PutImage
};

// Bare X11, whatever the window manager: draws the picture into a pixmap of the root window's
// size, makes it the root background and publishes it the way root setters do
// (_XROOTPMAP_ID and ESETROOT_PMAP_ID), so compositors and terminals pick it up. The pixmap
// published before is freed.
//
// The picture is laid out within each monitor the server lists (see x11Monitors), drawn once
// for each size of monitor and sent as it is drawn, a band at a time, through shared memory where
// the server offers it (see X11RowUpload): no screen-sized picture is held on our side. The
// background colour fills the root where the picture does not show.
//
// The X server keeps only pixels, so what was set is also kept in a private root property and
// read back only while the pixmap it names is still the published one: after another setter,
// the wallpaper is unknown.
class X11Desktop : public CheckedDesktop
{
public:
    // DisplayName as in DISPLAY.
    explicit X11Desktop(QByteArray displayName, X11Upload upload = X11Upload::SharedMemoryWhereOffered);

    QString name() const override;
    bool keepsWallpaper() const override { return false; }
    // The RandR monitors; a picture for each is drawn into its rectangle of the one root pixmap.
    std::vector<DesktopMonitor> monitors() override;
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    QByteArray m_display;
    X11Upload m_upload;
};
