// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

#include "core/SettingsFile.h"

// Writes the settings file away from the thread that asks: a list of a million entries takes
// longer to write than a window may stay unanswered. Each save writes what was in memory when it
// was asked for (a SettingsSnapshot), one after the other in the order they were asked for.
//
// saveNow() is for what must know the outcome before it goes on (Exit, a save when the display
// goes away): it waits for the saves asked before and writes on the calling thread.
class SaveQueue : public QObject
{
    Q_OBJECT

public:
    explicit SaveQueue(SettingsFile &file);
    // Waits for the saves asked for: none is lost when the program ends.
    ~SaveQueue() override;

    // Queues a save; finished() tells its outcome on this object's thread.
    void request(SettingsSnapshot snapshot);
    // Waits for the queued saves, then writes this one now: raises AppError as
    // SettingsFile::save does, and returns what it returns.
    QString saveNow(const SettingsSnapshot &snapshot);
    // Returns once every save asked for so far is written (or has failed).
    void waitUntilIdle();
    // A list for the next snapshot to copy the entries into: the one the last save wrote, its
    // memory the process's already. Fresh memory costs a page fault a page, which for a million
    // entries is longer than a window may wait.
    EntryPointers spareList();

Q_SIGNALS:
    // A queued save ended: error is empty when it succeeded; setAside is SettingsFile::save's
    // message about a file that was set aside first.
    void finished(const QString &error, const QString &setAside);

private:
    void run();

    SettingsFile &m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SettingsSnapshot> m_waiting;
    EntryPointers m_spare;
    bool m_writing = false;
    bool m_ending = false;
    std::thread m_thread;
};
