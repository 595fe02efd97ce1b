// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/WallpaperItem.h"
#include "settings/HiveFile.h"

// Builds the collection from the stored list's values while the settings store reads them (its
// streamed section), making each entry at once: a list of a million entries is then never held a
// second time as lines or values beside the entries.
//
// The outcome is that of taking the section's values in their order as "name=text" lines and
// parsing each in turn (parseEntryLine): a value with an empty text gives no entry; a value of
// another kind stops the load before the first entry ("Invalid data type for '<name>'"); an entry
// that does not parse stops it there, and the entries before it stay.
class StoredListReader
{
public:
    // The entries are appended to items, which is empty.
    explicit StoredListReader(std::vector<std::unique_ptr<TWallpaperItem>> &items);

    // A value at its place among the section's values; a place met again replaces that value.
    void take(size_t place, const HiveValue &value);
    // After the whole file was read: leaves the entries in items, or raises AppError for the value
    // where the load stops, with the entries before it left in items.
    void finish();
    // The file was not used (it could not be read): no entries.
    void drop();

private:
    std::vector<std::unique_ptr<TWallpaperItem>> &m_items; // an empty slot for a value without entry
    std::map<size_t, QByteArray> m_wrongKind; // by place: the value's name
    std::map<size_t, QString> m_unparsable; // by place: why its entry could not be read
    QByteArray m_line; // reused, for a name that holds "="
};
