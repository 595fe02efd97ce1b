// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting by a column: the order of a sort over prepared keys is CompareItems' order, with entries
// that compare equal in the order they had, for the texts where keys go wrong (shared beginnings,
// NUL and high bytes, ends at the eight-byte steps).

#include <algorithm>
#include <atomic>
#include <random>

#include <QTest>

#include "core/Collection.h"
#include "core/ColumnSort.h"

namespace {

WallpaperItems entries(const QList<QByteArray> &texts)
{
    WallpaperItems items;
    for (const QByteArray &text : texts)
        items.push_back(std::make_unique<TWallpaperItem>(
            TWallpaperItem { text, "/p/" + text, TWallpaperStyle(text.size() % 7 * 40) }));
    return items;
}

// What sortedOrder must give: a stable sort through CompareItems.
std::vector<std::uint32_t> expectedOrder(const WallpaperItems &items, int column)
{
    std::vector<std::uint32_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return CompareItems(*items[a], *items[b], column) < 0; });
    return order;
}

} // namespace

class CoreSortTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderIsCompareItemsOrder_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");

        const QByteArray nul("a\0b", 3);
        QTest::newRow("none") << QList<QByteArray> {};
        QTest::newRow("one") << QList<QByteArray> { "only" };
        QTest::newRow("case and high bytes")
            << QList<QByteArray> { "beta", "Zulu", "\xc3\xa9t\xc3\xa9", "alpha", "\xff", "" };
        QTest::newRow("one begins another, at every step") << QList<QByteArray> { "abcdefgh", "abcdefg",
            "abcdefghi", "abcdefgh\x01", "abcdefghabcdefgh", "abcdefghabcdefg", "a", "", "abcdefghabcdefgh" };
        QTest::newRow("NUL bytes against ends") << QList<QByteArray> { nul, QByteArray("a", 1),
            QByteArray("a\0", 2), QByteArray("a\0\0", 3), QByteArray("\0", 1), QByteArray() };
        QTest::newRow("a long shared beginning, then ties")
            << QList<QByteArray> { "/home/ana/Pictures/Holidays 2023/IMG_2.jpg",
                   "/home/ana/Pictures/Holidays 2023/IMG_10.jpg",
                   "/home/ana/Pictures/Holidays 2023/IMG_2.jpg", "/home/ana/Pictures/Holidays 2023/IMG_1.jpg",
                   "/home/ana/Pictures/Holidays 2023/IMG_2.jpg" };
        QTest::newRow("all equal") << QList<QByteArray> { "same name here", "same name here",
            "same name here" };

        // Many texts over a few bytes, so that runs of equal heads, ties and ends meet.
        std::mt19937 random(26);
        QList<QByteArray> mixed;
        const char alphabet[] = { '\0', 'a', 'b', '\x7f', '\x80', '\xff' };
        for (int i = 0; i < 3000; ++i) {
            QByteArray text = i % 2 ? "shared/" : "";
            const int length = int(random() % 20);
            for (int c = 0; c < length; ++c)
                text.append(alphabet[random() % sizeof alphabet]);
            mixed << text;
        }
        QTest::newRow("3000 texts over six bytes") << mixed;

        // Runs long enough to be sorted a byte at a time, also past the first eight bytes.
        QList<QByteArray> deep;
        for (int i = 0; i < 4000; ++i) {
            QByteArray text = i % 3 ? "eight by" : "eight bz";
            const int length = int(random() % 12);
            for (int c = 0; c < length; ++c)
                text.append(alphabet[random() % sizeof alphabet]);
            deep << text;
        }
        QTest::newRow("4000 texts in long runs") << deep;
    }

    void orderIsCompareItemsOrder()
    {
        QFETCH(QList<QByteArray>, texts);
        const WallpaperItems items = entries(texts);
        for (const int column : { 0, 1, 2 })
            QCOMPARE(sortedOrder(items, column), expectedOrder(items, column));
        // Any other column compares every entry equal: nothing moves.
        QCOMPARE(sortedOrder(items, 3), expectedOrder(items, 3));
    }

    // Sorts on a thread of their own, clicked one after another before any ends, give the order
    // sortBy gives in turn; the list keeps its order until the sorts are put in place, and the
    // current entry (also one chosen meanwhile) stays current.
    void sortsBesideTheListGiveTheSameOrder_data()
    {
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("name") << QList<int> { 0 };
        QTest::newRow("file name, then style") << QList<int> { 2, 1 };
        QTest::newRow("style, name, style, another column") << QList<int> { 1, 0, 1, 7 };
    }

    void sortsBesideTheListGiveTheSameOrder()
    {
        QFETCH(QList<int>, columns);
        std::mt19937 random(5);
        Collection atOnce, beside;
        for (int i = 0; i < 20000; ++i) {
            // Few names and styles, so that ties show whether the earlier order is kept.
            const QByteArray name = "Picture " + QByteArray::number(int(random() % 300));
            const QByteArray file = "/p/" + QByteArray::number(int(random() % 5000)) + ".jpg";
            const auto style = TWallpaperStyle(random() % 5);
            atOnce.AppendItem(name, file, style);
            beside.AppendItem(name, file, style);
        }
        const auto ids = [](const Collection &collection) {
            std::vector<quint32> result;
            for (const auto &item : collection.items())
                result.push_back(item->Id);
            return result;
        };
        const std::vector<quint32> before = ids(beside);
        std::atomic<int> told = 0;
        for (const int column : columns) {
            atOnce.sortBy(column);
            beside.startSort(column, [&told] { ++told; });
        }
        QCOMPARE(ids(beside), before);
        // Chosen while the sorts ran: entry 1234 of the list as it was.
        beside.setCurrent(1234);
        const quint32 chosen = before[1234];
        QVERIFY(beside.settleSort());
        QVERIFY(!beside.sorting());
        QCOMPARE(told.load(), int(columns.size()));
        QCOMPARE(ids(beside), ids(atOnce));
        QCOMPARE(beside.currentId(), chosen);
    }

    // A change of the list waits for the sort and comes after it.
    void aChangeComesAfterTheSort()
    {
        Collection collection;
        for (const char *name : { "delta", "alpha", "charlie", "bravo" })
            collection.AppendItem(name, "/p/" + QByteArray(name), 0);
        collection.setCurrent(0);
        collection.startSort(0, {});
        collection.AppendItem("echo", "/p/echo", 0);
        QVERIFY(!collection.sorting());
        QList<QByteArray> names;
        for (const auto &item : collection.items())
            names << item->Name;
        QCOMPARE(names, (QList<QByteArray> { "alpha", "bravo", "charlie", "delta", "echo" }));
    }
};

QTEST_MAIN(CoreSortTest)
#include "tst_core_sort.moc"
