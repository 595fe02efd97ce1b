// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <webp/encode.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

// Makes picture files for tests: images are drawn in memory, then encoded with libjpeg, libpng or
// libwebp, or written byte by byte as BMP. Most functions take and return plain values, so they
// chain: a drawn picture goes into an encoder, and the encoded bytes can go on into a function
// that patches the size in their header or adds a segment. testPicture() and refusedFiles() put
// files on disk, sharing one temporary folder that is made on first use. Random content comes from
// seeded generators, so the same arguments give the same pixels on each run.
QColor quadrantColour(bool right, bool bottom)
{
    if (!bottom)
        return right ? QColor(0, 200, 0) : QColor(220, 0, 0);
    return right ? QColor(255, 255, 255) : QColor(0, 0, 220);
}

// The halves split by integer division, so an odd size gives the extra column or row to the right
// or bottom: a width of 5 has columns 0 and 1 on the left and 2 to 4 on the right.
QImage quadrantPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = quadrantColour(x >= width / 2, y >= height / 2).rgb();
    }
    return image;
}

QImage noisyPicture(int width, int height, quint32 seed, int amplitude)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded() excludes its limit, hence the + 1: an amplitude of 32 draws 0 to 64 and
            // gives -32 to 32, both ends included.
            const int n = int(random.bounded(quint32(2 * amplitude + 1))) - amplitude;
            // One n shifts all three channels, blue by twice as much around mid grey. The clamps
            // matter at the ends of the gradient: qRgb() keeps only the low 8 bits, so -10 would
            // otherwise become 246.
            row[x] = qRgb(qBound(0, x * 255 / width + n, 255), qBound(0, y * 255 / height + n, 255),
                qBound(0, 128 + n * 2, 255));
        }
    }
    return image;
}

namespace {

// Holds the buffer that jpeg_mem_dest() allocates with malloc and replaces as the output grows,
// which is why free() releases it. The pointer and size are final only after
// jpeg_finish_compress(), and the callers copy the bytes out before this goes out of scope.
struct Sink
{
    unsigned char *data = nullptr;
    unsigned long size = 0;
    ~Sink() { std::free(data); }
};

} // namespace

QByteArray encodeJpeg(const QImage &picture, int quality)
{
    // Only the quality is set; the other defaults give a baseline, Huffman-coded file, which
    // hugeDimensionJpeg() relies on.
    JpegOptions options;
    options.quality = quality;
    return encodeJpegWith(picture, options);
}

