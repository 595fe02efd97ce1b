// SPDX-License-Identifier: GPL-3.0-or-later
// The list and the options saved and loaded by the main window, on a real settings file.

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "MainFormFixture.h"
#include "ModalBox.h"
#include "NoAppError.h"
#include "WithoutOverridingModes.h"
#include "system/AppError.h"
#include "system/PlatformTimer.h"

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList siblings(const QString &path, const QString &pattern)
{
    return QDir(QFileInfo(path).path()).entryList({ pattern }, QDir::Files, QDir::Name);
}

QByteArray hive(const QByteArray &mainValues, const QByteArray &list = {})
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n" + mainValues;
    if (!list.isNull())
        text += "\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n" + list;
    return text;
}

// A window created on an existing settings file, answering the error box if one comes.
std::unique_ptr<TMainForm> openOn(const QString &file)
{
    BoxWatcher box;
    return makeMainForm(file);
}

QList<QByteArray> entries(const TMainForm &form)
{
    QList<QByteArray> out;
    for (const auto &item : form.collection().items())
        out << QByteArray::number(item->Style) + "|" + item->FileName + "|" + item->Name;
    return out;
}

// Answers the message boxes that come, in turn: each is noted ("caption: text [default]") and
// gets the next press of the list, or its default button when the list has run out.
class BoxAnswers
{
public:
    explicit BoxAnswers(QList<QMessageBox::StandardButton> presses = {})
        : m_presses(std::move(presses))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start();
    }

    QStringList seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_answered.contains(box))
            return;
        m_answered << box;
        QAbstractButton *byDefault = box->defaultButton();
        seen << QStringLiteral("%1: %2 [%3]")
                    .arg(box->windowTitle(), box->text(), byDefault ? byDefault->text() : QString());
        const QMessageBox::StandardButton press
            = m_presses.isEmpty() ? QMessageBox::NoButton : m_presses.takeFirst();
        QAbstractButton *button = press == QMessageBox::NoButton ? byDefault : box->button(press);
        if (!button)
            button = box->buttons().value(0);
        button->click();
    }

    QList<QMessageBox::StandardButton> m_presses;
    QList<QPointer<QMessageBox>> m_answered;
    QTimer m_poll;
};

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartCreatesTheKeyWithDefaults();
    void saveThenLoadGivesTheSameListAndOptions();
    void storedOptions_data();
    void storedOptions();
    void handAddedValuesLoadInFileOrder();
    void savingAnEmptyListRemovesItsSection();
    void aLoadThatStopsKeepsWhatItReadAndTheStoredFile_data();
    void aLoadThatStopsKeepsWhatItReadAndTheStoredFile();
    void anUnreadableFileIsKeptAsideAndNamed();
    void aListReadInTheBackgroundResumesRotationWhenThere();
    void aCommandDuringTheBackgroundReadWaitsForTheList_data();
    void aCommandDuringTheBackgroundReadWaitsForTheList();
    void exitSaves();
    void aSaveThatFailsOnExitKeepsTheProgramAndTheOldFile();
    void aSaveThatFailsAfterApplyIsToldWhenItEnds();
    void exitWithoutSavingWhenTheSaveFails_data();
    void exitWithoutSavingWhenTheSaveFails();
    void aFolderWeMayNotWriteInIsToldAtExit();
    void aFileSpoiledWhileRunningIsSetAsideAtTheNextSave();
    void aLinkToSomeoneElsesFileIsNeverWritten();
    void theSessionManagersQuitRunsExit();
};

void SettingsTest::firstStartCreatesTheKeyWithDefaults()
{
    const QString file = freshSettingsFile();
    BoxWatcher box;
    auto form = makeMainForm(file);
    QVERIFY(!box.shown);

    QVERIFY(form->collection().items().empty());
    QCOMPARE(form->collection().current(), -1);
    QCOMPARE(form->Timer->interval(), 300000u);
    QCOMPARE(form->TimerEdit->text(), QStringLiteral("5 min"));
    QCOMPARE(form->rotation().order(), Rotation::Order::Random);
    QVERIFY(form->RandomButton->isChecked());
    QVERIFY(form->FPreview);
    // The key exists now, empty.
    QVERIFY(readFile(file).contains("[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]"));
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // "Enabled" comes back set, though rotation cannot start on an empty list.
    bool enabled = false;
    QVERIFY_NO_APP_ERROR(form->LoadSettings(enabled));
    QVERIFY(enabled);
}

