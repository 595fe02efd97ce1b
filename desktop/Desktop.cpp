// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/Desktop.h"

#include <algorithm>

// Reduces pictures for several monitors to one for desktops that do not override this, and orders
// monitor lists; an empty list shows nothing.
void Desktop::showWallpapers(const std::vector<MonitorWallpaper> &wallpapers)
{
    if (const MonitorWallpaper *primary = primaryWallpaper(wallpapers))
        showWallpaper(primary->wallpaper);
}

void sortMonitors(std::vector<DesktopMonitor> &monitors)
{
    // Stable, so monitors with the same corner keep the order given. Corners (1920,0), (0,1080),
    // (0,0) become (0,0), (0,1080), (1920,0).
    std::stable_sort(monitors.begin(), monitors.end(), [](const DesktopMonitor &a, const DesktopMonitor &b) {
        if (a.geometry.x() != b.geometry.x())
            return a.geometry.x() < b.geometry.x();
        return a.geometry.y() < b.geometry.y();
    });
}

const MonitorWallpaper *primaryWallpaper(const std::vector<MonitorWallpaper> &wallpapers)
{
    const auto primary = std::find_if(
        wallpapers.begin(), wallpapers.end(), [](const MonitorWallpaper &w) { return w.monitor.primary; });
    if (primary != wallpapers.end())
        return &*primary;
    // Points into the caller's vector, valid only while that stays unchanged.
    return wallpapers.empty() ? nullptr : &wallpapers.front();
}
