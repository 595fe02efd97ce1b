// SPDX-License-Identifier: GPL-3.0-or-later
// Rotation: on and off, ticks in cyclic and random order, the interval, the user's choice of a row,
// the enabling of controls, and restoring rotation at start-up.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "MainFormFixture.h"
#include "ModalBox.h"
#include "gui/UpDown.h"
#include "gui/tray/NotificationIcon.h"
#include "system/PlatformTimer.h"

namespace {

// Entry number i gets the title Entry i and the path /pictures/i.jpg, so the tests can work out
// the expected picture and message from a row number.
void fill(TMainForm &form, int count)
{
    for (int i = 0; i < count; ++i)
        form.AppendItem("Entry " + QByteArray::number(i), "/pictures/" + QByteArray::number(i) + ".jpg", 0);
}

// An empty result means that nothing has been shown since the list was last cleared; last() must
// not be called on an empty list.
QByteArray lastShown()
{
    return testDesktop().shown.isEmpty() ? QByteArray() : testDesktop().shown.last();
}

// Gives -1 unless exactly one row is selected. The collection uses -1 for no current entry too, so
// both can be compared with the same expected number.
int selectedRow(const TMainForm &form)
{
    const auto rows = form.ListView->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// Fires the timer's signal by hand, so a test does not have to sit through an interval.
void tick(TMainForm &form)
{
    Q_EMIT form.Timer->timeout();
}

// visualRect() is in the coordinates of the viewport, so the click is sent there and not to the
// view, whose header would shift it.
void clickRow(TMainForm &form, int row)
{
    const QRect rect = form.ListView->visualRect(form.ListView->model()->index(row, 0));
    QTest::mouseClick(form.ListView->viewport(), Qt::LeftButton, {}, rect.center());
}

// Gives a filled form whose window is active, as clicks, keys and focus need it. QVERIFY cannot be
// used in a function that returns a value, so failure is a null pointer which the callers check.
std::unique_ptr<TMainForm> shownForm(int entries)
{
    auto form = makeMainForm();
    fill(*form, entries);
    form->ActionSetupExecute(form.get());
    if (!QTest::qWaitForWindowActive(form.get()))
        return nullptr;
    return form;
}

// Counts the Enter presses a widget itself receives.
struct KeyCounter : QObject
{
    explicit KeyCounter(QObject *target) { target->installEventFilter(this); }
    // Sees the events before the target does and counts Return as well as the keypad's Enter.
    // Returning false lets the event go on, so counting does not change what the widget does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            presses += key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        return false;
    }
    int presses = 0;
};

// A file that cannot be opened reads as empty, so this can be polled while the file has yet to be
// written.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The desktop behind testDesktop() is shared by the tests and records the pictures set on it
// instead of changing a real wallpaper. A test that changes more of it than the list of shown
// pictures has to put that back itself.
class RotationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, so the recorded pictures belong to that one alone.
    void init() { testDesktop().shown.clear(); }

    void applyOnAnEmptyListStoresOptionsAndStaysOff();
    void intervalTexts_data();
    void intervalTexts();
    void ticks_data();
    void ticks();
    void randomOrderIsUniformAndMayRepeat();
    void switchingOnShowsTheCurrentEntryAtOnce();
    void controlsFollowTheState();
    void aPictureForEachMonitorIsAppliedWithTheButton();
    void choosingARowWhileOnShowsItAndRestartsTheCountdown();
    void choosingARowWhileOffOnlyMovesTheCurrentEntry();
    void ctrlEnterAppliesWhereverTheFocusIs_data();
    void ctrlEnterAppliesWhereverTheFocusIs();
    void twoAppliesRestartTheCountdownAndShowAgain();
    void anErrorInATickIsReportedOnceWithoutABox();
    void withNowhereElseToTellTheBoxTellsOneAtATime();
    void aPictureThatFailsAtStartUpLeavesRotationRunning();
    void movingWithinTheCurrentRowChangesNothing();
    void anErrorOnChoosingARowKeepsTheTimer();
    void startUpRestoresRotation_data();
    void startUpRestoresRotation();
};

