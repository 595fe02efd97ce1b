// SPDX-License-Identifier: GPL-3.0-or-later
// Adding, editing, deleting and clearing entries, taking over the desktop's wallpaper, and the
// list view's keys and double-click, with the dialogs answered as a user would.

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "MainFormFixture.h"
#include "ModalBox.h"
#include "NoAppError.h"
#include "gui/dialogs/EditUnit.h"

namespace {

// Drives the main form's actions, keys and mouse in-process, then compares the entries, the
// current index and the wallpapers recorded by the shared test desktop with the expected result.
// Each test sets up its watcher before it triggers a command, because the watcher has to answer
// the dialog while the command is still running. The entry dialog is answered through an
// EditAnswer, which carries the instructions in and the observed fields out; confirmation boxes
// are answered by a word such as "yes" or "esc". Data rows state the expected effect, and an empty
// one means that nothing may happen.
void fill(TMainForm &form, int count)
{
    for (int i = 0; i < count; ++i)
        form.AppendItem("Entry " + QByteArray::number(i), "/pictures/" + QByteArray::number(i) + ".jpg", 0);
}

// Flattens each entry to "style|file|name", so that one comparison covers all three fields and the
// order. The first entry made by fill() reads "0|/pictures/0.jpg|Entry 0".
QList<QByteArray> entries(const TMainForm &form)
{
    QList<QByteArray> out;
    for (const auto &item : form.collection().items())
        out << QByteArray::number(item->Style) + "|" + item->FileName + "|" + item->Name;
    return out;
}

// What the edit dialog showed when it opened, and how it was left.
struct EditAnswer
{
    enum Leave
    {
        Ok,
        Cancel,
        CloseBox
    };
    // Inputs, set before the dialog opens. Left at their defaults, they accept the dialog
    // untouched.
    Leave leave = Ok;
    bool togglePreview = false;
    std::function<void(TEditForm &)> change;

    // Outputs, filled in by the watcher. A style of -1 alone does not prove that no dialog came,
    // since QButtonGroup also gives -1 when no button is checked; opened settles that.
    bool opened = false;
    QString caption;
    QString name;
    int style = -1;
    bool preview = false;
};

// The watcher keeps the bare pointer, so the answer has to outlive it. The tests declare the
// answer first, which destroys it last.
std::unique_ptr<ModalWatcher> answerEditDialog(EditAnswer *answer)
{
    return std::make_unique<ModalWatcher>([answer](QWidget *modal) {
        auto *dialog = qobject_cast<TEditForm *>(modal);
        // Some other modal window is closed rather than left open, so the test goes on to its
        // comparisons with opened still false.
        if (!dialog) {
            modal->close();
            return;
        }
        answer->opened = true;
        answer->caption = dialog->windowTitle();
        answer->name = dialog->NameEdit->text();
        answer->style = dialog->TypeButtons->checkedId();
        answer->preview = dialog->PreviewBox->isChecked();
        // The fields are recorded above before anything is altered here, so the answer holds what
        // the user would first have seen.
        if (answer->togglePreview)
            dialog->PreviewBox->setChecked(!dialog->PreviewBox->isChecked());
        if (answer->change)
            answer->change(*dialog);
        if (answer->leave == EditAnswer::Ok)
            dialog->OKBtn->click();
        else if (answer->leave == EditAnswer::Cancel)
            dialog->CancelBtn->click();
        else
            dialog->close();
    });
}

// Answers a confirmation box with a button, Esc or its close box.
std::unique_ptr<ModalWatcher> answerBox(const QString &how, QString *text = nullptr)
{
    // The word is copied into the lambda, but text stays a pointer to the caller's string, which
    // must live as long as the watcher.
    return std::make_unique<ModalWatcher>([how, text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (text && box)
            *text = box->text();
        // A window that is not a message box is closed whatever the word says. For a box, a word
        // other than "close", "esc" or "yes" presses No.
        if (!box || how == QLatin1String("close"))
            modal->close();
        else if (how == QLatin1String("esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(how == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No)->click();
    });
}

} // namespace

class CommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row sees
    // wallpapers shown by an earlier one.
    void init() { testDesktop().clear(); }

    void addOnAnUntouchedDialog();
    void cancelledDialogsChangeNothingButThePreviewBox_data();
    void cancelledDialogsChangeNothingButThePreviewBox();
    void editAnEntryWithoutAName();
    void editAnEntryWithAnUnknownStyle();
    void confirmationBoxLooks();
    void deleteMovesToTheNextOrLastEntry_data();
    void deleteMovesToTheNextOrLastEntry();
    void deleteAnsweredOtherwiseChangesNothing_data();
    void deleteAnsweredOtherwiseChangesNothing();
    void clearList();
    void addCurrentTakesOverTheDesktopsWallpaper();
    void listKeys_data();
    void listKeys();
    void doubleClick_data();
    void doubleClick();
};

// With one entry present, the new one lands at index 1 and becomes both current and selected. OK
// is accepted with no file or name, which gives "0||".
void CommandsTest::addOnAnUntouchedDialog()
{
    auto form = makeMainForm();
    fill(*form, 1);
    EditAnswer answer;
    auto watcher = answerEditDialog(&answer);
    form->ActionAdd->trigger();
    QVERIFY(answer.opened);
    QCOMPARE(answer.caption, QStringLiteral("New Wallpaper"));
    QVERIFY(answer.preview);
    QCOMPARE(entries(*form).last(), QByteArray("0||"));
    QCOMPARE(form->collection().current(), 1);
    QCOMPARE(form->ListView->currentIndex().row(), 1);
}

void CommandsTest::cancelledDialogsChangeNothingButThePreviewBox_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("leave");

