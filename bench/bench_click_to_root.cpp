// SPDX-License-Identifier: GPL-3.0-or-later
// From the tray menu's "Next picture" to the root's new pixmap, in the real program, beside
// xwallpaper's whole run (start, decode, publish, exit) setting the same picture on the same root.
//
// The program runs as a user has it: started with two entries in Stretch and rotation off, on a
// private X server with a notification area (trayer). Each round opens the icon's menu with a
// right click and takes "Next picture" by its key, both as XTest input; the time runs from the
// key to the root's _XROOTPMAP_ID changing. Rounds alternate ours and the peer, and the two
// pictures alternate, so that every change is a real one. Cells: 1920x1080 and 6000x4000 JPEGs
// on 1920x1080 and 3840x2160 roots.
//
// Usage: tests/run-isolated.sh --x11 build/bench/bench_click_to_root [runs]
// Needs Xvfb, trayer, xwallpaper, xwininfo and xdotool (scripts/setup.sh installs them).

#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "BenchFigures.h"
#include "BenchProcess.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "ProgramFixture.h"
#include "XTestSide.h"

namespace {

// X keycodes of the keys used, as Xvfb's default keymap has them.
constexpr uint8_t KeycodeN = 57;

struct Cell
{
    QSize picture;
    QSize root;
};

// The bench's X connection, watching the root for the new pixmap and the menu's window.
class XSide : public XTestSide
{
public:
    explicit XSide(const QByteArray &display)
        : XTestSide(display)
    {
        if (!XTestSide::ok())
            return;
        selectEvents(root(), XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        m_rootPixmap = atom("_XROOTPMAP_ID");
    }
    bool ok() const { return XTestSide::ok() && m_rootPixmap != XCB_ATOM_NONE; }
    // Waits for a window to be mapped (the menu), or for the root pixmap's property to change.
    bool waitFor(uint8_t type, int timeoutMs)
    {
        return XTestSide::waitFor(type, timeoutMs, [this, type](const xcb_generic_event_t *e) {
            return type != XCB_PROPERTY_NOTIFY
                || reinterpret_cast<const xcb_property_notify_event_t *>(e)->atom == m_rootPixmap;
        });
    }

private:
    xcb_atom_t m_rootPixmap = XCB_ATOM_NONE;
};

QByteArray settingsText(const QStringList &files)
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
                      "\"Interval\"=\"3600\"\n\"Random\"=\"0\"\n\"Current\"=\"0\"\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n";
    for (int i = 0; i < files.size(); ++i)
        text += "\"" + QByteArray::number(i) + "\"=\"2," + files[i].toUtf8() + "!Picture "
            + QByteArray::number(i) + "\"\n";
    return text;
}

// Runs one cell; prints its row, or why it could not.
void runCell(const Cell &cell, int runs, const QTemporaryDir &dir)
{
    const QString label = QStringLiteral("%1x%2 JPEG Stretch on %3x%4")
                              .arg(cell.picture.width())
                              .arg(cell.picture.height())
                              .arg(cell.root.width())
                              .arg(cell.root.height());
    PrivateXServer server(cell.root);
    if (server.display().isEmpty()) {
        std::printf("%-40s no X server: %s\n", qPrintable(label), qPrintable(server.error()));
        return;
    }
    qputenv("DISPLAY", server.display());
    QStringList files;
    for (quint32 seed : { 1u, 2u }) {
        const QString file = dir.filePath(
            QStringLiteral("%1x%2-%3.jpg").arg(cell.picture.width()).arg(cell.picture.height()).arg(seed));
        writeBytes(QFile::encodeName(file),
            encodeJpeg(noisyPicture(cell.picture.width(), cell.picture.height(), seed), 90));
        files << file;
    }
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QDir().mkpath(QFileInfo(settings).path());
    QFile out(settings);
    if (!out.open(QIODevice::WriteOnly) || out.write(settingsText(files)) < 0) {
        std::printf("%-40s cannot write %s\n", qPrintable(label), qPrintable(settings));
        return;
    }
    out.close();

    QProcess tray;
    startTrayer(tray);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {});
    XSide x(server.display());
    QPoint icon;
    QElapsedTimer clock;
    clock.start();
    while (x.ok() && (icon = dockedIconCentre()).isNull() && clock.elapsed() < 20000)
        QThread::msleep(100);
    if (!x.ok() || icon.isNull()) {
        std::printf("%-40s the program's icon did not dock\n", qPrintable(label));
        program.terminate();
        program.waitForFinished();
        tray.terminate();
        tray.waitForFinished();
        return;
    }
    // The program shows its current entry at start: let it settle.
    QThread::msleep(1500);

    const auto next = [&]() -> double {
        x.forget();
        x.click(icon, 3);
        if (!x.waitFor(XCB_MAP_NOTIFY, 5000))
            return -1;
        // The menu takes the keyboard as it maps.
        QThread::msleep(200);
        x.forget();
        QElapsedTimer took;
        took.start();
        x.key(KeycodeN);
        if (!x.waitFor(XCB_PROPERTY_NOTIFY, 10000))
            return -1;
        return double(took.nsecsElapsed()) / 1e9;
    };
    std::vector<double> ours, peer;
    next(); // warm-up: the first change after start
    for (int round = 0; round < runs; ++round) {
        const double o = next();
        const ChildRun p
            = runChild({ QStringLiteral("xwallpaper"), QStringLiteral("--stretch"), files[round % 2] });
        if (o < 0 || !p.ok) {
            std::printf(
                "%-40s round %d failed (%s)\n", qPrintable(label), round, o < 0 ? "ours" : "xwallpaper");
            break;
        }
        ours.push_back(o);
        peer.push_back(p.seconds);
    }
    program.terminate();
    program.waitForFinished(10000);
    tray.terminate();
    tray.waitForFinished();
    if (ours.empty())
        return;
    std::printf("%-40s %8.1f %8.1f %10.2f %s\n", qPrintable(label), median(ours) * 1e3, median(peer) * 1e3,
        medianRatio(ours, peer), medianRatio(ours, peer) > 0.6 ? "peer>0.6" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 9;
    qputenv("TAPESTREL_TEST_TRAY", "xembed");
    QTemporaryDir dir;
    std::printf("load average: %s\n", loadAverage().c_str());
    std::printf("%-40s %8s %8s %10s %s\n", "cell", "ours", "xwallp", "ours/peer", "misses");
    for (const QSize root : { QSize(1920, 1080), QSize(3840, 2160) }) {
        for (const QSize picture : { QSize(1920, 1080), QSize(6000, 4000) })
            runCell({ picture, root }, runs, dir);
    }
    std::printf("\nms: medians over %d rounds. ours: from the XTest key that takes \"Next picture\" in the "
                "icon's open menu to the root's _XROOTPMAP_ID change; xwallpaper: its whole run setting the "
                "same picture. ours/peer: median of per-round ratios (target <=0.60).\n",
        runs);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