void SettingsTest::saveThenLoadGivesTheSameListAndOptions()
{
    const QString file = freshSettingsFile();
    QList<QByteArray> saved;
    {
        auto form = openOn(file);
        form->AppendItem("Sea", "/home/ana/Pictures/sea.jpg", 1);
        form->AppendItem("a, b! c=d", "/p/x.bmp", 2);
        form->AppendItem("", "", 0);
        form->AppendItem("Unknown style", "/p/u.jpg", 200);
        form->AppendItem("caf\xc3\xa9 \xff\xfe raw bytes", "/p/\xe2\x80\x8b \"quoted\" \\back\\.jpeg", 0);
        form->collection().setCurrent(1);
        form->SetInterval(42);
        form->SetRandom(false);
        form->FPreview = false;
        QVERIFY_NO_APP_ERROR(form->SaveSettings());
        saved = entries(*form);
    }
    QVERIFY(readFile(file).contains("\"0\"=\"1,/home/ana/Pictures/sea.jpg!Sea\"\n"));

    auto form = openOn(file);
    QCOMPARE(entries(*form), saved);
    QCOMPARE(form->collection().current(), 1);
    QCOMPARE(form->Timer->interval(), 42000u);
    QCOMPARE(form->rotation().order(), Rotation::Order::Cycle);
    QVERIFY(form->CycleButton->isChecked());
    QVERIFY(!form->FPreview);
    QCOMPARE(form->ListView->model()->rowCount(), 5);
}

void SettingsTest::storedOptions_data()
{
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<uint>("interval");
    QTest::addColumn<QString>("shown"); // in the interval field
    QTest::addColumn<QString>("order"); // the radio button checked
    QTest::addColumn<int>("current");

    const QString random = QStringLiteral("RandomButton");
    QTest::newRow("interval 0") << QByteArray("\"Interval\"=\"0\"\n") << 300000u << "5 min" << random << -1;
    QTest::newRow("interval negative")
        << QByteArray("\"Interval\"=\"-5\"\n") << 300000u << "5 min" << random << -1;
    QTest::newRow("interval not a number")
        << QByteArray("\"Interval\"=\"soon\"\n") << 300000u << "5 min" << random << -1;
    QTest::newRow("interval with leading spaces")
        << QByteArray("\"Interval\"=\"  42\"\n") << 42000u << "42" << random << -1;
    QTest::newRow("interval hexadecimal")
        << QByteArray("\"Interval\"=\"$10\"\n") << 16000u << "16" << random << -1;
    // Stored in seconds, shown in the largest unit that holds them exactly.
    QTest::newRow("interval in minutes")
        << QByteArray("\"Interval\"=\"5400\"\n") << 5400000u << "90 min" << random << -1;
    QTest::newRow("interval in hours")
        << QByteArray("\"Interval\"=\"7200\"\n") << 7200000u << "2 h" << random << -1;
    QTest::newRow("a week") << QByteArray("\"Interval\"=\"604800\"\n") << 604800000u << "7 d" << random << -1;
    QTest::newRow("past a week") << QByteArray("\"Interval\"=\"604801\"\n") << 300000u << "5 min" << random
                                 << -1;
    QTest::newRow("interval past what the timer holds")
        << QByteArray("\"Interval\"=\"4294968\"\n") << 300000u << "5 min" << random << -1;
    QTest::newRow("random 0: cyclic")
        << QByteArray("\"Random\"=\"0\"\n") << 300000u << "5 min" << QStringLiteral("CycleButton") << -1;
    QTest::newRow("random -3: cyclic")
        << QByteArray("\"Random\"=\"-3\"\n") << 300000u << "5 min" << QStringLiteral("CycleButton") << -1;
    QTest::newRow("random 2: shuffle")
        << QByteArray("\"Random\"=\"2\"\n") << 300000u << "5 min" << QStringLiteral("ShuffleButton") << -1;
    QTest::newRow("random 5") << QByteArray("\"Random\"=\"5\"\n") << 300000u << "5 min" << random << -1;
}

void SettingsTest::storedOptions()
{
    QFETCH(QByteArray, values);
    QFETCH(uint, interval);
    QFETCH(QString, shown);
    QFETCH(QString, order);
    QFETCH(int, current);

    const QString file = freshSettingsFile();
    writeFile(file, hive(values));
    auto form = openOn(file);
    QCOMPARE(form->Timer->interval(), interval);
    QCOMPARE(form->TimerEdit->text(), shown);
    QCOMPARE(form->OrderGroup->checkedButton()->objectName(), order);
    QCOMPARE(form->collection().current(), current);
}

