// SPDX-License-Identifier: GPL-3.0-or-later
// A tray host that starts after the program, as it often does at login: the icon docks when it
// comes, and the window shown for lack of a tray goes behind it. On a private X server and
// session bus, with real hosts of both kinds started by the test.

#include <QApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTest>

#include "MainFormFixture.h"
#include "gui/tray/NotificationIcon.h"
#include "system/PlatformTimer.h"

namespace {

// A tray host of either kind, started when the test says: trayer (XEmbed) or lxqt-panel
// (StatusNotifierItem, with the panel settings run-isolated.sh leaves for it).
class TrayHost
{
public:
    void start(const QString &kind)
    {
        if (kind == QStringLiteral("sni")) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg:/usr/share"));
            m_process.setProcessEnvironment(environment);
            m_process.start(QStringLiteral("lxqt-panel"), {});
        } else {
            m_process.start(QStringLiteral("trayer"),
                { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                    QStringLiteral("--height"), QStringLiteral("24") });
        }
        QVERIFY(m_process.waitForStarted());
    }
    ~TrayHost()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// The kind of host this run starts late (set by the test's registration): Qt picks the kind of
// icon once per process, as the program does, so each kind runs in a process of its own.
QString lateHostKind()
{
    return qEnvironmentVariable("TAPESTREL_TEST_LATE_HOST", QStringLiteral("xembed"));
}

// Whether the host really shows the program's icon: Qt's XEmbed icon window is embedded, or the
// item is registered with the StatusNotifierItem watcher.
bool hostShowsIcon(const QString &kind)
{
    if (kind == QStringLiteral("sni")) {
        QProcess dbus;
        dbus.start(QStringLiteral("dbus-send"),
            { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                QStringLiteral("string:RegisteredStatusNotifierItems") });
        dbus.waitForFinished();
        return dbus.readAllStandardOutput().contains("/StatusNotifierItem");
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible())
            return true;
    }
    return false;
}

// Stands in for the desktop's notification service on the test's private bus, and notes what it
// is asked to show.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList shown; // "summary|body"

public Q_SLOTS:
    // The D-Bus method of the notification service, by its name there.
    // NOLINTNEXTLINE(readability-identifier-naming)
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &, const QVariantMap &, int)
    {
        shown << summary + QLatin1Char('|') + body;
        return uint(shown.size());
    }
};

} // namespace

class TrayHostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTRY_VERIFY(!NotificationIcon::hostAvailable()); }
    void aHostWithinTheWaitTakesTheIconAndNoWindowShows();
    void aHostAfterTheWaitTakesTheWindowShownForLackOfOne();
    void withoutATrayAnUnattendedErrorIsADesktopNotification();
};

void TrayHostTest::aHostWithinTheWaitTakesTheIconAndNoWindowShows()
{
    // A wait far longer than the host takes to come.
    auto form = makeMainForm(freshSettingsFile(), QStringLiteral("/nonexistent/Tapestrel.html"), 60000);
    form->showWhenNoTray();
    QTest::qWait(1000);
    QVERIFY(!form->usesTray());
    QVERIFY(!form->isVisible());

    TrayHost host;
    host.start(lateHostKind());
    QTRY_VERIFY_WITH_TIMEOUT(form->usesTray(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(hostShowsIcon(lateHostKind()), 5000);
    QTest::qWait(3000);
    QVERIFY2(!form->isVisible(), "the window stays behind the icon");
}

void TrayHostTest::aHostAfterTheWaitTakesTheWindowShownForLackOfOne()
{
    // No wait: the window shows at once.
    auto form = makeMainForm(freshSettingsFile(), QStringLiteral("/nonexistent/Tapestrel.html"), 0);
    form->showWhenNoTray();
    QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), 6000);
    QVERIFY(!form->usesTray());

    TrayHost host;
    host.start(lateHostKind());
    QTRY_VERIFY_WITH_TIMEOUT(form->usesTray(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(hostShowsIcon(lateHostKind()), 5000);
    QTRY_VERIFY(!form->isVisible());
    // And it comes back from the icon.
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TrayHostTest::withoutATrayAnUnattendedErrorIsADesktopNotification()
{
    NotificationService service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &service, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    auto form = makeMainForm();
    form->AppendItem("Sea", "/pictures/sea.jpg", 0);
    form->SetActive(true);
    testDesktop().refuse = true;
    Q_EMIT form->Timer->timeout();
    QTRY_COMPARE(service.shown,
        QStringList { QStringLiteral("Tapestrel|Sea: The desktop refused /pictures/sea.jpg") });
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

QTEST_MAIN(TrayHostTest)
#include "tst_trayhost.moc"
