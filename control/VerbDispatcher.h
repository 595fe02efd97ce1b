// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "control/Verb.h"

class Collection;
class RemoteCommands;
class Rotation;
class StatusSource;

// What became of a command: done, or refused with a reason the caller can read.
struct VerbResult
{
    bool done = true;
    QString reason;
};

// Runs the commands from outside (the single-instance channel, D-Bus) on the running copy.
class VerbDispatcher
{
public:
    VerbDispatcher(RemoteCommands &commands, const Collection &collection, const Rotation &rotation,
        const StatusSource &status);

    // Status only reads, and is always done.
    VerbResult run(Verb verb);

    // A request line of the single-instance channel, answered: "ok", "refused<TAB>reason", or
    // "ok" and the status lines (control/StatusText.h). An unknown request gets no answer.
    QByteArray answer(const QByteArray &request);

    static QString emptyListReason();
    static QString dialogOpenReason();

private:
    VerbResult change(Verb verb);

    RemoteCommands &m_commands;
    const Collection &m_collection;
    const Rotation &m_rotation;
    const StatusSource &m_status;
};