void SettingsTest::handAddedValuesLoadInFileOrder()
{
    const QString file = freshSettingsFile();
    writeFile(file,
        hive("\"Current\"=\"7\"\n\"Enabled\"=\"0\"\n",
            "\"b\"=\"0,/b.jpg!B\"\n\"0\"=\"2,/zero.jpg!Zero\"\n"
            "\"x=2,/c.jpg\"=\"0!C\"\n\"empty\"=\"\"\n\"a\"=\"no comma!A\"\n"));
    auto form = openOn(file);
    QCOMPARE(entries(*form),
        (QList<QByteArray> { "0|/b.jpg|B", "2|/zero.jpg|Zero", "2|/c.jpg=0|C", "0|no comma|A" }));
    // A stored current index past the end becomes the last entry.
    QCOMPARE(form->collection().current(), 3);

    // The next save writes the whole list again under 0..n-1.
    QVERIFY_NO_APP_ERROR(form->SaveSettings());
    const QByteArray saved = readFile(file);
    QVERIFY(saved.contains("\"0\"=\"0,/b.jpg!B\"\n\"1\"=\"2,/zero.jpg!Zero\"\n\"2\"=\"2,/c.jpg=0!C\"\n"
                           "\"3\"=\"0,no comma!A\"\n"));
    QVERIFY(!saved.contains("\"b\"="));
}

void SettingsTest::savingAnEmptyListRemovesItsSection()
{
    const QString file = freshSettingsFile();
    writeFile(file, hive("\"Current\"=\"0\"\n", "\"0\"=\"0,/a.jpg!A\"\n"));
    auto form = openOn(file);
    form->ClearItems();
    form->RefreshList();
    QVERIFY_NO_APP_ERROR(form->SaveSettings());
    const QByteArray saved = readFile(file);
    QVERIFY(!saved.contains("\\List]"));
    QVERIFY(saved.contains("\"Current\"=\"-1\"\n"));
}

void SettingsTest::aLoadThatStopsKeepsWhatItReadAndTheStoredFile_data()
{
    QTest::addColumn<QByteArray>("badValue");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<QByteArray>>("kept");

    const QList<QByteArray> first { "0|/a.jpg|A" };
    QTest::newRow("style not a number")
        << QByteArray("\"1\"=\"x,/bad.jpg!Bad\"\n") << "'x' is not a valid integer value" << first;
    QTest::newRow("empty style part")
        << QByteArray("\"1\"=\",/bad.jpg!Bad\"\n") << "'' is not a valid integer value" << first;
    QTest::newRow("style with a trailing space")
        << QByteArray("\"1\"=\"1 ,/bad.jpg!Bad\"\n") << "'1 ' is not a valid integer value" << first;
    // The section's values are read together, so a value of another kind stops the load before
    // the first entry.
    QTest::newRow("a number value") << QByteArray("\"1\"=dword:00000001\n") << "Invalid data type for '1'"
                                    << QList<QByteArray> {};
}

void SettingsTest::aLoadThatStopsKeepsWhatItReadAndTheStoredFile()
{
    QFETCH(QByteArray, badValue);
    QFETCH(QString, message);
    QFETCH(QList<QByteArray>, kept);

    const QString file = freshSettingsFile();
    const QByteArray stored
        = hive("\"Interval\"=\"42\"\n", "\"0\"=\"0,/a.jpg!A\"\n" + badValue + "\"2\"=\"0,/c.jpg!C\"\n");
    writeFile(file, stored);

    BoxWatcher box;
    auto form = makeMainForm(file);
    QVERIFY(box.shown);
    QVERIFY2(box.text.startsWith(message + QStringLiteral(". ")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("copied aside")), qPrintable(box.text));
    const QString keptSentence = kept.size() == 1
        ? QStringLiteral("The 1 wallpaper read before it is kept, ")
        : QStringLiteral("The %1 wallpapers read before it are kept, ").arg(kept.size());
    QVERIFY2(box.text.contains(keptSentence), qPrintable(box.text));
    // What was read before the bad value stays, and is shown.
    QCOMPARE(entries(*form), kept);
    QCOMPARE(form->ListView->model()->rowCount(), kept.size());
    QVERIFY(!form->FUpdating);
    // The options after it take the program's defaults, and a save stores them.
    QCOMPARE(form->Timer->interval(), 300000u);
    QCOMPARE(form->TimerEdit->text(), QStringLiteral("5 min"));
    QVERIFY(form->RandomButton->isChecked());
    QVERIFY(form->FPreview);

    // The first save keeps the stored file, whole, beside the new one.
    QVERIFY_NO_APP_ERROR(form->SaveSettings());
    const QStringList copies = siblings(file, QStringLiteral("Tapestrel.reg.before-*"));
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readFile(QDir(QFileInfo(file).path()).filePath(copies.first())), stored);
    const QByteArray saved = readFile(file);
    QVERIFY2(saved.contains("\"Interval\"=\"300\"") && saved.contains("\"Random\"=\"1\"")
            && saved.contains("\"Preview\"=\"1\""),
        saved.constData());
    // Only once: a second save has nothing more to keep.
    QVERIFY_NO_APP_ERROR(form->SaveSettings());
    QCOMPARE(siblings(file, QStringLiteral("Tapestrel.reg.before-*")).size(), 1);
}