QByteArray manyScanJpeg(int width, int height, int scans)
{
    // DC in one scan, then each AC coefficient alone: first at half precision, then refined.
    // Every scan is legal, so only a limit on their number stops the decoder.
    std::vector<jpeg_scan_info> script;
    // The fields are the component count, the component indexes, the first and last coefficient,
    // and the previous and new bit position. This scan sends coefficient 0 in full.
    script.push_back({ 1, { 0, 0, 0, 0 }, 0, 0, 0, 0 });
    for (int k = 1; k <= 63; ++k)
        script.push_back({ 1, { 0, 0, 0, 0 }, k, k, 0, 1 });
    // The script already holds 64 scans here, so a smaller request still gives 64. Asking for 100
    // adds 36 refinements, for coefficients 1 to 36; the others stay at half precision.
    for (int k = 1; k <= 63 && int(script.size()) < scans; ++k)
        script.push_back({ 1, { 0, 0, 0, 0 }, k, k, 1, 0 });
    // Refinements past 127 scans are not legal: the caller asks for at most that.

    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    Sink sink;
    jpeg_mem_dest(&cinfo, &sink.data, &sink.size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // Set after jpeg_set_defaults(), which clears any scan script. libjpeg keeps only the pointer,
    // so the vector must live until compression has finished.
    cinfo.scan_info = script.data();
    cinfo.num_scans = int(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uchar> row(static_cast<size_t>(width));
    QRandomGenerator random(7);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (auto &v : row)
            v = uchar(random.bounded(256u));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // With several scans libjpeg holds back the coefficients of the whole picture and writes the
    // remaining scans here, so the sink is incomplete before this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return QByteArray(reinterpret_cast<const char *>(sink.data), qsizetype(sink.size));
}

QByteArray encodeTopDownBmp32(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // File header, info header and three colour masks: 66 bytes, which is also where the pixels
    // start. A 2 x 2 picture makes a file of 66 + 16 = 82 bytes.
    const quint32 headerSize = 14 + 40 + 12;
    const quint32 pixelBytes = quint32(rgb.width()) * quint32(rgb.height()) * 4;
    QByteArray out;
    // BMP numbers are little-endian, so the low byte goes first, whatever the machine's own order.
    const auto put16 = [&out](quint16 v) {
        out.append(char(v & 0xff)).append(char(v >> 8));
    };
    const auto put32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    out.append("BM");
    put32(headerSize + pixelBytes);
    put32(0);
    put32(headerSize);
    put32(40);
    put32(quint32(rgb.width()));
    put32(quint32(-rgb.height())); // negative: top-down
    put16(1);
    put16(32);
    put32(3); // bit fields
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    put32(0x00ff0000u);
    put32(0x0000ff00u);
    put32(0x000000ffu);
    // On a little-endian machine a QRgb lies in memory as blue, green, red, alpha, which is what
    // the masks above describe, so rows are copied unchanged. Four bytes per pixel leave no row
    // padding to add.
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 4);
    return out;
}

// Replaces a file that is already there. False when it cannot be opened or takes fewer bytes than
// given. The path is read as UTF-8 text, while testPicture() hands its bytes to open() directly.
bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Compares each channel on its own, limit included, and ignores alpha: for an expected 220 and a
// tolerance of 48, 172 still passes and 171 does not.
bool near(QRgb actual, const QColor &expected, int tolerance)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance
        && qAbs(qGreen(actual) - expected.green()) <= tolerance
        && qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

QList<AwkwardName> awkwardNames()
{
    // Each name shows its own kind of mishandling: a shell that expands one of the "touch" names
    // leaves a file called INJECTED, percent-decoding turns "%41" into "A", and "--help.jpg"
    // without a folder before it reads as an option.
    return {
        { "space", "two words.jpg" },
        { "double space", "two  spaces .jpg" },
        { "single quote", "it's.jpg" },
        { "double quote", "say \"cheese\".jpg" },
        { "$HOME", "$HOME.jpg" },
        { "command substitution", "$(touch INJECTED).jpg" },
        { "backtick", "`touch INJECTED`.jpg" },
        { "semicolon and ampersand", "a; touch INJECTED & b.jpg" },
        { "hash", "hash #1.jpg" },
        { "percent", "100%41 %.jpg" },
        { "question mark", "what?q=2.jpg" },
        { "newline", "line\nbreak.jpg" },
        { "tab and backslash", "tab\tback\\slash.jpg" },
        { "UTF-8", "\xc3\x89t\xc3\xa9 \xe6\xb5\xb7.jpg" },
        { "leading dash", "--help.jpg" },
        { "glob", "*.jpg" },
    };
}

QByteArray hugeDimensionJpeg()
{
    QByteArray huge = encodeJpeg(quadrantPicture(16, 16));
    // FF C0 marks a baseline frame header. After it come two length bytes and one precision byte,
    // so the height is at +5 and the width at +7, high byte first: FF DC is 255 * 256 + 220 =
    // 65500.
    const qsizetype sof = huge.indexOf("\xff\xc0");
    huge[sof + 5] = char(0xff); // height 65500
    huge[sof + 6] = char(0xdc);
    huge[sof + 7] = char(0xff); // width 65500
    huge[sof + 8] = char(0xdc);
    return huge;
}

QByteArray testPicture(const QByteArray &name)
{
    // One folder for the whole process, removed when statics are destroyed at exit, so returned
    // paths hold until then. Asking for the same name again rewrites that file.
    static QTemporaryDir dir;
    static const QByteArray jpeg = encodeJpeg(quadrantPicture(16, 16));
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    // The name's bytes as they are: QFile would want them as text.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const bool ok = ::write(fd, jpeg.constData(), size_t(jpeg.size())) == jpeg.size();
        ::close(fd);
        if (ok)
            return path;
    }
    // qFatal() ends the process, so a caller never gets a path to a file that was not fully
    // written.
    qFatal("cannot write the test picture %s", path.constData());
}

QByteArray encodeJpegWith(const QImage &picture, const JpegOptions &options)
{
    // Three bytes per pixel in the order red, green, blue: the layout that JCS_RGB with three
    // components reads.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    // The error handler must be in place before jpeg_create_compress(), which may already report
    // through it. The standard one exits the process on a fatal error.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    Sink sink;
    jpeg_mem_dest(&cinfo, &sink.data, &sink.size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the coding options, so quality,
    // progression and arithmetic coding have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fetched one at a time because QImage pads each to a multiple of 4 bytes;
        // libjpeg only reads them, despite the non-const type. jpeg_write_scanlines() advances
        // next_scanline, which ends the loop.
        JSAMPROW row = const_cast<uchar *>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return QByteArray(reinterpret_cast<const char *>(sink.data), qsizetype(sink.size));
}

QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    // The first start-of-frame marker: C0 to CF except the table markers C4, C8 and CC.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xff && m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            // Height comes before width, each 16 bits with the high byte first, so 65535 is the
            // largest size that fits: 30000 is stored as 75 30. The loop's bound keeps i + 8
            // inside the array.
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xff);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xff);
            return jpeg;
        }
    }
    // Without a frame header the bytes go back unchanged.
    return jpeg;
}

