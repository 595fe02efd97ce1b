// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon's own commands beyond showing the window: the next and the previous picture now,
// rotation on and off, starting at login, and the icon's hint that names what is shown.

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "gui/ErrorBox.h"
#include "gui/MainUnit.h"
#include "gui/tray/NotificationIcon.h"
#include "gui/tray/TrayHint.h"

void TMainForm::createTrayCommands()
{
    ActionNextPicture = new QAction(QStringLiteral("&Next picture"), ActionList);
    ActionNextPicture->setObjectName(QStringLiteral("ActionNextPicture"));
    ActionNextPicture->setToolTip(QStringLiteral("Next picture"));
    ActionPreviousPicture = new QAction(QStringLiteral("&Previous picture"), ActionList);
    ActionPreviousPicture->setObjectName(QStringLiteral("ActionPreviousPicture"));
    ActionPreviousPicture->setToolTip(QStringLiteral("Previous picture"));
    ActionRotate = new QAction(QStringLiteral("&Rotate pictures"), ActionList);
    ActionRotate->setObjectName(QStringLiteral("ActionRotate"));
    ActionRotate->setToolTip(QStringLiteral("Rotate pictures"));
    ActionRotate->setCheckable(true);
    ActionStartAtLogin = new QAction(QStringLiteral("Start at &login"), ActionList);
    ActionStartAtLogin->setObjectName(QStringLiteral("ActionStartAtLogin"));
    ActionStartAtLogin->setToolTip(QStringLiteral("Start at login"));
    ActionStartAtLogin->setCheckable(true);
    // Without a place for the entry there is nothing to offer.
    ActionStartAtLogin->setVisible(!m_autostart.filePath().isEmpty());

    connect(ActionNextPicture, &QAction::triggered, this,
        guarded([this] { ActionNextPictureExecute(ActionNextPicture); }));
    connect(ActionPreviousPicture, &QAction::triggered, this,
        guarded([this] { ActionPreviousPictureExecute(ActionPreviousPicture); }));
    connect(ActionRotate, &QAction::triggered, this, guarded([this] { ActionRotateExecute(ActionRotate); }));
    connect(ActionStartAtLogin, &QAction::triggered, this,
        guarded([this] { ActionStartAtLoginExecute(ActionStartAtLogin); }));
}

void TMainForm::followAutostartEntry()
{
    // The entry can come and go behind the program's back (the desktop's own settings, another
    // copy): the check mark is read from the file each time the menu opens.
    connect(IconPopupMenu, &QMenu::aboutToShow, this,
        [this] { ActionStartAtLogin->setChecked(m_autostart.isEnabled()); });
    ActionStartAtLogin->setChecked(m_autostart.isEnabled());
}

void TMainForm::ActionNextPictureExecute(QObject *)
{
    finishLoading(); // the next picture is one of the list
    if (collection().isEmpty())
        return;
    // As a tick would, in the order in use; a running rotation then waits one full interval
    // from here, also when the picture cannot be set.
    rotation().nextPicture();
    SelectCurrent();
}

void TMainForm::ActionPreviousPictureExecute(QObject *)
{
    finishLoading();
    // As Next does: also while rotation is off, and a running rotation waits one full interval.
    if (rotation().previousPicture())
        SelectCurrent();
}

void TMainForm::ActionRotateExecute(QObject *)
{
    // The menu item checked itself when chosen: it shows the rotation as it is, also when the
    // switch did not go through (an empty list) or the save failed.
    const auto follow = qScopeGuard([this] { ActionRotate->setChecked(rotation().active()); });
    EnabledButtonClick(EnabledButton);
}

void TMainForm::ActionStartAtLoginExecute(QObject *)
{
    // The check mark shows the file as it is, whether the change went through or not.
    const auto follow = qScopeGuard([this] { ActionStartAtLogin->setChecked(m_autostart.isEnabled()); });
    m_autostart.setEnabled(ActionStartAtLogin->isChecked());
}

void TMainForm::noteShown(const TWallpaperItem &Item)
{
    m_shownName = QString::fromUtf8(Item.Name.isEmpty() ? Item.FileName : Item.Name);
    if (Item.Name.isEmpty())
        m_shownName = QFileInfo(m_shownName).fileName();
    updateTrayHint();
}

void TMainForm::updateTrayHint()
{
    // What is shown and whether it rotates; under it the last problem, while there is one. The
    // icon may not be docked yet (a tray host that comes late): it takes the hint when it docks.
    const QString hint = trayHint(m_shownName, rotation().active(), rotation().interval());
    TrayIcon->setHint(m_lastProblem.isEmpty() ? hint : hint + QLatin1Char('\n') + m_lastProblem);
}
