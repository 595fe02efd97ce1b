// The program block: one running copy per user, the application, the hidden main window, the loop.

#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/MainUnit.h"
#include "platform/HelpFile.h"
#include "platform/SettingsStore.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "platform/desktop/DesktopSelector.h"

#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QRandomGenerator>
#include <QTime>

#include <csignal>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Tapestrel"));
    Application::setDesktopFileName(QStringLiteral("tapestrel"));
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
        ShowErrorBox(error.message());
        return 1;
    }

    // Seeded once, from the time of day.
    QRandomGenerator random(quint32(QTime::currentTime().msecsSinceStartOfDay()));

    MainFormContext context;
    context.helpFile = FindHelpFile(Application::applicationDirPath());
    context.settingsFile = DefaultSettingsFilePath();
    context.random = &random;
    // The desktop is found once, from the session the program starts in.
    const std::unique_ptr<Desktop> desktop = SelectDesktop(CurrentSessionEnvironment());
    context.desktop = desktop.get();
    context.executable = Application::applicationFilePath();
    context.browseForFolder = [](QWidget *owner) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Browse for Folder"), QDir::homePath(),
                                                 QFileDialog::ShowDirsOnly);
    };
    TMainForm form(context);
    QObject::connect(&instance, &SingleInstance::showRequested, &form, Guarded([&form] {
                         if (!form.usesTray())
                             form.ActionSetupExecute(&form);
                     }));
    // Without a notification area the window is the only way in.
    form.ShowWhenNoTray();

    // Ending the session (logout, kill, Ctrl+C) runs Exit, so that the list and options are saved.
    std::unique_ptr<SignalWatcher> sessionEnd;
    RunHandler([&] { sessionEnd = std::make_unique<SignalWatcher>(std::initializer_list<int>{SIGTERM, SIGHUP, SIGINT}); });
    if (sessionEnd)
        QObject::connect(sessionEnd.get(), &SignalWatcher::received, &form, Guarded([&form] { form.EndSession(); }));

    const int status = Application::exec();
    // The lock goes before the window and its entries do.
    instance.release();
    return status;
}