// With no entries there is nothing to rotate, but the options the user typed must still be saved.
void RotationTest::applyOnAnEmptyListStoresOptionsAndStaysOff()
{
    const QString file = freshSettingsFile();
    auto form = makeMainForm(file);
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The button is disabled for an empty list, so the settings are applied with the keyboard
    // shortcut instead.
    QVERIFY(!form->EnabledButton->isEnabled());

    form->TimerEdit->setText(QStringLiteral("42"));
    form->CycleButton->setChecked(true);
    form->TimerEdit->setFocus();
    QTest::keyClick(form->TimerEdit, Qt::Key_Return, Qt::ControlModifier);

    QVERIFY(!form->rotation().active());
    QVERIFY(!form->EnabledButton->isChecked());
    QCOMPARE(form->EnabledButton->toolTip(), QStringLiteral("Enable"));
    QVERIFY(!form->Timer->enabled());
    // The save is written while the window goes on.
    QTRY_VERIFY(readFile(file).contains("\"Enabled\"=\"0\""));
    // Read once more after the wait, so the remaining values come from the finished save. Random
    // is 0 because Cycle was checked above.
    const QByteArray saved = readFile(file);
    QVERIFY(saved.contains("\"Interval\"=\"42\""));
    QVERIFY(saved.contains("\"Random\"=\"0\""));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->ListView));
}

// A plain number counts as seconds. A text that is not accepted gives the default of 300000 ms,
// and the field is then rewritten as 5 min, so the user sees what is in force.
void RotationTest::intervalTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("milliseconds");
    QTest::addColumn<QString>("shown"); // in the field, after Apply

    QTest::newRow("letters") << "abc" << 300000u << "5 min";
    QTest::newRow("empty") << "" << 300000u << "5 min";
    QTest::newRow("zero") << "0" << 300000u << "5 min";
    QTest::newRow("negative") << "-5" << 300000u << "5 min";
    // Leading spaces are accepted and dropped, while a trailing space makes the whole text
    // invalid.
    QTest::newRow("leading spaces") << "  42" << 42000u << "42";
    QTest::newRow("trailing space") << "42 " << 300000u << "5 min";
    // The dollar sign marks a hexadecimal number: $10 is 16 seconds, and the field shows it in
    // decimal afterwards.
    QTest::newRow("hexadecimal") << "$10" << 16000u << "16";
    // The arrows stop at 32767, but a typed number may go beyond that.
    QTest::newRow("beyond the arrows' range") << "40000" << 40000000u << "40000";
    // 7 x 24 x 3600 = 604800 seconds, the largest value accepted; one second more falls back to
    // the default.
    QTest::newRow("a week") << "604800" << 604800000u << "604800";
    QTest::newRow("past a week") << "604801" << 300000u << "5 min";
    // Times 1000 this is 4294968000, just past the 32-bit limit of 4294967295. Wrapped around it
    // would be an interval of 704 ms, so the range has to be checked before multiplying.
    QTest::newRow("milliseconds would wrap") << "4294968" << 300000u << "5 min";
}

void RotationTest::intervalTexts()
{
    QFETCH(QString, text);
    QFETCH(uint, milliseconds);
    QFETCH(QString, shown);

    auto form = makeMainForm();
    form->TimerEdit->setText(text);
    // The list is empty, so rotation stays off, yet the interval is still taken over by the timer.
    form->ApplySettings();
    QCOMPARE(form->Timer->interval(), milliseconds);
    QCOMPARE(form->TimerEdit->text(), shown);
}

// The column current is the entry before the first tick, and expected lists the entry after each
// one. In cyclic order the next is (current + 1) modulo the count: from 2 of 3 entries it is 0,
// and from -1 it is 0 as well.
void RotationTest::ticks_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("random");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("one entry, cyclic") << 1 << false << 0 << QList<int> { 0, 0, 0 };
    QTest::newRow("one entry, random") << 1 << true << 0 << QList<int> { 0, 0, 0 };
    QTest::newRow("cyclic wraps after the last") << 3 << false << 2 << QList<int> { 0, 1, 2, 0 };
    QTest::newRow("cyclic from no entry starts at 0") << 3 << false << -1 << QList<int> { 0, 1 };
}

