#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include "platform/desktop/MappedDesktop.h"

// Draws the picture at Path onto Canvas (the whole screen, QImage::Format_RGB32) the way Style
// places it: Center at its own size in the middle with Background around it, Tile repeated from
// the top-left corner, Stretch over the whole screen.
//
// Only JPEG and BMP files are accepted, recognised by their content. A JPEG is decoded at the
// largest power-of-two reduction that still covers the screen and streamed row by row into the
// canvas, so no full-size bitmap is ever made; Center and Tile decode only the rows and columns
// that show. Pictures over 100 megapixels, JPEGs with more than 100 scans and damaged or cut
// files fail at once with AppError naming the file and the reason.
void RenderWallpaper(const QByteArray &Path, DesktopStyle Style, QRgb Background, QImage &Canvas);
