// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "control/RemoteCommands.h"

class TMainForm;

// The window's side of the commands from outside: each runs the handler of the tray item or
// button that does the same.
class MainFormCommands final : public RemoteCommands
{
public:
    explicit MainFormCommands(TMainForm &form)
        : m_form(form)
    { }

    void nextPicture() override;
    void previousPicture() override;
    void switchRotation() override;
    bool waitsForAnswer() const override;

private:
    TMainForm &m_form;
};
