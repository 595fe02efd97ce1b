// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/CheckedDesktop.h"

// KDE Plasma 5 and 6: the shell (plasmashell) keeps a picture per desktop, one desktop per
// screen and activity, and takes changes only as a script of its own, run by
// org.kde.PlasmaShell.evaluateScript over D-Bus. Every desktop gets the picture; the first
// screen's desktop stands for all when read back. A picture for each monitor goes to each
// screen's desktops (the shell's screens, by number, screen 0 the primary one); the primary
// screen's picture reads back.
class PlasmaDesktop : public CheckedDesktop
{
public:
    // imagePluginFolder: where the Qt under the shell finds its image readers. X11Display: the
    // session's X display (Xwayland's under Wayland), whose RandR notices tell that the screens
    // changed; none, and nothing tells.
    explicit PlasmaDesktop(QString imagePluginFolder, QByteArray x11Display = {});
    // That folder for the session's KDE_SESSION_VERSION: Plasma 5 runs on Qt 5, Plasma 6 on Qt 6.
    static QString imagePluginFolder(const QString &sessionVersion);

    QString name() const override;
    std::vector<DesktopMonitor> monitors() override;
    std::unique_ptr<MonitorWatch> watchMonitors() override;

protected:
    // The shell reads pictures through Qt's image plugins, where WebP is an optional one.
    bool showsWebP() const override;
    QString missingWebPReader() const override;
    ShownWallpaper current() override;
    void show(const ShownWallpaper &wallpaper) override;
    void showEach(const std::vector<MonitorWallpaper> &wallpapers) override;

private:
    QString m_imagePluginFolder;
    QByteArray m_x11Display;
};

// The file as the shell's image wallpaper keeps it: a file:// URL in which every byte but
// [A-Za-z0-9-._~/] is percent-encoded, so that no character of the name means anything to a
// URL or a script.
QString plasmaImageUrl(const QByteArray &FileName);
// The file an Image setting names (a file:// URL, or a plain absolute path as older setters
// write), byte for byte; empty when it names no local file.
QByteArray plasmaImageFile(const QString &image);
// Text as a JavaScript string literal in printable ASCII only: every code unit outside it, and
// '"' and '\', written as \uXXXX. Whatever Text holds, it stays data inside the script.
QString plasmaScriptString(const QString &text);
// Runs Script in the session's plasmashell and returns what it print()ed. Throws AppError with
// a readable text when the shell is not running or the script fails.
QString runPlasmaScript(const QString &script);
