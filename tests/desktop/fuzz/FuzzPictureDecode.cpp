// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer on the picture decoders: any bytes, read the two ways the program reads a picture
// (the preview's reduced read, the root's render in each style), must end in a picture or in
// PictureError: no crash, no sanitizer report, no runaway time or memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QImage>

#include "picture/ImageDecode.h"
#include "picture/WallpaperRender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        PictureReader reader(std::make_unique<PictureFile>("fuzz", bytes));
        reader.setBackground(qRgb(10, 20, 30));
        (void)reader.read(QSize(40, 30));
    } catch (const PictureError &) { }
    for (DesktopStyle style : { DesktopStyle::Center, DesktopStyle::Tile, DesktopStyle::Stretch,
             DesktopStyle::Fit, DesktopStyle::Fill }) {
        try {
            const PictureFile file("fuzz", bytes);
            QImage canvas(64, 48, QImage::Format_RGB32);
            renderWallpaper(file, style, qRgb(10, 20, 30), canvas);
        } catch (const PictureError &) { }
    }
    return 0;
}
