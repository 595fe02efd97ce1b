// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/X11Desktop.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QRegion>

#include "desktop/X11MonitorWatch.h"
#include "desktop/X11Monitors.h"
#include "desktop/X11RowUpload.h"
#include "desktop/XcbReply.h"
#include "picture/ScaledPlacement.h"
#include "picture/WallpaperRender.h"
#include "system/AppError.h"

namespace {

// Our record of what we set: "<pixmap id>\n<style>\n<path bytes>", raw bytes.
constexpr char kRecordAtom[] = "_TAPESTREL_WALLPAPER";

template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// One connection to the X server, for one read or one change.
class Connection
{
public:
    explicit Connection(const QByteArray &display)
    {
        m_c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screenNumber);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            m_c = nullptr;
            throw AppError(QStringLiteral("Cannot connect to the X display \"%1\"")
                               .arg(QString::fromLocal8Bit(display)));
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < m_screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_screen = it.data;
        // The extensions a change uses, asked about together rather than one round trip each.
        xcb_prefetch_extension_data(m_c, &xcb_randr_id);
        xcb_prefetch_extension_data(m_c, &xcb_shm_id);
        xcb_prefetch_maximum_request_length(m_c);
    }
    ~Connection()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    xcb_connection_t *get() const { return m_c; }
    xcb_screen_t *screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }

    // The atoms for Names, asked for together: one round trip, not one per name. Asked early,
    // read when needed, they cost no wait of their own.
    template<size_t N>
    std::array<xcb_intern_atom_cookie_t, N> askAtoms(const std::array<const char *, N> &names) const
    {
        std::array<xcb_intern_atom_cookie_t, N> cookies;
        for (size_t i = 0; i < N; ++i)
            cookies[i] = xcb_intern_atom(m_c, 0, uint16_t(std::strlen(names[i])), names[i]);
        return cookies;
    }
    template<size_t N>
    std::array<xcb_atom_t, N> atomsOf(const std::array<xcb_intern_atom_cookie_t, N> &cookies) const
    {
        std::array<xcb_atom_t, N> result;
        for (size_t i = 0; i < N; ++i) {
            Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(m_c, cookies[i], nullptr));
            if (!r)
                throw AppError(QStringLiteral("The X server did not answer"));
            result[i] = r->atom;
        }
        return result;
    }
    template<size_t N> std::array<xcb_atom_t, N> atoms(const std::array<const char *, N> &names) const
    {
        return atomsOf(askAtoms(names));
    }

    // A root property's bytes and type, or an empty reply when it is not set.
    xcb_get_property_cookie_t askProperty(xcb_atom_t name) const
    {
        return xcb_get_property(m_c, 0, root(), name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24);
    }
    Reply<xcb_get_property_reply_t> property(xcb_get_property_cookie_t cookie) const
    {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(m_c, cookie, nullptr));
    }
    Reply<xcb_get_property_reply_t> property(xcb_atom_t name) const { return property(askProperty(name)); }

    // The pixmap id held by a root property of type PIXMAP, or 0.
    xcb_pixmap_t pixmapProperty(xcb_get_property_cookie_t cookie) const
    {
        const auto r = property(cookie);
        if (!r || r->type != XCB_ATOM_PIXMAP || r->format != 32
            || xcb_get_property_value_length(r.get()) != 4)
            return 0;
        return *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(r.get()));
    }
    xcb_pixmap_t pixmapProperty(xcb_atom_t name) const { return pixmapProperty(askProperty(name)); }

    void check(xcb_void_cookie_t cookie, const QString &what) const
    {
        Reply<xcb_generic_error_t> e(xcb_request_check(m_c, cookie));
        if (e)
            throw AppError(
                QStringLiteral("The X server refused to %1 (error %2)").arg(what).arg(e->error_code));
    }

private:
    xcb_connection_t *m_c = nullptr;
    int m_screenNumber = 0;
    xcb_screen_t *m_screen = nullptr;
};

// The style in our record: its code in the list, as a digit.
char styleDigit(DesktopStyle style)
{
    switch (style) {
    case DesktopStyle::Tile:
        return '1';
    case DesktopStyle::Stretch:
        return '2';
    case DesktopStyle::Fit:
        return '3';
    case DesktopStyle::Fill:
        return '4';
    case DesktopStyle::Center:
        break;
    }
    return '0';
}

