// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance line carrying requests: an in-process primary, and senders as a second
// start would be (SingleInstance::send, in a thread of their own) or as somebody else would be
// (a raw socket that does not keep to the rules).

#include <cstdio>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "NoAppError.h"
#include "WithoutOverridingModes.h"
#include "system/AppError.h"
#include "system/SingleInstance.h"

namespace {

QProcessEnvironment environmentFor(const QString &configHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return environment;
}

// SingleInstance::send blocks; the primary answers from this thread's event loop meanwhile.
SingleInstance::Delivery sendWhileServing(
    const QProcessEnvironment &environment, const QByteArray &request, int timeoutMs = 5000)
{
    std::future<SingleInstance::Delivery> sent = std::async(
        std::launch::async, [&] { return SingleInstance::send(environment, request, timeoutMs); });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return sent.get();
}

// A raw connection to the socket: writes bytes, then reads until the other end closes the line
// (or two seconds pass). Gives what came back, or nothing when the line was cut off unanswered.
QByteArray rawExchange(const QString &socketPath, const QByteArray &bytes)
{
    std::future<QByteArray> exchanged = std::async(std::launch::async, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QByteArray reply;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            timeval timeout { 2, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
            char buffer[256];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                reply.append(buffer, got);
        }
        ::close(fd);
        return reply;
    });
    while (exchanged.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return exchanged.get();
}

// A connection to the socket that has not been spoken on yet; -1 when it cannot be made.
int connectTo(const QString &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the line of fd (a read finds its end).
bool closedByPeer(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    char byte;
    return ::poll(&entry, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK) == 0;
}

// The descriptors this process holds.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Run as another user by the test itself: sends one request line, prints what came back.
int sendAsPeer(const char *socketPath, const char *request)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, socketPath, sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 2;
    }
    const QByteArray line = QByteArray(request) + '\n';
    (void)::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    char buffer[256];
    ssize_t got;
    std::fputs("reply:", stdout);
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        std::fwrite(buffer, 1, size_t(got), stdout);
    return 0;
}

} // namespace

class RequestLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void requestsAreAnsweredWhole_data();
    void requestsAreAnsweredWhole();
    void showStillWorksBesideRequests();
    void requestsBreakingTheRulesAreCutOff_data();
    void requestsBreakingTheRulesAreCutOff();
    void otherUsersAreCutOff();
    void noCopy_data();
    void noCopy();
    void aCopyThatDoesNotAnswer();
    void silentPeersAreCutOff_data();
    void silentPeersAreCutOff();
    void aFloodOfSilentPeersIsBounded();
    void aFolderWeMayNotWriteIn_data();
    void aFolderWeMayNotWriteIn();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<SingleInstance> m_primary;
    QByteArrayList m_handled;

    QString socketPath() const { return m_primary->folder() + QStringLiteral("/Tapestrel.socket"); }
    void startPrimary(const QString &configHome)
    {
        m_primary = std::make_unique<SingleInstance>(environmentFor(configHome));
        QVERIFY_NO_APP_ERROR(QCOMPARE(m_primary->acquire(), SingleInstance::Role::Primary));
        m_primary->setRequestHandler([this](const QByteArray &request) -> QByteArray {
            m_handled << request;
            if (request == "long")
                return QByteArray(100000, 'x') + '\n';
            if (request == "unknown")
                return {};
            return "ok\n" + request + '\n';
        });
    }
};

void RequestLineTest::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    m_handled.clear();
    startPrimary(m_config->path());
}

void RequestLineTest::cleanup()
{
    m_primary.reset();
}

void RequestLineTest::requestsAreAnsweredWhole_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("short") << QByteArray("next") << QByteArray("ok\nnext\n");
    // Larger than any socket buffer: the line closes only once all of it is out.
    QTest::newRow("reply of 100,000 bytes") << QByteArray("long") << QByteArray(100000, 'x') + '\n';
    QTest::newRow("longest request") << QByteArray(SingleInstance::MaxRequestLength, 'r')
                                     << "ok\n" + QByteArray(SingleInstance::MaxRequestLength, 'r') + '\n';
}

void RequestLineTest::requestsAreAnsweredWhole()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    const SingleInstance::Delivery delivery = sendWhileServing(environmentFor(m_config->path()), request);
    QCOMPARE(delivery.outcome, SingleInstance::Delivery::Outcome::Answered);
    QCOMPARE(delivery.reply, reply);
    QCOMPARE(m_handled, QByteArrayList { request });
}

