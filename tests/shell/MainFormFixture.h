// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "RecordingDesktop.h"
#include "gui/MainUnit.h"
#include "system/PlatformTimer.h"

// A folder of this test's own, for settings files and pictures.
inline const QTemporaryDir &testFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// A settings file path that no other window of this test has used.
inline QString freshSettingsFile()
{
    static int counter = 0;
    return QDir(testFolder().path()).filePath(QStringLiteral("settings-%1/Tapestrel.reg").arg(++counter));
}

// The desktop the windows of a test set their wallpapers on.
inline RecordingDesktop &testDesktop()
{
    static RecordingDesktop desktop;
    return desktop;
}

// What the folder browser answers next (empty: the user cancels). A list answers in turn.
inline QStringList &folderAnswers()
{
    static QStringList answers;
    return answers;
}

inline QString nextFolder()
{
    return folderAnswers().isEmpty() ? QString() : folderAnswers().takeFirst();
}

// Whether the windows made below find a notification service (the shared test server has none).
inline bool &notificationServiceThere()
{
    static bool there = true;
    return there;
}

// A main window as the program block makes it, with a fixed seed. The list is read before it
// returns, unless loadInBackground asks for it as the program reads it.
inline std::unique_ptr<TMainForm> makeMainForm(const QString &settingsFile = freshSettingsFile(),
    const QString &helpFile = QStringLiteral("/nonexistent/Tapestrel.html"), int trayWaitMilliseconds = 3000,
    bool loadInBackground = false)
{
    static QRandomGenerator random(1);
    // Each window gets a core of its own, kept until the test program ends (a window never
    // outlives it).
    static std::vector<std::unique_ptr<PlatformTimer>> timers;
    static std::vector<std::unique_ptr<Core>> cores;
    timers.push_back(std::make_unique<PlatformTimer>());
    cores.push_back(
        std::make_unique<Core>(CoreContext { settingsFile, &testDesktop(), &random, timers.back().get() }));
    MainFormContext context;
    context.helpFile = helpFile;
    context.core = cores.back().get();
    context.trayWaitMilliseconds = trayWaitMilliseconds;
    context.notificationService = [] {
        return notificationServiceThere();
    };
    context.loadInBackground = loadInBackground;
    context.browseForFolder = [](QWidget *) {
        return nextFolder();
    };
    return std::make_unique<TMainForm>(context);
}
