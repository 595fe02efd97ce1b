// SPDX-License-Identifier: GPL-3.0-or-later
// A picture for each monitor on the bare X root, on an Xvfb of the test's own with RandR
// monitors of different sizes: each monitor shows its entry (fewer, as many and more entries than
// monitors), the monitors come in their order with the primary one marked, and monitors set and
// taken away while the rotation runs get the same pictures again on the new layout.

#include <memory>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ManualTimer.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "core/Core.h"
#include "desktop/X11Desktop.h"
#include "desktop/XcbReply.h"

namespace {

const QSize Screen(4800, 1200);
// Three monitors of three sizes, the primary in the middle; listed right to left, so that the
// order the desktop gives them in is its own.
const QRect Left(0, 0, 1920, 1080), Middle(1920, 0, 1280, 1024), Right(3200, 100, 1600, 1100);

// Entry i's colour: one for each entry, far apart.
QColor entryColour(int i)
{
    static const QColor colours[] = { QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220),
        QColor(230, 230, 40), QColor(40, 220, 220) };
    return colours[i % 5];
}

// The root's pixels, read a point at a time.
class RootPixels
{
public:
    explicit RootPixels(const QByteArray &display)
        : m_c(xcb_connect(display.constData(), nullptr))
    { }
    ~RootPixels() { xcb_disconnect(m_c); }
    RootPixels(const RootPixels &) = delete;
    RootPixels &operator=(const RootPixels &) = delete;

    QRgb at(QPoint p) const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        XcbReply<xcb_get_image_reply_t> r(xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u),
            nullptr));
        if (!r)
            return 0;
        return *reinterpret_cast<const quint32 *>(xcb_get_image_data(r.get())) | 0xff000000u;
    }
    // Whether each monitor shows its colour at its middle and near its corners.
    QString mismatches(const QList<QPair<QRect, QColor>> &expected) const
    {
        QString failures;
        for (const auto &[monitor, colour] : expected) {
            for (const QPoint &p : { monitor.center(), monitor.topLeft() + QPoint(4, 4),
                     monitor.bottomRight() - QPoint(4, 4) }) {
                const QRgb got = at(p);
                if (!near(got, colour))
                    failures += QStringLiteral("(%1,%2) is %3, expected %4; ")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(QColor(got).name(), colour.name());
            }
        }
        return failures;
    }

private:
    xcb_connection_t *m_c;
};

struct TestRotation
{
    TestRotation(const QByteArray &display, const QTemporaryDir &dir, int entries)
        : desktop(display)
        , core({ QString(), &desktop, &random, &timer })
    {
        for (int i = 0; i < entries; ++i) {
            const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(entryColour(i));
            writeBytes(file, encodeJpeg(picture));
            core.collection.AppendItem("Picture " + QByteArray::number(i), file, WallpaperStyle::Stretch);
        }
        core.collection.setCurrent(0);
        core.rotation.setOrder(Rotation::Order::Cycle);
        core.rotation.setPerMonitor(true);
    }

    X11Desktop desktop;
    QRandomGenerator random { 3 };
    ManualTimer timer;
    Core core;
};

} // namespace

