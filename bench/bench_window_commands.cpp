// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands driven from outside, as a user gives them: XTest input on a private X
// server with a notification area (trayer), timed from the input to the window's last repaint.
// The repaint is what the X server reports through DAMAGE on the window (each image the program
// puts there), so the figure holds whatever the program does before it paints; the last one is
// the last drawing before 250 ms without any. The real program runs with 100,000 and 1,000,000
// entries, beside a minimal QTableView over the same rows (this program with --table) for the
// commands it has.
//
// Commands: select (Down in the list), scroll to the end (Ctrl+End), Apply on and off
// (Ctrl+Enter), delete (Delete, then Return on its question, timed from the Return), Show (a
// double click on the tray icon), the tray menu's Next picture and `tapestrel --next` (from the
// start of the command to the window's last repaint). Sorting (a click on a column header, whose
// place XTest cannot learn from outside), add and edit (a dialog with a file to choose) and Clear
// (a drop-down menu's item) are timed in the process by bench_commands.
//
// Usage: tests/run-isolated.sh --x11 build/bench/bench_window_commands [runs]
// Needs Xvfb, trayer, xdotool and xwininfo (scripts/setup.sh installs them).

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "BenchProcess.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "ProgramFixture.h"
#include "XTestSide.h"

namespace {

// Xvfb's default keymap.
constexpr uint8_t KeyControl = 37, KeyReturn = 36, KeyHome = 110, KeyEnd = 115, KeyDown = 116, KeyUp = 111,
                  KeyN = 57, KeyEscape = 9, KeyDelete = 119;
constexpr int QuietMs = 250;
constexpr int Pictures = 16;

// Entry i of a list of the given length: name, file and style, the same for both programs.
struct Row
{
    QByteArray name;
    QByteArray file;
    int style;
};

std::vector<Row> makeRows(int count, const QString &pictures)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    std::mt19937 random(26);
    for (int i = 0; i < count; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "IMG_%04d%02d%02d_%06u", 2010 + i / 100000, int(random() % 12 + 1),
            int(random() % 28 + 1), unsigned(random() % 1000000));
        // Each shows a picture that is there: the commands that show one must succeed.
        rows.push_back({ stem, QFile::encodeName(pictures) + "/" + QByteArray::number(i % Pictures) + ".jpg",
            int(random() % 5) });
    }
    return rows;
}

class TableModel : public QAbstractTableModel
{
public:
    explicit TableModel(std::vector<Row> rows)
        : m_rows(std::move(rows))
    { }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const Row &row = m_rows[size_t(index.row())];
        return index.column() == 0 ? QString::fromUtf8(row.name)
            : index.column() == 1  ? QString::number(row.style)
                                   : QString::fromUtf8(row.file);
    }

private:
    std::vector<Row> m_rows;
};

