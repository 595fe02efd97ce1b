// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SwayIpc.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonParseError>

#include "system/AppError.h"

namespace {

// Carries one request and its reply over a Unix socket, and escapes text for use in sway commands.
// ask() opens a Connection, sends header and payload, reads the fixed-size header of the answer
// and then as many bytes as it announces. Failures on the way surface as AppError through fail(),
// and the socket closes when the Connection goes out of scope.
const QByteArray kMagic = QByteArrayLiteral("i3-ipc");
constexpr int kHeaderSize = 6 + 4 + 4;
// sway answers at once; a compositor that hangs must not hang the program with it.
constexpr int kTimeoutMs = 5000;
// More than any reply to the few messages sent here (GET_OUTPUTS on many monitors is a few KiB).
constexpr quint32 kMaxReply = 16 * 1024 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns the descriptor, so it cannot be copied: two owners would close it twice. One clock runs
// from the connect on, and sending and receiving share its time.
class Connection
{
public:
    explicit Connection(const QByteArray &path)
        : m_path(path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // A path as long as sun_path is refused too, since the zeroed array must keep a
        // terminating null.
        if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
            fail(QStringLiteral("the socket's path is empty or too long"));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            fail(systemError(errno));
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
            fail(systemError(errno));
        m_clock.start();
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            wait(POLLOUT);
            // send may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL
            // turns a vanished sway into an error here instead of a SIGPIPE that would end the
            // program.
            const ssize_t n
                = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                fail(systemError(errno));
            if (n > 0)
                done += n;
        }
    }

    QByteArray receive(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < size) {
            wait(POLLIN);
            const ssize_t n = ::recv(m_fd, bytes.data() + done, size_t(size - done), 0);
            // Zero bytes mean the end of the stream; without this test the loop would go round
            // until the timeout.
            if (n == 0)
                fail(QStringLiteral("sway closed the connection before it answered"));
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                fail(systemError(errno));
            if (n > 0)
                done += n;
        }
        return bytes;
    }

    [[noreturn]] void fail(const QString &why) const
    {
        throw AppError(QStringLiteral("Cannot talk to sway through its socket \"%1\": %2")
                           .arg(QString::fromLocal8Bit(m_path), why));
    }

private:
    void wait(short events)
    {
        pollfd p { m_fd, events, 0 };
        for (;;) {
            // The time left is worked out anew on each round, so interruptions and small pieces do
            // not extend it. If 1200 ms have passed, poll waits at most 3800.
            const qint64 left = kTimeoutMs - m_clock.elapsed();
            if (left <= 0)
                fail(QStringLiteral("sway did not answer within %1 seconds").arg(kTimeoutMs / 1000));
            const int r = ::poll(&p, 1, int(left));
            // A hang-up or socket error also counts as ready; the send or recv that follows
            // reports it.
            if (r > 0)
                return;
            if (r < 0 && errno != EINTR)
                fail(systemError(errno));
        }
    }

    QByteArray m_path;
    int m_fd = -1;
    QElapsedTimer m_clock;
};

QByteArray header(quint32 size, quint32 type)
{
    QByteArray h = kMagic;
    h.append(reinterpret_cast<const char *>(&size), 4);
    h.append(reinterpret_cast<const char *>(&type), 4);
    return h;
}

} // namespace

QJsonDocument SwayIpc::ask(const QByteArray &socketPath, MessageType type, const QByteArray &payload)
{
    Connection connection(socketPath);
    connection.send(header(quint32(payload.size()), type) + payload);

    const QByteArray head = connection.receive(kHeaderSize);
    quint32 size = 0;
    quint32 replyType = 0;
    // Length and type sit behind the six bytes of the magic, at offsets 6 and 10; memcpy reads
    // them whatever their alignment.
    std::memcpy(&size, head.constData() + 6, 4);
    std::memcpy(&replyType, head.constData() + 10, 4);
    // The size is checked before receive() allocates a buffer that large.
    if (!head.startsWith(kMagic) || replyType != quint32(type) || size > kMaxReply)
        connection.fail(QStringLiteral("the answer is not a sway IPC reply"));

    QJsonParseError error {};
    const QJsonDocument reply = QJsonDocument::fromJson(connection.receive(qsizetype(size)), &error);
    if (error.error != QJsonParseError::NoError)
        connection.fail(QStringLiteral("the reply is not JSON (%1)").arg(error.errorString()));
    return reply;
}

bool SwayIpc::answers(const QByteArray &socketPath)
{
    try {
        // A reply that is not a JSON object gives an empty one here, hence false.
        return ask(socketPath, GetVersion, {}).object().contains(QLatin1String("major"));
    } catch (const AppError &) {
        return false;
    }
}

std::optional<QByteArray> SwayIpc::pathToken(const QByteArray &path)
{
    QByteArray token;
    token.reserve(path.size() * 2);
    for (const char ch : path) {
        // char may be signed, and then bytes from 0x80 up would be negative and fail the
        // comparison below.
        const auto c = uchar(ch);
        if (c == '\n')
            return std::nullopt;
        const bool plain = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
            || (c >= 'a' && c <= 'z') || c == '/' || c == '.' || c == '_' || c == '+' || c == '-';
        if (!plain)
            token += '\\';
        token += ch;
    }
    return token;
}
