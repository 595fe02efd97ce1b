// SPDX-License-Identifier: GPL-3.0-or-later
// Saves written away from the thread that asks for them: each writes what was in memory when it
// was asked for, in the order asked, a failure is told as a save on the spot tells it, and
// nothing asked for is lost when the program ends or saves on the spot.

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ManualTimer.h"
#include "RecordingDesktop.h"
#include "core/Core.h"
#include "system/AppError.h"

namespace {

struct TestCore
{
    explicit TestCore(const QString &settingsFile)
        : core({ settingsFile, &desktop, &random, &timer })
    { }

    void append(int count, const QByteArray &stem)
    {
        for (int i = 0; i < count; ++i)
            core.collection.AppendItem(
                stem + QByteArray::number(i), "/p/" + stem + QByteArray::number(i) + ".jpg", 0);
    }

    RecordingDesktop desktop;
    QRandomGenerator random { 1 };
    ManualTimer timer;
    Core core;
};

// The entries stored in the file, as "name|file".
QList<QByteArray> stored(const QString &file)
{
    TestCore loaded(file);
    bool enabled = false, preview = false;
    loaded.core.settings.LoadSettings(loaded.core.collection, loaded.core.rotation, enabled, preview);
    QList<QByteArray> out;
    for (const auto &item : loaded.core.collection.items())
        out << item->Name + '|' + item->FileName;
    return out;
}

QList<QByteArray> entries(const Collection &collection)
{
    QList<QByteArray> out;
    for (const auto &item : collection.items())
        out << item->Name + '|' + item->FileName;
    return out;
}

} // namespace

class CoreSaveQueueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSaveWritesWhatWasThereWhenAskedFor()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
        TestCore test(file);
        QSignalSpy finished(&test.core.saves, &SaveQueue::finished);
        // Large enough that the changes below come while the first save is still writing.
        test.append(20000, "first ");
        test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));

        // The save reads the entries themselves: none is changed under it or freed before it ends.
        test.core.collection.editEntry(0, "renamed", "/p/renamed.jpg", 1);
        test.core.collection.deleteCurrent();
        test.core.collection.sortBy(2);
        test.core.collection.setCurrent(0);
        test.core.collection.deleteCurrent();
        const QList<QByteArray> changed = entries(test.core.collection);
        test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));
        test.core.collection.ClearItems();
        test.core.saves.waitUntilIdle();
        QCOMPARE(stored(file), changed);
        QCOMPARE(stored(file).size(), 20000 - 2);
        QVERIFY(stored(file).contains("renamed|/p/renamed.jpg"));

        // The next save asked for after changes waits for the last, and wins.
        test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));
        test.core.collection.ClearItems();
        test.append(3, "second ");
        const QList<QByteArray> second = entries(test.core.collection);
        test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));
        test.core.saves.waitUntilIdle();
        QCOMPARE(stored(file), second);
        QTRY_COMPARE(finished.size(), 4);
        for (const QList<QVariant> &outcome : finished)
            QCOMPARE(outcome, (QList<QVariant> { QString(), QString() }));
    }

    void longListsReuseTheLastSavesList()
    {
        // More entries than a huge page holds pointers: the snapshot's list is then a block of
        // its own (LargeBlock), handed back by each save for the next to reuse, also when the
        // list grew or shrank in between.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
        TestCore test(file);
        const auto save = [&] {
            test.core.saves.request(SettingsSnapshot(
                test.core.collection, test.core.rotation, true, test.core.saves.spareList()));
        };
        test.append(300000, "long ");
        save();
        const QList<QByteArray> first = entries(test.core.collection);
        test.core.saves.waitUntilIdle();
        QCOMPARE(stored(file), first);
        for (const int count : { 3, 600000 }) {
            test.core.collection.ClearItems();
            test.append(count, QByteArray::number(count) + " ");
            save();
            // Changed while that save writes: the next save takes a list of its own.
            test.core.collection.deleteCurrent();
            save();
            const QList<QByteArray> expected = entries(test.core.collection);
            test.core.saves.waitUntilIdle();
            QCOMPARE(stored(file), expected);
        }
    }

    void aFailingSaveIsToldWithTheWordsOfASaveOnTheSpot()
    {
        QTemporaryDir dir;
        // The settings folder's place is taken by a file: nothing can be written there.
        QFile blocker(dir.filePath(QStringLiteral("Orvendale")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = dir.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
        TestCore test(file);
        test.append(2, "entry ");
        QString onTheSpot;
        try {
            test.core.saves.saveNow(SettingsSnapshot(test.core.collection, test.core.rotation, true));
        } catch (const AppError &error) {
            onTheSpot = error.message();
        }
        QVERIFY(!onTheSpot.isEmpty());

        QSignalSpy finished(&test.core.saves, &SaveQueue::finished);
        test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QList<QVariant> { onTheSpot, QString() }));
    }

    void aSaveOnTheSpotAndTheEndWaitForTheQueuedOnes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
        {
            TestCore test(file);
            test.append(20000, "queued ");
            test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));
            test.core.collection.ClearItems();
            test.append(1, "now ");
            // Written after the queued save, so it is what the file holds.
            QVERIFY(test.core.saves.saveNow(SettingsSnapshot(test.core.collection, test.core.rotation, true))
                        .isEmpty());
            QCOMPARE(stored(file), entries(test.core.collection));

            test.append(20000, "at the end ");
            test.core.saves.request(SettingsSnapshot(test.core.collection, test.core.rotation, true));
        }
        // The program ended right after asking: the save was still written.
        QCOMPARE(stored(file).size(), 20001);
    }
};

QTEST_MAIN(CoreSaveQueueTest)
#include "tst_core_savequeue.moc"
