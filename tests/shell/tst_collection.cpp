// SPDX-License-Identifier: GPL-3.0-or-later
// The collection owned by the main window, its list view, and sorting by a column.

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "MainFormFixture.h"

namespace {

// Checks the main window's collection against what its list view shows. Each window test makes a
// fresh form, fills it through AppendItem, and acts on it by a header click, a refresh or a state
// change. The helpers read the collection and the view separately, so a test can tell when the two
// drift apart. Filling moves the current entry, so tests that need a certain one set it
// afterwards.
struct Entry
{
    const char *name;
    const char *file;
    int style;
};

// The style is cast from a plain number, so entries can carry values that have no named style,
// such as 200. Afterwards the last entry added is the current one.
void fill(TMainForm &form, std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries)
        form.AppendItem(e.name, e.file, TWallpaperStyle(e.style));
}

// Reads the order from the collection itself, not from the view; cell() gives the view's side.
QStringList names(const TMainForm &form)
{
    QStringList out;
    for (const auto &item : form.collection().items())
        out << QString::fromUtf8(item->Name);
    return out;
}

QString cell(const TMainForm &form, int row, int column)
{
    const QAbstractItemModel *model = form.ListView->model();
    return model->data(model->index(row, column)).toString();
}

// Gives -1 for no selection and also for several rows, so comparing with a row number proves that
// exactly this row is selected.
int selectedRow(const TMainForm &form)
{
    const auto rows = form.ListView->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// Emits the header's signal directly, so the window need not be shown and no mouse position
// matters. A click that starts no sort passes the wait at once.
void clickHeader(TMainForm &form, int column)
{
    Q_EMIT form.ListView->horizontalHeader()->sectionClicked(column);
    // The sort runs beside the window; the rows follow once it is done.
    QTRY_VERIFY(!form.collection().sorting());
}

} // namespace

class CollectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareItems_data();
    void compareItems();
    void sortByColumn_data();
    void sortByColumn();
    void headerClickIgnored_data();
    void headerClickIgnored();
    void rowsMirrorTheCollection();
    void appendMakesTheNewEntryCurrentAndVisible();
    void refreshBringsCurrentIntoRange_data();
    void refreshBringsCurrentIntoRange();
    void clearThenRefreshEmptiesTheList();
    void buttonsFollowTheState_data();
    void buttonsFollowTheState();
};

// Only the sign of the result is fixed, as -1, 0 or 1. For column 1 the two texts hold style
// numbers.
void CollectionTest::compareItems_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("sign");

    // Plain byte order with no case folding: "Z" is 0x5A and "a" is 0x61.
    QTest::newRow("upper Z before lower a") << 0 << QByteArray("Zebra") << QByteArray("apple") << -1;
    QTest::newRow("a name before a longer one it begins")
        << 0 << QByteArray("Sea") << QByteArray("Sea 2") << -1;
    QTest::newRow("equal names") << 0 << QByteArray("Sea") << QByteArray("Sea") << 0;
    // The first byte, 0xC3, is 195 and follows "z" at 122. Compared as signed chars it would be
    // -61 and come first.
    QTest::newRow("bytes are unsigned") << 0 << QByteArray("\xc3\xa9t\xc3\xa9") << QByteArray("zoo") << 1;
    QTest::newRow("empty first") << 0 << QByteArray() << QByteArray("a") << -1;
    QTest::newRow("center before tile") << 1 << QByteArray("0") << QByteArray("1") << -1;
    QTest::newRow("stretch before unknown") << 1 << QByteArray("2") << QByteArray("3") << -1;
    // A large unknown value must not turn negative on the way: read as a signed byte, 255 would be
    // -1 and sort before 0.
    QTest::newRow("unknown 255 after center") << 1 << QByteArray("255") << QByteArray("0") << 1;
    // The whole path counts: the folder decides here, although "x.jpg" alone would come before
    // "y.jpg".
    QTest::newRow("file names ordinal") << 2 << QByteArray("/b/x.jpg") << QByteArray("/a/y.jpg") << 1;
    QTest::newRow("another column: all equal") << 3 << QByteArray("a") << QByteArray("b") << 0;
}

void CollectionTest::compareItems()
{
    QFETCH(int, column);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, sign);

    TWallpaperItem A, B;
    if (column == 1) {
        A.Style = TWallpaperStyle(a.toInt());
        B.Style = TWallpaperStyle(b.toInt());
    } else {
        // One value fills both fields, so the same rows serve the name and the file name column.
        // For column 3 the fields differ and the result must still be 0.
        A.Name = A.FileName = a;
        B.Name = B.FileName = b;
    }
    const int result = CompareItems(A, B, column);
    // Reduces any result to its sign: 7 becomes 1 - 0 = 1, and -7 becomes 0 - 1 = -1.
    QCOMPARE((result > 0) - (result < 0), sign);
}

