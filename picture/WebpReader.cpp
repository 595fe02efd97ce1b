// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/WebpReader.h"

#include <webp/decode.h>

#include "picture/PictureFile.h"

// Decodes a WebP picture through libwebp into an opaque QImage. The constructor loads the file
// into m_bytes and checks its header against the limits before any pixel memory is allocated.
// read() then decodes those same bytes straight into the image's own memory and blends what is
// transparent with the background. Failures go through PictureFile::fail(), which throws, so the
// code after such a call relies on the check having passed.
WebpReader::WebpReader(const PictureFile &file)
    : m_file(file)
{
    if (file.size() > MaxFileBytes)
        file.fail(QStringLiteral("the WebP file is %1 MiB, more than %2 MiB")
                      .arg(file.size() >> 20)
                      .arg(MaxFileBytes >> 20));
    m_bytes = file.readAll();
    WebPBitstreamFeatures features;
    const auto *data = reinterpret_cast<const uint8_t *>(m_bytes.constData());
    if (WebPGetFeatures(data, size_t(m_bytes.size()), &features) != VP8_STATUS_OK)
        file.fail(QStringLiteral("it cannot be decoded as WebP: the header is damaged or cut short"));
    if (features.has_animation)
        file.fail(QStringLiteral("it is an animated WebP, which cannot be a wallpaper"));
    const qint64 pixels = qint64(features.width) * features.height;
    if (pixels > MaxPicturePixels)
        file.fail(QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels")
                      .arg(features.width)
                      .arg(features.height));
    // Format 2 is lossless in libwebp's numbering. At four bytes a pixel, 8000x5000 needs
    // 160,000,000 bytes, which is reported as 152 MiB and refused.
    if (features.format == 2 && pixels * 4 > MaxLosslessBytes)
        file.fail(QStringLiteral(
            "it is a lossless WebP of %1x%2 pixels, which needs %3 MiB to decode, more than %4 MiB")
                      .arg(features.width)
                      .arg(features.height)
                      .arg(pixels * 4 >> 20)
                      .arg(MaxLosslessBytes >> 20));
    m_size = QSize(features.width, features.height);
}

QImage WebpReader::read(QRect part, QSize size, QRgb background)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        m_file.fail(QStringLiteral("there is not enough memory for %1x%2 pixels")
                        .arg(size.width())
                        .arg(size.height()));
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        m_file.fail(QStringLiteral("the WebP decoder does not match the one it was built for"));
    // libwebp crops before it scales, so the scaled size below applies to the cropped part, not to
    // the whole picture.
    if (part != QRect(QPoint(0, 0), m_size)) {
        config.options.use_cropping = 1;
        config.options.crop_left = part.x();
        config.options.crop_top = part.y();
        config.options.crop_width = part.width();
        config.options.crop_height = part.height();
    }
    if (size != part.size()) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    // Premultiplied BGRA in memory is QImage's premultiplied ARGB32, written in place.
    config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status
        = WebPDecode(reinterpret_cast<const uint8_t *>(m_bytes.constData()), size_t(m_bytes.size()), &config);
    // Frees only what libwebp allocated itself; the external pixels stay with the image. It runs
    // before the status check because fail() throws.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        m_file.fail(QStringLiteral("it cannot be decoded as WebP: the data is damaged, cut short or of an "
                                   "unsupported kind (status %1)")
                        .arg(int(status)));
    // Transparent parts show the background; the picture is opaque from here on.
    const quint32 bg = background;
    for (int y = 0; y < image.height(); ++y) {
        auto *p = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 c = p[x];
            const quint32 a = c >> 24;
            if (a == 255)
                continue;
            // The colour is already multiplied by its alpha, so only the background is weighted.
            // With a = 128, red 64 over background red 255 gives 64 + (255 * 127 + 127) / 255 = 64
            // + 127 = 191.
            const auto mix = [a, c, bg](int shift) {
                return (((c >> shift) & 0xff) + (((bg >> shift) & 0xff) * (255 - a) + 127) / 255) & 0xff;
            };
            p[x] = 0xff000000u | mix(16) << 16 | mix(8) << 8 | mix(0);
        }
    }
    // Only the format label changes: the pixel layout is the same, and the loop has left every
    // alpha at 255.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}
