// SPDX-License-Identifier: GPL-3.0-or-later
#include "PcmanfmSession.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "desktop/DesktopSelector.h"
#include "desktop/LxdeDesktop.h"
#include "picture/ScaledPlacement.h"
#include "picture/ShownRows.h"
#include "settings/DurableFile.h"

namespace {

// Runs a real pcmanfm or pcmanfm-qt desktop for a test and checks what it draws by reading pixels
// back from the X screen. A start writes fresh settings if asked, launches the program and polls
// until it is ready; the test can then read the settings the program holds, or wait for the pixels
// a picture should give. The environment is the shared state: XDG_CONFIG_HOME places the settings,
// and DISPLAY picks the screen for both the child process and grabScreen. PcmanfmOnMonitors uses
// that by pointing DISPLAY at a private X server before it starts the same desktop.
QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// The 64 x 48 size and the 16 x 12 marked corner are repeated as numbers in expectedAt, so the two
// must change together. The folder is static so that the files outlive the call.
SamplePicture writePicture(const char *name, const QColor &body, const QColor &corner)
{
    static QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(body);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixelColor(x, y, corner);
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    if (!writeBytes(path, encodePng(picture)))
        qFatal("cannot write %s", path.constData());
    return { path, body, corner };
}

// The condition is tried before the deadline is looked at, so it runs at least once even with a
// timeout of 0. The sleep blocks the thread and no events are handled meanwhile.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The colour Picture in Style puts at Point of a screen of Size.
QColor expectedAt(const SamplePicture &picture, DesktopStyle style, QPoint point, QSize size)
{
    QPoint inPicture;
    switch (style) {
    case DesktopStyle::Center: {
        // On 1024 x 768 the picture starts at (480,360): point (485,365) falls on (5,5), in the
        // corner, (517,389) on (37,29), in the body, and (200,150) outside, on the background.
        inPicture = point - QPoint((size.width() - 64) / 2, (size.height() - 48) / 2);
        if (inPicture.x() < 0 || inPicture.y() < 0 || inPicture.x() >= 64 || inPicture.y() >= 48)
            return kDesktopGreen;
        break;
    }
    case DesktopStyle::Tile:
        // Tiles start at the screen's origin: (200,150) gives (8,6), in the corner, and (485,365)
        // gives (37,29), in the body.
        inPicture = QPoint(point.x() % 64, point.y() % 48);
        break;
    case DesktopStyle::Stretch:
    case DesktopStyle::Fit:
    case DesktopStyle::Fill: {
        const ScaledPlacement place = scaledPlacement(QSize(64, 48), size, style);
        const QPoint at = point - shownBlockPosition(place.block, size, style);
        if (at.x() < 0 || at.y() < 0 || at.x() >= place.block.width() || at.y() >= place.block.height())
            return kDesktopGreen;
        // Maps the point in the scaled block back to the part of the picture it shows. Multiplying
        // before dividing matters in whole numbers: the other order would give 0 for most points.
        inPicture = place.part.topLeft()
            + QPoint(at.x() * place.part.width() / place.block.width(),
                at.y() * place.part.height() / place.block.height());
        break;
    }
    }
    return inPicture.x() < 16 && inPicture.y() < 12 ? picture.corner : picture.body;
}

} // namespace

PcmanfmDesktop::PcmanfmDesktop(Kind kind)
    : m_kind(kind)
{
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
}

PcmanfmDesktop::~PcmanfmDesktop()
{
    stop();
}

// The folder names lxqt and LXDE match the --profile arguments that start passes; with another
// profile the tests would read and write a different file from the program's.
QString PcmanfmDesktop::settingsFile() const
{
    return m_kind == Lxqt ? configHome() + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf")
                          : configHome() + QStringLiteral("/pcmanfm/LXDE/desktop-items-0.conf");
}