void RotationTest::ticks()
{
    QFETCH(int, entries);
    QFETCH(bool, random);
    QFETCH(int, current);
    QFETCH(QList<int>, expected);

    auto form = makeMainForm();
    fill(*form, entries);
    form->SetRandom(random);
    // Switching on shows the current entry, so a row that starts from -1 borrows entry 0 for that
    // moment. The wanted starting point is set once rotation is on.
    form->collection().setCurrent(std::max(current, 0));
    form->SetActive(true);
    form->collection().setCurrent(current);
    // Drops the picture shown by switching on, so the final count is one picture per tick.
    testDesktop().shown.clear();

    for (const int next : expected) {
        tick(*form);
        QCOMPARE(form->collection().current(), next);
        QCOMPARE(lastShown(), "/pictures/" + QByteArray::number(next) + ".jpg");
        // The selection in the list follows the rotation, not just the collection.
        QCOMPARE(selectedRow(*form), next);
    }
    QCOMPARE(testDesktop().shown.size(), expected.size());
}

// Over 400 ticks each of the 4 entries is expected about 100 times. The limits of 50 and 150 lie
// more than five standard deviations away (one is about 8.7), so chance alone practically cannot
// fail the test.
void RotationTest::randomOrderIsUniformAndMayRepeat()
{
    auto form = makeMainForm();
    fill(*form, 4);
    form->SetRandom(true);
    form->SetActive(true);
    QList<int> counts(4, 0);
    int repeats = 0;
    int previous = form->collection().current();
    for (int i = 0; i < 400; ++i) {
        tick(*form);
        ++counts[form->collection().current()];
        repeats += form->collection().current() == previous;
        previous = form->collection().current();
    }
    // An even draw repeats the previous entry about one time in four. No repeats at all would mean
    // that the order avoids them, which is not what Random promises.
    QVERIFY(repeats > 0);
    for (const int count : counts)
        QVERIFY2(count > 50 && count < 150, qPrintable(QString::number(count)));
}

// Exactly one picture is expected, that of the current entry 1: switching on neither moves ahead
// nor waits for the first tick.
void RotationTest::switchingOnShowsTheCurrentEntryAtOnce()
{
    auto form = makeMainForm();
    fill(*form, 3);
    form->collection().setCurrent(1);
    form->SetActive(true);
    QCOMPARE(testDesktop().shown, QByteArrayList { "/pictures/1.jpg" });
    QVERIFY(form->Timer->enabled());

    // Switching off leaves the wallpaper and the current entry.
    form->SetActive(false);
    QCOMPARE(testDesktop().shown.size(), 1);
    QCOMPARE(form->collection().current(), 1);
    QVERIFY(!form->Timer->enabled());
}

// While rotation is on, its options and the commands that change the list are locked. The rotation
// button, Help and Exit must stay usable, or it could not be switched off from the toolbar.
void RotationTest::controlsFollowTheState()
{
    auto form = makeMainForm();
    fill(*form, 2);
    const QList<QWidget *> options { form->TimerEdit, form->TimerUpDown, form->RandomButton,
        form->CycleButton, form->ShuffleButton, form->PerMonitorBox };

    form->SetActive(true);
    QVERIFY(form->EnabledButton->isChecked());
    // The hint names what a click would do next, not the present state.
    QCOMPARE(form->EnabledButton->toolTip(), QStringLiteral("Disable"));
    for (QWidget *option : options)
        QVERIFY(!option->isEnabled());
    for (QToolButton *button : { form->ActivateButton, form->AddButton, form->EditButton, form->DelButton })
        QVERIFY(!button->isEnabled());
    for (QToolButton *button : { form->EnabledButton, form->HelpButton, form->ExitButton })
        QVERIFY(button->isEnabled());

    form->SetActive(false);
    QVERIFY(!form->EnabledButton->isChecked());
    QCOMPARE(form->EnabledButton->toolTip(), QStringLiteral("Enable"));
    for (QWidget *option : options)
        QVERIFY(option->isEnabled());
    for (QToolButton *button : { form->ActivateButton, form->AddButton, form->EditButton, form->DelButton })
        QVERIFY(button->isEnabled());
}

