// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/PngReader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

#include "picture/PictureFile.h"

namespace {

// What libpng's callbacks reach through their pointers.
struct PngIo
{
    const PictureFile *file = nullptr;
    qint64 offset = 0;
    bool readFailed = false;
    char message[200] = {};
};

// A longjmp from these callbacks lands in the member function that called libpng, which then
// throws. Those functions own no C++ objects, so nothing is skipped by the jump.
void pngError(png_structp png, png_const_charp text)
{
    auto *io = static_cast<PngIo *>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", text);
    png_longjmp(png, 1);
}

// Warnings are problems libpng has already worked around (a bad ancillary chunk).
void pngWarning(png_structp, png_const_charp) { }

void pngRead(png_structp png, png_bytep out, size_t length)
{
    auto *io = static_cast<PngIo *>(png_get_io_ptr(png));
    qint64 n = 0;
    try {
        n = io->file->readAt(io->offset, out, qint64(length));
    } catch (const PictureError &) {
        io->readFailed = true;
    }
    // No exception may cross libpng's C frames: errors go the C way.
    if (io->readFailed)
        png_error(png, "the file cannot be read");
    if (n != qint64(length))
        png_error(png, "the data is cut short");
    io->offset += n;
}

} // namespace

struct PngReader::State
{
    PngIo io;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QRgb background = 0;
    bool interlaced = false;
    std::vector<uchar> row; // BGRA, as libpng gives it
    std::vector<uchar> whole; // interlaced pictures only
    int next = 0;
};

#define PNG_GUARD                                                                                            \
    if (setjmp(png_jmpbuf(m->png)) != 0)                                                                     \
        m->io.file->fail(                                                                                    \
            QStringLiteral("it cannot be decoded as PNG: %1").arg(QString::fromUtf8(m->io.message)));

PngReader::PngReader(const PictureFile &file, QRgb background)
    : m(std::make_unique<State>())
{
    m->io.file = &file;
    m->background = background;
    m->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m->io, pngError, pngWarning);
    if (!m->png)
        file.fail(QStringLiteral("there is not enough memory to read it"));
    m->info = png_create_info_struct(m->png);
    if (!m->info) {
        png_destroy_read_struct(&m->png, nullptr, nullptr);
        file.fail(QStringLiteral("there is not enough memory to read it"));
    }
    png_set_read_fn(m->png, &m->io, pngRead);
    // The same bound as every other picture, checked by libpng before any row is allocated, and
    // a bound on what any one ancillary chunk may take.
    png_set_user_limits(m->png, 1'000'000, 1'000'000);
    png_set_chunk_malloc_max(m->png, 8 << 20);
    try {
        PNG_GUARD
        png_read_info(m->png, m->info);
        const qint64 w = png_get_image_width(m->png, m->info);
        const qint64 h = png_get_image_height(m->png, m->info);
        if (w * h > MaxPicturePixels)
            file.fail(QStringLiteral("it claims %1x%2 pixels, more than 100 megapixels").arg(w).arg(h));
        m->interlaced = png_get_interlace_type(m->png, m->info) != PNG_INTERLACE_NONE;
        if (m->interlaced && w * h * 4 > MaxWholePngBytes)
            file.fail(QStringLiteral("it is an interlaced PNG of %1x%2 pixels, which needs %3 MiB to decode, "
                                     "more than %4 MiB")
                          .arg(w)
                          .arg(h)
                          .arg(w * h * 4 >> 20)
                          .arg(MaxWholePngBytes >> 20));
        // Whatever is stored, rows come out as 8-bit BGRA.
        png_set_expand(m->png);
        png_set_strip_16(m->png);
        png_set_gray_to_rgb(m->png);
        png_set_bgr(m->png);
        png_set_filler(m->png, 0xff, PNG_FILLER_AFTER);
        if (m->interlaced)
            png_set_interlace_handling(m->png);
        png_read_update_info(m->png, m->info);
        m->row.resize(size_t(w) * 4);
    } catch (...) {
        png_destroy_read_struct(&m->png, &m->info, nullptr);
        throw;
    }
}

PngReader::~PngReader()
{
    png_destroy_read_struct(&m->png, &m->info, nullptr);
}

int PngReader::width() const
{
    return int(png_get_image_width(m->png, m->info));
}

int PngReader::height() const
{
    return int(png_get_image_height(m->png, m->info));
}

bool PngReader::interlaced() const
{
    return m->interlaced;
}

namespace {

// Composes BGRA on the background; opaque pixels, the usual case, are copied as they are.
void composeRow(const uchar *in, int width, QRgb background, uchar *out)
{
    const int bb = qBlue(background);
    const int bg = qGreen(background);
    const int br = qRed(background);
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const int a = in[3];
        if (a == 255) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        } else {
            out[0] = uchar((in[0] * a + bb * (255 - a) + 127) / 255);
            out[1] = uchar((in[1] * a + bg * (255 - a) + 127) / 255);
            out[2] = uchar((in[2] * a + br * (255 - a) + 127) / 255);
        }
        out[3] = 0xff;
    }
}

} // namespace

void PngReader::readWhole()
{
    const size_t stride = size_t(width()) * 4;
    m->whole.resize(stride * size_t(height()));
    std::vector<png_bytep> rows(static_cast<size_t>(height()));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = m->whole.data() + y * stride;
    PNG_GUARD
    png_read_image(m->png, rows.data());
}

void PngReader::readNext()
{
    PNG_GUARD
    png_read_row(m->png, m->row.data(), nullptr);
}

void PngReader::readEnd()
{
    PNG_GUARD
    png_read_end(m->png, nullptr);
}

void PngReader::readRow(uchar *bgrx)
{
    const int w = width();
    const uchar *in = nullptr;
    if (m->interlaced) {
        if (m->whole.empty())
            readWhole();
        in = m->whole.data() + size_t(m->next) * size_t(w) * 4;
    } else {
        readNext();
        in = m->row.data();
    }
    ++m->next;
    composeRow(in, w, m->background, bgrx);
}

void PngReader::finish()
{
    std::vector<uchar> scratch(size_t(width()) * 4);
    while (m->next < height())
        readRow(scratch.data());
    readEnd();
}