void CollectionTest::sortByColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("order");

    // "Zulu" leads because capitals precede small letters, and "alpha" precedes "alphabet" as its
    // beginning.
    QTest::newRow("name") << 0 << QStringList { "Zulu", "alpha", "alphabet", "beta", "mystery" };
    // "alpha" and "alphabet" share style 0 and are expected in the order they were added.
    // "mystery", with the unknown style 200, goes last.
    QTest::newRow("style: center, tile, stretch, unknown")
        << 1 << QStringList { "alpha", "alphabet", "beta", "Zulu", "mystery" };
    QTest::newRow("file name") << 2 << QStringList { "mystery", "alphabet", "beta", "Zulu", "alpha" };
}

void CollectionTest::sortByColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, order);

    auto form = makeMainForm();
    fill(*form,
        { { "beta", "/p/c.jpg", 1 }, { "Zulu", "/p/d.jpg", 2 }, { "mystery", "/p/a.jpg", 200 },
            { "alpha", "/p/e.jpg", 0 }, { "alphabet", "/p/b.jpg", 0 } });
    // Filling left the last entry current, so another is chosen to make the move visible: sorting
    // by name takes "Zulu" from row 1 to row 0. A valid current entry and a running rotation are
    // both needed, or the click is ignored, as headerClickIgnored() shows.
    form->collection().setCurrent(1); // "Zulu"
    form->SetActive(true);

    clickHeader(*form, column);

    QCOMPARE(names(*form), order);
    // The entry that was current is still current, and its row is selected and focused.
    QCOMPARE(form->collection().items()[size_t(form->collection().current())]->Name, QByteArray("Zulu"));
    // Selection and keyboard focus are separate in a Qt view, so each is compared with the
    // collection's index.
    QCOMPARE(selectedRow(*form), form->collection().current());
    QCOMPARE(form->ListView->currentIndex().row(), form->collection().current());
    // The collection's order was checked above; this makes sure the rows were redrawn in the same
    // order.
    for (int row = 0; row < order.size(); ++row)
        QCOMPARE(cell(*form, row, 0), order[row]);
}

// Each row breaks one condition for sorting. With three entries the valid indexes are 0 to 2, so 3
// is the first one out of range.
void CollectionTest::headerClickIgnored_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("current");

    QTest::newRow("rotation stopped") << false << 0;
    QTest::newRow("no current entry") << true << -1;
    QTest::newRow("current past the end") << true << 3;
}

void CollectionTest::headerClickIgnored()
{
    QFETCH(bool, active);
    QFETCH(int, current);

    auto form = makeMainForm();
    fill(*form, { { "b", "b", 0 }, { "a", "a", 0 }, { "c", "c", 0 } });
    form->SetActive(active);
    // Set last, right before the click, so that the out-of-range value is what the click meets.
    form->collection().setCurrent(current);

    clickHeader(*form, 0);

    // A sort by name would have given a, b, c, so the unchanged order shows that none took place.
    // The current index must not be corrected either.
    QCOMPARE(names(*form), (QStringList { "b", "a", "c" }));
    QCOMPARE(form->collection().current(), current);
}

void CollectionTest::rowsMirrorTheCollection()
{
    auto form = makeMainForm();
    // The last entry's style, 9, has no name and must be shown as "Unknown".
    fill(*form,
        { { "Sea", "/home/ana/Sea.jpg", 0 }, { "Wall", "/w.bmp", 1 }, { "Big", "/b.jpeg", 2 },
            { "Odd", "/o.jpg", 9 } });

    const QAbstractItemModel *model = form->ListView->model();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Style"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("File Name"));
    const QStringList styles { cell(*form, 0, 1), cell(*form, 1, 1), cell(*form, 2, 1), cell(*form, 3, 1) };
    QCOMPARE(styles, (QStringList { "Center", "Tile", "Stretch", "Unknown" }));
    QCOMPARE(cell(*form, 0, 0), QStringLiteral("Sea"));
    QCOMPARE(cell(*form, 0, 2), QStringLiteral("/home/ana/Sea.jpg"));
    QCOMPARE(form->ListView->horizontalHeader()->sectionSize(0), 300);
    QCOMPARE(form->ListView->horizontalHeader()->sectionSize(1), 50);
    QCOMPARE(form->ListView->horizontalHeader()->sectionSize(2), 200);
    // The flag must not stay set once the appended rows are in.
    QVERIFY(!form->FUpdating);
}