// Gives an empty string once the desktop is ready, otherwise the reason it is not. Without
// writeSettings the file stays as it is, so a test can restart the desktop on what it saved; the
// background is then not waited for, as a picture may cover it.
QString PcmanfmDesktop::start(bool writeSettings)
{
    if (configHome().isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")
        || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral(
            "run this under tests/run-isolated.sh --x11 (a private home, X server and bus)");
    if (writeSettings) {
        if (m_kind == Lxqt)
            saveFileDurably(settingsFile(),
                "[Desktop]\nBgColor=#00ff00\nDesktopShortcuts=@Invalid()\nWallpaper=\nWallpaperMode="
                "stretch\n");
        else
            saveFileDurably(settingsFile(),
                "[*]\nwallpaper_mode=color\nwallpaper_common=1\ndesktop_bg=#00ff00\nshow_documents=0\n"
                "show_trash=0\nshow_mounts=0\n");
    }
    const QString program = m_kind == Lxqt ? QStringLiteral("pcmanfm-qt") : QStringLiteral("pcmanfm");
    m_process.start(program,
        { QStringLiteral("--desktop"),
            m_kind == Lxqt ? QStringLiteral("--profile=lxqt") : QStringLiteral("--profile=LXDE") });
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("%1 did not start (%2): scripts/setup.sh installs it with the test packages")
            .arg(program, m_process.errorString());
    // Each program shows in its own way that it can take requests: pcmanfm-qt by its name on the
    // session bus, pcmanfm by its socket file.
    const bool ready = m_kind == Lxqt
        ? waitUntil(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.pcmanfm.PCManFM"));
            },
            10000)
        : waitUntil([] { return QFile::exists(pcmanfmSocketFile(currentSessionEnvironment())); }, 10000);
    if (!ready)
        return QStringLiteral("%1 --desktop did not get ready within 10 s").arg(program);
    // With fresh settings: drawn once its window shows the background colour.
    if (writeSettings
        && !waitUntil(
            [] {
                const QImage screen = grabScreen();
                return near(screen.pixel(screen.width() - 20, screen.height() - 20), kDesktopGreen, 8);
            },
            10000))
        return QStringLiteral("%1 --desktop did not draw its background within 10 s").arg(program);
    return {};
}

// Does nothing when the process is not running, so an explicit stop followed by the destructor's
// is fine. Asks first, and kills only after 3 s without an exit.
void PcmanfmDesktop::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// Only the [*] section counts. The '=' belongs to the match, so that "wallpaper" does not find
// "wallpaper_mode=color". A missing key and an empty value both give an empty array.
QByteArray PcmanfmDesktop::lxdeValue(const QByteArray &key) const
{
    bool common = false;
    for (const QByteArray &line : readWholeFile(settingsFile()).bytes.split('\n')) {
        if (line.startsWith('['))
            common = line == "[*]";
        else if (common && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return {};
}

QString PcmanfmDesktop::lxqtValue(const QString &key) const
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Desktop/") + key).toString();
}

SamplePicture pictureA()
{
    // Written on the first call and reused afterwards. Neither picture contains the background's
    // green, and the two share no colour, so a leftover of one cannot pass for the other.
    static const SamplePicture a = writePicture("A.png", QColor(255, 0, 0), QColor(0, 0, 255));
    return a;
}

SamplePicture pictureB()
{
    static const SamplePicture b = writePicture("B.png", QColor(255, 255, 0), QColor(255, 0, 255));
    return b;
}

// Gives a null image if the connection or the request fails. The root window's image includes the
// windows on top of it, which is how the desktop's own window is seen.
QImage grabScreen()
{
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    // Connects anew on each call to whatever DISPLAY names at that moment, so a switch to a
    // private server is followed.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // Set up before the error check because xcb_connect returns an object to be disconnected even
    // when it fails.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> closer(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> r(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(w), uint16_t(h), ~0u),
        nullptr));
    if (!r)
        return {};
    // The QImage only wraps the reply's buffer, which is freed on return; copy() gives the result
    // pixels of its own.
    return QImage(xcb_get_image_data(r.get()), w, h, QImage::Format_RGB32).copy();
}

