// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"
#include "desktop/DesktopSelector.h"

// LXQt: pcmanfm-qt draws the desktop. It takes a picture and a mode over D-Bus
// (org.pcmanfm.Application.setWallpaper) and names the picture in its settings file
// ($XDG_CONFIG_HOME/pcmanfm-qt/lxqt/settings.conf, [Desktop] Wallpaper=).
//
// pcmanfm-qt 1.2 does not keep the mode it is told: its WallpaperMode= stays the mode it started
// with (its "saved" mode), and a request for that mode once another one was shown is taken as
// "no change", so the picture appears in the mode shown last; nothing short of its preferences
// dialog or a restart brings the saved mode back. Hence:
// - we keep our own record of what we had it show: the picture, the style, the mode it was
//   given, and which pcmanfm-qt was told (the bus's id and the service's unique name, so that a
//   restarted pcmanfm-qt, which starts from its file again, is not taken for the one we told);
// - when the style asked is the saved mode while another may be shown, the picture is drawn in
//   that style at the size of the screen into a file of ours, and pcmanfm-qt is given that file
//   in another mode: a picture the size of the screen looks the same in every mode.
// The record and that picture live under $XDG_STATE_HOME/Orvendale, written durably: they
// outlive this program (a restarted Tapestrel still reads the style right, and the next login's
// pcmanfm-qt still finds the picture), and they are state about the desktop, not settings.
class LxqtDesktop : public CheckedDesktop
{
public:
    explicit LxqtDesktop(const SessionEnvironment &environment);
    // pcmanfm-qt's settings file, the folder for our record and pictures, the X display.
    LxqtDesktop(QString settingsFile, QString stateFolder, QByteArray display);

    QString name() const override;

protected:
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;

private:
    QString recordFile() const;
    QString drawnFile(int number) const;
    QByteArray drawAtScreenSize(
        const ShownWallpaper &wallpaper, const QString &background, const QByteArray &avoid);

    QString m_settingsFile;
    QString m_stateFolder;
    QByteArray m_display;
};
