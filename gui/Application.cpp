// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Application.h"

#include "gui/ErrorBox.h"

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Stays false when the handler throws: the assignment is skipped, and Qt is told the event was
    // not handled.
    bool handled = false;
    runHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
