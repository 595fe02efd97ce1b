// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>

#include "control/RotationStatus.h"

// The status in its written forms. Names and paths are the system's bytes; in the line forms a
// backslash, a line feed and a carriage return in a value are written as \\, \n and \r, so that
// every value stays on its line and comes back whole.

// As the running copy sends it: "key<TAB>value" lines.
QByteArray statusLines(const RotationStatus &status);
// Those lines read back; nothing when a line is missing or is not one of ours.
std::optional<RotationStatus> readStatusLines(const QByteArray &lines);

// As tapestrel --status prints it: "key: value" lines, in the order active, interval, order,
// name, file, style; then, where each monitor has its own picture, for each monitor the lines
// monitor, monitor name, monitor file and monitor style.
QByteArray plainStatus(const RotationStatus &status);
// As tapestrel --status --json prints it: one JSON object on one line, in the same order, each
// monitor's picture in an array "monitors".
// Bytes that are not UTF-8 become U+FFFD there, as JSON has no room for them.
QByteArray jsonStatus(const RotationStatus &status);
