#include "desktop/CheckedDesktop.h"

#include "system/AppError.h"
#include "picture/PictureCheck.h"

void CheckedDesktop::ShowWallpaper(const ShownWallpaper &Wallpaper)
{
    if (CheckWallpaperFile(Wallpaper.FileName) == PictureKind::WebP && !ShowsWebP())
        throw AppError(
            QStringLiteral("Cannot show \"%1\" as the wallpaper: %2 cannot show WebP pictures on this "
                           "system (%3)")
                .arg(QString::fromUtf8(Wallpaper.FileName), Name(), MissingWebPReader()));
    Show(Wallpaper);
}

QString CheckedDesktop::MissingWebPReader() const
{
    return QStringLiteral("GDK-PixBuf has no WebP loader; on Debian it is the package webp-pixbuf-loader");
}
