// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ComposedMonitors.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegion>
#include <QtEndian>

#include "picture/ShownRows.h"
#include "picture/WallpaperRender.h"
#include "settings/DurableFile.h"
#include "system/AppError.h"
#include "system/LargeBlock.h"

namespace {

const QString Prefix = QStringLiteral("monitors-");
constexpr qsizetype HeaderBytes = 54;
// A band of rows of the picture: small enough that the band a render has just drawn is still in
// the processor's cache when it is written, and that two of them fit one huge page.
constexpr size_t BandBytes = size_t(1) << 20;
constexpr quint32 Black = 0xff000000; // qRgb(0, 0, 0)

// The header of an uncompressed 32-bit BMP stored top to bottom (a negative height), whose rows
// are the bands' own bytes: blue, green, red and an unused byte, as QImage::Format_RGB32 keeps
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

void fillBlack(uchar *row, int from, int to)
{
    if (to > from)
        std::fill_n(reinterpret_cast<quint32 *>(row) + from, to - from, Black);
}

// The rows of the whole picture, drawn a band at a time into one of two buffers: while a band
// is drawn, the band before stays as it was (a render may still read the last row it drew there).
class Bands
{
public:
    explicit Bands(QSize size)
        : m_size(size)
        , m_rowBytes(size_t(size.width()) * 4)
        , m_rowsPerBand(int(std::clamp<size_t>(BandBytes / m_rowBytes, 1, size_t(size.height()))))
        , m_memory(2 * size_t(m_rowsPerBand) * m_rowBytes)
    { }
    int count() const { return (m_size.height() + m_rowsPerBand - 1) / m_rowsPerBand; }
    // The picture's rows in Band.
    int top(int band) const { return band * m_rowsPerBand; }
    int bottom(int band) const { return std::min(top(band + 1), m_size.height()); }
    // Row Y of the picture, in the buffer of its band.
    uchar *row(int y) const
    {
        const int band = y / m_rowsPerBand;
        return m_memory.data()
            + (size_t(band % 2) * size_t(m_rowsPerBand) + size_t(y - top(band))) * m_rowBytes;
    }
    QByteArrayView bytes(int band) const
    {
        return QByteArrayView(reinterpret_cast<const char *>(row(top(band))),
            qsizetype(bottom(band) - top(band)) * qsizetype(m_rowBytes));
    }

private:
    QSize m_size;
    size_t m_rowBytes;
    int m_rowsPerBand;
    HugePageBuffer m_memory;
};

// Thrown into a monitor's render when the picture is given up (another monitor's picture or the
// file failed); it only unwinds the render's thread.
struct Stopped
{
};

// One monitor's part of the picture, drawn on a thread of its own but only in its turn: the
// composer hands it a band, and the render runs until it asks for a row below that band, where
// it hands the turn back and waits for the next band. The renders so run one at a time, as they
// would one after the other, and each band is whole when the last monitor hands it back.
class MonitorPart : public ShownRows
{
public:
    MonitorPart(
        const MonitorWallpaper &wallpaper, QRect rect, const Bands &bands, std::binary_semaphore &back)
        : m_wallpaper(wallpaper.wallpaper)
        , m_rect(rect)
        , m_bands(bands)
        , m_back(back)
    { }

    const QRect &rect() const { return m_rect; }
    bool done() const { return m_done; }
    const std::exception_ptr &error() const { return m_error; }

    // The composer's side: draws this monitor's rows of Band, and returns once it hands the turn
    // back (at the band's end, when its part is whole, or when its picture failed).
    void draw(int band)
    {
        m_band = band;
        m_go.release();
        m_back.acquire();
    }
    // Ends the thread at its next wait, which throws Stopped into its render.
    void stop()
    {
        m_stopped = true;
        m_go.release();
    }

