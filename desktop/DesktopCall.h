// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

// How long a desktop part (plasmashell, pcmanfm-qt, xfconfd, sway, ...) may take to answer one
// call before the program gives up on it: a part that hangs must not hold the window for longer.
constexpr int DesktopCallTimeoutMs = 5000;

// The error for a desktop part that gave no answer in time; Part names it for the user
// ("KDE Plasma's desktop shell (plasmashell)").
QString noAnswerMessage(const QString &part);

// A D-Bus call to a desktop part that waits at most DesktopCallTimeoutMs. Throws AppError with
// noAnswerMessage() when no answer came; any other reply, an error too, is returned.
QDBusMessage callDesktopPart(QDBusConnection &bus, const QDBusMessage &message, const QString &part);
