// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a command from outside asks of the window: the very handlers of the tray's items and of
// the on/off button, so that a command does what they do, checks and errors included. The window
// implements it (gui/MainUnitControl.h); errors come out as AppError.
class RemoteCommands
{
public:
    virtual ~RemoteCommands() = default;

    // The tray's "Next picture" and "Previous picture".
    virtual void nextPicture() = 0;
    virtual void previousPicture() = 0;
    // The on/off button: switches rotation over and saves the settings.
    virtual void switchRotation() = 0;
    // Whether a dialog or a box of the program waits for the user's answer. What it asks about
    // (the entry to delete, the entry being edited) must not change under it.
    virtual bool waitsForAnswer() const = 0;
};