void RotationTest::aPictureForEachMonitorIsAppliedWithTheButton()
{
    auto form = makeMainForm();
    fill(*form, 3);
    testDesktop().monitorList
        = { { "A", QRect(0, 0, 800, 600), true }, { "B", QRect(800, 0, 800, 600), false } };
    // Runs even when a check leaves the test early. init() clears only the list of shown pictures,
    // so without this the two monitors would remain for the tests that follow.
    const auto restore = qScopeGuard([] {
        testDesktop().monitorList.clear();
        testDesktop().shownOnMonitors.clear();
    });
    testDesktop().shownOnMonitors.clear();
    QVERIFY(!form->PerMonitorBox->isChecked());

    // Checked, it waits for the button, as the order does.
    form->PerMonitorBox->setChecked(true);
    QVERIFY(!form->rotation().perMonitor());
    QTest::mouseClick(form->EnabledButton, Qt::LeftButton);
    QVERIFY(form->rotation().active());
    QVERIFY(form->rotation().perMonitor());
    // One change of wallpaper, holding two pictures, one for each of the monitors set up above.
    QCOMPARE(testDesktop().shownOnMonitors.size(), 1);
    QCOMPARE(testDesktop().shownOnMonitors.last().size(), 2);

    // Off again and unchecked: one picture for all.
    QTest::mouseClick(form->EnabledButton, Qt::LeftButton);
    form->PerMonitorBox->setChecked(false);
    testDesktop().shown.clear();
    QTest::mouseClick(form->EnabledButton, Qt::LeftButton);
    QVERIFY(!form->rotation().perMonitor());
    // The count is still 1 from before: the last switching on went the ordinary way and added a
    // single picture to the other list.
    QCOMPARE(testDesktop().shownOnMonitors.size(), 1);
    QCOMPARE(testDesktop().shown.size(), 1);
}

// The interval is 300 seconds, or 300000 ms. After waiting 150 ms less than 299900 must remain;
// after the click more than that must, which is possible only if the countdown began again.
void RotationTest::choosingARowWhileOnShowsItAndRestartsTheCountdown()
{
    auto form = shownForm(3);
    QVERIFY(form);
    form->SetInterval(300);
    form->collection().setCurrent(0);
    // Puts the selection on the current entry first, so that the click on row 2 is a real change
    // of row.
    form->SelectCurrent();
    form->SetActive(true);
    QTest::qWait(150);
    QVERIFY(form->Timer->remainingTime() < 299900);

    clickRow(*form, 2);
    QCOMPARE(form->collection().current(), 2);
    QCOMPARE(lastShown(), QByteArray("/pictures/2.jpg"));
    QVERIFY(form->Timer->enabled());
    QVERIFY2(form->Timer->remainingTime() > 299900, "the next tick is one full interval away");
}

// With rotation off, a click picks the entry but leaves the wallpaper alone; the Show button then
// puts it up.
void RotationTest::choosingARowWhileOffOnlyMovesTheCurrentEntry()
{
    auto form = shownForm(3);
    QVERIFY(form);
    testDesktop().shown.clear();
    clickRow(*form, 1);
    QCOMPARE(form->collection().current(), 1);
    QVERIFY(testDesktop().shown.isEmpty());

    form->ActivateButton->click();
    QCOMPARE(testDesktop().shown, QByteArrayList { "/pictures/1.jpg" });
}

// Shift or Alt held as well must not stop the shortcut. The modifiers travel as an int and are
// turned back into flags in the test.
void RotationTest::ctrlEnterAppliesWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("interval edit") << "TimerEdit" << int(Qt::ControlModifier);
    QTest::newRow("radio button, Shift held")
        << "RandomButton" << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("list, Alt held") << "ListView" << int(Qt::ControlModifier | Qt::AltModifier);
}

