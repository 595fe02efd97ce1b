// SPDX-License-Identifier: GPL-3.0-or-later
// The commands from outside (tapestrel --next, D-Bus), run by the window's own handlers.

#include "gui/MainUnitControl.h"

#include <QApplication>
#include <QToolButton>

#include "gui/MainUnit.h"

void MainFormCommands::nextPicture()
{
    m_form.ActionNextPictureExecute(m_form.ActionNextPicture);
}

void MainFormCommands::previousPicture()
{
    m_form.ActionPreviousPictureExecute(&m_form);
}

void MainFormCommands::switchRotation()
{
    m_form.EnabledButtonClick(m_form.EnabledButton);
}

bool MainFormCommands::waitsForAnswer() const
{
    // Every dialog and box of the program is modal, and a tick's problem opens none.
    return QApplication::activeModalWidget() != nullptr;
}
