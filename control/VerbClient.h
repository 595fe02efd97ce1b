// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// The sending side of a command (tapestrel --next, ...): what a start that only carries a command
// prints and ends with. It opens no display and starts nothing.
struct VerbOutcome
{
    int status = 0; // 0 done, 1 refused or no answer, 3 no copy runs
    QByteArray output; // for standard output
    QByteArray errors; // for standard error: one line
};

// How long a running copy is given: setting a large picture on a slow desktop takes a while.
constexpr int VerbTimeoutMs = 15000;

// environment: where the running copy is looked for (XDG_CONFIG_HOME, HOME).
VerbOutcome sendVerb(
    const QProcessEnvironment &environment, const QString &verb, bool json, int timeoutMs = VerbTimeoutMs);
