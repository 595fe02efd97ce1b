// SPDX-License-Identifier: GPL-3.0-or-later
// The program block: one running copy per user, the application, the hidden main window, the
// commands from outside, the loop.

#include <csignal>
#include <cstdio>
#include <optional>

#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QRandomGenerator>
#include <QTime>

#include "control/ControlAdaptor.h"
#include "control/RotationStatus.h"
#include "control/VerbClient.h"
#include "control/VerbDispatcher.h"
#include "desktop/DesktopSelector.h"
#include "desktop/DesktopWorker.h"
#include "gui/Application.h"
#include "gui/ErrorBox.h"
#include "gui/MainUnit.h"
#include "gui/MainUnitControl.h"
#include "settings/SettingsStore.h"
#include "system/CommandLine.h"
#include "system/DesktopNotifications.h"
#include "system/DisplayLoss.h"
#include "system/HelpFile.h"
#include "system/PlatformTimer.h"
#include "system/SignalWatcher.h"
#include "system/SingleInstance.h"

namespace {

void print(const QByteArray &text, FILE *stream)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
}

// The command line is read before the application object exists: --help, --version and the
// commands for the running copy need no display, and a usage error must not wait for one.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineOutcome outcome = parseCommandLine(arguments, QStringLiteral(TAPESTREL_PRODUCT_VERSION));
    if (outcome.run)
        return std::nullopt;
    if (!outcome.verb.isEmpty()) {
        const VerbOutcome sent
            = sendVerb(QProcessEnvironment::systemEnvironment(), outcome.verb, outcome.json);
        print(sent.output, stdout);
        print(sent.errors, stderr);
        return sent.status;
    }
    print(outcome.output.toLocal8Bit(), stdout);
    print(outcome.errors.toLocal8Bit(), stderr);
    return outcome.status;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;

    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Tapestrel"));
    // The desktop entry's id: desktops match the windows to the installed entry and its icon by it.
    Application::setDesktopFileName(QStringLiteral("org.orvendale.Tapestrel"));
    Application::setWindowIcon(QIcon(QStringLiteral(":/icons/tapestrel.svg")));
    // The program lives on behind its tray icon when its windows close.
    Application::setQuitOnLastWindowClosed(false);

    SingleInstance instance(QProcessEnvironment::systemEnvironment());
    try {
        if (instance.acquire() == SingleInstance::Role::Secondary) {
            // Another copy runs: end at once and silently. Where that copy has no tray icon its
            // window may be out of reach, so it is asked to show it (it ignores this otherwise).
            instance.requestShow();
            return 0;
        }
    } catch (const AppError &error) {
        showErrorBox(error.message());
        return 1;
    }

    // Seeded once, from the time of day.
    QRandomGenerator random(quint32(QTime::currentTime().msecsSinceStartOfDay()));

    // The desktop is found once, from the session the program starts in. The program's own screens
    // are the session's monitors: they tell the Wayland backends when those change.
    // Its calls run on a thread of their own: a desktop part that does not answer, or a large
    // picture being drawn, never holds the window. The end of the program waits for a show that
    // is still running (bounded).
    DesktopWorker desktopWorker(selectDesktop(currentSessionEnvironment(), &app));
    WorkerDesktop desktop(desktopWorker);
    PlatformTimer timer;
    Core core({ defaultSettingsFilePath(), &desktop, &random, &timer, &desktopWorker });
    // Before the window: its start-up may show the first picture already.
    StatusSource status(core.rotation);
    // A monitor added, removed, moved or resized: what was shown is shown again on the new layout
    // at once, not at the next tick.
    const std::unique_ptr<MonitorWatch> monitorWatch = desktop.watchMonitors();
    if (monitorWatch)
        QObject::connect(
            monitorWatch.get(), &MonitorWatch::changed, &core.rotation, &Rotation::monitorsChanged);

    MainFormContext context;
    context.helpFile = findHelpFile(Application::applicationDirPath());
    context.core = &core;
    context.executable = Application::applicationFilePath();
    context.autostartFile = Autostart::defaultFilePath(QProcessEnvironment::systemEnvironment());
    // A long list is read while the tray icon already answers.
    context.loadInBackground = true;
    context.browseForFolder = [](QWidget *owner) {
        return QFileDialog::getExistingDirectory(
            owner, QStringLiteral("Browse for Folder"), QDir::homePath(), QFileDialog::ShowDirsOnly);
    };
    context.notificationService = [] {
        return DesktopNotifications::available();
    };
    TMainForm form(context);
    QObject::connect(&instance, &SingleInstance::showRequested, &form, guarded([&form] {
        if (!form.usesTray())
            form.ActionSetupExecute(&form);
    }));
    // Without a notification area the window is the only way in.
    form.showWhenNoTray();

    // Commands from outside: a second start's (tapestrel --next, ...) and the session bus's, run
    // by the window's own handlers. Without a session bus the program runs as before.
    MainFormCommands commands(form);
    VerbDispatcher verbs(commands, core.collection, core.rotation, status);
    // A command (its status too) is about the list: one that comes while the list is still being
    // read waits for it.
    instance.setRequestHandler([&verbs, &form](const QByteArray &request) {
        form.finishLoading();
        return verbs.answer(request);
    });
    const std::unique_ptr<ControlBus> bus = ControlBus::publish(verbs, status);

    // Ending the session (logout, kill, Ctrl+C) runs Exit, so that the list and options are saved.
    std::unique_ptr<SignalWatcher> sessionEnd;
    runHandler([&] {
        sessionEnd = std::make_unique<SignalWatcher>(std::initializer_list<int> { SIGTERM, SIGHUP, SIGINT });
    });
    if (sessionEnd)
        QObject::connect(
            sessionEnd.get(), &SignalWatcher::received, &form, guarded([&form] { form.endSession(); }));

    // The X server or the compositor going away ends the process from inside Qt: the list and
    // options are saved first, as at the end of a session.
    const DisplayLoss displayLoss([&form] { form.endWithoutDisplay(); });

    const int exitStatus = Application::exec();
    // The lock goes before the window and its entries do.
    instance.release();
    return exitStatus;
}
