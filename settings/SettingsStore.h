// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include "settings/FileIo.h"
#include "settings/HiveFile.h"
#include "settings/SettingsFileStamp.h"

// The program's settings file: $XDG_CONFIG_HOME/Orvendale/Tapestrel.reg, with ~/.config standing
// in when XDG_CONFIG_HOME is unset, empty or not an absolute path (a relative one would depend
// on the folder the program happens to be started from).
QString settingsFilePath(const QString &xdgConfigHome, const QString &home);
QString defaultSettingsFilePath(); // from the environment

// One key of the user's registry hive, kept in a REGEDIT4 text file, with the registry's
// semantics: sections are subkeys of the opened key ("" is the key itself, "A\B" a deeper one),
// values are texts in the order they were created, and numbers are stored as decimal text. Key
// and value names match without regard to ASCII case, as registry names do.
//
// Opening reads the whole file; reads and writes then work on memory and reach the disk only
// through commit(), which replaces the file all or nothing. Closing (or destroying) the store
// without commit() drops the changes, so a save that fails half-way leaves the previous file.
//
// Opening never fails (a key that cannot be read is simply empty), but never loses a file
// either, nor touches one that is not ours: only the user's own regular file is read and
// replaced, a symbolic link is followed only to such a file (and kept), and a file that does not
// parse is renamed aside (see keptUnreadableFile()) only when it lies in the settings folder. In
// every other case (a file that cannot be read, another user's file, a folder, a FIFO, a dangling
// link, a link to an unreadable file elsewhere) the store starts empty, says what it found
// (unreadableMessage()), and commit() refuses to write there.
class SettingsStore
{
public:
    // Opens keyPath (below HKEY_CURRENT_USER, e.g. "Software\\Orvendale\\Tapestrel") in the hive
    // file at filePath, creating the key when it is missing; a newly created key is saved at once.
    //
    // streamedSection: a section whose values are never held in memory, however many there are
    // (the list). They are checked as the file is read; each is handed to take, when given, with
    // its place among the section's values (a name met again takes its earlier place and replaces
    // that value), so that a load can build its entries without a second copy of them. Without
    // take, for a save that erases the section before anything reads it, they are only checked.
    // The values handed to take count only when the file was read: unreadableMessage() is empty.
    //
    // stamp (kept by the caller from one store to the next): what this program last read or wrote.
    // A store without take that finds that very file skips its streamed section without reading
    // it; every store that reads or writes the file brings the stamp up to date.
    SettingsStore(const QString &filePath, const QByteArray &keyPath, FileIo &io = FileIo::system(),
        QByteArrayView streamedSection = QByteArrayView(), const StreamedValue &take = StreamedValue(),
        SettingsFileStamp *stamp = nullptr);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The default when the section or value is missing or its text is not integer text.
    // A value of another kind raises "Invalid data type for '<name>'".
    qint32 readInteger(QByteArrayView section, QByteArrayView name, qint32 fallback) const;
    // The default when the section or value is missing; the text is cut at its first NUL.
    // A value of another kind raises "Invalid data type for '<name>'".
    QByteArray readText(QByteArrayView section, QByteArrayView name, QByteArrayView fallback) const;
    // Create the section when it is missing ("Failed to create key <section>" when it cannot be),
    // then store the decimal text of value / the text ("Failed to set data for '<name>'").
    // Names and texts are cut at their first NUL, as the registry's C strings are.
    // (The texts are taken as QByteArray so that the store can share them instead of copying.)
    void writeInteger(QByteArrayView section, const QByteArray &name, qint32 value);
    void writeText(QByteArrayView section, const QByteArray &name, const QByteArray &text);
    // One "name=text" line per text value of the section, in creation order; values with an
    // empty text give no line, a missing section gives none. A value of another kind raises
    // "Invalid data type for '<name>'".
    QByteArrayList readSectionValues(QByteArrayView section) const;
    // The same as writeText(section, "<i>", textOf(i)) for i = 0 .. count - 1, but the texts are
    // made only while commit() writes them, one at a time, so that a long list is not held in
    // memory a second time. textOf must stay valid until then.
    void writeSectionValues(QByteArrayView section, size_t count, std::function<QByteArray(size_t)> textOf);
    // The same, with textOf appending the text of value i to the text it is given (empty, and
    // reused from one value to the next): a save then writes straight from the entries, without
    // a text made per value.
    void writeSectionValues(
        QByteArrayView section, size_t count, std::function<void(size_t, QByteArray &)> textOf);
    // Removes the section with its values and subkeys; a missing one is not an error.
    void eraseSection(QByteArrayView section);

    // Writes the whole hive to the file, all or nothing (see saveFileDurably). Raises AppError
    // naming the file and the reason; the file on disk is then unchanged.
    void commit();
    // Releases the store; uncommitted changes are dropped. Later calls raise errors.
    void close();

    // Set when opening found a file that does not parse: where that file now is, and why it was
    // not read. The caller tells the user after starting with defaults (unreadableMessage()).
    const QString &keptUnreadableFile() const { return m_keptUnreadable; }
    QString unreadableMessage() const;
    // For a save: opening found the file changed by someone else into something that does not
    // parse, and set it aside. Says where it went; empty when nothing was set aside.
    QString setAsideAtSaveMessage() const;

    // Copies the file as it is on disk to "<file>.before-<UTC time>" and returns that path (empty
    // when there is no file yet). Used before overwriting a file whose load stopped part-way.
    QString keepCopyOfFile() const;

    const QString &filePath() const { return m_filePath; }

private:
    QByteArray sectionPath(QByteArrayView section) const;
    const HiveKey *findSection(QByteArrayView section) const;
    HiveKey &createSection(QByteArrayView section);
    void requireOpen(const char *what, QByteArrayView name) const;

    QString m_filePath;
    QString m_givenPath; // as the caller named it, before a symbolic link was followed
    QByteArray m_keyPath;
    FileIo &m_io;
    Hive m_hive;
    bool m_open = true;
    QString m_keptUnreadable;
    QString m_unreadableReason;
    QString m_refusal; // what is at the path, when it is nothing we may read or write
    QString m_cannotReplace; // why commit() must not replace the file, when it must not
    QByteArray m_streamedPath; // the key path of the streamed section, when there is one
    SettingsFileStamp *m_stamp = nullptr;
    QByteArray m_lastSection; // the section that m_lastKey stands for
    HiveKey *m_lastKey = nullptr;
};
