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
//
// pcmanfm-qt takes one picture for all monitors over D-Bus (its own picture for each monitor is
// set in its preferences dialog only), and draws it across the monitors together, as one desktop
// window over the whole screen. A picture for each monitor is composed into one picture of the
// whole layout (composeMonitors, kept in CacheFolder, one at a time) and shown stretched, which
// on that window places each monitor's part on its monitor.
class LxqtDesktop : public CheckedDesktop
{
public:
    explicit LxqtDesktop(const SessionEnvironment &environment);
    // pcmanfm-qt's settings file, the folder for our record and pictures, the X display, the
    // folder of the composed picture (none: every monitor shows the primary monitor's picture).
    LxqtDesktop(QString settingsFile, QString stateFolder, QByteArray display, QString cacheFolder = {});

    QString name() const override;
    std::vector<DesktopMonitor> monitors() override;
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    // What pcmanfm-qt shows, as our record and its settings tell.
    ShownWallpaper currentOfDesktop();
    QString recordFile() const;
    QString drawnFile(int number) const;
    QByteArray drawAtScreenSize(
        const ShownWallpaper &wallpaper, const QString &background, const QByteArray &avoid);

    QString m_settingsFile;
    QString m_stateFolder;
    QByteArray m_display;
    QString m_cacheFolder;
    // The composed picture shown last, and the primary monitor's picture in it: what reads back.
    QByteArray m_composed;
    ShownWallpaper m_composedPrimary;
};
