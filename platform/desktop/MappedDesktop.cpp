#include "platform/desktop/MappedDesktop.h"

#include "platform/AppError.h"
#include "platform/IntegerText.h"
#include "platform/picture/PictureCheck.h"

namespace {

const QByteArray kWallpaper = QByteArrayLiteral("Wallpaper");
const QByteArray kTile = QByteArrayLiteral("TileWallpaper");
const QByteArray kStyle = QByteArrayLiteral("WallpaperStyle");

} // namespace

QMap<QByteArray, QByteArray> MappedDesktop::ValuesOf(const ShownWallpaper &Shown)
{
    QMap<QByteArray, QByteArray> values;
    if (Shown.FileName.isEmpty())
        return values;
    values.insert(kWallpaper, Shown.FileName);
    values.insert(kTile, Shown.Style == DesktopStyle::Tile ? "1" : "0");
    values.insert(kStyle, Shown.Style == DesktopStyle::Stretch ? "2" : "0");
    return values;
}

ShownWallpaper MappedDesktop::WallpaperOf(const QMap<QByteArray, QByteArray> &Values)
{
    // The same rules the wallpaper routines read them back with; text that is not a number
    // counts as 0 here, since only the routines themselves write these values.
    ShownWallpaper shown;
    shown.FileName = Values.value(kWallpaper);
    if (StrToIntDef(Values.value(kTile, "0"), 0) != 0)
        shown.Style = DesktopStyle::Tile;
    else if (StrToIntDef(Values.value(kStyle, "0"), 0) == 2)
        shown.Style = DesktopStyle::Stretch;
    return shown;
}

void MappedDesktop::OpenKey()
{
    // What the desktop shows is asked for only when a value is read: setting a wallpaper writes
    // all three values and never needs it.
    m_open.clear();
    m_readCurrent = false;
}

QByteArray MappedDesktop::ReadString(const QByteArray &Name, const QByteArray &Default)
{
    if (!m_readCurrent) {
        const auto written = m_open;
        m_open = ValuesOf(Current());
        m_open.insert(written);
        m_readCurrent = true;
    }
    return m_open.value(Name, Default);
}

void MappedDesktop::WriteString(const QByteArray &Name, const QByteArray &Value)
{
    m_open.insert(Name, Value);
}

void MappedDesktop::CloseKey()
{
    m_closed = m_open;
    m_open.clear();
}

void MappedDesktop::TakeUp()
{
    const ShownWallpaper wallpaper = WallpaperOf(m_closed);
    // Every desktop refuses the same files with the same words, before it is told anything.
    if (CheckWallpaperFile(wallpaper.FileName) == PictureKind::WebP && !ShowsWebP())
        throw AppError(
            QStringLiteral("Cannot show \"%1\" as the wallpaper: %2 cannot show WebP pictures on this "
                           "system (GDK-PixBuf has no WebP loader; on Debian it is the package "
                           "webp-pixbuf-loader)")
                .arg(QString::fromUtf8(wallpaper.FileName), Name()));
    Show(wallpaper);
}
