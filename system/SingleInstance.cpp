// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "system/AppError.h"
#include "system/FileKind.h"

namespace {

const char VendorFolder[] = "Orvendale";
const char LockFileName[] = "Tapestrel.lock";
const char SocketFileName[] = "Tapestrel.socket";

// The request and its answer, one line each.
const QByteArray ShowRequest = QByteArrayLiteral("show\n");
const QByteArray Acknowledgement = QByteArrayLiteral("ok\n");

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(other.take())
    { }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    int take() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString reason(int error)
{
    return qt_error_string(error);
}

// $XDG_CONFIG_HOME when it is absolute, else ~/.config; empty when there is no home either.
QString configFolder(const QProcessEnvironment &environment)
{
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(config))
        return config;
    QString home = environment.value(QStringLiteral("HOME"));
    if (!QDir::isAbsolutePath(home)) {
        const passwd *entry = ::getpwuid(::geteuid());
        home = entry ? QFile::decodeName(entry->pw_dir) : QString();
    }
    return QDir::isAbsolutePath(home) ? home + QStringLiteral("/.config") : QString();
}

// Creates the missing folders of path, each 0700, as a user's base folders are made.
void makeFolders(const QString &path)
{
    const QByteArray bytes = encoded(QDir::cleanPath(path));
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            throw AppError(QStringLiteral("Cannot create the folder '%1': %2")
                               .arg(QFile::decodeName(part), reason(errno)));
        if (slash < 0)
            return;
    }
}

// Opens the folder (creating it) and makes sure it is ours and private. Everything after this goes
// through the descriptor, so the folder cannot be swapped for another one under our feet.
Descriptor openPrivateFolder(const QString &folder)
{
    makeFolders(folder);
    Descriptor fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        throw AppError(QStringLiteral("Cannot open the folder '%1': %2").arg(folder, reason(errno)));
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid())
        throw AppError(QStringLiteral("The folder '%1' belongs to another user").arg(folder));
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        throw AppError(QStringLiteral("Cannot make the folder '%1' private: %2").arg(folder, reason(errno)));
    return fd;
}

