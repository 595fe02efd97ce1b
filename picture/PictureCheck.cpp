// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/PictureCheck.h"

#include "picture/ImageDecode.h"
#include "system/AppError.h"

PictureKind checkWallpaperFile(const QByteArray &path)
{
    try {
        // A relative path means something else to a desktop that runs in another folder.
        if (!path.startsWith('/'))
            throw PictureError(path, QStringLiteral("it is not an absolute path"));
        auto file = std::make_unique<PictureFile>(path);
        const PictureKind kind = file->kind();
        PictureReader reader(std::move(file));
        return kind;
    } catch (const PictureError &e) {
        throw AppError(QStringLiteral("Cannot show \"%1\" as the wallpaper: %2")
                           .arg(QString::fromUtf8(path), e.reason()));
    }
}
