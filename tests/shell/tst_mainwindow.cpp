// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's components, its commands' error boundary, and its life without a tray.

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "MainFormFixture.h"
#include "ModalBox.h"
#include "gui/ErrorBox.h"
#include "gui/UpDown.h"
#include "system/ErrorText.h"
#include "system/PlatformTimer.h"

namespace {

// Gives one string per action in menu order, the object name or a dash for a separator, so a whole
// menu is checked with one comparison. A separator's own name is lost here, which is why menus()
// looks those up by index.
QStringList menuItems(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return items;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one of the same
// name ending in _data. Apart from the two error box tests, each test builds its own form with
// makeMainForm, so no state of a form passes from one test to the next.
class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsHiddenWithItsCaption();
    void actions_data();
    void actions();
    void toolbarButtons();
    void menus();
    void intervalPanel();
    void listViewLayout();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxLooks();
    void handlerErrorsAreShownAndTheProgramGoesOn();
    void missingHelpFileIsReported();
    void withoutTrayCloseAndMinimiseKeepTheWindowReachable();
    void exitClosesForGood();
};

// The form is checked as built, before anything shows it: the program starts in the tray, so
// construction alone must not open the window.
void MainWindowTest::startsHiddenWithItsCaption()
{
    auto form = makeMainForm();
    QVERIFY(!form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Tapestrel"));
    QCOMPARE(form->objectName(), QStringLiteral("MainForm"));
    QCOMPARE(form->size(), QSize(313, 275));
    // No maximise button: a system menu, minimise and close only.
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

// The name column is the object name used for the lookup, and the caption holds the ampersand of
// the mnemonic while the hint does not. The category is empty for the four commands of the program
// itself and WPEdit for the six that work on the list.
void MainWindowTest::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("hasImage");

    QTest::newRow("setup") << "ActionSetup"
                           << "&Setup"
                           << "Setup"
                           << "" << true;
    QTest::newRow("help") << "ActionHelp"
                          << "&Help"
                          << "Help"
                          << "" << true;
    QTest::newRow("about") << "ActionAbout"
                           << "&About"
                           << "About"
                           << "" << false;
    QTest::newRow("exit") << "ActionExit"
                          << "&Exit"
                          << "Exit"
                          << "" << true;
    QTest::newRow("add") << "ActionAdd"
                         << "&Add"
                         << "Add"
                         << "WPEdit" << true;
    QTest::newRow("add current") << "ActionAddCurr"
                                 << "Add &current"
                                 << "Add current wallpaper"
                                 << "WPEdit" << true;
    QTest::newRow("add folder") << "ActionAddDir"
                                << "Add &folder"
                                << "Add folder"
                                << "WPEdit" << true;
    QTest::newRow("edit") << "ActionEdit"
                          << "&Edit"
                          << "Edit"
                          << "WPEdit" << true;
    QTest::newRow("delete") << "ActionDel"
                            << "&Delete"
                            << "Delete"
                            << "WPEdit" << true;
    QTest::newRow("clear list") << "ActionClearList"
                                << "&Clear list"
                                << "Clear list"
                                << "WPEdit" << false;
}

// Runs once for each row, with a new form each time, and finds the action by its object name.
// Renaming an action therefore fails here even if the caption stays.
void MainWindowTest::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, category);
    QFETCH(bool, hasImage);

    auto form = makeMainForm();
    auto *action = form->findChild<QAction *>(name);
    // QVERIFY leaves the test on failure, so the lines below can use the pointer freely.
    QVERIFY(action);
    QCOMPARE(action->parent()->objectName(), QStringLiteral("ActionList"));
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->toolTip(), hint);
    // A property that was not set reads as an empty string too, so the rows with an empty category
    // accept both cases.
    QCOMPARE(action->property("category").toString(), category);
    QCOMPARE(!action->icon().isNull(), hasImage);
    // Help and Exit have their desktop-wide keys; no other command has a shortcut.
    const QKeySequence shortcut = name == QLatin1String("ActionHelp") ? QKeySequence(Qt::Key_F1)
        : name == QLatin1String("ActionExit")                         ? QKeySequence(Qt::CTRL | Qt::Key_Q)
                                                                      : QKeySequence();
    QCOMPARE(action->shortcut(), shortcut);
    // Commands start enabled even though the list of this form is empty.
    QVERIFY(action->isEnabled());
}

