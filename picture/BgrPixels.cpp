// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/BgrPixels.h"

#include <QtEndian>

namespace {

// Four pixels from three little-endian words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
void unpackScalar(const uchar *in, int n, quint32 *out)
{
    constexpr quint32 opaque = 0xff000000u;
    int i = 0;
    // With n = 6 one step takes pixels 0 to 3 and the loop below the last two, so nothing past 3 *
    // n bytes is read.
    for (; i + 4 <= n; i += 4, in += 12) {
        const quint32 w0 = qFromLittleEndian<quint32>(in);
        const quint32 w1 = qFromLittleEndian<quint32>(in + 4);
        const quint32 w2 = qFromLittleEndian<quint32>(in + 8);
        out[i] = opaque | (w0 & 0xffffff);
        // Blue is the top byte of w0, green and red the low half of w1, moved up one byte.
        out[i + 1] = opaque | w0 >> 24 | (w1 & 0xffff) << 8;
        out[i + 2] = opaque | w1 >> 16 | (w2 & 0xff) << 16;
        out[i + 3] = opaque | w2 >> 8;
    }
    for (; i < n; ++i, in += 3)
        out[i] = opaque | quint32(in[2]) << 16 | quint32(in[1]) << 8 | in[0];
}

} // namespace

const BgrUnpacker &scalarBgrUnpacker()
{
    static const BgrUnpacker unpacker { "scalar", unpackScalar, unpackScalar };
    return unpacker;
}

std::vector<BgrUnpacker> supportedBgrUnpackers()
{
    std::vector<BgrUnpacker> unpackers = vectorBgrUnpackers();
    // Keeps the list from being empty, which fastestBgrUnpacker() relies on for front().
    unpackers.push_back(scalarBgrUnpacker());
    return unpackers;
}

const BgrUnpacker &fastestBgrUnpacker()
{
    // The list is temporary, so its first entry is copied.
    static const BgrUnpacker fastest = supportedBgrUnpackers().front();
    return fastest;
}