class X11MonitorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void monitorsComeInTheirOrder()
    {
        PrivateXServer server(Screen);
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("R"), Right, false, true), qPrintable(server.error()));
        QVERIFY2(
            server.setMonitor(QStringLiteral("B"), QRect(0, 1080, 800, 120)), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("M"), Middle, true), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("L"), Left), qPrintable(server.error()));
        X11Desktop desktop(server.display());
        const std::vector<DesktopMonitor> monitors = desktop.monitors();
        // Left to right, then top to bottom.
        const std::vector<DesktopMonitor> expected = { { "L", Left, false },
            { "B", QRect(0, 1080, 800, 120), false }, { "M", Middle, true }, { "R", Right, false } };
        QCOMPARE(monitors.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(monitors[i].name, expected[i].name);
            QCOMPARE(monitors[i].geometry, expected[i].geometry);
            QCOMPARE(monitors[i].primary, expected[i].primary);
        }
    }

    // Each monitor shows its own entry: the primary the current one, the others the next ones
    // from left to right; with fewer entries they repeat.
    void eachMonitorShowsItsEntry_data()
    {
        QTest::addColumn<int>("monitors");
        QTest::addColumn<int>("entries");
        for (const int monitors : { 2, 3 }) {
            for (const auto &[what, entries] : { std::pair { "fewer", monitors - 1 },
                     std::pair { "equal", monitors }, std::pair { "more", monitors + 2 } })
                QTest::addRow("%d monitors, %s entries", monitors, what) << monitors << entries;
        }
    }
    void eachMonitorShowsItsEntry()
    {
        QFETCH(int, monitors);
        QFETCH(int, entries);
        PrivateXServer server(Screen);
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        // Two: the primary on the right. Three: the primary in the middle.
        QVERIFY2(
            server.setMonitor(QStringLiteral("L"), Left, monitors == 3, true), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("M"), Middle, monitors == 2), qPrintable(server.error()));
        if (monitors == 3)
            QVERIFY2(server.setMonitor(QStringLiteral("R"), Right), qPrintable(server.error()));
        const QRect primary = monitors == 3 ? Left : Middle;
        const QRect other = monitors == 3 ? Middle : Left;

        TestRotation test(server.display(), m_dir, entries);
        test.core.rotation.SetActive(true);
        RootPixels root(server.display());
        QList<QPair<QRect, QColor>> expected
            = { { primary, entryColour(0) }, { other, entryColour(1 % entries) } };
        if (monitors == 3)
            expected.append({ Right, entryColour(2 % entries) });
        QString failures = root.mismatches(expected);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        // Outside every monitor: the background.
        QVERIFY(near(root.at(QPoint(100, 1150)), QColor(0, 0, 0)));
        // Read-back gives the primary monitor's picture.
        QCOMPARE(test.desktop.currentWallpaper().FileName, test.core.collection.items()[0]->FileName);

        // The next change goes on after the last entry drawn.
        test.timer.tick();
        const int next = std::min(monitors, entries);
        expected[0].second = entryColour(next % entries);
        expected[1].second = entryColour((next + 1) % entries);
        if (monitors == 3)
            expected[2].second = entryColour((next + 2) % entries);
        failures = root.mismatches(expected);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // Monitors set and taken away while the rotation runs: the same pictures on the new layout,
    // soon and without a tick; one picture for all the same way.
    void monitorsComeAndGo_data()
    {
        QTest::addColumn<bool>("perMonitor");
        QTest::newRow("a picture for each monitor") << true;
        QTest::newRow("one picture") << false;
    }
    void monitorsComeAndGo()
    {
        QFETCH(bool, perMonitor);
        PrivateXServer server(Screen);
        QVERIFY2(!server.display().isEmpty(), qPrintable(server.error()));
        // The middle one takes the server's one output: without a monitor of its own, the
        // output would be listed as one covering the whole screen.
        QVERIFY2(server.setMonitor(QStringLiteral("L"), Left), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("M"), Middle, true, true), qPrintable(server.error()));
        QVERIFY2(server.setMonitor(QStringLiteral("R"), Right), qPrintable(server.error()));

        TestRotation test(server.display(), m_dir, 5);
        test.core.rotation.setPerMonitor(perMonitor);
        const std::unique_ptr<MonitorWatch> watch = test.desktop.watchMonitors();
        QVERIFY(watch);
        QObject::connect(
            watch.get(), &MonitorWatch::changed, &test.core.rotation, &Rotation::monitorsChanged);
        QSignalSpy again(&test.core.rotation, &Rotation::shownAgain);
        test.core.rotation.SetActive(true);
        const auto history = test.core.rotation.history().entries().size();
        RootPixels root(server.display());
        const QColor primary = entryColour(0);
        const QColor left = perMonitor ? entryColour(1) : primary;
        const QColor right = perMonitor ? entryColour(2) : primary;
        const QColor black(0, 0, 0);

        // Each step: the layout after it, and what shows where.
        struct Step
        {
            const char *what;
            std::function<bool()> change;
            QList<QPair<QRect, QColor>> expected;
        };
        const QRect moved(3200, 0, 1600, 1200);
        const QList<Step> steps = {
            { "right one taken away", [&] { return server.removeMonitor(QStringLiteral("R")); },
                { { Left, left }, { Middle, primary }, { QRect(3300, 1150, 20, 20), black } } },
            { "right one back, moved and larger",
                [&] { return server.setMonitor(QStringLiteral("R"), moved); },
                { { Left, left }, { Middle, primary }, { moved, right } } },
            { "left one taken away", [&] { return server.removeMonitor(QStringLiteral("L")); },
                { { Left, black }, { Middle, primary }, { moved, right } } },
        };
        for (const Step &step : steps) {
            const qsizetype told = again.size();
            QElapsedTimer clock;
            clock.start();
            QVERIFY2(step.change(), qPrintable(server.error()));
            QTRY_VERIFY_WITH_TIMEOUT(again.size() > told, 10000);
            qInfo("%s: shown again after %lld ms", step.what, qint64(clock.elapsed()));
            const QString failures = root.mismatches(step.expected);
            QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step.what, failures)));
        }
        // No change of pictures: the same current entry, nothing new in the history.
        QCOMPARE(test.core.collection.current(), 0);
        QCOMPARE(test.core.rotation.history().entries().size(), history);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(X11MonitorsTest)
#include "tst_desktop_monitors_x11.moc"
