// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

#include <QObject>

#include "core/SettingsFile.h"

// Reads the settings file on a thread of its own, so that at start-up the tray icon and the
// window answer while a long list is read. What was read is taken on the caller's thread
// (take()), where the collection and the rotation live.
class SettingsLoader : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        WallpaperItems items;
        StoredOptions options;
        QString message; // what LoadSettings returns: the file was set aside
        QString error; // what LoadSettings raises: where the load stopped
    };

    ~SettingsLoader() override;

    void start(SettingsFile &file);
    // Whether a read was started and not taken yet.
    bool pending() const { return m_thread.joinable(); }
    // Waits for the read to end, and gives what it read.
    Result take();

Q_SIGNALS:
    // The read ended; take() gives what it read at once.
    void loaded();

private:
    std::thread m_thread;
    Result m_result;
};