// Gives an empty string once every point matches, or the mismatches of the last try when time runs
// out.
QString waitForPixels(const SamplePicture &picture, DesktopStyle style, int timeoutMs)
{
    // Points that tell the three styles apart on a 1024 x 768 screen, away from every edge.
    const QList<QPoint> points = { { 200, 150 }, { 485, 365 }, { 517, 389 }, { 900, 700 }, { 600, 500 } };
    QString last;
    waitUntil(
        [&] {
            const QImage screen = grabScreen();
            // Cleared on each try, so that differences from a half-drawn screen do not stay in the
            // result.
            last.clear();
            for (const QPoint &p : points) {
                const QColor want = expectedAt(picture, style, p, screen.size());
                const QRgb got = screen.pixel(p);
                if (!near(got, want, 8))
                    last += QStringLiteral("(%1,%2) shows %3, not %4; ")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(QColor(got).name(), want.name());
            }
            return last.isEmpty();
        },
        timeoutMs);
    return last;
}

QString waitForMonitorColours(const QList<QPair<QRect, QColor>> &expected, int timeoutMs)
{
    QString last;
    waitUntil(
        [&] {
            const QImage screen = grabScreen();
            last.clear();
            for (const auto &[monitor, colour] : expected) {
                // The centre and two opposite corners, 8 pixels inwards: for the monitor at x
                // 1280, 1024 wide, these are (1791,383), (1288,8) and (2295,759). A picture spread
                // over the wrong monitors misses at least one.
                for (const QPoint &p : { monitor.center(), monitor.topLeft() + QPoint(8, 8),
                         monitor.bottomRight() - QPoint(8, 8) }) {
                    const QRgb got = screen.pixel(p);
                    if (!near(got, colour))
                        last += QStringLiteral("(%1,%2) shows %3, not %4; ")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(QColor(got).name(), colour.name());
                }
            }
            return last.isEmpty();
        },
        timeoutMs);
    return last;
}

namespace {
// Of one height: the desktop is checked as started by its colour at the bottom-right corner.
const QRect MonitorRects[] = { QRect(0, 0, 1280, 768), QRect(1280, 0, 1024, 768), QRect(2304, 0, 800, 768) };
} // namespace

PcmanfmOnMonitors::PcmanfmOnMonitors(PcmanfmDesktop::Kind kind, int monitorCount)
    : m_monitorCount(monitorCount)
    , m_sharedDisplay(qgetenv("DISPLAY"))
    , m_desktop(kind)
{ }

PcmanfmOnMonitors::~PcmanfmOnMonitors()
{
    // The desktop is stopped while its X server still runs, and DISPLAY is then put back for the
    // tests that follow.
    m_desktop.stop();
    qputenv("DISPLAY", m_sharedDisplay);
}

QString PcmanfmOnMonitors::start()
{
    // The screen is the rectangle around all monitors: two give 2304 x 768, three 3104 x 768.
    // MonitorRects has three entries, so the count must not exceed 3.
    QRect layout;
    for (int m = 0; m < m_monitorCount; ++m)
        layout |= MonitorRects[m];
    m_server = std::make_unique<PrivateXServer>(layout.size());
    if (m_server->display().isEmpty())
        return m_server->error();
    for (int m = 0; m < m_monitorCount; ++m) {
        if (!m_server->setMonitor(QStringLiteral("M%1").arg(m), MonitorRects[m], m == 1, m == 0))
            return m_server->error();
    }
    // Must come before the desktop starts: the child inherits DISPLAY, and the check for the drawn
    // background reads it too.
    qputenv("DISPLAY", m_server->display());
    return m_desktop.start();
}

QByteArray PcmanfmOnMonitors::display() const
{
    return m_server ? m_server->display() : QByteArray();
}

QColor PcmanfmOnMonitors::entryColour(int entry)
{
    static const QColor colours[] = { QColor(220, 40, 40), QColor(40, 40, 220), QColor(230, 230, 40) };
    // Colours repeat after three entries: entry 4 looks like entry 1, so only entries less than
    // three apart can be told from each other.
    return colours[entry % 3];
}

QByteArray PcmanfmOnMonitors::entryPicture(const QString &folder, int entry)
{
    const QByteArray file = QFile::encodeName(folder + QStringLiteral("/entry%1.jpg").arg(entry));
    // An existing file is kept, so repeated calls for one entry do not rewrite a picture the
    // desktop may be showing.
    if (!QFile::exists(QFile::decodeName(file))) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(entryColour(entry));
        writeBytes(file, encodeJpeg(picture));
    }
    return file;
}