// The lock file is 0600, so nobody else can even open it (flock needs no more than an open file),
// and sticky, so that the cleaner of the runtime folder leaves it alone. O_CLOEXEC keeps the lock out
// of the programs we start (help viewer, desktop tools): one of them outliving us would hold it.
// O_NONBLOCK: a FIFO in its place would otherwise hold the start until somebody writes to it.
// Nothing when there is no lock file and none may be made (a folder we may not write in).
std::optional<Descriptor> openLockFile(int folderFd, const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(LockFileName);
    Descriptor fd(
        ::openat(folderFd, LockFileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat found
        {
        };
        if (::fstatat(folderFd, LockFileName, &found, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(found.st_mode))
            throw AppError(QStringLiteral("The lock file '%1' is %2, not a file")
                               .arg(path, describeFileKind(found.st_mode)));
        if ((error == EACCES || error == EROFS) && ::faccessat(folderFd, LockFileName, F_OK, AT_EACCESS) != 0)
            return std::nullopt;
        throw AppError(QStringLiteral("Cannot open the lock file '%1': %2").arg(path, reason(error)));
    }
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        throw AppError(QStringLiteral("Cannot open the lock file '%1': %2").arg(path, reason(errno)));
    if (!S_ISREG(info.st_mode))
        throw AppError(
            QStringLiteral("The lock file '%1' is %2, not a file").arg(path, describeFileKind(info.st_mode)));
    if (info.st_uid != ::geteuid())
        throw AppError(QStringLiteral("The lock file '%1' belongs to another user").arg(path));
    const mode_t mode = S_ISVTX | S_IRUSR | S_IWUSR;
    if ((info.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0)
        throw AppError(QStringLiteral("Cannot make the lock file '%1' private: %2").arg(path, reason(errno)));
    return fd;
}

enum class LockResult
{
    Locked,
    Taken, // another copy holds it
    Unsupported, // the file system cannot lock this (a folder on NFS)
    Failed
};

LockResult lockExclusively(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockResult::Locked;
    if (errno == EWOULDBLOCK)
        return LockResult::Taken;
    if (errno == EBADF || errno == ENOLCK || errno == EINVAL)
        return LockResult::Unsupported;
    return LockResult::Failed;
}

// Whether the process at the other end of a local socket runs as our own user.
bool peerIsOurUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::geteuid();
}

// Waits until fd is ready for events, or the deadline passes; false then.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

SingleInstance::SingleInstance(QProcessEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{ }

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Role SingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return Role::Primary;
    release();

    // Beside the settings file it protects, wherever the session's runtime folder may be: a start
    // from ssh or su (no XDG_RUNTIME_DIR) and one from the desktop share the one settings file.
    QStringList candidates;
    const QString config = configFolder(m_environment);
    if (!config.isEmpty())
        candidates << config + QLatin1Char('/') + QLatin1String(VendorFolder);

    std::optional<AppError> failure;
    for (const QString &candidate : std::as_const(candidates)) {
        try {
            Descriptor folderFd = openPrivateFolder(candidate);
            // A folder we may not write in (a managed home, mode 0500) holds no lock file unless
            // one was left there before: the folder itself is locked as well, so that copies that
            // find a lock file and copies that cannot make one still meet.
            std::optional<Descriptor> lockFd = openLockFile(folderFd.get(), candidate);
            const LockResult folderLock = lockExclusively(folderFd.get());
            const LockResult fileLock = lockFd ? lockExclusively(lockFd->get()) : LockResult::Unsupported;
            if (folderLock == LockResult::Failed || fileLock == LockResult::Failed)
                throw AppError(QStringLiteral("Cannot lock the file '%1/%2': %3")
                                   .arg(candidate, QLatin1String(LockFileName), reason(errno)));
            if (folderLock == LockResult::Unsupported && !lockFd)
                throw AppError(QStringLiteral("Cannot create the lock file '%1/%2', nor lock the folder")
                                   .arg(candidate, QLatin1String(LockFileName)));
            m_folder = candidate;
            if (folderLock == LockResult::Taken || fileLock == LockResult::Taken) {
                if (folderLock == LockResult::Locked)
                    ::flock(folderFd.get(), LOCK_UN);
                m_folderFd = folderFd.take();
                return Role::Secondary;
            }
            m_folderFd = folderFd.take();
            m_lockFd = lockFd ? lockFd->take() : ::dup(m_folderFd);
            listen();
            return Role::Primary;
        } catch (const AppError &error) {
            failure = error;
        }
    }
    if (failure)
        throw *failure;
    throw AppError(QStringLiteral("Cannot find the settings folder for the lock: neither XDG_CONFIG_HOME "
                                  "nor HOME names one"));
}

void SingleInstance::listen()
{
    // A copy that was killed leaves its socket file behind. Only the lock holder gets here, so
    // replacing it races with nobody.
    if (::unlinkat(m_folderFd, SocketFileName, 0) != 0 && errno != ENOENT) {
        qWarning("Cannot remove the old socket in %s: %s", qPrintable(m_folder), qPrintable(reason(errno)));
        return;
    }
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection())
            accept(peer);
    });
    if (!m_server->listen(socketPath())) {
        // The lock holds without the request line: a second start then just ends.
        qWarning("Cannot listen in %s: %s", qPrintable(m_folder), qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    ::fchmodat(m_folderFd, SocketFileName, S_ISVTX | S_IRUSR | S_IWUSR, 0);
}

void SingleInstance::accept(QLocalSocket *peer)
{
    // The folder keeps others out already; the kernel's word on the peer holds even if somebody
    // opened the folder or the socket up.
    if (!peerIsOurUser(int(peer->socketDescriptor()))) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    // A request follows its connection at once; the peer that has said nothing for longest is
    // the one least likely to be a copy of ours.
    if (m_waiting.size() >= MaxPeers)
        drop(m_waiting.first());
    m_waiting.append(peer);
    auto *deadline = new QTimer(peer);
    deadline->setObjectName(QStringLiteral("deadline"));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, peer] { drop(peer); });
    deadline->start(RequestTimeoutMs);
    connect(peer, &QLocalSocket::disconnected, this, [this, peer] {
        m_waiting.removeOne(peer);
        peer->deleteLater();
    });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { answer(peer); });
    answer(peer);
}

void SingleInstance::drop(QLocalSocket *peer)
{
    m_waiting.removeOne(peer);
    disconnect(peer, nullptr, this, nullptr);
    peer->abort();
    peer->deleteLater();
}