// The first press switches rotation on from the widget named in the row, the second switches it
// off from the list, which has taken the focus.
void RotationTest::ctrlEnterAppliesWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    QFETCH(int, modifiers);

    auto form = shownForm(2);
    QVERIFY(form);
    auto *target = form->findChild<QWidget *>(focus);
    target->setFocus();

    QTest::keyClick(target, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QVERIFY(form->rotation().active());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->ListView));

    // Again, now that the Apply button and the options are disabled: off. The key then goes on
    // to the list, which has the focus.
    KeyCounter listKeys(form->ListView);
    // Uses the keypad's Enter where the first press used Return, so both keys are covered.
    QTest::keyClick(form->ListView, Qt::Key_Enter, Qt::KeyboardModifiers(modifiers));
    QVERIFY(!form->rotation().active());
    // One press arrived at the list: the shortcut acted without swallowing the key.
    QCOMPARE(listKeys.presses, 1);
    // Enter alone does not apply.
    QTest::keyClick(form->TimerEdit, Qt::Key_Return);
    QVERIFY(!form->rotation().active());
}

// Applying toggles rotation: the first call switches on, the second off, the third on again. Two
// of the three show the picture, hence the same path twice, and the third starts a full countdown.
void RotationTest::twoAppliesRestartTheCountdownAndShowAgain()
{
    auto form = makeMainForm();
    fill(*form, 2);
    form->collection().setCurrent(1);
    form->TimerEdit->setText(QStringLiteral("300"));
    form->ApplySettings();
    QTest::qWait(150);
    QVERIFY(form->Timer->remainingTime() < 299900);
    form->ApplySettings();
    form->ApplySettings();
    QVERIFY(form->rotation().active());
    QVERIFY(form->Timer->remainingTime() > 299900);
    QCOMPARE(testDesktop().shown, (QByteArrayList { "/pictures/1.jpg", "/pictures/1.jpg" }));
}

// A tick comes without the user asking, so a failure is told by a tray message and the hint.
// Cyclic order from entry 0 makes it certain that entry 1 is the one refused.
void RotationTest::anErrorInATickIsReportedOnceWithoutABox()
{
    auto form = makeMainForm();
    fill(*form, 3);
    form->SetRandom(false);
    form->collection().setCurrent(0);
    form->SelectCurrent();
    form->SetActive(true);
    QSignalSpy messages(form->TrayIcon, &NotificationIcon::messageShown);

    // Nobody is asking: no box (one per tick would pile up), one message naming the entry.
    BoxWatcher box;
    // The refusal holds for one picture: the tick after this one succeeds without the flag being
    // reset.
    testDesktop().refuse = true;
    tick(*form);
    // Leaves time for a box that might open after the tick has returned.
    QTest::qWait(50);
    QVERIFY(!box.shown);
    QCOMPARE(messages.size(), 1);
    const QString problem = QStringLiteral("Entry 1: The desktop refused /pictures/1.jpg");
    QCOMPARE(messages.first().first().toString(), problem);
    // Under what is shown, the problem.
    QCOMPARE(form->TrayIcon->hint(), QStringLiteral("Tapestrel — Entry 0 (every 5 min)\n") + problem);
    // The current entry moves on although its picture was refused, so the next tick goes to entry
    // 2 instead of trying the same one for ever.
    QCOMPARE(form->collection().current(), 1);
    QCOMPARE(selectedRow(*form), 0); // the selection did not move
    QVERIFY(form->Timer->enabled());

    // The next tick moves on; a picture shown ends the problem named in the hint.
    tick(*form);
    QCOMPARE(lastShown(), QByteArray("/pictures/2.jpg"));
    QCOMPARE(selectedRow(*form), 2);
    QCOMPARE(form->TrayIcon->hint(), QStringLiteral("Tapestrel — Entry 2 (every 5 min)"));

    // The same entry failing on every round is told once; once shown it may be told again.
    for (int round = 0; round < 3; ++round) {
        tick(*form); // 0
        testDesktop().refuse = true;
        tick(*form); // 1, refused
        tick(*form); // 2
    }
    // Entry 1 has failed three more times, but it has not been shown in between, so no further
    // message was sent.
    QCOMPARE(messages.size(), 1);
    tick(*form); // 0
    tick(*form); // 1, shown
    tick(*form); // 2
    tick(*form); // 0
    testDesktop().refuse = true;
    tick(*form); // 1, refused again
    // Entry 1 was shown in the round before, which ended the first problem; this refusal counts as
    // a new one and is told again.
    QCOMPARE(messages.size(), 2);
    QVERIFY(!box.shown);
}

