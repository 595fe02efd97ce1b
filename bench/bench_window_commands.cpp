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
// (Ctrl+Enter), delete (Delete, then Return on its question, timed from the Return), edit (Return
// in the list opens its dialog, the name is changed, timed from the Return that confirms it), add
// (Insert opens the dialog, a name and a picture's file are typed, timed from the Return), Show (a
// double click on the tray icon), the tray menu's Next picture, `tapestrel --next` (from the start
// of the command to the window's last repaint), sorting by each column (a click on its header,
// with rotation on as sorting asks) from four starting orders, and Clear (the drop-down menu of
// the delete button reached by Shift+Tab, its item by its access key, timed from the Return that
// answers its question).
//
// A sort from the stored order (index order, reversed, random) and Clear change the list for good:
// each of their runs starts the program anew over a settings file that holds the list in that
// order. A sort from an order sorted by another column clicks that column first. The program saves
// its list when it is told to end (SIGTERM, as at the end of a session), and the saved file shows
// that each sort sorted by its column, that Clear left no entry, and that add and edit made theirs.
// The header's sections are found from the window's place on the root and the list's layout
// (MainUnitLayout.cpp), which the check of the saved order confirms.
//
// Usage: tests/run-isolated.sh --x11 build/bench/bench_window_commands [runs] [entries...]
// (entries: the sizes of list to run, 100000 and 1000000 unless given)
// Needs Xvfb, trayer, xdotool and xwininfo (scripts/setup.sh installs them).

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShortcut>
#include <QSocketNotifier>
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
constexpr uint8_t KeyControl = 37, KeyShift = 50, KeyReturn = 36, KeyHome = 110, KeyEnd = 115, KeyDown = 116,
                  KeyUp = 111, KeyN = 57, KeyC = 54, KeyEscape = 9, KeyDelete = 119, KeyInsert = 118,
                  KeyTab = 23;
constexpr int QuietMs = 250;
// A sort's rows come after the click's own repaint of the header: a longer quiet keeps a slow
// sort's rows from passing unseen.
constexpr int SortQuietMs = 1500;
constexpr int Pictures = 16;

// The list's header, as both windows lay it out: the columns' centres at 300, 50 and 200 pixels
// wide (MainUnitLayout.cpp; the table is given the same), and a point well inside the header's
// height. The program's list starts under the toolbar (33 pixels) and the interval panel (44).
constexpr int SectionCentres[] = { 150, 325, 450 };
constexpr int SectionWidths[] = { 300, 50, 200 };
constexpr int ListTop = 33 + 44, TableTop = 0, IntoHeader = 10;
const char *const ColumnNames[] = { "Name", "Style", "File Name" };
constexpr QSize WindowSize(640, 480);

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

// The orders a list starts in before a sort, as stored; the fourth, sorted by another column, is
// made by a click.
enum class Start
{
    Index,
    Reversed,
    Random
};
const char *const StartNames[] = { "index order", "reversed", "random" };

