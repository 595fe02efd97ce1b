// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ComposedMonitors.h"

#include <cstdint>
#include <limits>
#include <sys/mman.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegion>
#include <QtEndian>

#include "picture/WallpaperRender.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"

namespace {

const QString Prefix = QStringLiteral("monitors-");
constexpr qsizetype HeaderBytes = 54;
constexpr size_t HugePage = size_t(2) << 20;

// The pixels of the whole picture, rows one after the other, in memory of their own that starts
// on a 2 MiB boundary and asks for huge pages: a picture across three 1920x1080 monitors is 25 MB,
// whose some 6,000 faults in 4 KiB pages cost several times what writing the file does. The memory
// goes back to the system as soon as the file is written.
class Canvas
{
public:
    explicit Canvas(QSize size)
        : m_size(size)
        , m_bytes(size_t(size.width()) * size_t(size.height()) * 4)
    {
        // The file's header gives its length in 32 bits.
        if (m_bytes > std::numeric_limits<quint32>::max() - size_t(HeaderBytes))
            return;
        // Room to move the start onto a boundary. The last part of a huge page stays in small
        // pages: a whole one would add its unused rest to the peak of memory.
        m_length = m_bytes + HugePage;
        void *memory = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        m_mapping = memory;
        m_bits = reinterpret_cast<uchar *>(
            (reinterpret_cast<std::uintptr_t>(memory) + HugePage - 1) & ~std::uintptr_t(HugePage - 1));
        // Both are hints: without huge pages the canvas works in small ones, and pages not put in
        // place here are faulted in as they are drawn on. Put in place here, they cost one call
        // rather than a fault each (some 400 for the part past the last whole huge page).
        ::madvise(m_bits, m_bytes, MADV_HUGEPAGE);
        ::madvise(m_bits, m_bytes, MADV_POPULATE_WRITE);
    }
    ~Canvas()
    {
        if (m_mapping)
            ::munmap(m_mapping, m_length);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    bool isNull() const { return m_bits == nullptr; }
    QSize size() const { return m_size; }
    qsizetype bytesPerLine() const { return qsizetype(m_size.width()) * 4; }
    QByteArrayView pixels() const
    {
        return QByteArrayView(reinterpret_cast<const char *>(m_bits), qsizetype(m_bytes));
    }

    // The part of the canvas at Rect, drawn on in place: no copy of its own.
    QImage part(const QRect &rect)
    {
        return QImage(m_bits + qsizetype(rect.y()) * bytesPerLine() + qsizetype(rect.x()) * 4, rect.width(),
            rect.height(), bytesPerLine(), QImage::Format_RGB32);
    }

private:
    QSize m_size;
    size_t m_bytes = 0;
    size_t m_length = 0;
    void *m_mapping = nullptr;
    uchar *m_bits = nullptr;
};

// The header of an uncompressed 32-bit BMP stored top to bottom (a negative height), whose rows
// are the canvas's own bytes: blue, green, red and an unused byte, as QImage::Format_RGB32 keeps
// them on this machine. Writing it costs a copy to the disk, where a JPEG or PNG would cost a
// compression as long as a render, for a file that is read once.
QByteArray bmpHeader(QSize size)
{
    QByteArray header(HeaderBytes, '\0');
    char *h = header.data();
    const quint32 pixels = quint32(size.width()) * quint32(size.height()) * 4;
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(HeaderBytes + pixels, h + 2);
    qToLittleEndian<quint32>(HeaderBytes, h + 10); // where the pixels start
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

QByteArray composeMonitors(const std::vector<MonitorWallpaper> &wallpapers, const QString &folder, FileIo &io)
{
    QRect layout;
    for (const MonitorWallpaper &w : wallpapers)
        layout |= w.monitor.geometry;
    if (layout.isEmpty())
        throw AppError(QStringLiteral("The monitors cover no room for a picture"));
    Canvas canvas(layout.size());
    if (canvas.isNull())
        throw AppError(QStringLiteral("Not enough memory for a picture of %1x%2 pixels across the monitors")
                           .arg(layout.width())
                           .arg(layout.height()));
    // Each monitor's render covers its rectangle (a style that leaves bars fills them itself), so
    // only what lies between the monitors is filled here.
    QRegion gaps(QRect(QPoint(0, 0), layout.size()));
    for (const MonitorWallpaper &w : wallpapers)
        gaps -= w.monitor.geometry.translated(-layout.topLeft());
    for (const QRect &gap : gaps)
        canvas.part(gap).fill(qRgb(0, 0, 0));
    for (const MonitorWallpaper &w : wallpapers) {
        QImage part = canvas.part(w.monitor.geometry.translated(-layout.topLeft()));
        renderWallpaper(w.wallpaper.FileName, w.wallpaper.Style, qRgb(0, 0, 0), part);
    }
    if (!QDir().mkpath(folder))
        throw AppError(
            QStringLiteral("Cannot make the folder \"%1\" for the picture across the monitors").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path
        = QDir(folder).filePath(Prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".bmp");
    saveFileDurably(
        path,
        [&canvas](const std::function<void(QByteArrayView)> &write) {
            write(bmpHeader(canvas.size()));
            // The canvas's rows lie one after the other, as the file has them.
            write(canvas.pixels());
        },
        io);
    return QFile::encodeName(path);
}

void removeComposedExcept(const QString &folder, const QByteArray &keep)
{
    // Matched by hand: a name filter would compile a regular expression on every change.
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (!name.startsWith(Prefix) || !name.endsWith(QLatin1String(".bmp")))
            continue;
        const QString path = dir.filePath(name);
        if (QFile::encodeName(path) != keep)
            QFile::remove(path);
    }
}

QByteArray showComposed(const std::vector<MonitorWallpaper> &wallpapers, const QString &folder,
    const std::function<void(const QByteArray &composed)> &show, FileIo &io)
{
    const QByteArray composed = composeMonitors(wallpapers, folder, io);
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
