// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include "picture/PictureFile.h"

// The one check every desktop backend makes before the desktop is told anything: Path must be
// an absolute path to a readable regular file whose header is that of a picture we read. Throws
// AppError "Cannot show "<path>" as the wallpaper: <reason>", the same words on every desktop.
// Reads the header only; damage further in is for whoever decodes the picture. Returns the kind.
PictureKind checkWallpaperFile(const QByteArray &path);
