// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "settings/DurableFile.h"
#include "system/AppError.h"
#include "system/FileKind.h"
#include "system/IntegerText.h"

namespace {

// The registry's names and texts are C strings: everything from the first NUL on is lost.
QByteArrayView cutAtNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

QByteArray sharedCutAtNul(const QByteArray &text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

QString quoted(QByteArrayView name)
{
    return QString::fromUtf8(name);
}

// Where the settings may be read from and saved to, from a look at what is at the settings path.
// Only the user's own regular file is read and replaced; a symbolic link is followed to one. A
// file that does not parse is renamed aside only inside the settings folder: a link that leads to
// ~/.bashrc must not cost the user that file.
struct SettingsTarget
{
    QString file; // where to read and save: the path itself, or the file its link leads to
    QString refusal; // what was found, when nothing may be read or written there
    bool maySetAside = false;
};

SettingsTarget inspectSettingsPath(const QString &path)
{
    SettingsTarget target;
    target.file = path;
    const QByteArray native = QFile::encodeName(path);
    struct stat found;
    if (::lstat(native.constData(), &found) != 0) {
        // Nothing there yet (a first start), or a folder that cannot be searched: the read says so.
        target.maySetAside = true;
        return target;
    }
    if (S_ISLNK(found.st_mode)) {
        const QString to = QFile::symLinkTarget(path);
        struct stat linked;
        if (::stat(native.constData(), &linked) != 0) {
            target.refusal = errno == ENOENT
                ? QStringLiteral("a symbolic link to %1, which does not exist").arg(to)
                : QStringLiteral("a symbolic link to %1, which cannot be reached (%2)")
                      .arg(to, QString::fromLocal8Bit(std::strerror(errno)));
        } else if (!S_ISREG(linked.st_mode)) {
            target.refusal = QStringLiteral("a symbolic link to %1, which is %2")
                                 .arg(to, describeFileKind(linked.st_mode));
        } else if (linked.st_uid != ::geteuid()) {
            target.refusal = QStringLiteral("a symbolic link to %1, a file of another user").arg(to);
        } else {
            target.file = QFileInfo(path).canonicalFilePath();
            const QString ourFolder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
            target.maySetAside = QFileInfo(target.file).absolutePath() == ourFolder;
        }
        return target;
    }
    if (!S_ISREG(found.st_mode))
        target.refusal = describeFileKind(found.st_mode);
    else if (found.st_uid != ::geteuid())
        target.refusal = QStringLiteral("a file of another user");
    else
        target.maySetAside = true;
    return target;
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The stamp of a file, with where its streamed section lies (nowhere when end is 0).
SettingsFileStamp stampOf(const struct stat &status, qint64 start, qint64 end)
{
    SettingsFileStamp stamp;
    stamp.known = end > start;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    stamp.sectionStart = start;
    stamp.sectionEnd = end;
    return stamp;
}

bool sameFile(const SettingsFileStamp &stamp, const struct stat &status)
{
    return stamp.device == status.st_dev && stamp.inode == status.st_ino && stamp.size == status.st_size
        && stamp.modifiedNs == nanoseconds(status.st_mtim) && stamp.changedNs == nanoseconds(status.st_ctim)
        && stamp.sectionEnd <= stamp.size;
}

// A last look that the section still starts a line with "[" and ends with a line end.
bool looksLikeAKeyLine(int fd, const SettingsFileStamp &stamp)
{
    char before = '\n';
    char first = 0;
    char last = 0;
    return (stamp.sectionStart == 0 || ::pread(fd, &before, 1, stamp.sectionStart - 1) == 1)
        && ::pread(fd, &first, 1, stamp.sectionStart) == 1 && ::pread(fd, &last, 1, stamp.sectionEnd - 1) == 1
        && before == '\n' && first == '[' && last == '\n';
}

} // namespace

QString settingsFilePath(const QString &xdgConfigHome, const QString &home)
{
    const QString base = (!xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome))
        ? xdgConfigHome
        : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/Orvendale/Tapestrel.reg"));
}

QString defaultSettingsFilePath()
{
    return settingsFilePath(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

SettingsStore::SettingsStore(const QString &filePath, const QByteArray &keyPath, FileIo &io,
    QByteArrayView streamedSection, const StreamedValue &take, SettingsFileStamp *stamp)
    : m_filePath(filePath)
    , m_givenPath(filePath)
    , m_keyPath(cutAtNul(keyPath).toByteArray())
    , m_io(io)
    , m_stamp(stamp)
{
    // A settings file kept elsewhere behind a symbolic link stays there: save to the target.
    const SettingsTarget target = inspectSettingsPath(filePath);
    m_filePath = target.file;
    if (!target.refusal.isEmpty()) {
        m_refusal = target.refusal;
        m_cannotReplace
            = QStringLiteral("The settings were not saved: %1 is %2, and nothing is written there")
                  .arg(filePath, m_refusal);
        return;
    }

    removeStaleTemporaries(m_filePath);

    // Read and parsed a piece at a time: the streamed section's values are never held.
    if (!streamedSection.isNull())
        m_streamedPath = sectionPath(cutAtNul(streamedSection));
    HiveReader reader(m_streamedPath.isNull() ? QByteArrayView() : QByteArrayView(m_streamedPath), take);
    bool skipped = false;
    struct stat status;
    const FileContents contents = readFileInPieces(
        m_filePath, [&reader](QByteArrayView piece) { return reader.feed(piece); },
        [&](int fd, const struct stat &found) {
            skipped
                = !take && stamp && stamp->known && sameFile(*stamp, found) && looksLikeAKeyLine(fd, *stamp);
            return skipped ? ByteRange { stamp->sectionStart, stamp->sectionEnd } : ByteRange();
        },
        &status);
    if (stamp && !skipped)
        stamp->known = false;
    if (!contents.notAFile.isEmpty()) {
        m_refusal = contents.notAFile;
        m_cannotReplace
            = QStringLiteral("The settings were not saved: %1 is %2, and nothing is written there")
                  .arg(m_filePath, m_refusal);
    } else if (contents.error && contents.error != ENOENT) {
        m_unreadableReason = QString::fromLocal8Bit(std::strerror(contents.error));
        m_cannotReplace = QStringLiteral("The settings were not saved: %1 could not be read (%2) and is "
                                         "not replaced")
                              .arg(m_filePath, m_unreadableReason);
    } else if (contents.error == 0) {
        HiveParseResult parsed = reader.finish();
        if (parsed.error && !target.maySetAside) {
            m_unreadableReason = parsed.error->describe();
            m_cannotReplace = QStringLiteral("The settings were not saved: %1 could not be read (%2) and, "
                                             "being outside the settings folder, is not replaced")
                                  .arg(m_filePath, m_unreadableReason);
        } else if (parsed.error) {
            m_unreadableReason = parsed.error->describe();
            try {
                m_keptUnreadable = moveFileAside(
                    m_filePath, QStringLiteral("unreadable"), QDateTime::currentDateTimeUtc());
            } catch (const AppError &error) {
                m_cannotReplace = QStringLiteral("The settings were not saved: %1 could not be read and "
                                                 "could not be set aside (%2)")
                                      .arg(m_filePath, error.message());
            }
        } else {
            m_hive = std::move(parsed.hive);
            if (stamp && !skipped) {
                const auto [start, end] = reader.streamedRange();
                *stamp = stampOf(status, start, end);
            }
        }
    }

    // Opening creates the key, as the registry does; saving it now keeps that true on disk.
    // Opening reports no failure: a save that cannot be made now fails again, loudly, at commit().
    if (!m_hive.find(m_keyPath) && isWritableKeyPath(m_keyPath)) {
        m_hive.create(m_keyPath);
        if (m_cannotReplace.isEmpty()) {
            try {
                commit();
            } catch (const AppError &) { }
        }
    }
}

SettingsStore::~SettingsStore()
{
    close();
}

QString SettingsStore::unreadableMessage() const
{
    if (!m_refusal.isEmpty())
        return QStringLiteral("The settings file %1 is %2. It was left as it is, the default settings are "
                              "used, and they will not be saved there")
            .arg(m_givenPath, m_refusal);
    if (!m_keptUnreadable.isEmpty())
        return QStringLiteral("The settings file %1 could not be read (%2). It was kept as %3, and the "
                              "default settings are used")
            .arg(m_filePath, m_unreadableReason, m_keptUnreadable);
    if (!m_unreadableReason.isEmpty())
        return QStringLiteral("The settings file %1 could not be read (%2). It was left as it is, the "
                              "default settings are used, and they will not be saved over it")
            .arg(m_filePath, m_unreadableReason);
    return QString();
}

QString SettingsStore::setAsideAtSaveMessage() const
{
    if (m_keptUnreadable.isEmpty())
        return QString();
    return QStringLiteral("The settings file %1 was changed by another program and could not be read (%2). "
                          "It was kept as %3, and the settings in use were saved in its place")
        .arg(m_filePath, m_unreadableReason, m_keptUnreadable);
}

QByteArray SettingsStore::sectionPath(QByteArrayView section) const
{
    if (section.isEmpty())
        return m_keyPath;
    if (m_keyPath.isEmpty())
        return section.toByteArray();
    QByteArray path = m_keyPath;
    path.append('\\').append(section);
    return path;
}

const HiveKey *SettingsStore::findSection(QByteArrayView section) const
{
    HiveKey *key = m_hive.find(sectionPath(cutAtNul(section)));
    // Generated values are read like any others.
    if (key && key->generated().count > 0)
        key->materialise();
    return key;
}

HiveKey &SettingsStore::createSection(QByteArrayView section)
{
    // A save writes thousands of values into one section in a row.
    if (m_lastKey && section == m_lastSection)
        return *m_lastKey;
    const QByteArrayView cut = cutAtNul(section);
    const QByteArray path = sectionPath(cut);
    if (!m_open || !isWritableKeyPath(path))
        throw AppError(QStringLiteral("Failed to create key %1").arg(quoted(cut)));
    m_lastKey = &m_hive.create(path);
    m_lastSection = section.toByteArray();
    return *m_lastKey;
}

void SettingsStore::requireOpen(const char *what, QByteArrayView name) const
{
    if (!m_open)
        throw AppError(QString::fromLatin1(what).arg(quoted(name)));
}

qint32 SettingsStore::readInteger(QByteArrayView section, QByteArrayView name, qint32 fallback) const
{
    const QByteArray text = readText(section, name, QByteArrayView());
    return strToIntDef(text, fallback);
}

QByteArray SettingsStore::readText(QByteArrayView section, QByteArrayView name, QByteArrayView fallback) const
{
    requireOpen("Failed to get data for '%1'", name);
    const HiveKey *key = findSection(section);
    if (!key)
        return fallback.toByteArray();
    const HiveValue *value = key->find(cutAtNul(name));
    if (!value)
        return fallback.toByteArray();
    if (value->kind != HiveValue::Kind::Text)
        throw AppError(QStringLiteral("Invalid data type for '%1'").arg(quoted(cutAtNul(name))));
    return cutAtNul(value->data).toByteArray();
}

void SettingsStore::writeInteger(QByteArrayView section, const QByteArray &name, qint32 value)
{
    writeText(section, name, intToStr(value));
}

void SettingsStore::writeText(QByteArrayView section, const QByteArray &name, const QByteArray &text)
{
    requireOpen("Failed to set data for '%1'", name);
    HiveKey &key = createSection(section);
    key.set(HiveValue { sharedCutAtNul(name), HiveValue::Kind::Text, sharedCutAtNul(text) });
}

QByteArrayList SettingsStore::readSectionValues(QByteArrayView section) const
{
    requireOpen("Failed to get data for '%1'", section);
    QByteArrayList lines;
    const HiveKey *key = findSection(section);
    if (!key)
        return lines;
    lines.reserve(qsizetype(key->values().size()));
    for (const HiveValue &value : key->values()) {
        if (value.kind != HiveValue::Kind::Text)
            throw AppError(QStringLiteral("Invalid data type for '%1'").arg(quoted(value.name)));
        const QByteArrayView text = cutAtNul(value.data);
        if (text.isEmpty())
            continue;
        QByteArray line;
        line.reserve(value.name.size() + 1 + text.size());
        line.append(value.name).append('=').append(text);
        lines.append(std::move(line));
    }
    return lines;
}

void SettingsStore::writeSectionValues(
    QByteArrayView section, size_t count, std::function<QByteArray(size_t)> textOf)
{
    writeSectionValues(section, count,
        std::function<void(size_t, QByteArray &)>(
            [textOf = std::move(textOf)](size_t i, QByteArray &text) { text.append(textOf(i)); }));
}

void SettingsStore::writeSectionValues(
    QByteArrayView section, size_t count, std::function<void(size_t, QByteArray &)> textOf)
{
    if (count == 0)
        return;
    requireOpen("Failed to set data for '%1'", "0");
    HiveKey &key = createSection(section);
    if (!key.values().empty() || key.generated().count > 0) {
        QByteArray text;
        for (size_t i = 0; i < count; ++i) {
            text.resize(0);
            textOf(i, text);
            writeText(section, QByteArray::number(qulonglong(i)), QByteArray(text.constData(), text.size()));
        }
        return;
    }
    key.setGenerated(GeneratedValues { count, [textOf = std::move(textOf)](size_t i, QByteArray &text) {
                                          textOf(i, text);
                                          // Cut at the first NUL, as every stored text is.
                                          if (const char *nul = static_cast<const char *>(
                                                  std::memchr(text.constData(), '\0', size_t(text.size()))))
                                              text.truncate(nul - text.constData());
                                      } });
}

void SettingsStore::eraseSection(QByteArrayView section)
{
    requireOpen("Failed to create key %1", section);
    m_lastKey = nullptr;
    m_hive.erase(sectionPath(cutAtNul(section)));
}

void SettingsStore::commit()
{
    if (!m_open)
        throw AppError(QStringLiteral("The settings store for %1 is already closed").arg(m_filePath));
    if (!m_cannotReplace.isEmpty())
        throw AppError(m_cannotReplace);
    if (m_stamp)
        m_stamp->known = false;
    std::pair<qint64, qint64> written;
    struct stat saved;
    saved.st_ino = 0;
    saveFileDurably(
        m_filePath,
        [this, &written](const ByteSink &write) {
            writeHive(m_hive, write,
                m_streamedPath.isNull() ? QByteArrayView() : QByteArrayView(m_streamedPath), &written);
        },
        m_io, &saved);
    if (m_stamp && saved.st_ino != 0)
        *m_stamp = stampOf(saved, written.first, written.second);
}

void SettingsStore::close()
{
    m_open = false;
    m_lastKey = nullptr;
    m_hive = Hive();
}

QString SettingsStore::keepCopyOfFile() const
{
    return copyFileAside(m_filePath, QStringLiteral("before"), QDateTime::currentDateTimeUtc(), m_io);
}
