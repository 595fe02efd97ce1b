// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonDocument>

// sway's IPC socket ($SWAYSOCK): one connection per request, the i3-ipc framing ("i3-ipc", the
// payload's length and the message type as 32-bit integers in this machine's byte order, then
// the payload), a JSON reply. Each call connects, asks once and closes, so a compositor that
// restarted in between is found again.
namespace SwayIpc {

enum MessageType : quint32
{
    RunCommand = 0,
    GetOutputs = 3,
    GetVersion = 7,
};

// Sends one message and returns the reply's JSON; throws AppError with a readable message when
// the socket cannot be reached, refuses, stays silent beyond a few seconds or answers garbage.
QJsonDocument ask(const QByteArray &socketPath, MessageType type, const QByteArray &payload);

// Whether sway answers GET_VERSION on SocketPath: a SWAYSOCK left behind by an ended session
// names a socket that is gone or refuses.
bool answers(const QByteArray &socketPath);

// The path as one argument of a sway command, or nothing when no escaping can carry it (a
// newline: sway splits commands there). sway splits commands at ";" and ",", arguments at blanks,
// strips quotes, replaces $variables and then expands the path with wordexp, which would run a
// "$(...)" or backtick command: a backslash goes before every byte outside [A-Za-z0-9/._+-], and
// bytes from 0x80 up (UTF-8 and other encodings) pass as they are.
std::optional<QByteArray> pathToken(const QByteArray &path);

} // namespace SwayIpc
