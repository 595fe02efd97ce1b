// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "core/EntryText.h"
#include "settings/HiveFile.h"
#include "system/IntegerText.h"

// A save killed at any moment leaves either the previous file or the new one, whole.
class TestSaveKill : public QObject
{
    Q_OBJECT

    static constexpr int kEntries = 30000;

    // Checks that the file is one complete save and returns its number (-1 and a reason if not).
    static int completeSave(const QString &path, QString &why)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("file missing");
            return -1;
        }
        // A half-written file usually shows up here as a parse error; the checks further down
        // catch a file that parses but lacks entries or mixes two saves.
        const HiveParseResult parsed = parseHive(file.readAll());
        if (parsed.error) {
            why = parsed.error->describe();
            return -1;
        }
        const HiveKey *main = parsed.hive.find("Software\\Orvendale\\Tapestrel");
        const HiveKey *list = parsed.hive.find("Software\\Orvendale\\Tapestrel\\List");
        const HiveValue *current = main ? main->find("Current") : nullptr;
        if (main && !current && !list && parsed.hive.keys().size() == 1)
            return 0; // the key that the first open creates, before any save
        // The count is checked before the loop indexes the values, so a short list is reported and
        // not read past its end.
        if (!current || !list || list->values().size() != size_t(kEntries)) {
            why = QStringLiteral("keys or values missing");
            return -1;
        }
        // The number of the save is stored as Current and also in the folder of each entry. With
        // Current 3, entry 12 must be named "12" and point to 3/12.jpg, so one entry left from
        // save 2 is enough to fail.
        const int generation = strToInt(current->data);
        const QByteArray folder = "/home/ana/Pictures/" + intToStr(generation) + "/";
        for (int i = 0; i < kEntries; ++i) {
            const HiveValue &value = list->values()[size_t(i)];
            const TWallpaperItem item = parseEntryLine(value.name + "=" + value.data);
            if (value.name != intToStr(i) || item.FileName != folder + intToStr(i) + ".jpg") {
                why = QStringLiteral("entry %1 is not from save %2").arg(i).arg(generation);
                return -1;
            }
        }
        return generation;
    }

private Q_SLOTS:
    // Each trial starts the saving program, kills it after a random delay and compares the number
    // found in the file with the last number the program printed.
    void killedSavesLeaveAWholeFile()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/Orvendale");
        const QString path = dir + QStringLiteral("/Tapestrel.reg");
        int trials = 0, failures = 0, leftovers = 0, newer = 0;
        int known = 0; // the last save known to be complete
        QElapsedTimer clock;
        clock.start();
        // The time is tested between trials, so the last one may end a little after the 40
        // seconds.
        while (clock.elapsed() < 40000) {
            QProcess saver;
            saver.start(QStringLiteral(SAVE_LOOP), { path, QString::number(kEntries) });
            QVERIFY(saver.waitForStarted());
            // bounded(370) gives 0 to 369, so the kill comes 30 to 399 ms after the start and hits
            // different steps of a save.
            QTest::qWait(30 + QRandomGenerator::global()->bounded(370));
            saver.kill(); // SIGKILL
            // The process must be gone before its output and the file are read, or a save could
            // still be changing both.
            QVERIFY(saver.waitForFinished());
            ++trials;
            // Output that ends in a newline leaves an empty last piece, which is skipped; the last
            // number printed wins. With no line at all, known keeps its value from the trial
            // before.
            const QList<QByteArray> printed = saver.readAllStandardOutput().split('\n');
            for (const QByteArray &line : printed) {
                if (!line.isEmpty())
                    known = strToInt(line);
            }
            QString why;
            const int found = completeSave(path, why);
            if (found < 0 && known == 0 && !QFile::exists(path))
                continue; // killed before it even opened the store
            // With known at 7, the file may hold save 7 or 8. A found of -1 matches neither, so a
            // missing or broken file counts as a failure once a save has been reported.
            if (found != known && found != known + 1) {
                ++failures;
                qWarning("trial %d: expected save %d or %d, found %d (%s)", trials, known, known + 1, found,
                    qPrintable(why));
                // Leaving the loop, where a QVERIFY would leave the function, lets the totals
                // below still be printed.
                break;
            }
            newer += found == known + 1; // killed after the rename, before it could print
            known = found;
            // Hidden is needed because names that start with a dot are not listed without it.
            // Leftovers are counted but do not fail the test, and removing them keeps the next
            // trial from counting them again.
            const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            for (const QString &name : entries) {
                if (name != QStringLiteral("Tapestrel.reg")) {
                    ++leftovers;
                    QFile::remove(dir + QLatin1Char('/') + name);
                }
            }
        }
        qInfo("%d kill -9 trials, %d saves completed, %d failures, %d leftover temporary files, "
              "%d killed between rename and report",
            trials, known, failures, leftovers, newer);
        QCOMPARE(failures, 0);
        // Without a lower bound on the trials, a run that hardly killed anything would pass as
        // well.
        QVERIFY(trials >= 50);
        QVERIFY(known > 0);
    }
};

QTEST_GUILESS_MAIN(TestSaveKill)
#include "tst_SaveKill.moc"