DesktopStyle styleOfDigit(char digit)
{
    switch (digit) {
    case '1':
        return DesktopStyle::Tile;
    case '2':
        return DesktopStyle::Stretch;
    case '3':
        return DesktopStyle::Fit;
    case '4':
        return DesktopStyle::Fill;
    default:
        return DesktopStyle::Center;
    }
}

// The bits per pixel the server uses for a depth, or 0.
int bitsPerPixel(xcb_connection_t *c, uint8_t depth)
{
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    }
    return 0;
}

// Paints the background colour (the GC's foreground) wherever the picture does not show.
void fillOutside(xcb_connection_t *c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, QSize screen,
    const std::vector<QRect> &shown)
{
    QRegion outside(QRect(QPoint(0, 0), screen));
    for (const QRect &r : shown)
        outside -= r;
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : outside)
        rects.push_back({ int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()) });
    if (!rects.empty())
        xcb_poly_fill_rectangle(c, pixmap, gc, uint32_t(rects.size()), rects.data());
}

// Repeats the block at the monitor's top-left corner over the whole monitor, on the server: each
// copy doubles what is covered, across and then down.
void tileOnServer(
    xcb_connection_t *c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, const QRect &monitor, QSize block)
{
    const auto x = int16_t(monitor.x());
    const auto y = int16_t(monitor.y());
    for (int w = block.width(); w < monitor.width();) {
        const int more = std::min(w, monitor.width() - w);
        xcb_copy_area(c, pixmap, pixmap, gc, x, y, int16_t(monitor.x() + w), y, uint16_t(more),
            uint16_t(block.height()));
        w += more;
    }
    for (int h = block.height(); h < monitor.height();) {
        const int more = std::min(h, monitor.height() - h);
        xcb_copy_area(c, pixmap, pixmap, gc, x, y, x, int16_t(monitor.y() + h), uint16_t(monitor.width()),
            uint16_t(more));
        h += more;
    }
}

// The rows of one size of monitor, sent to every monitor of that size as they are drawn. The
// first block of a change asks for the pixmap (Start), so that nothing is made for a picture
// that cannot be read at all.
class MonitorRows : public ShownRows
{
public:
    MonitorRows(X11RowUpload &upload, std::vector<QRect> monitors, DesktopStyle style,
        std::function<void(X11RowUpload &, QSize block, std::vector<QPoint> to)> start)
        : m_upload(upload)
        , m_monitors(std::move(monitors))
        , m_style(style)
        , m_start(std::move(start))
    { }
    void begin(QSize block) override
    {
        m_block = block;
        std::vector<QPoint> to;
        for (const QRect &m : m_monitors)
            to.push_back(m.topLeft() + shownBlockPosition(block, m.size(), m_style));
        m_start(m_upload, block, std::move(to));
    }
    uchar *row(int) override { return m_upload.nextRow(); }
    QSize block() const { return m_block; }

private:
    X11RowUpload &m_upload;
    std::vector<QRect> m_monitors;
    DesktopStyle m_style;
    std::function<void(X11RowUpload &, QSize, std::vector<QPoint>)> m_start;
    QSize m_block;
};

// A monitor and the picture it shows.
struct MonitorPicture
{
    QRect monitor;
    const ShownWallpaper *wallpaper;

    // Whether both show the same pixels.
    bool alike(const MonitorPicture &other) const
    {
        return monitor.size() == other.monitor.size() && wallpaper->FileName == other.wallpaper->FileName
            && wallpaper->Style == other.wallpaper->Style;
    }
};