QByteArray withExifOrientation(const QByteArray &jpeg, int orientation)
{
    // Big-endian TIFF with one IFD entry: tag 0x0112, SHORT, count 1.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    // A SHORT sits at the front of the four-byte value field, and the rest is zero: orientation 6
    // becomes 00 06 00 00.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment length counts its own two bytes but not the marker: 6 bytes of "Exif" header and
    // 26 of TIFF give 34, stored as 00 22.
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    // The segment goes straight after the two-byte start-of-image marker, ahead of every other
    // segment.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray encodePaletteBmp(
    int width, int height, int bitsPerPixel, const QList<QRgb> &colours, const QByteArray &pixels, bool rle8)
{
    QByteArray out;
    const auto put16 = [&out](quint16 v) {
        out.append(char(v & 0xff)).append(char(v >> 8));
    };
    const auto put32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    // The pixels follow the palette as given, not the palette the bit depth would allow: 3 colours
    // put them at 54 + 12 = 66.
    const quint32 offset = 14 + 40 + quint32(colours.size()) * 4;
    out.append("BM");
    put32(offset + quint32(pixels.size()));
    put32(0);
    put32(offset);
    put32(40);
    put32(quint32(width));
    // A positive height means rows stored bottom-up, so Pixels must begin with the bottom row.
    // They are appended as they are; padding uncompressed rows to 4 bytes is up to the caller.
    put32(quint32(height));
    put16(1);
    put16(quint16(bitsPerPixel));
    put32(rle8 ? 1 : 0);
    put32(quint32(pixels.size()));
    put32(2835);
    put32(2835);
    put32(0); // as many colours as the depth allows: more than the file holds
    put32(0);
    for (QRgb c : colours) {
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    out += pixels;
    return out;
}

QList<RefusedFile> refusedFiles()
{
    // Called for its folder: the files below are made beside this one. The folder and the FIFO
    // stay in place when the list is asked for again.
    const QByteArray good = testPicture("refused-good.jpg");
    const QByteArray dir = good.left(good.lastIndexOf('/') + 1);
    const QByteArray folder = dir + "folder.jpg";
    ::mkdir(folder.constData(), 0755);
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang; it has to be
    // refused by its file type.
    const QByteArray fifo = dir + "fifo.jpg";
    ::mkfifo(fifo.constData(), 0644);
    const QByteArray text = dir + "text.jpg";
    writeBytes(text, "GIF89a, or any text at all");
    const QByteArray huge = dir + "huge.jpg";
    writeBytes(huge, hugeDimensionJpeg());
    return {
        { "missing", dir + "gone.jpg", QStringLiteral("No such file or directory") },
        { "relative", "relative/sea.jpg", QStringLiteral("it is not an absolute path") },
        { "folder", folder, QStringLiteral("it is a folder, not a picture file") },
        { "FIFO", fifo, QStringLiteral("it is a FIFO (named pipe), not a picture file") },
        { "not a picture", text, QStringLiteral("it is not a JPEG, BMP, PNG or WebP picture") },
        { "huge dimensions", huge, QStringLiteral("it claims 65500x65500 pixels, more than 100 megapixels") },
    };
}

namespace {

// libpng calls this for each piece of output; the pointer is the QByteArray given to
// png_set_write_fn().
void appendPng(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Present though empty: given no flush function, libpng would use its own, which treats the
// pointer as a FILE.
void flushPng(png_structp) { }

} // namespace

QByteArray encodePng(const QImage &picture, bool interlaced)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage rgb = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failed encode ends as an empty array.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_IHDR(png, info, png_uint_32(rgb.width()), png_uint_32(rgb.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // png_write_image() takes a pointer to every row and runs all the Adam7 passes itself. The
    // pointers lead into rgb, which must stay alive and unchanged until then.
    std::vector<png_bytep> rows(static_cast<size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgb.constScanLine(y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray encodeWebp(const QImage &picture, bool lossless, int quality)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless ? 1 : 0;
    config.quality = float(quality);
    // Fast, yet able to fit a large noisy picture's modes into the first partition's 512 KB.
    config.method = 2;
    config.partition_limit = 100;
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Chosen before the import, which converts the pixels to the form asked for here: ARGB for
    // lossless, YUV for lossy.
    pic.use_argb = lossless ? 1 : 0;
    pic.width = rgba.width();
    pic.height = rgba.height();
    // The RGBX import ignores the fourth byte, so an opaque picture gets no alpha channel.
    if (picture.hasAlphaChannel())
        WebPPictureImportRGBA(&pic, rgba.constBits(), int(rgba.bytesPerLine()));
    else
        WebPPictureImportRGBX(&pic, rgba.constBits(), int(rgba.bytesPerLine()));
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    // The writer's memory is separate from the picture's and is released below, so the bytes are
    // copied first. A failed encode gives an empty array.
    QByteArray out
        = ok ? QByteArray(reinterpret_cast<const char *>(writer.mem), qsizetype(writer.size)) : QByteArray();
    WebPMemoryWriterClear(&writer);
    return out;
}

QByteArray withPngSize(QByteArray png, int width, int height)
{
    // IHDR's data starts at 16: width and height, big-endian; its CRC covers type and data.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(quint32(width) >> (24 - 8 * i));
        png[20 + i] = char(quint32(height) >> (24 - 8 * i));
    }
    // The CRC-32 of the PNG format: it starts with all bits set and is inverted at the end. It
    // covers bytes 12 to 28, the 4 of the type and 13 of data, and is stored from byte 29.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= uchar(png[i]);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}