void SingleInstance::answer(QLocalSocket *peer)
{
    if (!peer->canReadLine()) {
        // A request is one short line; a longer one is not from us.
        if (peer->bytesAvailable() > MaxRequestLength)
            drop(peer);
        return;
    }
    // One request per connection: whatever follows the first line is not read. From here on the
    // peer has until the reply's deadline to take its reply.
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    m_waiting.removeOne(peer);
    // The reply's deadline runs once the reply is written: the handler may wait for the desktop
    // (with the loop running, other requests in it), and that time is ours, not the peer's.
    auto *deadline = peer->findChild<QTimer *>(QStringLiteral("deadline"));
    if (deadline)
        deadline->stop();
    const QByteArray line = peer->readLine();
    if (line.size() > MaxRequestLength + 1) {
        drop(peer);
        return;
    }
    if (line == ShowRequest) {
        // Answer before showing: showing the window may open a message box with its own event
        // loop, and the second start should not wait for the user to close it.
        if (deadline)
            deadline->start(ReplyTimeoutMs);
        peer->write(Acknowledgement);
        peer->disconnectFromServer();
        Q_EMIT showRequested();
        return;
    }
    // The handler may run an event loop of its own (a box that tells of a problem), in which the
    // peer can go away.
    const QPointer<QLocalSocket> guard(peer);
    const QByteArray reply = m_requestHandler ? m_requestHandler(line.chopped(1)) : QByteArray();
    if (!guard)
        return;
    if (reply.isEmpty() || reply.size() > MaxReplyLength) {
        drop(peer);
        return;
    }
    if (deadline)
        deadline->start(ReplyTimeoutMs);
    peer->write(reply);
    peer->disconnectFromServer();
}

bool SingleInstance::requestShow(int timeoutMs)
{
    if (m_folderFd < 0 || m_lockFd >= 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(ShowRequest);
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        reply += socket.readAll();
    }
    return reply == Acknowledgement;
}

SingleInstance::Delivery SingleInstance::send(
    const QProcessEnvironment &environment, const QByteArray &request, int timeoutMs)
{
    // Plain system calls: a command from outside must cost no more than a start that only prints
    // its version, so there is no event loop here and nothing is created on the way.
    Delivery delivery;
    const QDeadlineTimer deadline(timeoutMs);
    const QString config = configFolder(environment);
    if (config.isEmpty())
        return delivery;
    const QString folder = config + QLatin1Char('/') + QLatin1String(VendorFolder);
    const Descriptor folderFd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info
    {
    };
    // A folder of somebody else's holds no copy of ours.
    if (folderFd.get() < 0 || ::fstat(folderFd.get(), &info) != 0 || info.st_uid != ::geteuid())
        return delivery;
    const QByteArray path = encoded(socketPath(folder, folderFd.get()));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return delivery;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return delivery;
    // A full queue of connections (a copy that is stopped, or flooded) says EAGAIN: try again
    // until the deadline. Any other failure means nobody listens.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return delivery;
        if (deadline.hasExpired()) {
            delivery.outcome = Delivery::Outcome::NoAnswer;
            return delivery;
        }
        ::usleep(2000);
    }
    delivery.outcome = Delivery::Outcome::NoAnswer;
    if (!peerIsOurUser(fd.get()))
        return delivery;

    const QByteArray line = request + '\n';
    for (qsizetype written = 0; written < line.size();) {
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return delivery;
        // MSG_NOSIGNAL: a copy that hangs up must not end us with SIGPIPE.
        const ssize_t sent
            = ::send(fd.get(), line.constData() + written, size_t(line.size() - written), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR && errno != EAGAIN)
            return delivery;
        written += std::max<ssize_t>(sent, 0);
    }
    // The reply ends where the running copy closes the line.
    QByteArray reply;
    char buffer[4096];
    for (;;) {
        if (!waitFor(fd.get(), POLLIN, deadline))
            return delivery;
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return delivery;
        }
        reply.append(buffer, got);
        if (reply.size() > MaxReplyLength)
            return delivery;
    }
    // A copy that closed the line without a word did not take the request.
    if (reply.isEmpty())
        return delivery;
    delivery.outcome = Delivery::Outcome::Answered;
    delivery.reply = reply;
    return delivery;
}

void SingleInstance::release()
{
    // The socket goes first: once the lock is free, a new primary may already have made its own.
    m_waiting.clear();
    delete m_server;
    m_server = nullptr;
    if (m_lockFd >= 0)
        ::close(std::exchange(m_lockFd, -1));
    if (m_folderFd >= 0)
        ::close(std::exchange(m_folderFd, -1));
    m_folder.clear();
}

QString SingleInstance::socketPath() const
{
    return socketPath(m_folder, m_folderFd);
}

QString SingleInstance::socketPath(const QString &folder, int folderFd)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(SocketFileName);
    // A socket address holds at most 107 bytes of path; a deeper folder is reached through our
    // descriptor of it, which also keeps the folder from being swapped.
    if (encoded(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return path;
    return QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd).arg(QLatin1String(SocketFileName));
}
