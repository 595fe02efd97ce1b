// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/WaylandProbe.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>

#include "desktop/DesktopCall.h"
#include "system/AppError.h"

namespace {

// The wire: each message is the object's id, then its size (header included) in the high 16
// bits and the request's or event's number in the low 16, then its arguments, in the machine's
// byte order. Object 1 is the display; our callback takes id 2.
constexpr uint32_t kDisplay = 1;
constexpr uint32_t kCallback = 2;
constexpr uint32_t kSyncRequest = 0;
constexpr uint32_t kDoneEvent = 0;

class Socket
{
public:
    Socket()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    { }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits until Fd has Events or the time is up; false when it is up.
bool waitFor(int fd, short events, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd p { fd, events, 0 };
        const int ready = ::poll(&p, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the read or write that follows says what is wrong
    }
}

} // namespace

void requireWaylandAnswer(const QByteArray &socketPath, int timeoutMs)
{
    const QString part
        = QStringLiteral("The Wayland compositor at %1").arg(QString::fromLocal8Bit(socketPath));
    Socket socket;
    sockaddr_un address {};
    if (socket.fd() < 0 || socketPath.size() >= qsizetype(sizeof address.sun_path))
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QElapsedTimer clock;
    clock.start();
    if (::connect(socket.fd(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return; // nobody there
        if (!waitFor(socket.fd(), POLLOUT, clock, timeoutMs))
            throw AppError(noAnswerMessage(part));
    }
    const uint32_t sync[3] = { kDisplay, (12u << 16) | kSyncRequest, kCallback };
    if (::send(socket.fd(), sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync))
        return;
    QByteArray got;
    for (;;) {
        // Whole messages at the front of what has come: the callback's done event ends the wait.
        while (got.size() >= 8) {
            uint32_t header[2];
            std::memcpy(header, got.constData(), sizeof header);
            const uint32_t size = header[1] >> 16;
            if (size < 8)
                return; // not a Wayland compositor: let the drawing program find out
            if (uint32_t(got.size()) < size)
                break;
            if (header[0] == kCallback && (header[1] & 0xffff) == kDoneEvent)
                return;
            got.remove(0, qsizetype(size));
        }
        if (!waitFor(socket.fd(), POLLIN, clock, timeoutMs))
            throw AppError(noAnswerMessage(part));
        char buffer[4096];
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return; // it hung up: swaybg will say why
        if (n > 0)
            got.append(buffer, n);
    }
}