    QTest::newRow("add, Cancel") << false << int(EditAnswer::Cancel);
    QTest::newRow("add, close box") << false << int(EditAnswer::CloseBox);
    QTest::newRow("edit, Cancel") << true << int(EditAnswer::Cancel);
}

void CommandsTest::cancelledDialogsChangeNothingButThePreviewBox()
{
    QFETCH(bool, edit);
    QFETCH(int, leave);

    auto form = makeMainForm();
    fill(*form, 2);
    const auto before = entries(*form);
    EditAnswer answer;
    answer.leave = EditAnswer::Leave(leave);
    answer.togglePreview = true;
    // The typed name would show up in the comparison below if a cancelled dialog still wrote its
    // fields back.
    answer.change = [](TEditForm &dialog) {
        dialog.NameEdit->setText(QStringLiteral("changed"));
    };
    {
        // The inner scope ends this watcher before the next one is made, so the second dialog gets
        // a single answer.
        auto watcher = answerEditDialog(&answer);
        (edit ? form->ActionEdit : form->ActionAdd)->trigger();
    }
    QVERIFY(answer.opened);
    QCOMPARE(entries(*form), before);
    // The box starts checked and was toggled once, so the form must now hold false even though the
    // dialog was cancelled.
    QVERIFY(!form->FPreview);

    // The next dialog starts with the box as it was left.
    EditAnswer next;
    next.leave = EditAnswer::Cancel;
    auto watcher = answerEditDialog(&next);
    form->ActionAdd->trigger();
    QVERIFY(!next.preview);
}

// The file name stands in for the empty name in the dialog, and pressing OK leaves it stored as
// the entry's name too.
void CommandsTest::editAnEntryWithoutAName()
{
    auto form = makeMainForm();
    form->AppendItem("", "/pictures/sea.jpg", 1);
    EditAnswer answer;
    auto watcher = answerEditDialog(&answer);
    form->ActionEdit->trigger();
    QCOMPARE(answer.caption, QStringLiteral("Edit Wallpaper"));
    QCOMPARE(answer.name, QStringLiteral("/pictures/sea.jpg"));
    QCOMPARE(answer.style, 1);
    QCOMPARE(entries(*form), QList<QByteArray> { "1|/pictures/sea.jpg|/pictures/sea.jpg" });
    QCOMPARE(form->collection().current(), 0);
}

// Style 7 comes up as 0 in the dialog, so accepting it without a change still rewrites the entry's
// style from 7 to 0.
void CommandsTest::editAnEntryWithAnUnknownStyle()
{
    auto form = makeMainForm();
    form->AppendItem("Odd", "/pictures/odd.jpg", 7);
    EditAnswer answer;
    auto watcher = answerEditDialog(&answer);
    form->ActionEdit->trigger();
    QCOMPARE(answer.style, 0);
    QCOMPARE(entries(*form), QList<QByteArray> { "0|/pictures/odd.jpg|Odd" });
}