    // The thread's body.
    void run()
    {
        try {
            waitForTurn();
            renderShownRows(m_wallpaper.FileName, m_wallpaper.Style, Black, m_rect.size(), *this);
            finishRow();
            // What lies below the block: the background, or the block's rows again.
            while (m_next < m_rect.height())
                drawUnrendered(m_next);
        } catch (const Stopped &) {
            return;
        } catch (...) {
            m_error = std::current_exception();
        }
        m_done = true;
        m_back.release();
    }

    void begin(QSize block) override
    {
        m_block = block;
        m_at = shownBlockPosition(block, m_rect.size(), m_wallpaper.Style);
        if (m_wallpaper.Style == DesktopStyle::Tile && block.height() < m_rect.height())
            m_kept.resize(size_t(block.width()) * size_t(block.height()));
    }

    uchar *row(int y) override
    {
        finishRow();
        const int shownY = m_at.y() + y;
        // Rows above a block in the middle.
        while (m_next < shownY)
            drawUnrendered(m_next);
        uchar *line = reach(shownY);
        fillBlack(line, 0, m_at.x());
        fillBlack(line, m_at.x() + m_block.width(), m_rect.width());
        m_drawn = line;
        m_drawnY = y;
        m_next = shownY + 1;
        return line + size_t(m_at.x()) * 4;
    }

private:
    void waitForTurn()
    {
        m_go.acquire();
        if (m_stopped)
            throw Stopped();
    }

    // Row Y of the monitor in the band drawn now; at the band's end the turn goes back first.
    uchar *reach(int y)
    {
        if (m_rect.y() + y >= m_bands.bottom(m_band)) {
            m_back.release();
            waitForTurn();
        }
        return m_bands.row(m_rect.y() + y) + size_t(m_rect.x()) * 4;
    }

    // The row the render drew last, once it is whole: a tile's block is repeated across it, and
    // kept for the rows below.
    void finishRow()
    {
        if (!m_drawn || m_wallpaper.Style != DesktopStyle::Tile)
            return;
        repeatAcross(m_drawn);
        if (!m_kept.empty())
            std::memcpy(m_kept.data() + size_t(m_drawnY) * size_t(m_block.width()), m_drawn,
                size_t(m_block.width()) * 4);
        m_drawn = nullptr;
    }

    // A row of the monitor that the render does not draw.
    void drawUnrendered(int y)
    {
        uchar *line = reach(y);
        if (m_wallpaper.Style == DesktopStyle::Tile) {
            std::memcpy(line, m_kept.data() + size_t(y % m_block.height()) * size_t(m_block.width()),
                size_t(m_block.width()) * 4);
            repeatAcross(line);
        } else {
            fillBlack(line, 0, m_rect.width());
        }
        m_next = y + 1;
    }

    void repeatAcross(uchar *line) const
    {
        const int w = m_rect.width();
        const int blockW = m_block.width();
        for (int x = blockW; x < w; x += blockW)
            std::memcpy(line + size_t(x) * 4, line, size_t(std::min(blockW, w - x)) * 4);
    }

    ShownWallpaper m_wallpaper;
    QRect m_rect; // in the picture
    const Bands &m_bands;
    std::binary_semaphore &m_back;
    std::binary_semaphore m_go { 0 };
    std::atomic<bool> m_stopped = false;
    int m_band = 0; // the band it may draw in, set before its turn
    bool m_done = false; // read by the composer after its turn
    std::exception_ptr m_error;