void checkScreen(const Connection &x)
{
    const xcb_screen_t *screen = x.screen();
    if (screen->root_depth != 24 && screen->root_depth != 32)
        throw AppError(QStringLiteral("The X screen's colour depth %1 is not supported; use 24 or 32 bits")
                           .arg(screen->root_depth));
    if (bitsPerPixel(x.get(), screen->root_depth) != 32
        || xcb_get_setup(x.get())->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        throw AppError(QStringLiteral("The X screen's pixel layout is not supported"));
}

// Draws each monitor's picture into a new pixmap of the root's size, makes it the root's
// background and publishes it, with Recorded as our record of what is shown.
void paintRoot(const Connection &x, const std::vector<MonitorPicture> &pictures,
    const ShownWallpaper &recorded, X11Upload uploadMode)
{
    xcb_connection_t *c = x.get();
    xcb_screen_t *screen = x.screen();
    const auto atomCookies = x.askAtoms<3>({ "_XROOTPMAP_ID", "ESETROOT_PMAP_ID", kRecordAtom });
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    // Monitors of one size showing one picture show the same pixels: each such group is drawn
    // once, a band at a time, and every band is copied to every monitor of the group. Center,
    // Tile and Fit send only the part of the screen the picture covers; the server fills around
    // it or repeats it.
    std::vector<MonitorPicture> groups; // the first monitor of each group
    int widest = 0;
    for (const MonitorPicture &p : pictures) {
        if (std::none_of(groups.begin(), groups.end(), [&p](const MonitorPicture &g) { return g.alike(p); }))
            groups.push_back(p);
        widest = std::max(widest, p.monitor.width());
    }
    X11RowUpload upload(c, widest, uploadMode == X11Upload::SharedMemoryWhereOffered);

    xcb_pixmap_t pixmap = 0;
    xcb_void_cookie_t created {};
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const auto start = [&](X11RowUpload &rows, QSize block, std::vector<QPoint> to) {
        if (!pixmap) {
            pixmap = xcb_generate_id(c);
            created = xcb_create_pixmap_checked(
                c, screen->root_depth, pixmap, x.root(), uint16_t(width), uint16_t(height));
            // Copies within the pixmap report nothing back.
            const uint32_t values[] = { screen->black_pixel, 0 };
            xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        }
        rows.start(pixmap, gc, screen->root_depth, block, std::move(to));
    };
    std::vector<QRect> shown; // where the picture is, on the root
    try {
        for (const MonitorPicture &group : groups) {
            const ShownWallpaper &wallpaper = *group.wallpaper;
            const QSize size = group.monitor.size();
            std::vector<QRect> alike;
            for (const MonitorPicture &p : pictures) {
                if (p.alike(group))
                    alike.push_back(p.monitor);
            }
            MonitorRows rows(upload, alike, wallpaper.Style, start);
            renderShownRows(wallpaper.FileName, wallpaper.Style, qRgb(0, 0, 0), size, rows);
            upload.finish();
            for (const QRect &m : alike) {
                if (wallpaper.Style == DesktopStyle::Tile)
                    tileOnServer(c, pixmap, gc, m, rows.block());
                if (centresPicture(wallpaper.Style))
                    shown.emplace_back(
                        m.topLeft() + shownBlockPosition(rows.block(), size, wallpaper.Style), rows.block());
                else
                    shown.push_back(m);
            }
        }
    } catch (...) {
        // A picture that cannot be shown whole changes nothing on the screen: the pixmap it was
        // going into is never published.
        if (pixmap) {
            xcb_free_pixmap(c, pixmap);
            xcb_free_gc(c, gc);
        }
        throw;
    }
    fillOutside(c, pixmap, gc, QSize(width, height), shown);
    xcb_free_gc(c, gc);
    // Publish nothing, and free nobody's pixmap, unless ours exists.
    x.check(created, QStringLiteral("make a %1x%2 pixmap for the wallpaper").arg(width).arg(height));
    upload.release();

    const auto [rootId, esetrootId, recordAtom] = x.atomsOf(atomCookies);

    // The previous setter's pixmap, freed below. Only when both properties name the same pixmap
    // was it left by a root setter that expects this; desktops that draw their own background
    // set _XROOTPMAP_ID alone, and killing their client would take the desktop down.
    const xcb_get_property_cookie_t rootCookie = x.askProperty(rootId);
    const xcb_get_property_cookie_t esetrootCookie = x.askProperty(esetrootId);
    const xcb_pixmap_t oldRoot = x.pixmapProperty(rootCookie);
    const xcb_pixmap_t oldEsetroot = x.pixmapProperty(esetrootCookie);

    QByteArray record = QByteArray::number(pixmap);
    record += '\n';
    record += styleDigit(recorded.Style);
    record += '\n';
    record += recorded.FileName;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), recordAtom, recordAtom, 8,
        uint32_t(record.size()), record.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), rootId, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), esetrootId, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    const uint32_t background[] = { pixmap };
    xcb_change_window_attributes(c, x.root(), XCB_CW_BACK_PIXMAP, background);
    xcb_clear_area(c, 0, x.root(), 0, 0, 0, 0);
    if (oldRoot && oldRoot == oldEsetroot)
        xcb_kill_client(c, oldRoot);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // Wait for the server to have done all of it, and for any error, before claiming success.
    const xcb_void_cookie_t published
        = xcb_change_window_attributes_checked(c, x.root(), XCB_CW_BACK_PIXMAP, background);
    x.check(published, QStringLiteral("set the root window's background"));
}

} // namespace