void RequestLineTest::showStillWorksBesideRequests()
{
    QSignalSpy shown(m_primary.get(), &SingleInstance::showRequested);
    SingleInstance second(environmentFor(m_config->path()));
    QVERIFY_NO_APP_ERROR(QCOMPARE(second.acquire(), SingleInstance::Role::Secondary));
    std::future<bool> asked = std::async(std::launch::async, [&] { return second.requestShow(5000); });
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY(asked.get());
    QVERIFY(m_handled.isEmpty());
}

void RequestLineTest::requestsBreakingTheRulesAreCutOff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one byte over the limit") << QByteArray(SingleInstance::MaxRequestLength + 1, 'r') + '\n';
    QTest::newRow("a megabyte without a line feed") << QByteArray(1 << 20, 'r');
    QTest::newRow("a request the handler does not know") << QByteArray("unknown\n");
}

void RequestLineTest::requestsBreakingTheRulesAreCutOff()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(rawExchange(socketPath(), bytes), QByteArray());
    // Nothing of it reached the handler but a whole line it could refuse; the line still serves.
    QVERIFY(m_handled.isEmpty() || m_handled == QByteArrayList { "unknown" });
    const SingleInstance::Delivery delivery = sendWhileServing(environmentFor(m_config->path()), "status");
    QCOMPARE(delivery.outcome, SingleInstance::Delivery::Outcome::Answered);
    QCOMPARE(delivery.reply, QByteArray("ok\nstatus\n"));
}

void RequestLineTest::otherUsersAreCutOff()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run a process as another user");
    // A folder they can reach, with the socket opened to them: only the check of the peer is left
    // in their way.
    QTemporaryDir shared(QStringLiteral("/tmp/tapestrel-line-XXXXXX"));
    QVERIFY(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    m_primary.reset();
    startPrimary(shared.path());
    ::chmod(QFile::encodeName(m_primary->folder()).constData(), 0711);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0777);

    const auto sendAs = [&](const QStringList &user) {
        QProcess peer;
        peer.start(QStringLiteral("setpriv"),
            user
                + QStringList { QCoreApplication::applicationFilePath(), QStringLiteral("--send-as-peer"),
                    socketPath(), QStringLiteral("next") });
        while (!peer.waitForFinished(5))
            QCoreApplication::processEvents();
        return peer.readAllStandardOutput() + peer.readAllStandardError();
    };
    const QByteArray theirs = sendAs({ QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
        QStringLiteral("--clear-groups") });
    if (!theirs.startsWith("reply:"))
        QSKIP(("uid 65534 cannot run the test from here: " + theirs).constData());
    QCOMPARE(theirs, QByteArray("reply:"));
    QVERIFY(m_handled.isEmpty());
    // The same way, as ourselves: answered.
    QCOMPARE(sendAs({ QStringLiteral("--reuid=0") }), QByteArray("reply:ok\nnext\n"));
}

void RequestLineTest::noCopy_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("none ever ran") << "fresh";
    QTest::newRow("one was killed and left its socket") << "stale";
    QTest::newRow("the folder belongs to another user") << "foreign";
}

void RequestLineTest::noCopy()
{
    QFETCH(QString, situation);
    QTemporaryDir config;
    const QString folder = config.path() + QStringLiteral("/Orvendale");
    if (situation == QStringLiteral("stale")) {
        // A socket file nobody listens on, as a copy killed with SIGKILL leaves it.
        QVERIFY(QDir().mkpath(folder));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path,
            QFile::encodeName(folder + QStringLiteral("/Tapestrel.socket")).constData(),
            sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(fd, 1), 0);
        ::close(fd);
    } else if (situation == QStringLiteral("foreign")) {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        // Our own copy listens there, but the folder is not ours: it is not spoken to.
        m_primary.reset();
        startPrimary(config.path());
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    const SingleInstance::Delivery delivery = sendWhileServing(environmentFor(config.path()), "next");
    QCOMPARE(delivery.outcome, SingleInstance::Delivery::Outcome::NotRunning);
    QVERIFY(m_handled.isEmpty());
    // Asking creates nothing.
    if (situation == QStringLiteral("fresh"))
        QVERIFY(!QFileInfo::exists(folder));
}

