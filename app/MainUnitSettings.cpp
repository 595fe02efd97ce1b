// Loading and saving the list and the options: the settings hive, key Software\Orvendale\Tapestrel.

#include "app/ErrorBox.h"
#include "app/MainUnit.h"
#include "platform/AppError.h"
#include "platform/PlatformTimer.h"
#include "platform/ReleaseMemory.h"
#include "platform/SettingsStore.h"
#include "wallpaper/EntryText.h"
#include "wallpaper/StoredList.h"

#include <QToolButton>

namespace {

const QByteArray SettingsKey = QByteArrayLiteral("Software\\Orvendale\\Tapestrel");
const QByteArray Root; // the key itself
const QByteArray ListSection = QByteArrayLiteral("List");
const QByteArray EditDialogSection = QByteArrayLiteral("EditDialog");

} // namespace

void TMainForm::LoadSettings(bool &Enabled)
{
    // The entries are made as the file is read: the stored list is never held beside them.
    StoredListReader list(FItems);
    SettingsStore store(m_context.settingsFile, SettingsKey, FileIo::system(), ListSection,
        [&list](size_t place, const HiveValue &value) { list.take(place, value); }, &m_settingsStamp);
    // A file that could not be read was not used, and gives no entries.
    if (!store.unreadableMessage().isEmpty())
        list.drop();
    // The options a load that stops part-way does not reach keep the program's defaults, never the
    // window's design-time values (which a later save would store).
    SetInterval(300);
    SetRandom(true);
    FPreview = true;
    try {
        list.finish();
        FCurrent = store.readInteger(Root, "Current", 0);
        SetInterval(store.readInteger(Root, "Interval", 300));
        SetRandom(store.readInteger(Root, "Random", 1) >= 1);
        Enabled = store.readInteger(Root, "Enabled", 1) >= 1;
        FPreview = store.readInteger(EditDialogSection, "Preview", 1) >= 1;
    } catch (const AppError &error) {
        // Stopped at a value it could not read. What was read stays and is shown; the stored file,
        // which still holds the entries after that value, is copied aside before it is first
        // saved over (SaveSettings), so that nothing stored is lost.
        m_loadStoppedPartWay = true;
        RefreshList();
        const QString kept = FItems.size() == 1
                                 ? QStringLiteral("The 1 wallpaper read before it is kept")
                                 : QStringLiteral("The %1 wallpapers read before it are kept").arg(FItems.size());
        throw AppError(QStringLiteral("%1. %2, and the settings file will be copied aside before it is next saved")
                           .arg(error.message(), kept));
    }
    store.close();
    ReleaseFreedMemory();
    RefreshList();
    // A file that did not parse was set aside and the defaults are in use: say where it is.
    if (!store.keptUnreadableFile().isEmpty() || !store.unreadableMessage().isEmpty())
        throw AppError(store.unreadableMessage());
}

void TMainForm::SaveSettings()
{
    // The stored list is erased below before anything reads it: it is checked, never held, and not
    // even read when the file is the one this program last read or wrote.
    SettingsStore store(m_context.settingsFile, SettingsKey, FileIo::system(), ListSection, StreamedValue(),
        &m_settingsStamp);
    if (m_loadStoppedPartWay) {
        store.keepCopyOfFile();
        m_loadStoppedPartWay = false;
    }
    store.writeInteger(Root, "Enabled", EnabledButton->isChecked() ? 1 : 0);
    store.writeInteger(Root, "Interval", qint32(Timer->interval() / 1000));
    store.writeInteger(Root, "Random", FRandom ? 1 : 0);
    store.writeInteger(Root, "Current", FCurrent);
    store.writeInteger(EditDialogSection, "Preview", FPreview ? 1 : 0);
    store.eraseSection(ListSection);
    // Each entry's text is written straight into the file as it is saved: a long list is not held twice.
    store.writeSectionValues(ListSection, FItems.size(), [this](size_t i, QByteArray &text) { AppendEntryText(text, *FItems[i]); });
    // All or nothing: a save that fails leaves the previous file whole.
    store.commit();
    // Another program changed the file since it was read, into something that does not parse: it
    // was set aside before this save replaced it. The save itself succeeded, so this is told, not
    // raised (Exit goes on).
    if (const QString setAside = store.setAsideAtSaveMessage(); !setAside.isEmpty())
        ShowErrorBox(setAside);
}
