// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a start of the program, driven by tst_SingleInstance through its standard streams.
//
//   instance_helper [--wait-go] [--request] [--timeout MS] [--spawn-child]
//
// Prints "ready" and, with --wait-go, reads one line first, so a test can line several starts up.
// Then takes the lock and prints "primary", "secondary" or "error: <message>" (exit status 2).
// A secondary with --request asks the primary to show its window and prints "delivered" or
// "not delivered"; a secondary then ends with status 0. A primary prints "show" on each request and
// holds the lock until its standard input closes; with --spawn-child it first starts a long-lived
// child process (printing "child <pid>"), as the program starts a help viewer.

#include <cstdio>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include "system/AppError.h"
#include "system/SingleInstance.h"

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int timeoutIndex = args.indexOf(QStringLiteral("--timeout"));
    const int timeoutMs = timeoutIndex > 0 ? args.value(timeoutIndex + 1).toInt() : 2000;

    say("ready");
    if (args.contains(QStringLiteral("--wait-go"))) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
    }

    SingleInstance instance(QProcessEnvironment::systemEnvironment());
    SingleInstance::Role role;
    try {
        role = instance.acquire();
    } catch (const AppError &error) {
        say("error: " + error.message().toUtf8());
        return 2;
    }

    if (role == SingleInstance::Role::Secondary) {
        say("secondary");
        if (args.contains(QStringLiteral("--request")))
            say(instance.requestShow(timeoutMs) ? "delivered" : "not delivered");
        return 0;
    }

    say("primary");
    if (args.contains(QStringLiteral("--spawn-child"))) {
        QProcess child;
        child.setProgram(QStringLiteral("sleep"));
        child.setArguments({ QStringLiteral("60") });
        child.setStandardInputFile(QProcess::nullDevice());
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!child.startDetached(&pid))
            return 4;
        say("child " + QByteArray::number(pid));
    }
    QObject::connect(&instance, &SingleInstance::showRequested, [] { say("show"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
