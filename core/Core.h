// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Collection.h"
#include "core/Rotation.h"
#include "core/SaveQueue.h"
#include "core/SettingsFile.h"

// What the program block makes once and every front end shares: the collection, the rotation over
// it and the settings file they are kept in.
struct CoreContext
{
    QString settingsFile;
    Desktop *desktop = nullptr;
    QRandomGenerator *random = nullptr;
    TickTimer *timer = nullptr;
    DesktopWorker *worker = nullptr; // where shows run; null runs them on the caller's thread
};

class Core
{
public:
    explicit Core(const CoreContext &context)
        : rotation({ &collection, context.desktop, context.random, context.timer, context.worker })
        , settings(context.settingsFile)
        , saves(settings)
        , desktop(context.desktop)
    { }
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    Collection collection;
    Rotation rotation;
    SettingsFile settings;
    // Every save after the load goes through here, so that one never overtakes another.
    SaveQueue saves;
    Desktop *desktop; // where wallpapers are set
};