void CommandsTest::confirmationBoxLooks()
{
    auto form = makeMainForm();
    fill(*form, 1);
    BoxWatcher box;
    form->ActionDel->trigger(); // the default button, Yes
    QVERIFY(box.shown);
    QCOMPARE(box.caption, QStringLiteral("Confirm"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.text, QStringLiteral("Sure to delete this wallpaper?"));
    // The ampersands mark the keyboard mnemonics and are part of the button texts.
    QCOMPARE(box.buttons, (QStringList { QStringLiteral("&Yes"), QStringLiteral("&No") }));
    QVERIFY(form->collection().items().empty());
}

void CommandsTest::deleteMovesToTheNextOrLastEntry_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("after");

    // Of entries 0, 1 and 2, deleting 1 moves old entry 2 down to index 1, so the current index
    // keeps its value while the entry changes.
    QTest::newRow("the next one") << 3 << 1 << 1;
    // Deleting index 2 leaves 0 and 1, so the index has to drop to 1. An emptied list has -1, as
    // the row below expects.
    QTest::newRow("the last of three") << 3 << 2 << 1;
    QTest::newRow("the only one") << 1 << 0 << -1;
}

void CommandsTest::deleteMovesToTheNextOrLastEntry()
{
    QFETCH(int, entries);
    QFETCH(int, current);
    QFETCH(int, after);

    auto form = makeMainForm();
    fill(*form, entries);
    form->collection().setCurrent(current);
    // Worked out before the deletion, while indexes still match the numbers in fill()'s file
    // names. For three entries and current 1 it is "/pictures/2.jpg"; after the last entry there
    // is none, and the file check is skipped.
    const QByteArray next
        = current + 1 < entries ? "/pictures/" + QByteArray::number(current + 1) + ".jpg" : QByteArray();
    {
        auto watcher = answerBox(QStringLiteral("yes"));
        form->ActionDel->trigger();
    }
    QCOMPARE(int(form->collection().items().size()), entries - 1);
    QCOMPARE(form->collection().current(), after);
    if (!next.isEmpty())
        QCOMPARE(form->collection().items()[size_t(after)]->FileName, next);
    if (entries == 1) {
        for (QToolButton *button :
            { form->ActivateButton, form->EditButton, form->DelButton, form->EnabledButton })
            QVERIFY(!button->isEnabled());
    }
}

void CommandsTest::deleteAnsweredOtherwiseChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("No") << "no";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void CommandsTest::deleteAnsweredOtherwiseChangesNothing()
{
    QFETCH(QString, how);
    auto form = makeMainForm();
    fill(*form, 2);
    const auto before = entries(*form);
    // Both commands run on the same form. As the first must leave the list alone, the second
    // starts from the same two entries.
    for (QAction *command : { form->ActionDel, form->ActionClearList }) {
        auto watcher = answerBox(how);
        command->trigger();
        QCOMPARE(entries(*form), before);
    }
}

void CommandsTest::clearList()
{
    auto form = makeMainForm();
    fill(*form, 3);
    QString text;
    auto watcher = answerBox(QStringLiteral("yes"), &text);
    form->ActionClearList->trigger();
    QCOMPARE(text, QStringLiteral("Sure to delete ALL wallpapers?"));
    QVERIFY(form->collection().items().empty());
    QCOMPARE(form->collection().current(), -1);
    QCOMPARE(form->ListView->model()->rowCount(), 0);
}

// On a cleared desktop the command adds style 0 and an empty file. After ShowCurrent() has put up
// the sea picture, it takes over that file and style 2, while the name stays the fixed text.
void CommandsTest::addCurrentTakesOverTheDesktopsWallpaper()
{
    auto form = makeMainForm();
    form->ActionAddCurr->trigger();
    QCOMPARE(entries(*form), QList<QByteArray> { "0||Windows wallpaper" });

    form->AppendItem("Sea", "/pictures/sea.jpg", 2);
    QVERIFY_NO_APP_ERROR(form->ShowCurrent());
    form->ActionAddCurr->trigger();
    QCOMPARE(entries(*form).last(), QByteArray("2|/pictures/sea.jpg|Windows wallpaper"));
    // The single record comes from ShowCurrent(); a second would mean that adding had set the
    // wallpaper again.
    QCOMPARE(testDesktop().shown.size(), 1); // only read
}

