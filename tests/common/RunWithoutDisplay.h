// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the real program where there is no display of any kind and no platform plugin is forced
// (an application object made there aborts), and collects how it ended and what it printed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramAnswer
{
    int status = -1; // -1: it did not end in time; 128 + signal: it crashed
    QByteArray out;
    QByteArray err;
};

inline ProgramAnswer runWithoutDisplay(const QString &program, const QStringList &arguments,
    QProcessEnvironment environment, int timeoutMs = 20000)
{
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramAnswer answer;
    if (!process.waitForFinished(timeoutMs))
        return answer;
    answer.status
        = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
    answer.out = process.readAllStandardOutput();
    answer.err = process.readAllStandardError();
    return answer;
}
