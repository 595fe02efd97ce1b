#include "desktop/ComposedMonitors.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "picture/WallpaperRender.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"

namespace {

const QString Prefix = QStringLiteral("monitors-");
// Sharp enough that edges and small text in the pictures survive, a fraction of PNG's size and
// time for a photograph.
constexpr int Quality = 92;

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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(Quality);
    if (!writer.write(canvas))
        throw AppError(
            QStringLiteral("Cannot make the picture across the monitors: %1").arg(writer.errorString()));
    canvas = QImage();

    if (!QDir().mkpath(folder))
        throw AppError(
            QStringLiteral("Cannot make the folder \"%1\" for the picture across the monitors").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path
        = QDir(folder).filePath(Prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".jpg");
    saveFileDurably(path, bytes);
    return QFile::encodeName(path);
}

void removeComposedExcept(const QString &folder, const QByteArray &keep)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ Prefix + QStringLiteral("*.jpg") }, QDir::Files)) {
        const QString path = dir.filePath(name);
        if (QFile::encodeName(path) != keep)
            QFile::remove(path);
    }
}
