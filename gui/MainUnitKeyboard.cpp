// SPDX-License-Identifier: GPL-3.0-or-later
// The main window from the keyboard and for screen readers: F1 Help, Ctrl+Q Exit, Escape hides
// the window as its close box does, the toolbar's buttons and their drop-down menus are reached
// by Tab, and every control has a name a screen reader can announce.

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "gui/MainUnit.h"
#include "gui/UpDown.h"

namespace {

// Opens a drop-down button's menu from the keyboard (Alt+Down, F4 or Down, as a drop-down list
// opens), and keeps the on/off button's name in step with its hint.
class KeyboardAccess : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QToolButton *>(watched);
        if (!button)
            return false;
        if (event->type() == QEvent::ToolTipChange && button->isCheckable()) {
            nameAfterHint(*button);
        } else if (event->type() == QEvent::KeyPress && button->menu()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_F4) {
                // Opened from the loop, not from inside this key's delivery.
                QTimer::singleShot(0, button, &QToolButton::showMenu);
                return true;
            }
        }
        return false;
    }

public:
    // The button's stored caption ("Apply") says nothing about what a press does; its hint does.
    static void nameAfterHint(QToolButton &button)
    {
        const QString hint = button.toolTip();
        button.setAccessibleName(!hint.isEmpty() ? hint
                : button.isChecked()             ? QStringLiteral("Disable")
                                                 : QStringLiteral("Enable"));
    }
};

} // namespace

void TMainForm::createKeyboardAccess()
{
    // Shortcuts work while the window is active, and show in the menus beside their commands.
    ActionHelp->setShortcut(QKeySequence(Qt::Key_F1));
    ActionExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (QAction *action : { ActionHelp, ActionExit }) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    auto *hide = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    hide->setObjectName(QStringLiteral("EscapeShortcut"));
    connect(hide, &QShortcut::activated, this, [this] { close(); });

    // The toolbar comes last in the tab order, after the list and the interval panel.
    auto *access = new KeyboardAccess(this);
    QWidget *previous = PerMonitorBox;
    for (QToolButton *button :
        { EnabledButton, ActivateButton, AddButton, EditButton, DelButton, HelpButton, ExitButton }) {
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(access);
        setTabOrder(previous, button);
        previous = button;
    }
    KeyboardAccess::nameAfterHint(*EnabledButton);

    Label1->setBuddy(TimerEdit);
    TimerUpDown->setAccessibleName(QStringLiteral("Interval up-down"));
    ListView->setAccessibleName(QStringLiteral("Wallpapers"));
}
