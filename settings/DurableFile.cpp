// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DurableFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "system/AppError.h"
#include "system/FileKind.h"

namespace {

// Both randomTempName and isTemporaryOf depend on this length: after a change, leftovers of
// earlier saves are no longer recognised.
constexpr int kTempSuffixLength = 6;
// ".Tapestrel.reg.tmp-Ab12cD": hidden, and a name nobody gives a file of their own, so that the
// clean-up of interrupted saves can never take a person's copy ("Tapestrel.reg.backup").
const QString kTempInfix = QStringLiteral(".tmp-");

QString osReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Keeps the target's folder, so the later rename stays within one folder: "/a/b.reg" gives
// "/a/.b.reg.tmp-" and six random characters. Without a slash, lastIndexOf gives -1 and the whole
// target counts as the file name.
QByteArray randomTempName(const QByteArray &target)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray name = target.left(slash + 1) + '.' + target.sliced(slash + 1) + kTempInfix.toLatin1();
    for (int i = 0; i < kTempSuffixLength; ++i)
        name.append(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return name;
}

// Creates the missing folders of dir, each with mode 0700: the settings are the user's own.
int makeFolders(const QString &dir, FileIo &io)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(dir));
    // Stops at each slash and at the end, parents first: "/a/b" tries "/a" at i = 2 and "/a/b" at
    // i = 4. Starting at 1 passes over the root.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray part = native.left(i);
        struct stat st;
        if (::stat(part.constData(), &st) == 0)
            continue;
        // EEXIST is no failure: something else may have created the folder since the stat above.
        if (io.mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        ::chmod(part.constData(), 0700); // mkdir's mode passes through the umask
    }
    return 0;
}

// One save in progress; undoes whatever it created when it fails.
class Saver
{
public:
    Saver(const QString &path, FileIo &io)
        : m_io(io)
        , m_path(QFile::encodeName(path))
        , m_dir(QFile::encodeName(QFileInfo(path).absolutePath()))
        , m_display(path)
    { }

    // Runs also when save throws. A successful save has reset both members by then, so nothing is
    // left to undo; an unnamed file disappears with the close alone.
    ~Saver()
    {
        if (m_fd >= 0)
            m_io.close(m_fd);
        if (!m_tempName.isEmpty())
            m_io.unlink(m_tempName.constData());
    }

    // Up to the rename the target is untouched, which is what lets fail say that the file was left
    // as it was. Steps after the rename must report through failAfterRename instead.
    void save(
        const std::function<void(const std::function<void(QByteArrayView)> &)> &produce, struct stat *saved)
    {
        if (const int error = makeFolders(QString::fromLocal8Bit(m_dir), m_io))
            fail(QStringLiteral("creating its folder"), error);
        openTemporary();
        // The mode given to open passes through the umask; this sets it exactly.
        if (m_io.fchmod(m_fd, 0600) != 0)
            fail(QStringLiteral("setting its permissions"), errno);
        // An exception from produce itself also leaves through here, and the destructor then
        // discards the partial file.
        produce([this](QByteArrayView piece) { writeAll(piece); });
        // Must come before the rename: otherwise the new name could reach the disk ahead of the
        // data, and a power loss would leave a damaged file in place of the old one.
        if (m_io.fsync(m_fd) != 0)
            fail(QStringLiteral("syncing it to disk"), errno);
        // Name and rename back to back: a save killed in between leaves its temporary file.
        if (m_anonymous)
            giveName();
        if (m_io.rename(m_tempName.constData(), m_path.constData()) != 0)
            fail(QStringLiteral("renaming the new file over it"), errno);
        // The temporary name is gone now; forgetting it keeps the destructor from unlinking it.
        m_tempName.clear();
        // Taken after the rename, which sets the file's change time.
        if (saved && ::fstat(m_fd, saved) != 0)
            saved->st_ino = 0;
        // Given up before the close, because Linux releases the descriptor even when close reports
        // an error, and the destructor must not close it again.
        const int fd = m_fd;
        m_fd = -1;
        if (m_io.close(fd) != 0)
            failAfterRename(QStringLiteral("closing it"), errno);
        syncFolder();
    }

private:
    [[noreturn]] void fail(const QString &step, int error)
    {
        throw AppError(QStringLiteral("Could not save %1 (%2: %3); the file was left as it was")
                           .arg(m_display, step, osReason(error)));
    }

