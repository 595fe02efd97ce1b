#pragma once

#include <QImage>

#include "platform/desktop/CheckedDesktop.h"

// Bare X11, whatever the window manager: draws the picture into a pixmap of the root window's
// size, makes it the root background and publishes it the way root setters do
// (_XROOTPMAP_ID and ESETROOT_PMAP_ID), so compositors and terminals pick it up. The pixmap
// published before is freed.
//
// The X server keeps only pixels, so what was set is also kept in a private root property and
// read back only while the pixmap it names is still the published one: after another setter,
// the wallpaper is unknown.
class X11Desktop : public CheckedDesktop
{
public:
    // DisplayName as in DISPLAY.
    explicit X11Desktop(QByteArray DisplayName);

    QString Name() const override;

protected:
    ShownWallpaper Current() override;
    void Show(const ShownWallpaper &Wallpaper) override;

private:
    QByteArray m_display;
    QImage m_canvas; // kept between changes: a warm buffer costs no page faults
};
