// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Messages for the user through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), for when there is no tray icon to show them.
class DesktopNotifications
{
public:
    // Asks the service to show a warning and returns without waiting for it; without a session
    // bus nothing is sent.
    void show(const QString &title, const QString &text) const;

    // Whether a notification service runs, or the bus would start one for a message. Asks the bus
    // itself, never the service.
    static bool available();
};
