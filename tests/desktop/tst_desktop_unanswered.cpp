// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop parts that take a call and never answer (a process that owns its name on the session
// bus and is stopped; a socket that takes requests and never replies): the program gives up
// within its bound, with an error that names the part, and a notification is sent without
// waiting at all.

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "LoopGaps.h"
#include "ManualTimer.h"
#include "PictureFixtures.h"
#include "PrivateXServer.h"
#include "SessionBus.h"
#include "core/Core.h"
#include "desktop/DesktopCall.h"
#include "desktop/DesktopSelector.h"
#include "desktop/DesktopWorker.h"
#include "desktop/LxdeDesktop.h"
#include "desktop/SwayDesktop.h"
#include "desktop/SwaybgDesktop.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"
#include "system/DesktopNotifications.h"

namespace {

// Run by the test itself: takes the names on the session bus, says so, and stops.
int ownNamesAndStop(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (int i = 2; i < argc; ++i) {
        if (!bus.registerService(QString::fromLatin1(argv[i]))) {
            std::fprintf(stderr, "cannot own %s\n", argv[i]);
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    ::raise(SIGSTOP);
    return 0;
}

// A socket at Path that takes connections and requests (the system queues them) and never
// answers, as a desktop part that has stopped leaves its socket. Returns its descriptor.
int listenSilently(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool stopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
}

const QStringList Names { QStringLiteral("org.kde.plasmashell"), QStringLiteral("org.xfce.Xfconf"),
    QStringLiteral("org.pcmanfm.PCManFM"), QStringLiteral("org.freedesktop.Notifications"),
    QStringLiteral("ca.desrt.dconf") };

} // namespace

class TestDesktopUnanswered : public QObject
{
    Q_OBJECT

    QProcess m_standIn;
    // sway's IPC socket and LXDE's pcmanfm socket as the part leaves it when it has stopped.
    QTemporaryDir m_folder;
    QByteArray m_swaySocket;
    int m_silentSway = -1;
    int m_silentPcmanfm = -1;
    // A Wayland compositor's socket, for our swaybg.
    QByteArray m_waylandSocket;
    int m_silentWayland = -1;
    // pcmanfm's own command hands the picture over its socket and ends; it needs an X server
    // to start, and its socket's name comes from the display's.
    std::optional<PrivateXServer> m_x;
    bool m_hadDisplay = false;
    QByteArray m_display;

    SessionEnvironment lxdeSession() const
    {
        return { { QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXDE") },
            { QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_x->display()) },
            { QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR") },
            { QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")) },
            { QStringLiteral("XDG_CACHE_HOME"), m_folder.filePath(QStringLiteral("cache")) },
            { QStringLiteral("HOME"), qEnvironmentVariable("HOME") } };
    }

    std::unique_ptr<Desktop> desktopFor(const QString &currentDesktop) const
    {
        if (currentDesktop == u"sway")
            return std::make_unique<SwayDesktop>(m_swaySocket);
        if (currentDesktop == u"LXDE")
            return selectDesktop(lxdeSession());
        if (currentDesktop == u"labwc")
            return std::make_unique<SwaybgDesktop>(QStringLiteral("labwc"),
                QMap<QString, QString> {
                    { QStringLiteral("WAYLAND_DISPLAY"), QString::fromLocal8Bit(m_waylandSocket) },
                    { QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR") } });
        return selectDesktop({ { QStringLiteral("XDG_CURRENT_DESKTOP"), currentDesktop },
            { QStringLiteral("KDE_SESSION_VERSION"),
                currentDesktop == u"KDE" ? QStringLiteral("5") : QString() },
            { QStringLiteral("HOME"), qEnvironmentVariable("HOME") } });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_swaySocket = QFile::encodeName(m_folder.filePath(QStringLiteral("sway-ipc.sock")));
        m_silentSway = listenSilently(m_swaySocket);
        QVERIFY(m_silentSway >= 0);
        m_x.emplace(QSize(320, 240));
        QVERIFY2(!m_x->display().isEmpty(), qPrintable(m_x->error()));
        m_silentPcmanfm = listenSilently(QFile::encodeName(pcmanfmSocketFile(lxdeSession())));
        QVERIFY(m_silentPcmanfm >= 0);
        m_waylandSocket = QFile::encodeName(m_folder.filePath(QStringLiteral("wayland-silent")));
        m_silentWayland = listenSilently(m_waylandSocket);
        QVERIFY(m_silentWayland >= 0);

        m_standIn.start(
            QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--own") } + Names);
        QVERIFY(m_standIn.waitForReadyRead(10000));
        QCOMPARE(m_standIn.readAllStandardOutput(), QByteArray("ready\n"));
        QTRY_VERIFY(stopped(m_standIn.processId()));
    }

    // pcmanfm's command takes the display from its environment: the LXDE rows give it the test's.
    void init()
    {
        m_hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
        m_display = qgetenv("DISPLAY");
        if (qstrcmp(QTest::currentDataTag(), "LXDE") == 0)
            qputenv("DISPLAY", m_x->display());
    }

    void cleanup()
    {
        if (m_hadDisplay)
            qputenv("DISPLAY", m_display);
        else
            qunsetenv("DISPLAY");
    }

    void cleanupTestCase()
    {
        ::close(m_silentSway);
        ::close(m_silentPcmanfm);
        ::close(m_silentWayland);
        ::kill(pid_t(m_standIn.processId()), SIGKILL);
        m_standIn.waitForFinished();
        // The settings the stopped stand-in held are sent again, and the private bus starts a real
        // dconf-service for them: it would outlive the test and keep its output open.
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        const QString dconf = QStringLiteral("ca.desrt.dconf");
        QElapsedTimer clock;
        clock.start();
        while (!bus->isServiceRegistered(dconf) && clock.elapsed() < 5000)
            QTest::qWait(50);
        if (const QDBusReply<uint> pid = bus->servicePid(dconf); pid.isValid() && pid.value() > 0)
            ::kill(pid_t(pid.value()), SIGTERM);
    }

    void wallpaperCallsGiveUp_data()
    {
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<QString>("said"); // what the error says of the part
        QTest::newRow("Plasma") << "KDE"
                                << noAnswerMessage(
                                       QStringLiteral("KDE Plasma's desktop shell (plasmashell)"));
        QTest::newRow("XFCE") << "XFCE"
                              << noAnswerMessage(QStringLiteral("XFCE's settings service (xfconfd)"));
        QTest::newRow("LXQt") << "LXQt" << noAnswerMessage(QStringLiteral("LXQt's desktop (pcmanfm-qt)"));
        // dconf's service keeps the write: GSettings' own wait for it has no limit.
        QTest::newRow("GNOME") << "GNOME"
                               << noAnswerMessage(QStringLiteral("GNOME's settings service (dconf)"));
        QTest::newRow("sway") << "sway" << noAnswerMessage(QStringLiteral("sway"));
        // Our swaybg on a wlroots desktop: the compositor is asked for a round trip first.
        QTest::newRow("swaybg") << "labwc"
                                << noAnswerMessage(QStringLiteral("The Wayland compositor at %1")
                                                       .arg(QString::fromLocal8Bit(m_waylandSocket)));
        // pcmanfm's command ends once it has written the request; the desktop never takes it.
        QTest::newRow("LXDE") << "LXDE"
                              << QStringLiteral(
                                     "LXDE's desktop did not take \"%1\" as the wallpaper within 5 s")
                                     .arg(QString::fromUtf8(testPicture("sea.jpg")));
    }

    void wallpaperCallsGiveUp()
    {
        QFETCH(QString, currentDesktop);
        QFETCH(QString, said);
        const std::unique_ptr<Desktop> desktop = desktopFor(currentDesktop);
        QElapsedTimer clock;
        clock.start();
        try {
            SetWallpaper(*desktop, testPicture("sea.jpg"), WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(said), qPrintable(error.message()));
        }
        // The bound, with room for a slow machine; the bus's own default is 25 s.
        QVERIFY2(clock.elapsed() < DesktopCallTimeoutMs + 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // The same parts, asked through the desktop's worker as the window asks them: its loop goes on
    // answering while the part keeps the call, and Next still ends in the part's silence.
    void theLoopAnswersMeanwhile_data() { wallpaperCallsGiveUp_data(); }

    void theLoopAnswersMeanwhile()
    {
        QFETCH(QString, currentDesktop);
        QFETCH(QString, said);
        DesktopWorker worker(desktopFor(currentDesktop));
        WorkerDesktop desktop(worker);
        QRandomGenerator random(1);
        ManualTimer timer;
        Core core({ QString(), &desktop, &random, &timer, &worker });
        core.collection.AppendItem("Sea", testPicture("sea.jpg"), WallpaperStyle::Center);
        core.collection.setCurrent(0);
        QSignalSpy shown(&core.rotation, &Rotation::shown);

        const LoopGaps gaps;
        try {
            core.rotation.nextPicture();
            QFAIL("no error");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(said), qPrintable(error.message()));
        }
        QCOMPARE(shown.size(), 0);
        QVERIFY2(gaps.longest() < 500, qPrintable(QString::number(gaps.longest())));
    }

    void notificationsDoNotWait()
    {
        QElapsedTimer clock;
        clock.start();
        DesktopNotifications().show(QStringLiteral("Tapestrel"), QStringLiteral("A problem"));
        DesktopNotifications().show(QStringLiteral("Tapestrel"), QStringLiteral("Another problem"));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--own") == 0)
        return ownNamesAndStop(argc, argv);
    ensurePrivateSessionBus(argc, argv);
    QCoreApplication app(argc, argv);
    TestDesktopUnanswered test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_unanswered.moc"