std::vector<size_t> arrangement(size_t count, Start start)
{
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    if (start == Start::Reversed)
        std::reverse(order.begin(), order.end());
    if (start == Start::Random)
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

// A column's order as CompareItems has it: texts by their bytes, styles by their codes.
bool lessBy(const Row &a, const Row &b, int column)
{
    return column == 0 ? a.name < b.name : column == 1 ? a.style < b.style : a.file < b.file;
}

class TableModel : public QAbstractTableModel
{
public:
    explicit TableModel(std::vector<Row> rows)
        : m_made(std::move(rows))
        , m_rows(m_made)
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
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A click on another column sorts it from its first row up, as the program's does.
        if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
            return int(Qt::AscendingOrder);
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
            return QString::fromLatin1(ColumnNames[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // A plain model's sort: the rows in a stable order by the column, the current row and the
    // selection following their rows.
    void sort(int column, Qt::SortOrder order) override
    {
        if (column < 0 || column > 2)
            return;
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<size_t> sorted(m_rows.size());
        std::iota(sorted.begin(), sorted.end(), size_t(0));
        std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
            return order == Qt::AscendingOrder ? lessBy(m_rows[a], m_rows[b], column)
                                               : lessBy(m_rows[b], m_rows[a], column);
        });
        std::vector<int> newRow(sorted.size());
        std::vector<Row> rows;
        rows.reserve(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            newRow[sorted[i]] = int(i);
            rows.push_back(std::move(m_rows[sorted[i]]));
        }
        m_rows = std::move(rows);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex &index : before)
            after << this->index(newRow[size_t(index.row())], index.column());
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // The rows in a starting order (untimed).
    void arrange(Start start)
    {
        beginResetModel();
        const std::vector<size_t> order = arrangement(m_made.size(), start);
        for (size_t i = 0; i < order.size(); ++i)
            m_rows[i] = m_made[order[i]];
        endResetModel();
    }

private:
    std::vector<Row> m_made;
    std::vector<Row> m_rows;
};

// The peer: the same rows in a bare QTableView that sorts on a header click, the middle one
// current, behind a bare tray icon whose double click shows it and whose menu's Next picture makes
// the next row current; Escape hides it. A line on its standard input puts the rows in a starting
// order ("0" index order, "1" reversed, "2" random).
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
    // The program's list shows no row numbers either: the header's sections sit alike in both.
    view.verticalHeader()->hide();
    for (int column = 0; column < 3; ++column)
        view.horizontalHeader()->resizeSection(column, SectionWidths[column]);
    view.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view.setSortingEnabled(true);
    // Beside the program's window, which it must not hide: a covered window is not drawn.
    view.setGeometry(QRect(QPoint(1260, 100), WindowSize));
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
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        // A new start: the next click on any column sorts it from its first row up.
        view.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        model.arrange(Start(std::clamp(line[0] - '0', 0, 2)));
        view.setCurrentIndex(model.index(count / 2, 0));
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

QByteArray settingsText(const std::vector<Row> &rows, Start start, bool enabled)
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\""
        + QByteArray(enabled ? "1" : "0") + "\"\n\"Interval\"=\"3600\"\n\"Random\"=\"0\"\n\"Current\"=\""
        + QByteArray::number(rows.size() / 2)
        + "\"\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n";
    const std::vector<size_t> order = arrangement(rows.size(), start);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[order[i]];
        text += "\"" + QByteArray::number(qulonglong(i)) + "\"=\"" + QByteArray::number(row.style) + ","
            + row.file + "!" + row.name + "\"\n";
    }
    return text;
}

