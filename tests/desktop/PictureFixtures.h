// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

// Pictures whose four quarters differ, so that a sample tells which part of the picture landed
// where: top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrantPicture(int width, int height);
QColor quadrantColour(bool right, bool bottom);

// JPEG bytes written with libjpeg itself (Qt's own writer may be absent).
QByteArray encodeJpeg(const QImage &picture, int quality = 95);
// A valid grey progressive JPEG with Scans scans (at least 64): one coefficient per scan.
QByteArray manyScanJpeg(int width, int height, int scans);
// Noise over a smooth gradient: compresses like a photograph, not like a flat test card.
QImage noisyPicture(int width, int height, quint32 seed, int amplitude = 32);

// A 32-bit BMP with its rows stored top-down and the usual BGR bit-field masks: the layout
// Qt's own writer never makes.
QByteArray encodeTopDownBmp32(const QImage &picture);

bool writeBytes(const QByteArray &path, const QByteArray &bytes);

// Whether two colours agree within what JPEG's rounding and resampling allow.
bool near(QRgb actual, const QColor &expected, int tolerance = 48);

// File names that break anything that passes a path through a shell, a URI or a script.
struct AwkwardName
{
    const char *tag;
    QByteArray name;
};
QList<AwkwardName> awkwardNames();

// A small JPEG whose header claims 65500 x 65500 pixels: a decoder must refuse it before it
// allocates anything.
QByteArray hugeDimensionJpeg();

// A real picture (a small JPEG) named Name in a folder of the test's own, made on first use:
// every desktop refuses a file that is not there. Name may hold any byte but "/" and NUL.
QByteArray testPicture(const QByteArray &name);

// JPEG bytes written the way cameras and editors also write them.
struct JpegOptions
{
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
};
QByteArray encodeJpegWith(const QImage &picture, const JpegOptions &options);
// The same JPEG with the size in its frame header changed: a few hundred bytes that claim a
// huge picture, whose missing data the decoder fills in.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height);
// The same JPEG with an EXIF block that records Orientation (1 to 8).
QByteArray withExifOrientation(const QByteArray &jpeg, int orientation);

// A BMP with a palette of Colours (as many entries as given, whatever the bit depth says) and
// Pixels as the file's pixel bytes: uncompressed rows, or RLE8 codes when Rle8.
QByteArray encodePaletteBmp(int width, int height, int bitsPerPixel, const QList<QRgb> &colours,
    const QByteArray &pixels, bool rle8 = false);

// Files that every desktop refuses before it is told anything, made in TestPicture's folder,
// with the reason each must give.
struct RefusedFile
{
    const char *tag;
    QByteArray path;
    QString reason;
};
QList<RefusedFile> refusedFiles();

// PNG bytes written with libpng: RGBA when the picture has an alpha channel, else RGB;
// interlaced (Adam7) when asked.
QByteArray encodePng(const QImage &picture, bool interlaced = false);
// WebP bytes written with libwebp: lossy at Quality (and fast), or lossless; with alpha when
// the picture has an alpha channel.
QByteArray encodeWebp(const QImage &picture, bool lossless = false, int quality = 90);
// The same PNG with the size in its header changed (and the header's checksum made right).
QByteArray withPngSize(QByteArray png, int width, int height);
