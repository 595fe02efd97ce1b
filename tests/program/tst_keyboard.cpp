// SPDX-License-Identifier: GPL-3.0-or-later
// A keyboard-only walk through the main window on a real X server, with real key presses
// (xdotool): Tab reaches every toolbar button after the list and the interval panel, Space runs
// a button, Down opens a button's drop-down menu and its access keys run the items, F1 is Help,
// Escape hides the window as its close box does, Ctrl+Q is Exit.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "MainFormFixture.h"
#include "ModalBox.h"

namespace {

void key(const QString &keys)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0);
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// Whatever modal window a command opens is dismissed, as a user pressing Escape or No would.
class Dismisser
{
public:
    Dismisser()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            ++opened;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->done(box->escapeButton() ? QMessageBox::No : QMessageBox::Ok);
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        m_poll.start();
    }
    int opened = 0;

private:
    QTimer m_poll;
};

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void walk();
    void exitByCtrlQ();

private:
    void ensureActive();
    void tabTo(QWidget *target);
    void runsByKeys(QAction *action, const QStringList &keys);
    std::unique_ptr<TMainForm> m_form;
};

void KeyboardTest::initTestCase()
{
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    m_form = makeMainForm();
    m_form->AppendItem("Sea", "/pictures/sea.jpg", 0);
    m_form->AppendItem("Hills", "/pictures/hills.jpg", 0);
    m_form->SetRandom(false);
    m_form->SetActive(false);
    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTRY_COMPARE(focusName(), QStringLiteral("ListView"));
}

// Presses Tab until the target has the focus; at most one round of the window.
// Without a window manager nobody hands the focus back to the window when a dialog it opened
// closes; a window manager would.
void KeyboardTest::ensureActive()
{
    if (!m_form->isActiveWindow()) {
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
}

void KeyboardTest::tabTo(QWidget *target)
{
    ensureActive();
    for (int i = 0; i < 15 && QApplication::focusWidget() != target; ++i) {
        const QString before = focusName();
        key(QStringLiteral("Tab"));
        QTRY_VERIFY(focusName() != before);
    }
    QCOMPARE(QApplication::focusWidget(), target);
}

void KeyboardTest::runsByKeys(QAction *action, const QStringList &keys)
{
    QSignalSpy triggered(action, &QAction::triggered);
    for (const QString &k : keys) {
        key(k);
        QTest::qWait(150);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(triggered.count() == 1, qPrintable(action->objectName()), 15000);
}

void KeyboardTest::walk()
{
    Dismisser dismisser;

    // One round of Tab: the list, the interval panel (the interval, the order, the option of a
    // picture for each monitor), then the toolbar, left to right.
    QStringList round;
    do {
        key(QStringLiteral("Tab"));
        QTest::qWait(100);
        round << focusName();
    } while (round.size() < 15 && round.last() != QLatin1String("ListView"));
    // The three order buttons are one group and one stop; the arrow keys move inside it.
    if (round.size() > 1
        && (round[1] == QLatin1String("RandomButton") || round[1] == QLatin1String("CycleButton")
            || round[1] == QLatin1String("ShuffleButton")))
        round[1] = QStringLiteral("order group");
    QCOMPARE(round,
        (QStringList { "TimerEdit", "order group", "PerMonitorBox", "EnabledButton", "ActivateButton",
            "AddButton", "EditButton", "DelButton", "HelpButton", "ExitButton", "ListView" }));

    // Space runs the button that has the focus.
    tabTo(m_form->AddButton);
    runsByKeys(m_form->ActionAdd, { "space" });
    tabTo(m_form->EditButton);
    runsByKeys(m_form->ActionEdit, { "space" });
    tabTo(m_form->ActivateButton);
    QSignalSpy shown(m_form->ActivateButton, &QToolButton::clicked);
    key(QStringLiteral("space"));
    QTRY_COMPARE(shown.count(), 1);

    // Down opens a drop-down button's menu; the items' access keys run them.
    const struct
    {
        QToolButton *button;
        QMenu *menu;
        QAction *action;
        const char *accessKey;
    } menuItems[] = { { m_form->AddButton, m_form->AddMenu, m_form->ActionAddCurr, "c" },
        { m_form->AddButton, m_form->AddMenu, m_form->ActionAddDir, "f" },
        { m_form->DelButton, m_form->DelMenu, m_form->ActionDel, "d" },
        { m_form->DelButton, m_form->DelMenu, m_form->ActionClearList, "c" },
        { m_form->HelpButton, m_form->HelpMenu, m_form->ActionAbout, "a" },
        { m_form->HelpButton, m_form->HelpMenu, m_form->ActionHelp, "h" } };
    for (const auto &item : menuItems) {
        tabTo(item.button);
        // The menu runs its own loop until it closes: the access key is pressed from inside it.
        QSignalSpy triggered(item.action, &QAction::triggered);
        bool menuShown = false;
        QTimer::singleShot(400, item.menu, [&] {
            menuShown = item.menu->isVisible();
            QProcess::execute(
                QStringLiteral("xdotool"), { QStringLiteral("key"), QString::fromLatin1(item.accessKey) });
        });
        key(QStringLiteral("Down"));
        QTRY_VERIFY2(triggered.count() == 1, qPrintable(item.action->objectName()));
        QVERIFY2(menuShown, qPrintable(item.menu->objectName()));
        QTRY_VERIFY(!item.menu->isVisible());
    }

    // The on/off button switches rotation on and off again.
    tabTo(m_form->EnabledButton);
    key(QStringLiteral("space"));
    QTRY_VERIFY(m_form->rotation().active());
    tabTo(m_form->EnabledButton);
    key(QStringLiteral("space"));
    QTRY_VERIFY(!m_form->rotation().active());

    // F1 anywhere in the window.
    tabTo(m_form->ListView);
    runsByKeys(m_form->ActionHelp, { "F1" });

    // Escape hides the window, as its close box does; the program goes on behind its icon.
    ensureActive();
    key(QStringLiteral("Escape"));
    QTRY_VERIFY(!m_form->isVisible());
    QVERIFY(!m_form->FExiting);

    QVERIFY(dismisser.opened >= 6);
}

// Ctrl+Q is Exit, in a window shown for the first time. (A window shown again after hiding is
// only handed the focus back by a window manager, which this X server does not run.)
void KeyboardTest::exitByCtrlQ()
{
    auto form = makeMainForm();
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_VERIFY(QApplication::focusWidget());
    runsByKeys(form->ActionExit, { "ctrl+q" });
    QVERIFY(form->FExiting);
    QTRY_VERIFY(!form->isVisible());
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
