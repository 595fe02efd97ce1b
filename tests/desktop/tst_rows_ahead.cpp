// SPDX-License-Identifier: GPL-3.0-or-later
// Rows made on a second thread: they arrive whole and in order whatever the chunking, an error
// on the making side reaches the caller where it happened, and a caller that leaves early does
// not hang or leave the maker running.
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include <QtTest>

#include "picture/RowsAhead.h"

namespace {

// Row Y of the test's picture: every byte says which row it is in.
void fillRow(uchar *row, size_t bytes, int y)
{
    std::memset(row, y % 251, bytes);
}

} // namespace

class RowsAheadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsArriveInOrder_data();
    void rowsArriveInOrder();
    void errorsReachTheCaller_data();
    void errorsReachTheCaller();
    void aCallerThatLeavesStopsTheMaker();
};

void RowsAheadTest::rowsArriveInOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowBytes");
    QTest::newRow("one row") << 1 << 16;
    QTest::newRow("rows of 4K pixels, several chunks") << 2160 << 3840 * 4;
    QTest::newRow("a row wider than a chunk") << 9 << (1 << 20);
    QTest::newRow("narrow rows, the chunk's row cap") << 1000 << 4;
}

void RowsAheadTest::rowsArriveInOrder()
{
    QFETCH(int, rows);
    QFETCH(int, rowBytes);
    int made = 0;
    bool finished = false;
    RowsAhead ahead(
        rows, size_t(rowBytes), [&](uchar *row) { fillRow(row, size_t(rowBytes), made++); },
        [&] { finished = true; });
    std::vector<uchar> expected(static_cast<size_t>(rowBytes));
    for (int y = 0; y < rows; ++y) {
        fillRow(expected.data(), expected.size(), y);
        QVERIFY2(
            std::memcmp(ahead.next(), expected.data(), expected.size()) == 0, qPrintable(QString::number(y)));
    }
    ahead.wait();
    QCOMPARE(made, rows);
    QVERIFY(finished);
}

void RowsAheadTest::errorsReachTheCaller_data()
{
    QTest::addColumn<int>("failAt"); // the row whose making throws; -1: the finish throws
    QTest::newRow("the first row") << 0;
    QTest::newRow("a row in a later chunk") << 700;
    QTest::newRow("the last row") << 999;
    QTest::newRow("after the last row") << -1;
}

void RowsAheadTest::errorsReachTheCaller()
{
    QFETCH(int, failAt);
    constexpr int rows = 1000;
    int made = 0;
    RowsAhead ahead(
        rows, 64,
        [&](uchar *row) {
            if (made == failAt)
                throw std::runtime_error("row " + std::to_string(made));
            fillRow(row, 64, made++);
        },
        [&] {
            if (failAt < 0)
                throw std::runtime_error("the end");
        });
    QString caught;
    int taken = 0;
    try {
        for (; taken < rows; ++taken)
            QCOMPARE(int(ahead.next()[0]), taken % 251);
        ahead.wait();
    } catch (const std::runtime_error &e) {
        caught = QString::fromStdString(e.what());
    }
    // Every row made before the fault is handed over; the fault comes in place of the next.
    QCOMPARE(caught, failAt < 0 ? QStringLiteral("the end") : QStringLiteral("row %1").arg(failAt));
    QCOMPARE(taken, failAt < 0 ? rows : failAt);
}

void RowsAheadTest::aCallerThatLeavesStopsTheMaker()
{
    std::atomic<int> made = 0;
    std::atomic<bool> finished = false;
    {
        RowsAhead ahead(
            100000, 4096, [&](uchar *row) { fillRow(row, 4096, made++); }, [&] { finished = true; });
        for (int y = 0; y < 10; ++y)
            QCOMPARE(int(ahead.next()[0]), y);
    }
    // The maker stopped a few chunks ahead of the caller, and never finished.
    QVERIFY2(made < 1000, qPrintable(QString::number(made)));
    QVERIFY(!finished);
}

QTEST_GUILESS_MAIN(RowsAheadTest)
#include "tst_rows_ahead.moc"