void SettingsTest::anUnreadableFileIsKeptAsideAndNamed()
{
    const QString file = freshSettingsFile();
    const QByteArray garbage("\x00\x01 this is not a settings file [HKEY", 36);
    writeFile(file, garbage);

    BoxWatcher box;
    auto form = makeMainForm(file);
    QVERIFY(box.shown);
    const QStringList kept = siblings(file, QStringLiteral("Tapestrel.reg.unreadable-*"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(box.text.contains(kept.first()), qPrintable(box.text));
    QCOMPARE(readFile(QDir(QFileInfo(file).path()).filePath(kept.first())), garbage);
    // Started as on a first start.
    QVERIFY(form->collection().items().empty());
    QCOMPARE(form->Timer->interval(), 300000u);
}

// Enough entries that reading them takes a moment, rotation on in turn, the stored current entry 4.
QByteArray longList()
{
    QByteArray list;
    for (int i = 0; i < 20000; ++i)
        list += "\"" + QByteArray::number(i) + "\"=\"0,/p/" + QByteArray::number(i) + ".jpg!Entry\"\n";
    return hive("\"Enabled\"=\"1\"\n\"Current\"=\"4\"\n\"Interval\"=\"600\"\n\"Random\"=\"0\"\n", list);
}

// At start-up the list is read while the window already answers: it comes whole, an entry added
// in the meantime comes after it, and rotation resumes with the entry after the stored one.
void SettingsTest::aListReadInTheBackgroundResumesRotationWhenThere()
{
    const QString file = freshSettingsFile();
    writeFile(file, longList());
    auto form = makeMainForm(file, QStringLiteral("/nonexistent/Tapestrel.html"), 3000, true);
    QVERIFY(form->loading());
    form->AppendItem("Added", "/p/added.jpg", 1);

    QTRY_VERIFY(!form->loading());
    QCOMPARE(form->collection().count(), 20001);
    QCOMPARE(form->ListView->model()->rowCount(), 20001);
    QCOMPARE(form->collection().items().back()->Name, QByteArray("Added"));
    QCOMPARE(form->Timer->interval(), 600000u);
    QVERIFY(form->rotation().active());
    QCOMPARE(form->collection().current(), 5);
    QCOMPARE(testDesktop().shown.last(), QByteArray("/p/5.jpg"));
}

void SettingsTest::aCommandDuringTheBackgroundReadWaitsForTheList_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Exit saves the whole list") << "exit";
    QTest::newRow("Apply switches the resumed rotation off") << "apply";
}

// A command that acts on the list before it is there waits for it: a save never stores an empty
// list over the stored one, and Apply switches over the state the list resumes with.
void SettingsTest::aCommandDuringTheBackgroundReadWaitsForTheList()
{
    QFETCH(QString, command);
    const QString file = freshSettingsFile();
    writeFile(file, longList());
    auto form = makeMainForm(file, QStringLiteral("/nonexistent/Tapestrel.html"), 3000, true);
    QVERIFY(form->loading());
    if (command == QStringLiteral("exit")) {
        form->ActionExit->trigger();
        QVERIFY(form->FExiting);
    } else {
        form->ApplySettings();
        QVERIFY(!form->rotation().active());
        QTRY_VERIFY(readFile(file).contains("\"Enabled\"=\"0\""));
    }
    QCOMPARE(form->collection().count(), 20000);
    QVERIFY(readFile(file).contains("\"19999\"=\"0,/p/19999.jpg!Entry\"\n"));
}

void SettingsTest::exitSaves()
{
    const QString file = freshSettingsFile();
    {
        auto form = openOn(file);
        form->AppendItem("Sea", "/sea.jpg", 0);
        form->ActionExit->trigger();
        QVERIFY(form->FExiting);
    }
    auto form = openOn(file);
    QCOMPARE(entries(*form), QList<QByteArray> { "0|/sea.jpg|Sea" });
}

void SettingsTest::aSaveThatFailsOnExitKeepsTheProgramAndTheOldFile()
{
    const QString file = freshSettingsFile();
    writeFile(file, hive("\"Interval\"=\"42\"\n", "\"0\"=\"0,/a.jpg!A\"\n"));
    const QByteArray before = readFile(file);
    auto form = openOn(file);
    form->AppendItem("B", "/b.jpg", 0);

    // The settings file's place is taken by a folder: the save cannot replace it.
    const QString moved = file + QStringLiteral(".moved");
    QVERIFY(QFile::rename(file, moved));
    QVERIFY(QDir().mkpath(file + QStringLiteral("/blocker")));

    BoxAnswers boxes;
    form->ActionExit->trigger();
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY(boxes.seen[0].startsWith(QStringLiteral("Tapestrel: ")));
    QVERIFY(!form->FExiting);
    QVERIFY(!form->Timer->enabled());
    QCOMPARE(readFile(moved), before);
}

// Apply's save is written while the window goes on; when it fails, the error box comes then, with
// the words a save on the spot has, and the next save (Exit's) writes after it.
void SettingsTest::aSaveThatFailsAfterApplyIsToldWhenItEnds()
{
    const QString file = freshSettingsFile();
    auto form = openOn(file);
    form->AppendItem("A", "/a.jpg", 0);
    const QString moved = file + QStringLiteral(".moved");
    QVERIFY(QFile::rename(file, moved));
    QVERIFY(QDir().mkpath(file + QStringLiteral("/blocker")));

    BoxAnswers boxes;
    form->ApplySettings();
    QTRY_COMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen[0].startsWith(QStringLiteral("Tapestrel: ")), qPrintable(boxes.seen[0]));
    QString onTheSpot;
    try {
        form->SaveSettings();
    } catch (const AppError &error) {
        onTheSpot = error.message();
    }
    QVERIFY2(!onTheSpot.isEmpty() && boxes.seen[0].contains(onTheSpot), qPrintable(boxes.seen[0]));

    // With the file's place free again, Exit saves what the window holds.
    QVERIFY(QDir(file).removeRecursively());
    form->AppendItem("B", "/b.jpg", 0);
    form->ActionExit->trigger();
    QVERIFY(form->FExiting);
    QVERIFY(readFile(file).contains("\"1\"=\"0,/b.jpg!B\"\n"));
}

