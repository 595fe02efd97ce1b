// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "desktop/Desktop.h"
#include "settings/FileIo.h"

// One picture of a whole layout of monitors, for desktops with one picture for all of them shown
// across the monitors together ("spanned"): the bounding rectangle of the monitors, each one's
// picture drawn into its rectangle in its style, black around them. Kept in Folder as
// "monitors-<time>.bmp" (uncompressed: the desktop reads it once), written durably under a new
// name each time (a desktop that caches pictures by name sees a new one), a band of rows at a time
// as the monitors' renders draw it (the whole picture is never held); returns its path. Throws AppError
// when a picture cannot be drawn or the file cannot be written; nothing is left behind then. Io
// makes the file's system calls.
QByteArray composeMonitors(
    const std::vector<MonitorWallpaper> &wallpapers, const QString &folder, FileIo &io = FileIo::system());

// Removes the composed pictures in Folder other than Keep.
void removeComposedExcept(const QString &folder, const QByteArray &keep);

// Composes Wallpapers in Folder and hands the picture to the desktop with Show; once it is shown,
// the composed pictures shown before are removed, and if Show throws, the new one is. Returns its
// path.
QByteArray showComposed(const std::vector<MonitorWallpaper> &wallpapers, const QString &folder,
    const std::function<void(const QByteArray &composed)> &show, FileIo &io = FileIo::system());