    QSize m_block;
    QPoint m_at; // where the block starts on the monitor
    int m_next = 0; // the monitor's next row to draw
    uchar *m_drawn = nullptr; // the row the render draws now, until its next
    int m_drawnY = 0; // which row of the block that is
    std::vector<quint32> m_kept; // a tile's block, for the rows below it
};

// The monitors' parts, each on its thread, drawn into the bands one band at a time.
class Composition
{
public:
    Composition(const std::vector<MonitorWallpaper> &wallpapers, const QRect &layout)
        : m_bands(layout.size())
        , m_width(layout.width())
        , m_gaps(QRect(QPoint(0, 0), layout.size()))
    {
        for (const MonitorWallpaper &w : wallpapers) {
            const QRect rect = w.monitor.geometry.translated(-layout.topLeft());
            m_gaps -= rect;
            m_parts.push_back(std::make_unique<MonitorPart>(w, rect, m_bands, m_back));
        }
        try {
            for (const std::unique_ptr<MonitorPart> &part : m_parts)
                m_threads.emplace_back(&MonitorPart::run, part.get());
        } catch (...) {
            stop();
            throw;
        }
    }
    ~Composition() { stop(); }
    Composition(const Composition &) = delete;
    Composition &operator=(const Composition &) = delete;

    int bands() const { return m_bands.count(); }

    // Draws Band, after the band before it: what lies between the monitors, then each monitor's
    // rows in the order given, so that where monitors overlap the later one shows. Returns its
    // bytes, which stay as they are until the band after the next is drawn; throws the failure of
    // a monitor's picture.
    QByteArrayView draw(int band)
    {
        const int top = m_bands.top(band);
        const int bottom = m_bands.bottom(band);
        for (const QRect &gap : m_gaps.intersected(QRect(0, top, m_width, bottom - top))) {
            for (int y = gap.top(); y <= gap.bottom(); ++y)
                fillBlack(m_bands.row(y), gap.left(), gap.right() + 1);
        }
        for (const std::unique_ptr<MonitorPart> &part : m_parts) {
            if (part->done() || part->rect().top() >= bottom || part->rect().bottom() < top)
                continue;
            part->draw(band);
            if (part->error())
                std::rethrow_exception(part->error());
        }
        return m_bands.bytes(band);
    }

private:
    void stop()
    {
        for (const std::unique_ptr<MonitorPart> &part : m_parts)
            part->stop();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    Bands m_bands;
    int m_width;
    QRegion m_gaps;
    std::binary_semaphore m_back { 0 };
    std::vector<std::unique_ptr<MonitorPart>> m_parts;
    std::vector<std::thread> m_threads;
};

} // namespace

QByteArray composeMonitors(const std::vector<MonitorWallpaper> &wallpapers, const QString &folder, FileIo &io)
{
    QRect layout;
    for (const MonitorWallpaper &w : wallpapers)
        layout |= w.monitor.geometry;
    if (layout.isEmpty())
        throw AppError(QStringLiteral("The monitors cover no room for a picture"));
    const QString tooLarge
        = QStringLiteral("Not enough memory for a picture of %1x%2 pixels across the monitors")
              .arg(layout.width())
              .arg(layout.height());
    // The file's header gives its length in 32 bits.
    if (size_t(layout.width()) * size_t(layout.height()) * 4
        > std::numeric_limits<quint32>::max() - size_t(HeaderBytes))
        throw AppError(tooLarge);
    std::unique_ptr<Composition> composition;
    try {
        composition = std::make_unique<Composition>(wallpapers, layout);
    } catch (const std::bad_alloc &) {
        throw AppError(tooLarge);
    } catch (const std::system_error &e) {
        throw AppError(QStringLiteral("Cannot start drawing the picture across the monitors: %1")
                           .arg(QString::fromLocal8Bit(e.what())));
    }
    // The first band is drawn before the folder and the file are made: a picture that cannot be
    // read at all, on a monitor at the top of the layout, fails with nothing made.
    const QByteArrayView first = composition->draw(0);
    if (!QDir().mkpath(folder))
        throw AppError(
            QStringLiteral("Cannot make the folder \"%1\" for the picture across the monitors").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path
        = QDir(folder).filePath(Prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".bmp");
    saveFileDurably(
        path,
        [&](const std::function<void(QByteArrayView)> &write) {
            write(bmpHeader(layout.size()));
            // Each band as soon as it is drawn, while its rows are still in the processor's cache.
            write(first);
            for (int band = 1; band < composition->bands(); ++band)
                write(composition->draw(band));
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
