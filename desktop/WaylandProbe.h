// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Asks the Wayland compositor at SocketPath for one round trip (wl_display.sync, spoken on the
// socket directly) and waits at most TimeoutMs for its answer. A program that draws the
// background (swaybg) would otherwise wait for a compositor that has stopped for ever, and we
// would have no way to tell. Throws AppError naming the compositor when it takes the connection
// and does not answer in time; returns when it answers, and also when nothing takes the
// connection (the program that draws then says why itself).
void requireWaylandAnswer(const QByteArray &socketPath, int timeoutMs);