    // Prefer an unnamed file: a save killed half-way then leaves nothing behind.
    void openTemporary()
    {
        m_fd = m_io.open(m_dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_anonymous = true;
            return;
        }
        // These errors mean that the kernel or file system has no unnamed files, so a named one is
        // tried. Others, such as a missing permission or a full disk, would hit that one too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(QStringLiteral("creating a temporary file beside it"), errno);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = randomTempName(m_path);
            // O_EXCL refuses a name that exists, even as a symbolic link, so no other file is
            // opened by mistake; EEXIST draws another name, up to 100 times.
            m_fd = m_io.open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                // Recorded only once the file is ours, since the destructor deletes whatever is
                // named here.
                m_tempName = name;
                return;
            }
            if (errno != EEXIST)
                break;
        }
        fail(QStringLiteral("creating a temporary file beside it"), errno);
    }

    // write may take less than it was offered: of 10 bytes it may take 4, and the next round
    // offers the remaining 6. An empty piece writes nothing.
    void writeAll(QByteArrayView bytes)
    {
        const char *p = bytes.data();
        size_t left = size_t(bytes.size());
        while (left > 0) {
            const ssize_t n = m_io.write(m_fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("writing it"), errno);
            }
            // Zero sets no errno and would repeat forever, so it is reported as an I/O error.
            if (n == 0)
                fail(QStringLiteral("writing it"), EIO);
            p += n;
            left -= size_t(n);
        }
    }

    void giveName()
    {
        // The /proc entry is a symbolic link to the open file, and AT_SYMLINK_FOLLOW makes linkat
        // link that file rather than the entry. linkat does not replace an existing name, so the
        // target cannot be linked directly and a temporary name is needed first.
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = randomTempName(m_path);
            if (m_io.linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW)
                == 0) {
                m_tempName = name;
                return;
            }
            if (errno != EEXIST)
                break;
        }
        fail(QStringLiteral("linking the temporary file beside it"), errno);
    }

    // Past the rename the new file is complete and synced, so a failure is reported but leaves
    // either the old or the new file, whole, even after a power loss.
    [[noreturn]] void failAfterRename(const QString &step, int error)
    {
        throw AppError(QStringLiteral("Could not save %1 for sure (%2: %3); the new file is in place "
                                      "but may not survive a power loss")
                           .arg(m_display, step, osReason(error)));
    }

    // The rename is only durable once the folder is synced.
    void syncFolder()
    {
        const int dfd = m_io.open(m_dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        // errno is copied at each failure because the close below may overwrite it.
        int error = dfd < 0 ? errno : 0;
        if (dfd >= 0) {
            if (m_io.fsync(dfd) != 0)
                error = errno;
            m_io.close(dfd);
        }
        if (error)
            failAfterRename(QStringLiteral("syncing its folder"), error);
    }

    FileIo &m_io;
    QByteArray m_path;
    QByteArray m_dir;
    QString m_display;
    QByteArray m_tempName; // named temporary to remove on failure
    int m_fd = -1;
    // m_fd was opened without a name, so giveName must run before the rename.
    bool m_anonymous = false;
};

} // namespace

void saveFileDurably(const QString &path, QByteArrayView bytes, FileIo &io)
{
    Saver(path, io).save(
        [bytes](const std::function<void(QByteArrayView)> &write) { write(bytes); }, nullptr);
}

// The write function handed to produce is valid only during that call. It may be called many times
// or not at all, in which case an empty file replaces the target. If saved is given, it receives
// the new file's status, with st_ino 0 when that could not be read.
void saveFileDurably(const QString &path,
    const std::function<void(const std::function<void(QByteArrayView)> &)> &produce, FileIo &io,
    struct stat *saved)
{
    Saver(path, io).save(produce, saved);
}