void RotationTest::withNowhereElseToTellTheBoxTellsOneAtATime()
{
    // Neither a tray nor a notification service (a bare window manager): the error box tells of
    // a failed tick, and a second problem waits until the first box is closed.
    notificationServiceThere() = false;
    // The flag is shared by the tests, so it is restored however this one ends.
    const auto restore = qScopeGuard([] { notificationServiceThere() = true; });
    auto form = makeMainForm();
    fill(*form, 3);
    form->SetRandom(false);
    form->collection().setCurrent(0);
    form->SetActive(true);

    QStringList told;
    int mostBoxesAtOnce = 0;
    // Counts the message boxes on screen at this moment. It is called once while each box is open,
    // and the larger count is kept.
    const auto visibleBoxes = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    // Declared outside the callback so that the second watcher lives on after the callback that
    // creates it has returned.
    std::unique_ptr<ModalWatcher> second;
    ModalWatcher first([&](QWidget *modal) {
        told << static_cast<QMessageBox *>(modal)->text();
        // Another tick fails while the box is open.
        testDesktop().refuse = true;
        tick(*form);
        // If the second problem opened its own box straight away, it would do so in this time and
        // be counted.
        QTest::qWait(100);
        mostBoxesAtOnce = std::max(mostBoxesAtOnce, visibleBoxes());
        second = std::make_unique<ModalWatcher>([&](QWidget *next) {
            told << static_cast<QMessageBox *>(next)->text();
            mostBoxesAtOnce = std::max(mostBoxesAtOnce, visibleBoxes());
            next->close();
        });
        // Closing the first box is what lets the waiting problem be told.
        modal->close();
    });
    testDesktop().refuse = true;
    tick(*form);
    // The second box may come after the tick has returned, so the test polls for both texts.
    QTRY_COMPARE(told.size(), 2);
    QVERIFY2(told[0].contains(QStringLiteral("Entry 1: The desktop refused /pictures/1.jpg")),
        qPrintable(told[0]));
    QVERIFY2(told[1].contains(QStringLiteral("Entry 2: The desktop refused /pictures/2.jpg")),
        qPrintable(told[1]));
    QCOMPARE(mostBoxesAtOnce, 1);
    QVERIFY(form->Timer->enabled());
}

// The stored current entry is 0, and start-up goes on to the one after it, so entry 1 is the
// picture refused.
void RotationTest::aPictureThatFailsAtStartUpLeavesRotationRunning()
{
    const QString file = freshSettingsFile();
    // The directory may not exist yet, and opening a file for writing does not create it.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"1\"\n"
              "\"Random\"=\"0\"\n\"Current\"=\"0\"\n\"Interval\"=\"60\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
              "\"0\"=\"0,/pictures/0.jpg!Zero\"\n\"1\"=\"0,/pictures/1.jpg!One\"\n");
    // Closing writes out what is still buffered, before the form reads the file.
    out.close();

    BoxWatcher box;
    // Has to be set before the form is made, since restoring rotation sets a picture during
    // start-up.
    testDesktop().refuse = true;
    auto form = makeMainForm(file);
    QTest::qWait(50);
    QVERIFY(!box.shown);
    // No entry is named in the first line because no picture has been shown yet. The 60 seconds
    // from the file read as every minute.
    QCOMPARE(form->TrayIcon->hint(),
        QStringLiteral("Tapestrel (every minute)\nOne: The desktop refused /pictures/1.jpg"));
    // Switched on whole: the lamp lit, the options locked, the timer counting.
    QVERIFY(form->rotation().active());
    QVERIFY(form->EnabledButton->isChecked());
    QVERIFY(!form->TimerEdit->isEnabled());
    // isCounting() asks for more than enabled(), which also holds in the last test below when the
    // list is empty and nothing is being timed.
    QVERIFY(form->Timer->isCounting());
    // After entry 1 of two the cyclic order wraps, so the refused start did not disturb the
    // sequence.
    tick(*form);
    QCOMPARE(lastShown(), QByteArray("/pictures/0.jpg"));
}

