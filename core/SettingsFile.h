// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "core/Collection.h"
#include "core/Rotation.h"
#include "core/WallpaperItem.h"
#include "settings/SettingsFileStamp.h"

// The options as read from the file. What a load that stops part-way does not reach keeps the
// program's defaults; the current entry and Enabled are then left as they were.
struct StoredOptions
{
    std::optional<int> current;
    qint64 interval = Rotation::DefaultInterval;
    Rotation::Order order = Rotation::Order::Random;
    std::optional<bool> enabled;
    bool perMonitor = false;
    bool preview = true;
};

// What a save writes, taken when the save is asked for. It points to the collection's entries
// rather than copying them: entries are never changed in place, and those deleted or replaced
// afterwards are kept alive while the snapshot lives (Collection::keepRemovedEntries). Taking it
// costs a copy of the list of pointers.
struct SettingsSnapshot
{
    SettingsSnapshot() = default;
    // list: where to copy the entries to (SaveQueue::spareList), or none.
    SettingsSnapshot(Collection &collection, const Rotation &rotation, bool preview, EntryPointers list = {});

    bool enabled = false;
    qint64 interval = Rotation::DefaultInterval;
    Rotation::Order order = Rotation::Order::Random;
    bool perMonitor = false;
    int current = 0;
    bool preview = true;
    EntryPointers items;
    std::shared_ptr<const void> keepsItems;
};

class SettingsFile
{
public:
    explicit SettingsFile(QString path);

    const QString &path() const { return m_path; }

    // Fills the empty collection and the rotation's options from the file, and gives the stored
    // Enabled and the edit dialog's Preview. What is not stored keeps the program's defaults.
    //
    // A value that cannot be read stops the load there and raises AppError: what was read before
    // it stays, and the file is copied aside before it is next saved over. A file that could not
    // be used at all gives no entries; its message is returned (not raised), so that the caller
    // can show what was read first.
    QString LoadSettings(Collection &collection, Rotation &rotation, bool &Enabled, bool &preview);
    // The same in two steps: read() fills the empty items and the options, and may run on
    // another thread (one save or load at a time); applyOptions() puts the options in place on
    // the collection's and the rotation's thread, also after a read that raised.
    QString read(WallpaperItems &items, StoredOptions &options);
    static void applyOptions(const StoredOptions &options, Collection &collection, Rotation &rotation,
        bool &Enabled, bool &preview);

    // Writes everything, all or nothing: a save that fails leaves the previous file whole.
    // Returns a message to tell when another program had changed the file into something that
    // does not parse (it was set aside before the save replaced it); the save itself succeeded.
    QString SaveSettings(Collection &collection, const Rotation &rotation, bool preview)
    {
        return save(SettingsSnapshot(collection, rotation, preview));
    }
    // The same for what was taken before. One save or load at a time (SaveQueue keeps to this).
    QString save(const SettingsSnapshot &snapshot);

private:
    QString m_path;
    // A load stopped at a value it could not read: the stored file still holds entries that are
    // not in memory, so it is copied aside before it is first saved over.
    bool m_loadStoppedPartWay = false;
    // The file as this program last read or wrote it: a save skips the list it replaces when the
    // file is still that one.
    SettingsFileStamp m_settingsStamp;
};