// The peer: the same rows in a bare QTableView, the middle one current, behind a bare tray icon
// whose double click shows it and whose menu's Next picture makes the next row current; Escape
// hides it.
int tableProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    TableModel model(makeRows(count, QStringLiteral("/nowhere")));
    QTableView view;
    view.setWindowTitle(QStringLiteral("bench table"));
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Beside the program's window, which it must not hide: a covered window is not drawn.
    view.setGeometry(1260, 100, 640, 480);
    QShortcut hide(QKeySequence(Qt::Key_Escape), &view, [&view] { view.hide(); });
    QMenu menu;
    menu.addAction(QStringLiteral("&Next picture"), [&] {
        const int next = (view.currentIndex().row() + 1) % std::max(count, 1);
        view.selectionModel()->setCurrentIndex(
            model.index(next, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view.scrollTo(model.index(next, 0));
    });
    QPixmap picture(22, 22);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon icon(picture);
    icon.setContextMenu(&menu);
    QObject::connect(&icon, &QSystemTrayIcon::activated, [&view](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            view.show();
    });
    icon.show();
    view.show();
    view.setCurrentIndex(model.index(count / 2, 0));
    view.setFocus();
    return QApplication::exec();
}

// The centre of a docked tray icon of the program of that class, null while there is none.
QPoint iconOf(const QString &program)
{
    const QRegularExpression geometry(
        QStringLiteral("\\(\"%1\" .*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)")
            .arg(QRegularExpression::escape(program)));
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
    tree.waitForFinished(10000);
    for (const QByteArray &line : tree.readAllStandardOutput().split('\n')) {
        const auto m = geometry.match(QString::fromUtf8(line));
        if (m.hasMatch() && m.captured(1).toInt() >= 8 && m.captured(1).toInt() <= 64)
            return { m.captured(3).toInt() + m.captured(1).toInt() / 2,
                m.captured(4).toInt() + m.captured(2).toInt() / 2 };
    }
    return {};
}

QByteArray settingsText(const std::vector<Row> &rows)
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
                      "\"Interval\"=\"3600\"\n\"Random\"=\"0\"\n\"Current\"=\""
        + QByteArray::number(rows.size() / 2)
        + "\"\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n";
    for (size_t i = 0; i < rows.size(); ++i)
        text += "\"" + QByteArray::number(qulonglong(i)) + "\"=\"" + QByteArray::number(rows[i].style) + ","
            + rows[i].file + "!" + rows[i].name + "\"\n";
    return text;
}

// The visible top-level window of that name, 0 while there is none.
xcb_window_t windowNamed(const QString &name)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^%1$").arg(name) });
    search.waitForFinished(10000);
    return xcb_window_t(QByteArray(search.readAllStandardOutput()).split('\n').first().toULong());
}

// Waits for the window of that name to show, doing what shows it again every few seconds (a
// double click on an icon that has only just docked may go unseen).
xcb_window_t waitForWindow(const QString &name, const std::function<void()> &show)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (attempt % 10 == 0 && show)
            show();
        QThread::msleep(500);
        if (const xcb_window_t window = windowNamed(name))
            return window;
    }
    return 0;
}

// Whether rotation is on, as the program tells it.
bool rotating()
{
    QProcess status;
    status.start(Program, { QStringLiteral("--status") });
    status.waitForFinished(10000);
    return status.readAllStandardOutput().contains("active: true");
}

struct Timed
{
    std::function<void()> prepare; // untimed
    std::function<void()> input;
    // The input maps the window anew (a hidden window gives up its X window): its drawing is
    // watched from its map on, and the new window is noted here.
    xcb_window_t *mapsWindow = nullptr;
};

// Seconds from the input to the last repaint, or -1 where none came.
double timeOnce(XTestSide &x, const Timed &command)
{
    if (command.prepare)
        command.prepare();
    QThread::msleep(QuietMs);
    x.forget();
    QElapsedTimer clock;
    clock.start();
    command.input();
    if (command.mapsWindow) {
        const xcb_window_t mapped = x.nextMapped(15000);
        if (mapped == 0 || !x.watchDrawing(mapped))
            return -1;
        *command.mapsWindow = mapped;
    }
    return x.lastDrawing(clock, QuietMs, 15000);
}

// Runs ours and the peer's by turns; prints the medians and the median of the ratios run by run.
void measure(const char *name, int count, int runs, XTestSide &x, const Timed &ours, XTestSide &peerX,
    const std::optional<Timed> &peer)
{
    std::vector<double> oursTimes, peerTimes;
    for (int run = 0; run < runs; ++run) {
        const double o = timeOnce(x, ours);
        const double p = peer ? timeOnce(peerX, *peer) : 0;
        if (o < 0 || p < 0) {
            std::printf(
                "%-34s %9d  run %d saw no repaint (%s)\n", name, count, run, o < 0 ? "ours" : "table");
            return;
        }
        oursTimes.push_back(o);
        if (peer)
            peerTimes.push_back(p);
    }
    if (peer)
        std::printf("%-34s %9d %9.1f %9.1f %7.2f\n", name, count, median(oursTimes) * 1e3,
            median(peerTimes) * 1e3, medianRatio(oursTimes, peerTimes));
    else
        std::printf("%-34s %9d %9.1f %9s %7s\n", name, count, median(oursTimes) * 1e3, "-", "-");
    std::fflush(stdout);
}

