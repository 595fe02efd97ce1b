// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/Desktop.h"

// The common half of every real backend: the file is checked before any desktop sees it
// (checkWallpaperFile), so that every backend refuses the same files with the same words, and
// a desktop that silently ignores a file it cannot show is never handed one.
class CheckedDesktop : public Desktop
{
public:
    void showWallpaper(const ShownWallpaper &wallpaper) final;
    ShownWallpaper currentWallpaper() final { return current(); }
    // Every monitor's file is checked before any monitor changes.
    void showWallpapers(const std::vector<MonitorWallpaper> &wallpapers) final;

protected:
    // Whether the desktop can show WebP pictures; the others we read, it always can.
    virtual bool showsWebP() const { return true; }
    // Why it cannot, and what to install, when ShowsWebP() is false.
    virtual QString missingWebPReader() const;
    // What the desktop shows now.
    virtual ShownWallpaper current() = 0;
    // Makes the desktop show a checked file in Style; throws AppError when it cannot.
    virtual void show(const ShownWallpaper &wallpaper) = 0;
    // Makes each monitor show its checked file; a desktop with one picture for all monitors
    // shows the primary monitor's.
    virtual void showEach(const std::vector<MonitorWallpaper> &wallpapers);

private:
    void check(const ShownWallpaper &wallpaper);
};