// Checks the order of the toolbar, then the link between buttons and actions, then the menus and
// pictures.
void MainWindowTest::toolbarButtons()
{
    auto form = makeMainForm();
    QStringList order;
    for (QAction *action : form->ToolBar->actions()) {
        QWidget *widget = form->ToolBar->widgetForAction(action);
        // Separators carry their name on the action, buttons on the widget, so the name is read
        // from whichever has it.
        order << (action->isSeparator() ? action->objectName() : widget->objectName());
    }
    QCOMPARE(order,
        (QStringList { "EnabledButton", "ActivateButton", "SeparatorButton1", "AddButton", "EditButton",
            "DelButton", "SeparatorButton2", "HelpButton", "SeparatorButton3", "ExitButton" }));

    QVERIFY(form->EnabledButton->isCheckable());
    QVERIFY(!form->EnabledButton->isChecked());
    // The hint is empty until rotation has been switched or applied for the first time; from then
    // on it reads Enable or Disable.
    QVERIFY(form->EnabledButton->toolTip().isEmpty());
    QCOMPARE(form->EnabledButton->text(), QStringLiteral("Apply"));
    QCOMPARE(form->ActivateButton->toolTip(), QStringLiteral("Show"));
    QCOMPARE(form->ToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(form->ToolBar->height(), 33);

    // These buttons are driven by an action: a click triggers it, and text, hint and enabled state
    // follow it. EnabledButton and ActivateButton are not in the list and have their own texts,
    // checked above.
    const QList<std::pair<QToolButton *, QAction *>> linked { { form->AddButton, form->ActionAdd },
        { form->EditButton, form->ActionEdit }, { form->DelButton, form->ActionDel },
        { form->HelpButton, form->ActionHelp }, { form->ExitButton, form->ActionExit } };
    for (const auto &[button, action] : linked) {
        QCOMPARE(button->defaultAction(), action);
        QCOMPARE(button->toolTip(), action->toolTip());
    }
    QCOMPARE(form->AddButton->menu(), form->AddMenu);
    QCOMPARE(form->DelButton->menu(), form->DelMenu);
    QCOMPARE(form->HelpButton->menu(), form->HelpMenu);
    // With this mode the arrow beside the button opens the menu, while a click on the button
    // itself still runs the default action.
    QCOMPARE(form->AddButton->popupMode(), QToolButton::MenuButtonPopup);
    QVERIFY(!form->EditButton->menu());
    QVERIFY(!form->ExitButton->menu());
    // Every button has its picture, with a hot and a grey one where the lists have them.
    for (QToolButton *button :
        form->ToolBar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->objectName().isEmpty())
            continue; // the toolbar's own extension button
        // QIcon makes a disabled pixmap from the normal one when none was added, so a null pixmap
        // here means that the button has no picture at all.
        QVERIFY2(!button->icon().pixmap(16, QIcon::Disabled).isNull(), qPrintable(button->objectName()));
    }
}

// Compares complete menus by object name, so an added, missing or moved item fails, and so does a
// separator in the wrong place.
void MainWindowTest::menus()
{
    auto form = makeMainForm();
    QCOMPARE(menuItems(form->IconPopupMenu),
        (QStringList { "ActionSetup", "ActionNextPicture", "ActionPreviousPicture", "ActionRotate", "-",
            "ActionHelp", "ActionAbout", "-", "ActionStartAtLogin", "ActionExit" }));
    QCOMPARE(menuItems(form->HelpMenu), (QStringList { "ActionHelp", "-", "ActionAbout" }));
    QCOMPARE(menuItems(form->AddMenu), (QStringList { "ActionAdd", "ActionAddCurr", "ActionAddDir" }));
    QCOMPARE(menuItems(form->DelMenu), (QStringList { "ActionDel", "-", "ActionClearList" }));
    // Index 4 is the first dash of the list above: Setup, Next, Previous and Rotate take 0 to 3.
    // Inserting an item before it shifts this index.
    QCOMPARE(form->IconPopupMenu->actions().at(4)->objectName(), QStringLiteral("N3"));
    QCOMPARE(form->DelMenu->actions().at(1)->objectName(), QStringLiteral("N4"));
}

