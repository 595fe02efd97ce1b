#pragma once

#include <QByteArray>

#include "desktop/WallpaperStyle.h"

// One entry of the collection. Texts are the system's 8-bit strings (UTF-8 here), kept as bytes
// so that any stored name or path survives a load and a save unchanged.
struct TWallpaperItem
{
    QByteArray Name;
    QByteArray FileName;
    TWallpaperStyle Style = WallpaperStyle::Center;
};
