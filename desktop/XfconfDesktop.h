// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"

// XFCE: the desktop keeps one picture per monitor and workspace in the xfconf channel
// "xfce4-desktop" (…/last-image and …/image-style under /backdrop); xfdesktop redraws when xfconfd
// tells it they changed. Talked to over D-Bus with typed calls.
class XfconfDesktop : public CheckedDesktop
{
public:
    QString name() const override;

protected:
    // The desktop draws the picture through GDK-PixBuf.
    bool showsWebP() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
};
