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
    // The entries are made as the file is read: the stored list is never held beside them.
    StoredListReader list(collection.itemsForLoading());
    // Also the entries of a load that stops part-way are kept, and need their ids.
    const auto identify = qScopeGuard([&collection] { collection.identifyNewEntries(); });
    SettingsStore store(
        m_path, SettingsKey, FileIo::system(), ListSection,
        [&list](size_t place, const HiveValue &value) { list.take(place, value); }, &m_settingsStamp);
    // A file that could not be read was not used, and gives no entries.
    if (!store.unreadableMessage().isEmpty())
        list.drop();
    // The options a load that stops part-way does not reach keep the program's defaults, never
    // values from before the load (which a later save would store).
    rotation.setInterval(Rotation::DefaultInterval);
    rotation.setOrder(Rotation::Order::Random);
    rotation.setPerMonitor(false);
    preview = true;
    try {
        list.finish();
        collection.setCurrent(store.readInteger(Root, "Current", 0));
        rotation.setInterval(store.readInteger(Root, "Interval", 300));
        rotation.setOrder(storedOrder(store.readInteger(Root, "Random", 1)));
        Enabled = store.readInteger(Root, "Enabled", 1) >= 1;
        rotation.setPerMonitor(store.readInteger(Root, "PerMonitor", 0) >= 1);
        preview = store.readInteger(EditDialogSection, "Preview", 1) >= 1;
    } catch (const AppError &error) {
        // Stopped at a value it could not read. What was read stays; the stored file, which still
        // holds the entries after that value, is copied aside before it is first saved over
        // (SaveSettings), so that nothing stored is lost.
        m_loadStoppedPartWay = true;
        const int read = collection.count();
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

QString SettingsFile::SaveSettings(const Collection &collection, const Rotation &rotation, bool preview)
{
    // The stored list is erased below before anything reads it: it is checked, never held, and
    // not even read when the file is the one this program last read or wrote.
    SettingsStore store(
        m_path, SettingsKey, FileIo::system(), ListSection, StreamedValue(), &m_settingsStamp);
    if (m_loadStoppedPartWay) {
        store.keepCopyOfFile();
        m_loadStoppedPartWay = false;
    }
    store.writeInteger(Root, "Enabled", rotation.active() ? 1 : 0);
    store.writeInteger(Root, "Interval", qint32(rotation.interval()));
    store.writeInteger(Root, "Random", qint32(rotation.order()));
    store.writeInteger(Root, "Current", collection.current());
    store.writeInteger(Root, "PerMonitor", rotation.perMonitor() ? 1 : 0);
    store.writeInteger(EditDialogSection, "Preview", preview ? 1 : 0);
    store.eraseSection(ListSection);
    // Each entry's text is written straight into the file as it is saved: a long list is not held
    // twice.
    const WallpaperItems &items = collection.items();
    store.writeSectionValues(ListSection, items.size(),
        [&items](size_t i, QByteArray &text) { appendEntryText(text, *items[i]); });
    store.commit();
    return store.setAsideAtSaveMessage();
}