void RequestLineTest::aCopyThatDoesNotAnswer()
{
    // Somebody listens but never answers (a copy stopped with SIGSTOP): the sender gives up at
    // its deadline.
    QTemporaryDir config;
    const QString folder = config.path() + QStringLiteral("/Orvendale");
    QVERIFY(QDir().mkpath(folder));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(folder + QStringLiteral("/Tapestrel.socket")).constData(),
        sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(fd, 1), 0);
    const SingleInstance::Delivery delivery
        = SingleInstance::send(environmentFor(config.path()), "next", 300);
    ::close(fd);
    QCOMPARE(delivery.outcome, SingleInstance::Delivery::Outcome::NoAnswer);
}

void RequestLineTest::silentPeersAreCutOff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("half a line") << QByteArray("nex");
}

void RequestLineTest::silentPeersAreCutOff()
{
    // A peer that never finishes its line is not kept: the primary closes it after its deadline.
    QFETCH(QByteArray, bytes);
    const int fd = connectTo(socketPath());
    QVERIFY(fd >= 0);
    (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    QTest::qWait(SingleInstance::RequestTimeoutMs / 2);
    QVERIFY2(!closedByPeer(fd), "cut off before its deadline");
    QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(fd), SingleInstance::RequestTimeoutMs * 3);
    ::close(fd);
    QVERIFY(m_handled.isEmpty());
}

void RequestLineTest::aFloodOfSilentPeersIsBounded()
{
    // Many more silent connections than the primary serves at once: it holds no more than its
    // limit of them, and a request sent in the middle of the flood is still answered.
    constexpr int Flood = 500;
    const int before = openDescriptors();
    QList<int> flood;
    for (int i = 0; i < Flood; ++i) {
        const int fd = connectTo(socketPath());
        if (fd >= 0)
            flood << fd;
        if (i % 50 == 0)
            QTest::qWait(10);
    }
    QTest::qWait(200);
    QVERIFY2(flood.size() > SingleInstance::MaxPeers * 2, qPrintable(QString::number(flood.size())));
    const int served = openDescriptors() - before - int(flood.size());
    QVERIFY2(served <= SingleInstance::MaxPeers + 2, qPrintable(QStringLiteral("%1 peers held").arg(served)));

    const SingleInstance::Delivery delivery = sendWhileServing(environmentFor(m_config->path()), "status");
    QCOMPARE(delivery.outcome, SingleInstance::Delivery::Outcome::Answered);
    QCOMPARE(delivery.reply, QByteArray("ok\nstatus\n"));
    for (const int fd : std::as_const(flood))
        ::close(fd);
}

void RequestLineTest::aFolderWeMayNotWriteIn_data()
{
    QTest::addColumn<bool>("lockFileLeft");
    QTest::newRow("no lock file") << false;
    QTest::newRow("a lock file from when it was writable") << true;
}

void RequestLineTest::aFolderWeMayNotWriteIn()
{
    // A managed home: the settings folder is 0500. One copy still runs, and only one.
    QFETCH(bool, lockFileLeft);
    QTemporaryDir config;
    const QString folder = config.path() + QStringLiteral("/Orvendale");
    QVERIFY(QDir().mkpath(folder));
    if (lockFileLeft) {
        SingleInstance earlier(environmentFor(config.path()));
        QVERIFY_NO_APP_ERROR(QCOMPARE(earlier.acquire(), SingleInstance::Role::Primary));
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    const WithoutOverridingModes asAUser;

    SingleInstance first(environmentFor(config.path()));
    SingleInstance::Role role {};
    try {
        role = first.acquire();
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(role, SingleInstance::Role::Primary);
    SingleInstance second(environmentFor(config.path()));
    QVERIFY_NO_APP_ERROR(QCOMPARE(second.acquire(), SingleInstance::Role::Secondary));
    second.release();
    first.release();
    QVERIFY_NO_APP_ERROR(QCOMPARE(second.acquire(), SingleInstance::Role::Primary));

    // A copy that finds the folder writable again meets the one that could not write there.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    SingleInstance third(environmentFor(config.path()));
    QVERIFY_NO_APP_ERROR(QCOMPARE(third.acquire(), SingleInstance::Role::Secondary));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--send-as-peer") == 0)
        return sendAsPeer(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    RequestLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_request_line.moc"
