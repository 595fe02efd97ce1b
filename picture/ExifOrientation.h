// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

// The EXIF orientation a camera records instead of turning the pixels: 1 (as stored) to 8.

// The orientation in a JPEG's APP1 segment (its bytes after the length), or 1 when the segment
// is not EXIF, says nothing, or is damaged.
int exifOrientation(const uchar *app1, size_t size);

// Whether an orientation swaps width and height (a quarter turn, with or without a mirror).
inline bool swapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}
QSize turnedSize(QSize stored, int orientation);
// Where the stored pixel S of a picture of size Stored shows once turned, and back.
QPoint toTurned(QPoint s, QSize stored, int orientation);
QPoint toStored(QPoint t, QSize stored, int orientation);

// Writes stored row Y (Format_RGB32 pixels, Stored.width() of them) into Turned, a picture of
// TurnedSize(Stored) pixels, where the orientation puts it. Feeding every row in turn builds the
// turned picture without a second full-size copy; consecutive rows land in neighbouring columns,
// so the cache lines stay warm.
void putStoredRow(const quint32 *row, int y, QSize stored, int orientation, QImage &turned);
// Row Y of the turned picture, gathered from Stored (Format_RGB32) into Out
// (TurnedSize(Stored.size()).width() pixels): the turned rows one at a time, with no turned copy
// of the whole picture.
void getTurnedRow(const QImage &stored, int orientation, int y, quint32 *out);
