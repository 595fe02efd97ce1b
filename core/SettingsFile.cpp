// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsFile.h"

#include <QScopeGuard>

#include "core/Collection.h"
#include "core/EntryText.h"
#include "core/Rotation.h"
#include "core/StoredList.h"
#include "settings/SettingsStore.h"
#include "system/AppError.h"
#include "system/ReleaseMemory.h"

namespace {

const QByteArray SettingsKey = QByteArrayLiteral("Software\\Orvendale\\Tapestrel");
const QByteArray Root; // the key itself
const QByteArray ListSection = QByteArrayLiteral("List");
const QByteArray EditDialogSection = QByteArrayLiteral("EditDialog");

// Any other number of 1 or more reads as Random, as it always did.
Rotation::Order storedOrder(qint32 value)
{
    if (value == qint32(Rotation::Order::Shuffle))
        return Rotation::Order::Shuffle;
    return value >= 1 ? Rotation::Order::Random : Rotation::Order::Cycle;
}

} // namespace

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{ }

QString SettingsFile::LoadSettings(Collection &collection, Rotation &rotation, bool &Enabled, bool &preview)
{
    StoredOptions options;
    // Also the entries and options of a load that stops part-way are kept, and the entries need
    // their ids.
    const auto apply = qScopeGuard([&] {
        collection.identifyNewEntries();
        applyOptions(options, collection, rotation, Enabled, preview);
    });
    return read(collection.itemsForLoading(), options);
}

void SettingsFile::applyOptions(
    const StoredOptions &options, Collection &collection, Rotation &rotation, bool &Enabled, bool &preview)
{
    if (options.current)
        collection.setCurrent(*options.current);
    rotation.setInterval(options.interval);
    rotation.setOrder(options.order);
    rotation.setPerMonitor(options.perMonitor);
    if (options.enabled)
        Enabled = *options.enabled;
    preview = options.preview;
}

QString SettingsFile::read(WallpaperItems &items, StoredOptions &options)
{
    // The entries are made as the file is read: the stored list is never held beside them.
    StoredListReader list(items);
    SettingsStore store(
        m_path, SettingsKey, FileIo::system(), ListSection,
        [&list](size_t place, const HiveValue &value) { list.take(place, value); }, &m_settingsStamp);
    // A file that could not be read was not used, and gives no entries.
    if (!store.unreadableMessage().isEmpty())
        list.drop();
    // The options a load that stops part-way does not reach keep the program's defaults, never
    // values from before the load (which a later save would store).
    options = StoredOptions();
    try {
        list.finish();
        options.current = store.readInteger(Root, "Current", 0);
        options.interval = store.readInteger(Root, "Interval", 300);
        options.order = storedOrder(store.readInteger(Root, "Random", 1));
        options.enabled = store.readInteger(Root, "Enabled", 1) >= 1;
        options.perMonitor = store.readInteger(Root, "PerMonitor", 0) >= 1;
        options.preview = store.readInteger(EditDialogSection, "Preview", 1) >= 1;
    } catch (const AppError &error) {
        // Stopped at a value it could not read. What was read stays; the stored file, which still
        // holds the entries after that value, is copied aside before it is first saved over
        // (SaveSettings), so that nothing stored is lost.
        m_loadStoppedPartWay = true;
        const int read = int(items.size());
        const QString kept = read == 1
            ? QStringLiteral("The 1 wallpaper read before it is kept")
            : QStringLiteral("The %1 wallpapers read before it are kept").arg(read);
        throw AppError(
            QStringLiteral("%1. %2, and the settings file will be copied aside before it is next saved")
                .arg(error.message(), kept));
    }
    store.close();
    releaseFreedMemory();
    // A file that did not parse was set aside and the defaults are in use: say where it is.
    if (!store.keptUnreadableFile().isEmpty() || !store.unreadableMessage().isEmpty())
        return store.unreadableMessage();
    return {};
}

SettingsSnapshot::SettingsSnapshot(
    Collection &collection, const Rotation &rotation, bool preview, EntryPointers list)
    : enabled(rotation.active())
    , interval(rotation.interval())
    , order(rotation.order())
    , perMonitor(rotation.perMonitor())
    , current(collection.current())
    , preview(preview)
    , items(std::move(list))
    , keepsItems(collection.keepRemovedEntries())
{
    items.clear();
    items.reserve(collection.items().size());
    for (const auto &item : collection.items())
        items.push_back(item.get());
}

QString SettingsFile::save(const SettingsSnapshot &snapshot)
{
    // The stored list is erased below before anything reads it: it is checked, never held, and
    // not even read when the file is the one this program last read or wrote.
    SettingsStore store(
        m_path, SettingsKey, FileIo::system(), ListSection, StreamedValue(), &m_settingsStamp);
    if (m_loadStoppedPartWay) {
        store.keepCopyOfFile();
        m_loadStoppedPartWay = false;
    }
    store.writeInteger(Root, "Enabled", snapshot.enabled ? 1 : 0);
    store.writeInteger(Root, "Interval", qint32(snapshot.interval));
    store.writeInteger(Root, "Random", qint32(snapshot.order));
    store.writeInteger(Root, "Current", snapshot.current);
    store.writeInteger(Root, "PerMonitor", snapshot.perMonitor ? 1 : 0);
    store.writeInteger(EditDialogSection, "Preview", snapshot.preview ? 1 : 0);
    store.eraseSection(ListSection);
    // Each entry's text is written straight into the file as it is saved: a long list is not held
    // twice.
    const EntryPointers &items = snapshot.items;
    store.writeSectionValues(ListSection, items.size(),
        [&items](size_t i, QByteArray &text) { appendEntryText(text, *items[i]); });
    store.commit();
    return store.setAsideAtSaveMessage();
}
