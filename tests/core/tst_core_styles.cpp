// SPDX-License-Identifier: GPL-3.0-or-later
// Style codes stored in the settings file, through everything the program does with an entry:
// load, the list's Style column and its sort, showing it, the edit dialog, and save. Codes 3 and
// 4 are Fit and Fill; 5 and above are kept as they are but shown centred.

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "ManualTimer.h"
#include "NoAppError.h"
#include "RecordingDesktop.h"
#include "core/Core.h"
#include "desktop/WPProc.h"
#include "gui/WallpaperListModel.h"
#include "gui/dialogs/EditUnit.h"

namespace {

struct TestCore
{
    explicit TestCore(const QString &settingsFile)
        : core({ settingsFile, &desktop, &random, &timer })
    { }
    RecordingDesktop desktop;
    QRandomGenerator random { 1 };
    ManualTimer timer;
    Core core;
};

QByteArray settingsWithEntries(const QList<QByteArray> &entries)
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Current\"=\"0\"\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n";
    for (int i = 0; i < entries.size(); ++i)
        text += "\"" + QByteArray::number(i) + "\"=\"" + entries[i] + "\"\n";
    return text;
}

} // namespace

class CoreStylesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedCodeGoesThroughEverything_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<DesktopStyle>("shown");
        QTest::addColumn<int>("edited"); // what the edit dialog gives back, left alone
        QTest::newRow("3 Fit") << 3 << "Fit" << DesktopStyle::Fit << 3;
        QTest::newRow("4 Fill") << 4 << "Fill" << DesktopStyle::Fill << 4;
        QTest::newRow("5 unknown") << 5 << "Unknown" << DesktopStyle::Center << 0;
    }
    void storedCodeGoesThroughEverything()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(DesktopStyle, shown);
        QFETCH(int, edited);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Tapestrel.reg"));
        const QByteArray entry = QByteArray::number(code) + ",/p/sea.jpg!Sea";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settingsWithEntries({ entry }));
        }
        TestCore loaded(file);
        bool enabled = false;
        bool preview = true;
        QVERIFY(
            loaded.core.settings.LoadSettings(loaded.core.collection, loaded.core.rotation, enabled, preview)
                .isEmpty());
        QCOMPARE(int(loaded.core.collection.items()[0]->Style), code);

        WallpaperListModel model(loaded.core.collection.items(), nullptr);
        model.rebuild();
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), name);

        QVERIFY_NO_APP_ERROR(loaded.core.rotation.ShowCurrent());
        QCOMPARE(loaded.desktop.currentWallpaper().FileName, QByteArray("/p/sea.jpg"));
        QCOMPARE(int(loaded.desktop.currentWallpaper().Style), int(shown));

        TEditForm form(nullptr);
        form.SetStyle(loaded.core.collection.items()[0]->Style);
        QCOMPARE(int(form.GetStyle()), edited);

        // Saved as it was stored, whatever the code.
        QVERIFY(loaded.core.settings.SaveSettings(loaded.core.collection, loaded.core.rotation, preview)
                    .isEmpty());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY2(saved.readAll().contains("\"0\"=\"" + entry + "\"\n"), qPrintable(file));
    }

    // Sorting by the Style column sorts by code: Center, Tile, Stretch, Fit, Fill, then the rest.
    void sortingByStyleSortsByCode()
    {
        TestCore core { QString() };
        for (int code : { 200, 4, 0, 3, 5, 2, 1 })
            core.core.collection.AppendItem(
                "e" + QByteArray::number(code), "/p/x.jpg", TWallpaperStyle(code));
        core.core.collection.sortBy(1);
        QList<int> codes;
        for (const auto &item : core.core.collection.items())
            codes << item->Style;
        QCOMPARE(codes, (QList<int> { 0, 1, 2, 3, 4, 5, 200 }));
    }
};

QTEST_MAIN(CoreStylesTest)
#include "tst_core_styles.moc"
