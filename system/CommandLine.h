// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. It is read before any window system is opened, so that --help,
// --version and the commands for the running copy answer on a machine without a display.
struct CommandLineOutcome
{
    bool run = true; // start the program; otherwise end at once with status
    int status = 0; // exit status when not run: 0 for --help and --version, 2 for a usage error
    QString output; // for standard output
    QString errors; // for standard error
    // A command for the running copy ("next", "previous", "pause", "resume", "toggle", "status"):
    // sent instead of starting the program, with its answer printed as JSON where asked.
    QString verb;
    bool json = false;
};

// The usage text that --help prints and a usage error repeats.
QString usageText();

// Reads the arguments after the program's name. Qt's own options (-platform, -display, -style,
// ...) are left for the application object, with their values.
CommandLineOutcome parseCommandLine(const QStringList &arguments, const QString &version);
