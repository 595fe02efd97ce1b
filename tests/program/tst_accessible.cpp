// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears, read in process through QAccessible: every control of the main
// window, the edit dialog and the About box has a name, and the on/off button is named by its
// hint rather than by its stored caption "Apply".

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "MainFormFixture.h"
#include "gui/UpDown.h"
#include "gui/dialogs/AboutUnit.h"
#include "gui/dialogs/EditUnit.h"
#include "gui/dialogs/LinkLabel.h"

namespace {

// A widget without an accessible interface gives an empty string, which the checks below treat the
// same as a missing name.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The controls a user can act on, in a window: buttons, fields, lists, the up-down pair, links.
QList<QWidget *> controls(QWidget &window)
{
    QList<QWidget *> found;
    // findChildren() searches at every depth, so controls inside panels and toolbars are found
    // too. Child windows are passed over, as are Qt's internal widgets, whose object names start
    // with "qt_".
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (widget->isWindow() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // qobject_cast also accepts derived classes, so tool buttons, check boxes and radio
        // buttons all come in as QAbstractButton, and a table view as QAbstractItemView.
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<UpDown *>(widget)
            || qobject_cast<LinkLabel *>(widget))
            found << widget;
    }
    return found;
}

// A failing QVERIFY returns from this helper only. The failure is recorded, but the calling test
// goes on with its next statement.
void everyControlIsNamed(QWidget &window)
{
    const QList<QWidget *> all = controls(window);
    // An empty list would let the loop pass without checking anything.
    QVERIFY(!all.isEmpty());
    for (QWidget *control : all) {
        // The toolbar's own extension button is Qt's, shown only when the toolbar is too narrow.
        if (control->objectName() == QLatin1String("qt_toolbar_ext_button")
            || control->objectName().isEmpty())
            continue;
        // The object name tells which control failed. Controls without one are not checked, so a
        // new control needs an object name to be covered.
        QVERIFY2(!accessibleName(control).isEmpty(), qPrintable(control->objectName()));
    }
}

} // namespace

// QAccessible is queried inside the test process, so no screen reader has to run.
class AccessibleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowNames_data();
    void mainWindowNames();
    void onOffButtonIsNamedByItsHint();
    void everyControlHasAName();
};

// The first column is the object name that findChild() looks up, the second the exact text
// expected, down to the colon in "Interval:". Renaming a widget or rewording its label or hint
// means changing its row. Plain literals are stored as QString, which matches the column type.
void AccessibleTest::mainWindowNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("interval field, by its label") << "TimerEdit"
                                                  << "Interval:";
    QTest::newRow("up-down") << "TimerUpDown"
                             << "Interval up-down";
    QTest::newRow("up arrow") << "Up"
                              << "Up";
    QTest::newRow("down arrow") << "Down"
                                << "Down";
    QTest::newRow("list") << "ListView"
                          << "Wallpapers";
    // A newly made form is expected to have rotation off, so the button offers to enable it.
    QTest::newRow("on/off, rotation off") << "EnabledButton"
                                          << "Enable";
    QTest::newRow("show") << "ActivateButton"
                          << "Show";
    QTest::newRow("add") << "AddButton"
                         << "Add";
    QTest::newRow("edit") << "EditButton"
                          << "Edit";
    QTest::newRow("delete") << "DelButton"
                            << "Delete";
    QTest::newRow("help") << "HelpButton"
                          << "Help";
    QTest::newRow("exit") << "ExitButton"
                          << "Exit";
    QTest::newRow("random") << "RandomButton"
                            << "Random";
    QTest::newRow("cycle") << "CycleButton"
                           << "Cycle";
    QTest::newRow("shuffle") << "ShuffleButton"
                             << "Shuffle";
}

void AccessibleTest::mainWindowNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    // Each row gets a new form, so no state carries over from one row to the next.
    auto form = makeMainForm();
    auto *widget = form->findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(accessibleName(widget), name);
}

void AccessibleTest::onOffButtonIsNamedByItsHint()
{
    auto form = makeMainForm();
    form->AppendItem("Sea", "/pictures/sea.jpg", 0);
    form->SetActive(true);
    // The hint is checked first: if it were wrong, the accessible name would be compared with
    // something the user never sees.
    QCOMPARE(form->EnabledButton->toolTip(), QStringLiteral("Disable"));
    QCOMPARE(accessibleName(form->EnabledButton), QStringLiteral("Disable"));
    // The same form is switched back, which shows that the name follows the state and is not fixed
    // when the window is made.
    form->SetActive(false);
    QCOMPARE(accessibleName(form->EnabledButton), QStringLiteral("Enable"));
    // The stored caption stays; only what is announced changed.
    QCOMPARE(form->EnabledButton->text(), QStringLiteral("Apply"));
}

void AccessibleTest::everyControlHasAName()
{
    auto form = makeMainForm();
    everyControlIsNamed(*form);

    // Declared after the form whose pointer it takes, the dialog is destroyed before it. The
    // lambda supplies a fixed size, so the dialog gets the same answer on any machine.
    TEditForm edit(form.get(), Qt::black, [] { return QSize(1024, 768); });
    everyControlIsNamed(edit);
    QCOMPARE(accessibleName(edit.NameEdit), QStringLiteral("Name"));
    QCOMPARE(accessibleName(edit.FileNameEdit), QStringLiteral("File"));
    QCOMPARE(accessibleName(edit.OpenButton), QStringLiteral("Browse"));

    TAboutBox about(QString(), [](const QUrl &) { return true; });
    everyControlIsNamed(about);
    // The link is announced by the text it shows, so the expected value is read from the label and
    // not repeated here.
    QCOMPARE(accessibleName(about.URL), about.URL->text());
}

// Widgets need a QApplication, so this test cannot use the GUI-less main.
QTEST_MAIN(AccessibleTest)
#include "tst_accessible.moc"
