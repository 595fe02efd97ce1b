// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "desktop/CheckedDesktop.h"
#include "desktop/DesktopSelector.h"

// LXDE: pcmanfm draws the desktop, and its command line is the only way to give it a picture:
// `pcmanfm --profile=LXDE --set-wallpaper=FILE --wallpaper-mode=MODE` hands the request to the
// running desktop over pcmanfm's own socket and returns; the desktop then writes the picture
// into $XDG_CONFIG_HOME/pcmanfm/LXDE/desktop-items-0.conf ([*] wallpaper=, wallpaper_mode=),
// which is where the result is read.
//
// The command runs from an argument vector, never through a shell, and only while the desktop's
// socket exists: without a desktop, pcmanfm itself becomes one that shows "Desktop manager is not
// active." and never ends. It gets a time limit all the same and is killed (SIGKILL, by its
// process id) when it overstays. pcmanfm writes the name into its file as it is, so a name with
// a line break would break the file: such names are refused.
//
// pcmanfm's command line sets one picture for all monitors. A picture for each monitor is
// composed into one picture of the whole layout (composeMonitors, kept in CacheFolder, one at a
// time) and shown in pcmanfm's "screen" mode, which stretches one picture across the monitors
// together. The monitors are those of the X display X11Display; without one, every monitor shows
// the primary monitor's picture.
class LxdeDesktop : public CheckedDesktop
{
public:
    explicit LxdeDesktop(const SessionEnvironment &environment);
    // pcmanfm's desktop file, its socket, and how long the command and the desktop may take;
    // the X display whose monitors take a picture each, and the folder of the composed picture.
    LxdeDesktop(QString configFile, QString socketFile, std::chrono::milliseconds timeLimit,
        QByteArray x11Display = {}, QString cacheFolder = {});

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
    // Hands FileName to the desktop in pcmanfm's Mode and waits until the desktop keeps it.
    void hand(const QByteArray &fileName, const QByteArray &mode);

    QString m_configFile;
    QString m_socketFile;
    std::chrono::milliseconds m_timeLimit;
    QByteArray m_x11Display;
    QString m_cacheFolder;
    // The composed picture shown last, and the primary monitor's picture in it: what reads back.
    QByteArray m_composed;
    ShownWallpaper m_composedPrimary;
};

// Where pcmanfm's socket lives for a display: $XDG_RUNTIME_DIR/pcmanfm-socket-<host>-<number>
// (":0" gives "pcmanfm-socket--0").
QString pcmanfmSocketFile(const SessionEnvironment &environment);
