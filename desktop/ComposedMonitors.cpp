// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ComposedMonitors.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include "picture/WallpaperRender.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"

namespace {

const QString Prefix = QStringLiteral("monitors-");

// The header of an uncompressed 32-bit BMP stored top to bottom (a negative height), whose rows
// are the canvas's own bytes: blue, green, red and an unused byte, as QImage::Format_RGB32 keeps
// them on this machine. Writing it costs a copy to the disk, where a JPEG or PNG would cost a
// compression as long as a render, for a file that is read once.
QByteArray bmpHeader(QSize size)
{
    QByteArray header(54, '\0');
    char *h = header.data();
    const quint32 pixels = quint32(size.width()) * quint32(size.height()) * 4;
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(54 + pixels, h + 2);
    qToLittleEndian<quint32>(54, h + 10); // where the pixels start
    qToLittleEndian<quint32>(40, h + 14); // BITMAPINFOHEADER
    qToLittleEndian<qint32>(size.width(), h + 18);
    qToLittleEndian<qint32>(-size.height(), h + 22);
    qToLittleEndian<quint16>(1, h + 26); // planes
    qToLittleEndian<quint16>(32, h + 28); // bits per pixel; compression 0 (none) follows
    qToLittleEndian<quint32>(pixels, h + 34);
    qToLittleEndian<qint32>(3780, h + 38); // 96 dots per inch
    qToLittleEndian<qint32>(3780, h + 42);
    return header;
}

} // namespace

QByteArray composeMonitors(const std::vector<MonitorWallpaper> &wallpapers, const QString &folder)
{
    QRect layout;
    for (const MonitorWallpaper &w : wallpapers)
        layout |= w.monitor.geometry;
    if (layout.isEmpty())
        throw AppError(QStringLiteral("The monitors cover no room for a picture"));
    QImage canvas(layout.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        throw AppError(QStringLiteral("Not enough memory for a picture of %1x%2 pixels across the monitors")
                           .arg(layout.width())
                           .arg(layout.height()));
    canvas.fill(Qt::black);
    for (const MonitorWallpaper &w : wallpapers) {
        // Drawn straight into the monitor's part of the whole picture: no copy of its own.
        const QRect m = w.monitor.geometry.translated(-layout.topLeft());
        QImage part(canvas.bits() + qsizetype(m.y()) * canvas.bytesPerLine() + qsizetype(m.x()) * 4,
            m.width(), m.height(), canvas.bytesPerLine(), QImage::Format_RGB32);
        renderWallpaper(w.wallpaper.FileName, w.wallpaper.Style, qRgb(0, 0, 0), part);
    }
    if (!QDir().mkpath(folder))
        throw AppError(
            QStringLiteral("Cannot make the folder \"%1\" for the picture across the monitors").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path
        = QDir(folder).filePath(Prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".bmp");
    saveFileDurably(path, [&canvas](const std::function<void(QByteArrayView)> &write) {
        write(bmpHeader(canvas.size()));
        // The rows lie one after the other: the canvas is written as it is, some rows at a time.
        constexpr int Rows = 64;
        for (int y = 0; y < canvas.height(); y += Rows) {
            const int n = std::min(Rows, canvas.height() - y);
            write(QByteArrayView(reinterpret_cast<const char *>(canvas.constScanLine(y)),
                qsizetype(n) * canvas.bytesPerLine()));
        }
    });
    return QFile::encodeName(path);
}

void removeComposedExcept(const QString &folder, const QByteArray &keep)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ Prefix + QStringLiteral("*.bmp") }, QDir::Files)) {
        const QString path = dir.filePath(name);
        if (QFile::encodeName(path) != keep)
            QFile::remove(path);
    }
}

QByteArray showComposed(const std::vector<MonitorWallpaper> &wallpapers, const QString &folder,
    const std::function<void(const QByteArray &composed)> &show)
{
    const QByteArray composed = composeMonitors(wallpapers, folder);
    try {
        show(composed);
    } catch (...) {
        QFile::remove(QFile::decodeName(composed));
        throw;
    }
    // One composed picture at a time: the one shown before goes once this one is set.
    removeComposedExcept(folder, composed);
    return composed;
}