// The list as the program saved it, in its order.
std::vector<Row> savedRows(const QString &settings)
{
    QFile file(settings);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<std::pair<qulonglong, Row>> numbered;
    bool inList = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith('['))
            inList = line.endsWith("\\List]");
        const qsizetype equals = line.indexOf("\"=\"");
        if (!inList || !line.startsWith('"') || equals < 0 || !line.endsWith('"'))
            continue;
        const QByteArray value = line.mid(equals + 3, line.size() - equals - 4);
        const qsizetype comma = value.indexOf(','), mark = value.indexOf('!', comma);
        numbered.push_back({ line.mid(1, equals - 1).toULongLong(),
            { value.mid(mark + 1), value.mid(comma + 1, mark - comma - 1), value.left(comma).toInt() } });
    }
    std::sort(
        numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Row> rows;
    rows.reserve(numbered.size());
    for (auto &[number, row] : numbered)
        rows.push_back(std::move(row));
    return rows;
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

void focus(xcb_window_t window)
{
    runChild({ QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"),
        QString::number(window) });
    runChild({ QStringLiteral("xdotool"), QStringLiteral("windowfocus"), QStringLiteral("--sync"),
        QString::number(window) });
}

// Text typed into the field that has the focus, as keys.
void type(const QString &text)
{
    runChild({ QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("--delay"),
        QStringLiteral("5"), text });
}

// The program over a settings file the bench writes: started, its icon docked, its window shown
// and its list read in full. Stopped with SIGTERM, on which it saves its list, as at the end of a
// session.
class Session
{
public:
    Session(XTestSide &x, QString settings)
        : m_x(x)
        , m_settings(std::move(settings))
    { }
    ~Session() { stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    QPoint icon;
    xcb_window_t window = 0;

    QString start(const QByteArray &settingsText, int count, bool rotation)
    {
        stop();
        QDir().mkpath(QFileInfo(m_settings).path());
        QFile out(m_settings);
        if (!out.open(QIODevice::WriteOnly) || out.write(settingsText) < 0)
            return QStringLiteral("cannot write %1").arg(m_settings);
        out.close();
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(Program, {});
        QElapsedTimer clock;
        clock.start();
        while (m_x.ok() && (icon = dockedIconCentre()).isNull() && clock.elapsed() < 20000)
            QThread::msleep(100);
        if (icon.isNull())
            return QStringLiteral("the program's icon did not dock");
        // The first Show makes the window. The icon is looked for again each time: the tray moves
        // its icons about while they come and go.
        window = waitForWindow(QStringLiteral("Tapestrel"), [this] {
            if (const QPoint moved = dockedIconCentre(); !moved.isNull())
                icon = moved;
            m_x.click(icon, 1, 2);
        });
        if (window == 0 || !m_x.watchDrawing(window))
            return QStringLiteral("the window did not show, or DAMAGE is missing");
        // As large as the table, which shows every column: the window's own size shows only the
        // first, and a user widens it to reach the others' headers.
        runChild({ QStringLiteral("xdotool"), QStringLiteral("windowsize"), QStringLiteral("--sync"),
            QString::number(window), QString::number(WindowSize.width()),
            QString::number(WindowSize.height()) });
        // The list is read in full before anything is timed: rotation resumes once it is there.
        if (rotation) {
            for (int tries = 0; tries < 300 && !rotating(); ++tries)
                QThread::msleep(100);
        } else {
            QThread::sleep(count >= 1000000 ? 5 : 2);
        }
        clock.restart();
        m_x.lastDrawing(clock, 500, 10000);
        return {};
    }
    void stop()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        m_program.terminate();
        m_program.waitForFinished(60000);
    }

private:
    XTestSide &m_x;
    QString m_settings;
    QProcess m_program;
};

struct Timed
{
    std::function<void()> prepare; // untimed
    std::function<void()> input;
    // The input maps the window anew (a hidden window gives up its X window): its drawing is
    // watched from its map on, and the new window is noted here.
    xcb_window_t *mapsWindow = nullptr;
    int quietMs = QuietMs;
    // Untimed, after the drawing: whether the command did what it should.
    std::function<bool()> check {};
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
    return x.lastDrawing(clock, command.quietMs, 15000);
}

// Runs ours and the peer's by turns; prints the medians and the median of the ratios run by run.
void measure(const std::string &name, int count, int runs, XTestSide &x, const Timed &ours, XTestSide &peerX,
    const std::optional<Timed> &peer)
{
    std::vector<double> oursTimes, peerTimes;
    for (int run = 0; run < runs; ++run) {
        const double o = timeOnce(x, ours);
        if (ours.check && !ours.check()) {
            std::printf("%-44s %9d  run %d: the saved list is not what the command makes\n", name.c_str(),
                count, run);
            return;
        }
        const double p = peer ? timeOnce(peerX, *peer) : 0;
        if (o < 0 || p < 0) {
            std::printf("%-44s %9d  run %d saw no repaint (%s)\n", name.c_str(), count, run,
                o < 0 ? "ours" : "table");
            return;
        }
        oursTimes.push_back(o);
        if (peer)
            peerTimes.push_back(p);
    }
    if (peer)
        std::printf("%-44s %9d %9.1f %9.1f %7.2f\n", name.c_str(), count, median(oursTimes) * 1e3,
            median(peerTimes) * 1e3, medianRatio(oursTimes, peerTimes));
    else
        std::printf("%-44s %9d %9.1f %9s %7s\n", name.c_str(), count, median(oursTimes) * 1e3, "-", "-");
    std::fflush(stdout);
}

// What a run needs of both programs.
struct Bench
{
    int count;
    int runs;
    const std::vector<Row> &rows;
    QString settings;
    XTestSide &x;
    Session &session;
    XTestSide &peerX;
    xcb_window_t &tableWindow;
    QProcess &table;
};

// The centre of a header section of a window whose list starts top pixels under its top-left.
QPoint sectionOf(XTestSide &x, xcb_window_t window, int top, int column)
{
    return x.origin(window) + QPoint(SectionCentres[column], top + IntoHeader);
}

// Whether the program's saved list holds every entry, sorted by the column.
bool savedSortedBy(const Bench &b, int column)
{
    b.session.stop();
    const std::vector<Row> saved = savedRows(b.settings);
    return saved.size() == b.rows.size()
        && std::is_sorted(saved.begin(), saved.end(),
            [column](const Row &p, const Row &q) { return lessBy(p, q, column); });
}

void measureSorts(Bench &b)
{
    const auto click = [&b](bool peer, int column) {
        if (peer)
            b.peerX.click(sectionOf(b.peerX, b.tableWindow, TableTop, column), 1);
        else
            b.x.click(sectionOf(b.x, b.session.window, ListTop, column), 1);
    };
    // From the stored order: a new start each run.
    for (const Start start : { Start::Index, Start::Reversed, Start::Random }) {
        for (int column = 0; column < 3; ++column) {
            const Timed ours { [&b, start] {
                                  if (const QString problem
                                      = b.session.start(settingsText(b.rows, start, true), b.count, true);
                                      !problem.isEmpty())
                                      std::printf("%s\n", qPrintable(problem));
                              },
                [click, column] { click(false, column); }, nullptr, SortQuietMs,
                [&b, column] {
                    return savedSortedBy(b, column);
                } };
            const Timed peer { [&b, start] {
                                  b.table.write(QByteArray::number(int(start)) + "\n");
                                  b.table.waitForBytesWritten(1000);
                                  QElapsedTimer clock;
                                  clock.start();
                                  b.peerX.lastDrawing(clock, 500, 10000);
                              },
                [click, column] { click(true, column); }, nullptr, SortQuietMs };
            measure(std::string("sort by ") + ColumnNames[column] + ", from " + StartNames[int(start)],
                b.count, b.runs, b.x, ours, b.peerX, peer);
        }
    }
    // From the order of another column, which is clicked first: one start for each column's runs.
    for (int column = 0; column < 3; ++column) {
        const int other = column == 0 ? 2 : 0;
        if (const QString problem = b.session.start(settingsText(b.rows, Start::Index, true), b.count, true);
            !problem.isEmpty()) {
            std::printf("%s\n", qPrintable(problem));
            return;
        }
        const auto sortedByOther = [click, other](XTestSide &x, bool peer) {
            return [click, other, &x, peer] {
                click(peer, other);
                QElapsedTimer clock;
                clock.start();
                x.lastDrawing(clock, SortQuietMs, 15000);
            };
        };
        measure(std::string("sort by ") + ColumnNames[column] + ", from sorted by " + ColumnNames[other],
            b.count, b.runs, b.x,
            Timed {
                sortedByOther(b.x, false), [click, column] { click(false, column); }, nullptr, SortQuietMs },
            b.peerX,
            Timed { sortedByOther(b.peerX, true), [click, column] { click(true, column); }, nullptr,
                SortQuietMs });
        if (!savedSortedBy(b, column))
            std::printf("sort by %s: the saved list is not sorted by it\n", ColumnNames[column]);
    }
}

// Clear empties the list: a new start each run.
void measureClear(Bench &b)
{
    const Timed clear { [&b] {
                           if (const QString problem
                               = b.session.start(settingsText(b.rows, Start::Index, false), b.count, false);
                               !problem.isEmpty())
                               std::printf("%s\n", qPrintable(problem));
                           // The toolbar comes last in the tab order: backwards from the list, the
                           // exit, help and delete buttons. Down opens the delete button's menu.
                           focus(b.session.window);
                           for (int i = 0; i < 3; ++i)
                               b.x.key(KeyTab, { KeyShift });
                           b.x.forget();
                           b.x.key(KeyDown);
                           b.x.nextMapped(5000, true);
                           QThread::msleep(200);
                           b.x.key(KeyC);
                           b.x.nextMapped(5000);
                           QThread::msleep(300);
                       },
        [&b] { b.x.key(KeyReturn); }, nullptr, QuietMs,
        [&b] {
            b.session.stop();
            return QFile::exists(b.settings) && savedRows(b.settings).empty();
        } };
    measure("Clear (Return on its question)", b.count, b.runs, b.x, clear, b.peerX, std::nullopt);
}

void runSize(int count, int runs, const QString &pictures, const QString &self)
{
    const std::vector<Row> rows = makeRows(count, pictures);
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    XTestSide x(qgetenv("DISPLAY"));
    x.selectEvents(x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    Session session(x, settings);
    if (const QString problem = session.start(settingsText(rows, Start::Index, false), count, false);
        !problem.isEmpty()) {
        std::printf("%d entries: %s\n", count, qPrintable(problem));
        return;
    }
    xcb_window_t &window = session.window;

    QProcess table;
    table.start(self, { QStringLiteral("--table"), QString::number(count) });
    xcb_window_t tableWindow = waitForWindow(QStringLiteral("bench table"), {});
    XTestSide peerX(qgetenv("DISPLAY"));
    peerX.selectEvents(peerX.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    const auto stopTable = qScopeGuard([&] {
        table.closeWriteChannel();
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
    // Where the program's icon is once both have docked.
    const QPoint icon = dockedIconCentre();
    struct Pair
    {
        Timed ours;
        std::optional<Timed> peer {};
    };
    const auto inWindow = [&](const xcb_window_t &w, uint8_t key, std::vector<uint8_t> held,
                              uint8_t before = 0, std::vector<uint8_t> beforeHeld = {}) {
        return Timed { [&x, &w, before, beforeHeld] {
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
    // A key in the list that opens a question or a dialog (rotation off), untimed: the dialog is
    // filled in before the Return that confirms it is timed.
    const auto opened = [&](uint8_t key, const std::function<void()> &fill) {
        return [&, key, fill] {
            rotationTo(false);
            focus(window);
            x.forget();
            x.key(key);
            if (const xcb_window_t dialog = x.nextMapped(5000); dialog != 0 && fill) {
                QThread::msleep(200);
                focus(dialog);
                fill();
            }
            // The dialog's preview is drawn by then.
            QThread::msleep(500);
        };
    };
    const auto confirm = [&x] {
        x.key(KeyReturn);
    };
    commands.push_back({ "delete (Return on its question)", { Timed { opened(KeyDelete, {}), confirm } } });
    commands.push_back({ "edit (Return in its dialog)",
        { Timed { opened(KeyReturn,
                      [&x] {
                          x.key(KeyEnd);
                          type(QStringLiteral(" edited"));
                      }),
            confirm } } });
    const QString added = QFile::decodeName(rows.front().file);
    commands.push_back({ "add (Return in its dialog)",
        { Timed { opened(KeyInsert,
                      [&x, added] {
                          type(QStringLiteral("Added"));
                          x.key(KeyTab);
                          type(added);
                      }),
            confirm } } });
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
    // What delete, edit and add did, as the program saves it.
    session.stop();
    const std::vector<Row> saved = savedRows(settings);
    const auto named = [&saved](const QByteArray &part) {
        return std::count_if(
            saved.begin(), saved.end(), [&part](const Row &row) { return row.name.contains(part); });
    };
    if (saved.size() != rows.size() || named(" edited") != 1 || named("Added") != runs)
        std::printf("delete, edit and add: the saved list is not what they make (%zu entries, %td edited, "
                    "%td added)\n",
            saved.size(), named(" edited"), named("Added"));

    Bench bench { count, runs, rows, settings, x, session, peerX, tableWindow, table };
    measureSorts(bench);
    measureClear(bench);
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
        "%-44s %9s %9s %9s %7s\n", "command (XTest input)", "entries", "ours ms", "table ms", "ratio");
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = { 100000, 1000000 };
    for (const int count : counts)
        runSize(count, runs, pictures.path(), QCoreApplication::applicationFilePath());
    tray.terminate();
    tray.waitForFinished();
    std::printf("\nms: median over %d runs, ours and the table's by turns, from the XTest input (or the "
                "start of `tapestrel --next`) to the last drawing into the window that DAMAGE reports "
                "before %d ms without any (%d ms for sorts). table: a bare QTableView over the same rows "
                "that sorts on a header click (a stable sort of its rows), shown from a bare tray icon; -: "
                "it has no such command (Apply, delete, edit, add, Clear and --next act on a list of "
                "wallpapers it does not keep). ratio: median of the ratios run by run. A sort from index "
                "order, reversed or random and Clear start the program anew each run over a list stored "
                "in that order; the rows have %d distinct files. tapestrel --next includes starting that "
                "second process (bench_verbs compares it with tapestrel --version).\n",
        runs, QuietMs, SortQuietMs, Pictures);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