X11Desktop::X11Desktop(QByteArray displayName, X11Upload upload)
    : m_display(std::move(displayName))
    , m_upload(upload)
{ }

QString X11Desktop::name() const
{
    return QStringLiteral("bare X11");
}

ShownWallpaper X11Desktop::current()
{
    const Connection x(m_display);
    const auto [rootId, recordAtom] = x.atoms<2>({ "_XROOTPMAP_ID", kRecordAtom });
    const xcb_pixmap_t published = x.pixmapProperty(rootId);
    const auto record = x.property(recordAtom);
    if (!published)
        return {};
    // Someone else has set the root (since): we cannot name what it shows, but it shows something.
    ShownWallpaper foreign;
    foreign.Foreign = true;
    if (!record || record->format != 8)
        return foreign;
    const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(record.get())),
        xcb_get_property_value_length(record.get()));
    const qsizetype idEnd = bytes.indexOf('\n');
    const qsizetype styleEnd = idEnd < 0 ? -1 : bytes.indexOf('\n', idEnd + 1);
    if (styleEnd != idEnd + 2 || bytes.left(idEnd) != QByteArray::number(published))
        return foreign;
    ShownWallpaper shown;
    shown.FileName = bytes.mid(styleEnd + 1);
    shown.Style = styleOfDigit(bytes.at(idEnd + 1));
    return shown;
}

void X11Desktop::show(const ShownWallpaper &wallpaper)
{
    // A connection of its own for every change: when it closes, the server keeps the pixmap
    // (close-down mode RetainPermanent) until the next setter frees it by killing this client.
    const Connection x(m_display);
    checkScreen(x);
    const xcb_screen_t *screen = x.screen();
    std::vector<MonitorPicture> pictures;
    for (const QRect &m :
        x11Monitors(x.get(), x.root(), QSize(screen->width_in_pixels, screen->height_in_pixels)))
        pictures.push_back({ m, &wallpaper });
    paintRoot(x, pictures, wallpaper, m_upload);
}

void X11Desktop::showEach(const std::vector<MonitorWallpaper> &wallpapers)
{
    const Connection x(m_display);
    checkScreen(x);
    const xcb_screen_t *screen = x.screen();
    // The monitors as they were listed a moment ago, cut to the screen as it is now: a change of
    // layout in between is told by the watch, and shown again then.
    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    std::vector<MonitorPicture> pictures;
    for (const MonitorWallpaper &w : wallpapers) {
        if (const QRect m = w.monitor.geometry & whole; !m.isEmpty())
            pictures.push_back({ m, &w.wallpaper });
    }
    if (pictures.empty())
        pictures.push_back({ whole, &primaryWallpaper(wallpapers)->wallpaper });
    paintRoot(x, pictures, primaryWallpaper(wallpapers)->wallpaper, m_upload);
}

std::vector<DesktopMonitor> X11Desktop::monitors()
{
    const Connection x(m_display);
    const xcb_screen_t *screen = x.screen();
    return x11DesktopMonitors(x.get(), x.root(), QSize(screen->width_in_pixels, screen->height_in_pixels));
}

std::unique_ptr<MonitorWatch> X11Desktop::watchMonitors()
{
    return X11MonitorWatch::create(m_display);
}