// Covers the fixed layout of the panel first, then how the arrows change the text of the edit.
void MainWindowTest::intervalPanel()
{
    auto form = makeMainForm();
    QCOMPARE(form->TimerPanel->height(), 44);
    QCOMPARE(form->Label1->text(), QStringLiteral("Interval:"));
    QCOMPARE(form->Label1->pos(), QPoint(8, 16));
    QCOMPARE(form->TimerEdit->size(), QSize(69, 21));
    QCOMPARE(form->RandomButton->text(), QStringLiteral("Random"));
    QCOMPARE(form->CycleButton->text(), QStringLiteral("Cycle"));
    // The third order sits beside Random: the panel keeps its height, and the window its width.
    QCOMPARE(form->ShuffleButton->text(), QStringLiteral("Shuffle"));
    QCOMPARE(form->ShuffleButton->y(), form->RandomButton->y());
    // QRect::right() is x + width - 1, so a greater x means that the two buttons share no pixel
    // column, though they may touch.
    QVERIFY(form->ShuffleButton->x() > form->RandomButton->geometry().right());
    QVERIFY(form->ShuffleButton->x() > form->CycleButton->geometry().right());
    // A button narrower than its size hint would cut off its caption.
    QVERIFY(form->ShuffleButton->width() >= form->ShuffleButton->sizeHint().width());
    // The form is shown before the right edge is compared, because a hidden widget's layout may
    // not have been carried out yet and its widths could be provisional.
    form->ActionSetupExecute(form.get());
    QVERIFY2(form->ShuffleButton->geometry().right() < form->TimerPanel->width(),
        qPrintable(QStringLiteral("%1 in %2")
                       .arg(form->ShuffleButton->geometry().right())
                       .arg(form->TimerPanel->width())));
    QVERIFY(form->TimerBevel->frameShape() == QFrame::HLine);

    // The edit takes any text; the arrows write a plain number, and stop at the ends.
    form->TimerEdit->setText(QStringLiteral("32766"));
    // The arrows are child buttons found by the object names Up and Down. From 32766 the first
    // click gives 32767, the upper end for a plain number, and the second click leaves it there.
    form->TimerUpDown->findChild<QToolButton *>(QStringLiteral("Up"))->click();
    QCOMPARE(form->TimerEdit->text(), QStringLiteral("32767"));
    form->TimerUpDown->findChild<QToolButton *>(QStringLiteral("Up"))->click();
    QCOMPARE(form->TimerEdit->text(), QStringLiteral("32767"));
    form->TimerEdit->setText(QStringLiteral("letters"));
    QCOMPARE(form->TimerEdit->text(), QStringLiteral("letters"));
    // A number with a unit steps by that unit, up to a week.
    const auto step = [&](const QString &text, const char *arrow) {
        // Puts a text in the edit, clicks one arrow and returns what the edit then holds, so each
        // case below is independent of the one before.
        form->TimerEdit->setText(text);
        form->TimerUpDown->findChild<QToolButton *>(QLatin1String(arrow))->click();
        return form->TimerEdit->text();
    };
    // The number is stepped and the unit is rewritten in its standard spelling: 10m becomes 11
    // min, and 2 H becomes 1 h.
    QCOMPARE(step(QStringLiteral("10m"), "Up"), QStringLiteral("11 min"));
    QCOMPARE(step(QStringLiteral("2 H"), "Down"), QStringLiteral("1 h"));
    // Stepping stays within the unit. One hour does not turn into 59 minutes; 1 is the lower end.
    QCOMPARE(step(QStringLiteral("1 h"), "Down"), QStringLiteral("1 h"));
    QCOMPARE(step(QStringLiteral("6 d"), "Up"), QStringLiteral("7 d"));
    // Seven days is the upper end for days, the same week that the interval texts in the rotation
    // tests accept as their maximum.
    QCOMPARE(step(QStringLiteral("7 d"), "Up"), QStringLiteral("7 d"));
    QCOMPARE(step(QStringLiteral("45 s"), "Up"), QStringLiteral("46 s"));
}

// Checks the settings of the view on the hidden form, then shows it, since focus and tab order can
// be seen only in an active window.
void MainWindowTest::listViewLayout()
{
    auto form = makeMainForm();
    QTableView *view = form->ListView;
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(view->showGrid());
    QVERIFY(view->horizontalHeader()->sectionsClickable());
    // The list view comes first in the tab order and has the focus when first shown.
    form->ActionSetupExecute(form.get());
    // Without an active window QApplication::focusWidget() would be null and the comparison below
    // would fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    // A table view by default uses Tab to go from cell to cell. Here Tab has to leave the list and
    // reach the interval edit.
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->TimerEdit));
}