void CommandsTest::listKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("effect");

    const QList<std::pair<int, QString>> keys { { Qt::Key_Return, "edit" }, { Qt::Key_Space, "show" },
        { Qt::Key_Insert, "add" }, { Qt::Key_Delete, "delete" } };
    // Each key works only without a modifier and with rotation stopped; the other three rows
    // expect an empty effect. Return with Ctrl is the exception, added after the loop.
    for (const auto &[key, effect] : keys) {
        QTest::addRow("%s", qPrintable(effect)) << key << int(Qt::NoModifier) << false << effect;
        QTest::addRow("%s with Shift", qPrintable(effect)) << key << int(Qt::ShiftModifier) << false << "";
        QTest::addRow("%s with Alt", qPrintable(effect)) << key << int(Qt::AltModifier) << false << "";
        QTest::addRow("%s while rotation runs", qPrintable(effect))
            << key << int(Qt::NoModifier) << true << "";
    }
    QTest::newRow("edit with Ctrl: applies instead")
        << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << "apply";
}

void CommandsTest::listKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, active);
    QFETCH(QString, effect);

    auto form = makeMainForm();
    fill(*form, 2);
    form->ActionSetupExecute(form.get());
    // The list view can hold the keyboard focus only in an active window, so this comes before
    // setFocus().
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    if (active)
        form->SetActive(true);
    // Cleared after rotation is started, so that a wallpaper put up by the start is not taken for
    // the key's effect.
    testDesktop().shown.clear();
    form->ListView->setFocus();

    QString opened;
    ModalWatcher watcher([&opened](QWidget *modal) {
        opened = qobject_cast<TEditForm *>(modal) ? static_cast<TEditForm *>(modal)->windowTitle()
                                                  : QStringLiteral("box");
        // No keeps the entries, since only the appearance of the box matters here.
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::No)->click();
        else
            modal->close();
    });
    QTest::keyClick(form->ListView, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QApplication::processEvents();

    // The order matters: a dialog decides first, then a change of the rotation state, and the
    // desktop last. A wallpaper shown while rotation is switched thus still counts as "apply", not
    // "show".
    const QString seen = opened == QLatin1String("Edit Wallpaper") ? QStringLiteral("edit")
        : opened == QLatin1String("New Wallpaper")                 ? QStringLiteral("add")
        : opened == QLatin1String("box")                           ? QStringLiteral("delete")
        : form->rotation().active() != active                      ? QStringLiteral("apply")
        : !testDesktop().shown.isEmpty()                           ? QStringLiteral("show")
                                                                   : QString();
    QCOMPARE(seen, effect);
}

void CommandsTest::doubleClick_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("effect");

    QTest::newRow("empty list: nothing") << 0 << false << "";
    QTest::newRow("rotation stopped: edit") << 3 << false << "Edit Wallpaper";
    QTest::newRow("rotation on: show") << 3 << true << "show";
}

void CommandsTest::doubleClick()
{
    QFETCH(int, entries);
    QFETCH(bool, active);
    QFETCH(QString, effect);

    auto form = makeMainForm();
    fill(*form, entries);
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    if (active) {
        // Starts on entry 2, so that the double-click on row 1 has to move the current entry to
        // pass.
        form->collection().setCurrent(2);
        form->SelectCurrent();
        form->SetActive(true);
    }
    testDesktop().shown.clear();

    QString opened;
    ModalWatcher watcher([&opened](QWidget *modal) {
        opened = modal->windowTitle();
        modal->close();
    });
    // visualRect() gives viewport coordinates, which is why the click goes to the viewport and not
    // to the view. An empty list has no row to aim at, so a fixed point is used.
    const QPoint at = entries > 0 ? form->ListView->visualRect(form->ListView->model()->index(1, 0)).center()
                                  : QPoint(20, 20);
    QTest::mouseDClick(form->ListView->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(100);

    if (effect == QLatin1String("show")) {
        QCOMPARE(form->collection().current(), 1);
        // value(0) yields an empty array when nothing was shown, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(testDesktop().shown.value(0), QByteArray("/pictures/1.jpg"));
    } else {
        QCOMPARE(opened, effect);
    }
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
