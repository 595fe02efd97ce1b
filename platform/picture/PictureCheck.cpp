#include "platform/picture/PictureCheck.h"

#include "platform/AppError.h"
#include "platform/ImageDecode.h"

void CheckWallpaperFile(const QByteArray &Path)
{
    try {
        // A relative path means something else to a desktop that runs in another folder.
        if (!Path.startsWith('/'))
            throw PictureError(Path, QStringLiteral("it is not an absolute path"));
        PictureReader reader(Path);
    } catch (const PictureError &e) {
        throw AppError(QStringLiteral("Cannot show \"%1\" as the wallpaper: %2")
                           .arg(QString::fromUtf8(Path), e.reason()));
    }
}