void runSize(int count, int runs, const QString &pictures, const QString &self)
{
    const std::vector<Row> rows = makeRows(count, pictures);
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    QDir().mkpath(QFileInfo(settings).path());
    QFile out(settings);
    if (!out.open(QIODevice::WriteOnly) || out.write(settingsText(rows)) < 0) {
        std::printf("cannot write %s\n", qPrintable(settings));
        return;
    }
    out.close();

    XTestSide x(qgetenv("DISPLAY"));
    x.selectEvents(x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {});
    QPoint icon;
    QElapsedTimer clock;
    clock.start();
    while (x.ok() && (icon = dockedIconCentre()).isNull() && clock.elapsed() < 20000)
        QThread::msleep(100);
    const auto stop = qScopeGuard([&] {
        program.terminate();
        program.waitForFinished(30000);
    });
    if (icon.isNull()) {
        std::printf("%d entries: the program's icon did not dock\n", count);
        return;
    }
    // The first Show makes the window; then the list is read in full before anything is timed.
    xcb_window_t window = waitForWindow(QStringLiteral("Tapestrel"), [&] { x.click(icon, 1, 2); });
    if (window == 0 || !x.watchDrawing(window)) {
        std::printf("%d entries: the window did not show, or DAMAGE is missing\n", count);
        return;
    }
    QThread::sleep(count >= 1000000 ? 5 : 2);

    QProcess table;
    table.start(self, { QStringLiteral("--table"), QString::number(count) });
    xcb_window_t tableWindow = waitForWindow(QStringLiteral("bench table"), {});
    XTestSide peerX(qgetenv("DISPLAY"));
    peerX.selectEvents(peerX.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    const auto stopTable = qScopeGuard([&] {
        table.terminate();
        table.waitForFinished(30000);
    });
    if (tableWindow == 0 || !peerX.watchDrawing(tableWindow)) {
        std::printf("%d entries: the table did not show\n", count);
        return;
    }
    QThread::sleep(count >= 1000000 ? 3 : 1);
    QPoint tableIcon;
    for (int tries = 0; tries < 100 && (tableIcon = iconOf(QFileInfo(self).fileName())).isNull(); ++tries)
        QThread::msleep(100);
    const auto focus = [](xcb_window_t w) {
        runChild({ QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"),
            QString::number(w) });
        runChild({ QStringLiteral("xdotool"), QStringLiteral("windowfocus"), QStringLiteral("--sync"),
            QString::number(w) });
    };
    struct Pair
    {
        Timed ours;
        std::optional<Timed> peer;
    };
    const auto inWindow = [&](const xcb_window_t &w, uint8_t key, std::vector<uint8_t> held,
                              uint8_t before = 0, std::vector<uint8_t> beforeHeld = {}) {
        return Timed { [&x, &focus, &w, before, beforeHeld] {
                          focus(w);
                          if (before != 0)
                              x.key(before, beforeHeld);
                      },
            [&x, key, held] {
                x.key(key, held);
            } };
    };
    std::vector<std::pair<const char *, Pair>> commands;
    commands.push_back({ "select (Down in the list)",
        { inWindow(window, KeyDown, {}, KeyUp), inWindow(tableWindow, KeyDown, {}, KeyUp) } });
    commands.push_back({ "scroll to the end (Ctrl+End)",
        { inWindow(window, KeyEnd, { KeyControl }, KeyHome, { KeyControl }),
            inWindow(tableWindow, KeyEnd, { KeyControl }, KeyHome, { KeyControl }) } });
    // Each press switches rotation over; first, untimed, to the state the row starts from.
    const auto rotationTo = [&](bool on) {
        if (rotating() != on) {
            focus(window);
            x.key(KeyReturn, { KeyControl });
            QThread::msleep(500);
        }
    };
    const auto apply = [&](bool on) {
        return Timed { [&, on] {
                          rotationTo(!on);
                          focus(window);
                      },
            [&] {
                x.key(KeyReturn, { KeyControl });
            } };
    };
    commands.push_back({ "Apply, rotation on (Ctrl+Enter)", { apply(true), std::nullopt } });
    commands.push_back({ "Apply, rotation off (Ctrl+Enter)", { apply(false), std::nullopt } });
    // Delete asks first: timed from the key that answers Yes.
    commands.push_back({ "delete (Return on its question)",
        { Timed { [&] {
                     rotationTo(false);
                     focus(window);
                     x.forget();
                     x.key(KeyDelete);
                     x.nextMapped(5000);
                     QThread::msleep(300);
                 },
              [&] {
                  x.key(KeyReturn);
              } },
            std::nullopt } });
    commands.push_back({ "Show (double click on the icon)",
        { Timed { [&] {
                     focus(window);
                     x.key(KeyEscape);
                 },
              [&] { x.click(icon, 1, 2); }, &window },
            Timed { [&] {
                       focus(tableWindow);
                       x.key(KeyEscape);
                   },
                [&] { x.click(tableIcon, 1, 2); }, &tableWindow } } });
    commands.push_back({ "tray: Next picture",
        { Timed { [&] {
                     x.click(icon, 3);
                     QThread::msleep(400);
                 },
              [&] {
                  x.key(KeyN);
              } },
            Timed { [&] {
                       x.click(tableIcon, 3);
                       QThread::msleep(400);
                   },
                [&] {
                    x.key(KeyN);
                } } } });
    commands.push_back({ "tapestrel --next",
        { Timed { {},
              [&] {
                  QProcess::startDetached(Program, { QStringLiteral("--next") });
              } },
            std::nullopt } });
    for (const auto &[name, pair] : commands)
        measure(name, count, runs, x, pair.ours, peerX, pair.peer);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--table")
        return tableProgram(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    qputenv("TAPESTREL_TEST_TRAY", "xembed");
    PrivateXServer server(QSize(1920, 1080));
    if (server.display().isEmpty()) {
        std::printf("no X server: %s\n", qPrintable(server.error()));
        return 1;
    }
    qputenv("DISPLAY", server.display());
    QProcess tray;
    startTrayer(tray);
    QTemporaryDir pictures;
    for (int i = 0; i < Pictures; ++i)
        writeBytes(QFile::encodeName(pictures.filePath(QStringLiteral("%1.jpg").arg(i))),
            encodeJpeg(noisyPicture(640, 480, quint32(i + 1)), 90));
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    std::printf(
        "%-34s %9s %9s %9s %7s\n", "command (XTest input)", "entries", "ours ms", "table ms", "ratio");
    for (const int count : { 100000, 1000000 })
        runSize(count, runs, pictures.path(), QCoreApplication::applicationFilePath());
    tray.terminate();
    tray.waitForFinished();
    std::printf("\nms: median over %d runs, ours and the table's by turns, from the XTest input (or the "
                "start of `tapestrel --next`) to the "
                "last drawing into the window that DAMAGE reports before %d ms without any. table: a bare "
                "QTableView over the same rows, shown from a bare tray icon (-: it has no such command); "
                "ratio: median of the ratios run by "
                "run. Not driven here: sorting (a "
                "header click, whose place is not known from outside), add and edit (a dialog with a file to "
                "choose), Clear (a drop-down menu's item): bench_commands times them in the process. "
                "tapestrel --next includes starting that second process (bench_verbs compares it with "
                "tapestrel --version).\n",
        runs, QuietMs);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