// Hands the file to take in pieces of at most 1 MiB; take ends the reading early by returning
// false, which is not an error. On a read error, the pieces before it have already been delivered,
// so the caller must check error before relying on them. The range that skipped returns runs from
// first up to, but not including, second.
FileContents readFileInPieces(const QString &path, const std::function<bool(QByteArrayView piece)> &take,
    const std::function<ByteRange(int fd, const struct stat &status)> &skipped, struct stat *status)
{
    FileContents result;
    const QByteArray native = QFile::encodeName(path);
    // Without blocking: opening a FIFO would wait for a writer, and a device may never end.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = EINVAL;
        result.notAFile = describeFileKind(st.st_mode);
        ::close(fd);
        return result;
    }
    if (status)
        *status = st;
    ByteRange skip = skipped ? skipped(fd, st) : ByteRange();
    // A negative start and an empty or backward range count as nothing to skip.
    if (skip.first < 0 || skip.second <= skip.first)
        skip = ByteRange();
    constexpr qint64 kPiece = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    qint64 offset = 0;
    for (;;) {
        // With a skip from 100 to 300 in a 1000-byte file, the first read is limited to 100 bytes,
        // then the offset jumps to 300 and take gets bytes 300 to 999. Limiting reads before the
        // gap makes offset land exactly on first, even after short reads. A range reaching past
        // the end simply makes the next read return 0.
        if (skip.second > 0 && offset == skip.first) {
            if (::lseek(fd, skip.second, SEEK_SET) < 0) {
                result.error = errno;
                break;
            }
            offset = skip.second;
        }
        const qint64 want
            = (skip.second > 0 && offset < skip.first) ? std::min(kPiece, skip.first - offset) : kPiece;
        const ssize_t n = ::read(fd, buffer.get(), size_t(want));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        offset += n;
        if (n == 0 || !take(QByteArrayView(buffer.get(), n)))
            break;
    }
    ::close(fd);
    return result;
}

FileContents readWholeFile(const QString &path)
{
    QByteArray bytes;
    struct stat st;
    // The size only saves reallocations: the file may change before it is read, and a failed stat
    // is left for the open to report.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    FileContents result = readFileInPieces(path, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    // Bytes are handed over only after a complete read, so a partial file cannot pass for a whole
    // one.
    if (result.error == 0)
        result.bytes = std::move(bytes);
    return result;
}

QString asideName(const QString &path, const QString &tag, const QDateTime &now)
{
    const QString base = path + QLatin1Char('.') + tag + QLatin1Char('-')
        + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = base;
    // A taken name gets "-2", then "-3" and so on. exists follows links and denies a dangling one,
    // hence the separate test for links.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// Afterwards nothing is left at path, unlike with copyFileAside.
QString moveFileAside(const QString &path, const QString &tag, const QDateTime &now)
{
    const QString aside = asideName(path, tag, now);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        throw AppError(QStringLiteral("Could not rename %1 to %2: %3").arg(path, aside, osReason(errno)));
    return aside;
}

// Returns a null string when there is no file to copy. The copy goes through saveFileDurably, so
// it is synced and has mode 0600 whatever the original's mode was.
QString copyFileAside(const QString &path, const QString &tag, const QDateTime &now, FileIo &io)
{
    const FileContents contents = readWholeFile(path);
    if (contents.error == ENOENT)
        return QString();
    // Tested before the plain error, because a non-regular file also sets EINVAL, which would tell
    // the user less.
    if (!contents.notAFile.isEmpty())
        throw AppError(QStringLiteral("Could not read %1: it is %2").arg(path, contents.notAFile));
    if (contents.error)
        throw AppError(QStringLiteral("Could not read %1: %2").arg(path, osReason(contents.error)));
    const QString aside = asideName(path, tag, now);
    saveFileDurably(aside, contents.bytes, io);
    return aside;
}

bool isTemporaryOf(const QString &fileName, const QString &targetFileName)
{
    const QString prefix = QLatin1Char('.') + targetFileName + kTempInfix;
    // For "Tapestrel.reg" the prefix has 19 characters, so only names of exactly 25 go on to the
    // check of the suffix.
    if (fileName.size() != prefix.size() + kTempSuffixLength || !fileName.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

// Clears named leftovers of interrupted saves. The minimum age spares a save still running
// elsewhere: with 3600, files modified within the last hour stay.
void removeStaleTemporaries(const QString &path, int minAgeSeconds)
{
    const QFileInfo target(path);
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-minAgeSeconds);
    const QDir dir = target.absoluteDir();
    // Hidden is needed because the names start with a dot. The pattern only narrows the list;
    // isTemporaryOf decides.
    const QStringList candidates = dir.entryList(
        { QLatin1Char('.') + target.fileName() + kTempInfix + QLatin1Char('*') }, QDir::Files | QDir::Hidden);
    for (const QString &name : candidates) {
        if (!isTemporaryOf(name, target.fileName()))
            continue;
        const QFileInfo info(dir.filePath(name));
        if (!info.isSymLink() && info.lastModified().toUTC() < limit)
            QFile::remove(info.filePath());
    }
}
