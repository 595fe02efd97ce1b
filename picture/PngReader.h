// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QImage>
#include <QRgb>

class PictureFile;

// A PNG through libpng, rows streamed top to bottom as BGRX with any transparency composed on
// Background, so that no full-size bitmap is made. Every colour type and depth is taken (palette,
// grey, 16 bits, tRNS). An interlaced PNG cannot be streamed: it is read whole, and refused when
// that would take more than MaxWholePngBytes. Failures, including a truncated file, throw
// PictureError.
class PngReader
{
public:
    static constexpr qint64 MaxWholePngBytes = 128LL << 20;

    PngReader(const PictureFile &file, QRgb background); // reads the header
    ~PngReader();
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    int width() const;
    int height() const;
    bool interlaced() const;
    // The next row, top first: interlaced pictures are read whole on the first call.
    void readRow(uchar *bgrx);
    // Reads the end of the file, so that a picture cut after its last row still counts as cut.
    void finish();

private:
    struct State;
    // The calls into libpng, each alone in its function with libpng's error jump.
    void readWhole();
    void readNext();
    void readEnd();
    std::unique_ptr<State> m;
};