void SettingsTest::exitWithoutSavingWhenTheSaveFails_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<bool>("exits");
    QTest::newRow("No, the default, keeps the program") << QMessageBox::NoButton << false;
    QTest::newRow("Yes leaves without saving") << QMessageBox::Yes << true;
}

// A save that cannot be made (here the settings file is a folder) must not keep the user from
// leaving: after the error, a question whose default keeps the program running.
void SettingsTest::exitWithoutSavingWhenTheSaveFails()
{
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(bool, exits);
    const QString file = freshSettingsFile();
    QVERIFY(QDir().mkpath(file));
    auto form = openOn(file);
    form->AppendItem("B", "/b.jpg", 0);

    BoxAnswers boxes({ QMessageBox::Ok, press });
    form->ActionExit->trigger();
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY2(boxes.seen[0].startsWith(QStringLiteral("Tapestrel: The settings were not saved: ")),
        qPrintable(boxes.seen[0]));
    QVERIFY2(boxes.seen[0].contains(QStringLiteral("is a folder")), qPrintable(boxes.seen[0]));
    QCOMPARE(boxes.seen[1], QStringLiteral("Confirm: Exit without saving? [&No]"));
    QCOMPARE(form->FExiting, exits);
    QCOMPARE(form->isVisible(), false);
    QVERIFY(QFileInfo(file).isDir());
}

