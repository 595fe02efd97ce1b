// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SwayOutputWatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include "system/AppError.h"

namespace {

constexpr quint32 Subscribe = 2;
// A reply comes at once; a compositor that hangs must not hang the program with it.
constexpr int ReplyTimeoutMs = 2000;

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

std::unique_ptr<SwayOutputWatch> SwayOutputWatch::create(
    const QByteArray &socketPath, Read read, QGuiApplication *Screens)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof(address.sun_path))
        return nullptr;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    const QByteArray payload = QByteArrayLiteral("[\"output\"]");
    QByteArray message = QByteArrayLiteral("i3-ipc");
    const quint32 header[] = { quint32(payload.size()), Subscribe };
    message.append(reinterpret_cast<const char *>(header), sizeof header);
    message += payload;
    pollfd ready { fd, POLLIN, 0 };
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || !writeAll(fd, message) || ::poll(&ready, 1, ReplyTimeoutMs) != 1) {
        ::close(fd);
        return nullptr;
    }
    // The reply to the subscription is read with the events that follow it, and counts as none.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<SwayOutputWatch>(new SwayOutputWatch(fd, std::move(read), Screens));
}

SwayOutputWatch::SwayOutputWatch(int fd, Read read, QGuiApplication *Screens)
    : m_fd(fd)
    , m_read(std::move(read))
{
    try {
        ++m_reads;
        m_told = m_read();
    } catch (const AppError &) {
        // Read again at the first notice.
    }
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &SwayOutputWatch::settle);
    if (Screens) {
        for (QScreen *screen : QGuiApplication::screens())
            followScreen(screen);
        connect(Screens, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            followScreen(screen);
            m_settle.start();
        });
        connect(Screens, &QGuiApplication::screenRemoved, this, [this] { m_settle.start(); });
    } else {
        m_poll.setInterval(PollMilliseconds);
        connect(&m_poll, &QTimer::timeout, this, &SwayOutputWatch::settle);
        m_poll.start();
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SwayOutputWatch::readEvents);
}

SwayOutputWatch::~SwayOutputWatch()
{
    delete m_notifier;
    ::close(m_fd);
}

void SwayOutputWatch::followScreen(QScreen *screen)
{
    // A move is a new position of the same screen; a new mode or scale, a new size.
    connect(screen, &QScreen::geometryChanged, this, [this] { m_settle.start(); });
}

void SwayOutputWatch::readEvents()
{
    // What the events say does not matter: the outputs are read whole once they settle.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // sway has gone: nothing more will come.
            m_notifier->setEnabled(false);
            m_poll.stop();
            return;
        }
        break;
    }
    m_settle.start();
}

void SwayOutputWatch::settle()
{
    std::vector<DesktopMonitor> now;
    try {
        ++m_reads;
        now = m_read();
    } catch (const AppError &) {
        return;
    }
    if (now == m_told)
        return;
    m_told = std::move(now);
    Q_EMIT changed();
}