// The list also reports moves between cells of one row. Those must neither show the picture again
// nor restart the countdown.
void RotationTest::movingWithinTheCurrentRowChangesNothing()
{
    auto form = shownForm(3);
    QVERIFY(form);
    form->SetInterval(300);
    form->collection().setCurrent(1);
    form->SelectCurrent();
    form->SetActive(true);
    form->ListView->setFocus();
    // Uses up more than 100 ms, so a countdown that was restarted by mistake would be seen below.
    QTest::qWait(150);
    testDesktop().shown.clear();

    // The Right key, then a click on the row's Style cell: the same row.
    QTest::keyClick(form->ListView, Qt::Key_Right);
    const QRect style = form->ListView->visualRect(form->ListView->model()->index(1, 1));
    QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, {}, style.center());
    QCOMPARE(form->ListView->currentIndex().row(), 1);
    QVERIFY(testDesktop().shown.isEmpty());
    QVERIFY2(form->Timer->remainingTime() < 299900, "the countdown goes on");

    // A change of row is a choice.
    QTest::keyClick(form->ListView, Qt::Key_Down);
    QCOMPARE(testDesktop().shown, QByteArrayList { "/pictures/2.jpg" });
}

// Here the user asked for the picture, so the failure is shown in a box, unlike one in a tick.
void RotationTest::anErrorOnChoosingARowKeepsTheTimer()
{
    auto form = shownForm(3);
    QVERIFY(form);
    form->collection().setCurrent(0);
    form->SelectCurrent();
    form->SetActive(true);
    // Set after switching on, so that the first picture succeeds and the refusal meets the click.
    testDesktop().refuse = true;
    BoxWatcher box;
    clickRow(*form, 2);
    QTRY_VERIFY(box.shown);
    QCOMPARE(form->collection().current(), 2);
    QVERIFY2(form->Timer->enabled(), "rotation goes on after a picture that could not be set");
}

// The file stores entry 1 as current. If rotation was on, start-up moves to 2 and shows it; if it
// was off, 1 is just selected. An empty list leaves no current entry, and rotation stays off even
// though the file says on.
void RotationTest::startUpRestoresRotation_data()
{
    QTest::addColumn<QByteArray>("enabled");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("current");
    QTest::addColumn<QByteArrayList>("shown");

    QTest::newRow("on: the entry after the stored one, at once")
        << QByteArray("1") << 3 << true << 2 << QByteArrayList { "/pictures/2.jpg" };
    QTest::newRow("off: the stored entry, selected")
        << QByteArray("0") << 3 << false << 1 << QByteArrayList {};
    QTest::newRow("on, but the list is empty") << QByteArray("1") << 0 << false << -1 << QByteArrayList {};
}

void RotationTest::startUpRestoresRotation()
{
    QFETCH(QByteArray, enabled);
    QFETCH(int, entries);
    QFETCH(bool, active);
    QFETCH(int, current);
    QFETCH(QByteArrayList, shown);

    const QString file = freshSettingsFile();
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\""
        + enabled + "\"\n\"Random\"=\"0\"\n\"Current\"=\"1\"\n\"Interval\"=\"60\"\n";
    // With no entries the whole List section is left out, as the file need not contain one.
    if (entries > 0) {
        text += "\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n";
        for (int i = 0; i < entries; ++i)
            text += "\"" + QByteArray::number(i) + "\"=\"0,/pictures/" + QByteArray::number(i) + ".jpg!E\"\n";
    }
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    auto form = makeMainForm(file);
    QCOMPARE(form->rotation().active(), active);
    QCOMPARE(form->collection().current(), current);
    // The row in the list agrees with the collection, and with an empty list both are -1.
    QCOMPARE(selectedRow(*form), current);
    QCOMPARE(testDesktop().shown, shown);
    QCOMPARE(form->EnabledButton->isChecked(), active);
    // The interval of 60 seconds is taken from the file in all three cases, whether or not
    // rotation comes on.
    QCOMPARE(form->Timer->interval(), 60000u);
    if (entries == 0) {
        // Nothing restored: the button up and without a hint, the options enabled, the timer idle.
        QVERIFY(form->EnabledButton->toolTip().isEmpty());
        QVERIFY(form->TimerEdit->isEnabled());
        QVERIFY(form->Timer->enabled());
    }
}

QTEST_MAIN(RotationTest)
#include "tst_rotation.moc"
