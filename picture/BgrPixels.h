// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QtGlobal>

// 24-bit pixels as a BMP stores them (blue, green, red bytes) widened to the 32-bit BGRX pixels
// the screen takes (QImage::Format_RGB32, the X byte 0xff). Every unpacker gives exactly the same
// pixels; the vector ones only make more of them at a time.
struct BgrUnpacker
{
    const char *name;
    // Count pixels from Bgr (3 * Count bytes, nothing read past them) into Out, for a caller that
    // reads them again at once.
    void (*unpack)(const uchar *bgr, int count, quint32 *out);
    // The same, for rows this process hands on without reading them (to the X server, which
    // reads them from another core, or into a canvas far larger than the cache): where Out is
    // aligned for it, the pixels are written past the cache.
    void (*unpackHandedOn)(const uchar *bgr, int count, quint32 *out);
};

// The plain C++ unpacker: the reference every other must match.
const BgrUnpacker &scalarBgrUnpacker();
// Every unpacker this CPU can run, the fastest first, the scalar one last.
std::vector<BgrUnpacker> supportedBgrUnpackers();
// The fastest this CPU can run, chosen once.
const BgrUnpacker &fastestBgrUnpacker();

// The vector unpackers of this build's processor family that this CPU can run, fastest first
// (none on a family without any).
std::vector<BgrUnpacker> vectorBgrUnpackers();