// The rows fit one rule: a full stop is added when the last character sorts after the full stop
// itself, code 46. A slash is 47 and gets one; a hyphen is 45 and does not, nor do the quote, the
// exclamation mark, the bracket and the space. Letters and digits lie above it, the accented
// letter as well.
void MainWindowTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter") << "No wallpaper set"
                            << "No wallpaper set.";
    QTest::newRow("digit") << "Error 42"
                           << "Error 42.";
    QTest::newRow("quote sorts before the full stop") << "Invalid data type for 'X'"
                                                      << "Invalid data type for 'X'";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("closing bracket") << "(none)"
                                     << "(none)";
    QTest::newRow("space") << "trailing "
                           << "trailing ";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("slash sorts after the full stop") << "/home/ana/"
                                                     << "/home/ana/.";
    QTest::newRow("non-ASCII letter") << "caf\u00e9"
                                      << "caf\u00e9.";
    // An empty message has no last character to compare and stays empty rather than becoming a
    // lone full stop.
    QTest::newRow("empty") << ""
                           << "";
}

void MainWindowTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The leading colons are needed: inside the class the plain name means this test slot, which
    // hides the free function.
    QCOMPARE(::errorBoxText(message), shown);
}

void MainWindowTest::errorBoxLooks()
{
    // The watcher has to exist before the box opens. Caption, icon, buttons and text are read from
    // it afterwards, when the box itself is gone.
    BoxWatcher box;
    showErrorBox(QStringLiteral("Failed to create key List"));
    QVERIFY(box.shown);
    QCOMPARE(box.caption, QStringLiteral("Tapestrel"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList { QStringLiteral("OK") });
    // The message was passed without a full stop, so this also shows that the box uses the rule
    // tested in errorBoxText().
    QCOMPARE(box.text, QStringLiteral("Failed to create key List."));
}

// Qt does not support an exception leaving a slot. guarded() wraps a handler so that an AppError
// ends in the error box, and the signal goes on to its other receivers.
void MainWindowTest::handlerErrorsAreShownAndTheProgramGoesOn()
{
    auto form = makeMainForm();
    // A plain QObject is enough as the source: its objectNameChanged signal can be fired at will
    // with setObjectName().
    QObject sender;
    int after = 0;
    QObject::connect(&sender, &QObject::objectNameChanged, form.get(),
        guarded([] { throw AppError(QStringLiteral("'x' is not a valid integer value")); }));
    // Connected second on purpose. Slots run in the order of connection, so this counter is
    // reached only if the error of the first did not break off the emission.
    QObject::connect(&sender, &QObject::objectNameChanged, form.get(), [&after] { ++after; });

    BoxWatcher box;
    // The signal is emitted because the name changes from empty to a new value. Sender and
    // receiver share a thread, so both handlers have run when this returns.
    sender.setObjectName(QStringLiteral("fire"));
    QVERIFY(box.shown);
    QCOMPARE(box.text, QStringLiteral("'x' is not a valid integer value."));
    QCOMPARE(after, 1);
}

// The path lies in a new temporary directory where nothing has been created, so the help file
// cannot exist whatever is installed on the machine.
void MainWindowTest::missingHelpFileIsReported()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Tapestrel.html"));
    auto form = makeMainForm(freshSettingsFile(), missing);
    BoxWatcher box;
    form->ActionHelp->trigger();
    QVERIFY(box.shown);
    QCOMPARE(box.caption, QStringLiteral("Tapestrel"));
    // Only the path is required in the text; the words around it may change without breaking the
    // test.
    QVERIFY2(box.text.contains(missing), qPrintable(box.text));
}

// With no tray icon to bring it back, a hidden window would be lost to the user. Closing and
// minimising must therefore both end in a minimised window.
void MainWindowTest::withoutTrayCloseAndMinimiseKeepTheWindowReachable()
{
    // Qt's offscreen platform has no notification area: the window must stay on the taskbar.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    auto form = makeMainForm();
    QVERIFY(!form->usesTray());
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // close() returns false when the close event is refused. A minimised window still counts as
    // visible in Qt, so the next two lines together mean minimised and not hidden.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QVERIFY(form->isMinimized());

    form->ActionSetupExecute(form.get());
    // Restoring may take some turns of the event loop, so the state is polled before the second
    // half starts.
    QTRY_VERIFY(!form->isMinimized());
    form->showMinimized();
    // Gives the form time to react to the change of state; hiding itself in answer would show up
    // in the checks below.
    QTest::qWait(20);
    QVERIFY(form->isVisible());
    QVERIFY(form->isMinimized());
}

// The counterpart of the test above: there is no tray here either, yet after the Exit command the
// window really goes instead of being minimised.
void MainWindowTest::exitClosesForGood()
{
    auto form = makeMainForm();
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->ActionExit->trigger();
    QVERIFY(form->FExiting);
    // The timer has to be off as well, or a tick could still change the wallpaper while the
    // program is ending.
    QVERIFY(!form->Timer->enabled());
    QVERIFY(!form->isVisible());
}

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