// A managed home: the settings folder is 0500, the settings file readable. The list is read and
// used; Exit says the settings could not be saved, with the system's reason, and the file stays.
void SettingsTest::aFolderWeMayNotWriteInIsToldAtExit()
{
    const QString file = freshSettingsFile();
    writeFile(file, hive("\"Interval\"=\"42\"\n", "\"0\"=\"0,/a.jpg!A\"\n"));
    const QByteArray before = readFile(file);
    const QString folder = QFileInfo(file).path();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // Before the window and its save thread: they obey the folder's mode as a user's would.
    const WithoutOverridingModes asAUser;

    auto form = openOn(file);
    QCOMPARE(entries(*form), QList<QByteArray> { "0|/a.jpg|A" });
    QCOMPARE(form->Timer->interval(), 42000u);
    form->AppendItem("B", "/b.jpg", 0);

    BoxAnswers boxes({ QMessageBox::Ok, QMessageBox::Yes });
    form->ActionExit->trigger();
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY2(boxes.seen[0].startsWith(QStringLiteral("Tapestrel: Could not save %1 (").arg(file)),
        qPrintable(boxes.seen[0]));
    QVERIFY2(boxes.seen[0].contains(QStringLiteral("Permission denied")), qPrintable(boxes.seen[0]));
    QCOMPARE(boxes.seen[1], QStringLiteral("Confirm: Exit without saving? [&No]"));
    QVERIFY(form->FExiting);
    QCOMPARE(readFile(file), before);
}

// Another program turned the file into something that does not parse while we ran: the next
// save keeps that file aside, says so naming both files, and saves what is in memory.
void SettingsTest::aFileSpoiledWhileRunningIsSetAsideAtTheNextSave()
{
    const QString file = freshSettingsFile();
    writeFile(file, hive("\"Interval\"=\"42\"\n", "\"0\"=\"0,/a.jpg!A\"\n"));
    auto form = openOn(file);
    form->AppendItem("B", "/b.jpg", 0);
    const QByteArray spoiled = "<html>not settings</html>\n";
    writeFile(file, spoiled);

    BoxAnswers boxes;
    form->ActionExit->trigger();
    QVERIFY(form->FExiting);
    const QStringList kept = siblings(file, QStringLiteral("Tapestrel.reg.unreadable-*"));
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QDir(QFileInfo(file).path()).filePath(kept.first());
    QCOMPARE(readFile(keptPath), spoiled);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen[0].contains(file) && boxes.seen[0].contains(keptPath), qPrintable(boxes.seen[0]));
    auto again = openOn(file);
    QCOMPARE(entries(*again), (QList<QByteArray> { "0|/a.jpg|A", "0|/b.jpg|B" }));
}

// The settings path leads to a file of the user's that is not a settings file: the start says
// what it found and uses the defaults; nothing is ever written to or beside that file.
void SettingsTest::aLinkToSomeoneElsesFileIsNeverWritten()
{
    const QString file = freshSettingsFile();
    const QString bashrc = QFileInfo(file).path() + QStringLiteral("-home/.bashrc");
    writeFile(bashrc, "alias ll='ls -l'\n");
    QDir().mkpath(QFileInfo(file).path());
    QVERIFY(QFile::link(bashrc, file));

    BoxAnswers boxes({ QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Yes });
    auto form = makeMainForm(file);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen[0].contains(QStringLiteral("could not be read")), qPrintable(boxes.seen[0]));
    QCOMPARE(form->Timer->interval(), 300000u);
    form->AppendItem("B", "/b.jpg", 0);

    form->ActionExit->trigger();
    QCOMPARE(boxes.seen.size(), 3);
    QVERIFY(form->FExiting);
    QCOMPARE(readFile(bashrc), QByteArray("alias ll='ls -l'\n"));
    QCOMPARE(
        QDir(QFileInfo(bashrc).path()).entryList(QDir::Files | QDir::Hidden), QStringList({ ".bashrc" }));
    QVERIFY(QFileInfo(file).isSymLink());
}

void SettingsTest::theSessionManagersQuitRunsExit()
{
    // At logout the session manager tells the program to die; Qt turns that into a Quit event
    // for the application. It runs Exit: the timer off, the list saved, the window closed.
    const QString file = freshSettingsFile();
    auto form = openOn(file);
    form->AppendItem("Sea", "/sea.jpg", 0);
    form->SetActive(true);
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QVERIFY(form->FExiting);
    QVERIFY(!form->Timer->enabled());
    QVERIFY(readFile(file).contains("/sea.jpg!Sea"));
}

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