void CollectionTest::appendMakesTheNewEntryCurrentAndVisible()
{
    auto form = makeMainForm();
    // The window has to be on screen first, because the scrolling checked below depends on the
    // real size of the viewport.
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    form->AppendItem("first", "/first.jpg", 0);
    QCOMPARE(form->collection().current(), 0);
    QCOMPARE(selectedRow(*form), 0);

    // Adds 59 more entries to the first, enough to need scrolling, so the last index is 59.
    for (int i = 1; i < 60; ++i)
        form->AppendItem(QByteArray::number(i), "/p.jpg", 0);
    QCOMPARE(form->collection().current(), 59);
    QCOMPARE(selectedRow(*form), 59);
    QCOMPARE(form->ListView->currentIndex().row(), 59);
    const QRect row = form->ListView->visualRect(form->ListView->currentIndex());
    // Wholly visible from top to bottom (the columns are wider than the window).
    const QRect viewport = form->ListView->viewport()->rect();
    QVERIFY2(row.top() >= viewport.top() && row.bottom() <= viewport.bottom(),
        "the new row is scrolled into view");
}

// "stored" is the index put in, "expected" the one after the refresh, and "selected" the row then
// marked. Only an index too high is pulled back, here to 2; a negative one stays as it is and
// selects nothing.
void CollectionTest::refreshBringsCurrentIntoRange_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("selected");

    QTest::newRow("past the end: the last entry") << 7 << 2 << 2;
    QTest::newRow("one past the end") << 3 << 2 << 2;
    QTest::newRow("inside") << 1 << 1 << 1;
    QTest::newRow("below zero names no entry") << -4 << -4 << -1;
}

void CollectionTest::refreshBringsCurrentIntoRange()
{
    QFETCH(int, stored);
    QFETCH(int, expected);
    QFETCH(int, selected);

    auto form = makeMainForm();
    fill(*form, { { "a", "a", 0 }, { "b", "b", 0 }, { "c", "c", 0 } });
    // The collection takes the value unchecked; it is RefreshList() that brings it into range.
    form->collection().setCurrent(stored);
    form->RefreshList();

    QCOMPARE(form->collection().current(), expected);
    QCOMPARE(selectedRow(*form), selected);
}

// An emptied collection must have no current entry, so the index becomes -1 and not 0, and the
// buttons that need an entry go off with it.
void CollectionTest::clearThenRefreshEmptiesTheList()
{
    auto form = makeMainForm();
    fill(*form, { { "a", "a", 0 }, { "b", "b", 0 } });
    form->ClearItems();
    form->RefreshList();

    QVERIFY(form->collection().items().empty());
    QCOMPARE(form->ListView->model()->rowCount(), 0);
    QCOMPARE(form->collection().current(), -1);
    QVERIFY(form->ListView->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!form->EditButton->isEnabled());
    QVERIFY(!form->EnabledButton->isEnabled());
}

void CollectionTest::buttonsFollowTheState_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("entries");
    // ActivateButton, AddButton, EditButton, DelButton, EnabledButton
    QTest::addColumn<QList<bool>>("enabled");

    // With nothing in the list, adding is the only one of the five commands that makes sense.
    QTest::newRow("off, empty") << false << false << QList<bool> { false, true, false, false, false };
    QTest::newRow("off, entries") << false << true << QList<bool> { true, true, true, true, true };
    // While the rotation runs the list is locked against changes, and of the five only
    // EnabledButton stays usable.
    QTest::newRow("on, entries") << true << true << QList<bool> { false, false, false, false, true };
}

void CollectionTest::buttonsFollowTheState()
{
    QFETCH(bool, active);
    QFETCH(bool, entries);
    QFETCH(QList<bool>, enabled);

    auto form = makeMainForm();
    if (entries)
        fill(*form, { { "a", "a", 0 } });
    // The state is set first and the buttons are brought up to date after it, so the check covers
    // the final state.
    form->SetActive(active);
    form->UpdateButtons();

    const QList<bool> actual { form->ActivateButton->isEnabled(), form->AddButton->isEnabled(),
        form->EditButton->isEnabled(), form->DelButton->isEnabled(), form->EnabledButton->isEnabled() };
    QCOMPARE(actual, enabled);
    // The buttons follow the state; the actions behind them never change.
    for (QAction *action : { form->ActionAdd, form->ActionEdit, form->ActionDel })
        QVERIFY(action->isEnabled());
    // Help and exit must be available in every state of the table.
    QVERIFY(form->HelpButton->isEnabled());
    QVERIFY(form->ExitButton->isEnabled());
}

// The tests create widgets, so they need the full application object that this macro sets up.
QTEST_MAIN(CollectionTest)
#include "tst_collection.moc"
