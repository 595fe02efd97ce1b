#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

// Pictures whose four quarters differ, so that a sample tells which part of the picture landed
// where: top-left red, top-right green, bottom-left blue, bottom-right white.
QImage QuadrantPicture(int width, int height);
QColor QuadrantColour(bool right, bool bottom);

// JPEG bytes written with libjpeg itself (Qt's own writer may be absent).
QByteArray EncodeJpeg(const QImage &picture, int quality = 95);
// A valid grey progressive JPEG with Scans scans (at least 64): one coefficient per scan.
QByteArray ManyScanJpeg(int width, int height, int scans);
// Noise over a smooth gradient: compresses like a photograph, not like a flat test card.
QImage NoisyPicture(int width, int height, quint32 seed, int amplitude = 32);

// A 32-bit BMP with its rows stored top-down and the usual BGR bit-field masks: the layout
// Qt's own writer never makes.
QByteArray EncodeTopDownBmp32(const QImage &picture);

bool WriteBytes(const QByteArray &path, const QByteArray &bytes);

// Whether two colours agree within what JPEG's rounding and resampling allow.
bool Near(QRgb actual, const QColor &expected, int tolerance = 48);

// File names that break anything that passes a path through a shell, a URI or a script.
struct AwkwardName
{
    const char *tag;
    QByteArray name;
};
QList<AwkwardName> AwkwardNames();

// A small JPEG whose header claims 65500 x 65500 pixels: a decoder must refuse it before it
// allocates anything.
QByteArray HugeDimensionJpeg();
