// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a Wayland session with no X server at all (sway without Xwayland): it
// starts on Qt's Wayland platform, shows its window, and rotates through sway's IPC; with
// waybar's StatusNotifierItem tray it sits behind its icon there, and one click on the icon
// shows the window.

#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "SwaySession.h"

namespace {

// Runs the built program inside a throwaway sway session and judges it from outside, by
// screenshots, swaymsg and D-Bus calls. The test writes pictures and a settings file first, since
// the program is started on them, then samples the output's centre until three pictures have
// followed each other. The tray row adds a private bus with waybar on it, and from then on the
// program and the helper tools share that bus's environment. In both rows the test ends by finding
// the window in sway's tree and asking the program to quit.
const QString Program = QStringLiteral(TAPESTREL_EXECUTABLE);
// The position here is the picture's number in the settings list, so the index shownColour()
// returns can be compared with the rotation order.
const QList<QColor> Colours { QColor(255, 0, 0), QColor(0, 192, 0), QColor(0, 0, 255) };

// Each channel may be off by up to 15, so a screenshot need not match to the bit. The three
// colours lie much further apart than that (red and green differ by 255 in the red channel), so a
// pixel fits at most one of them.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 16 && qAbs(qGreen(pixel) - colour.green()) < 16
        && qAbs(qBlue(pixel) - colour.blue()) < 16;
}

// Which of the colours the output shows at its centre; -1 for none of them.
int shownColour(const SwaySession &sway, const QByteArray &output)
{
    const QImage shot = sway.screenshot(output);
    // A failed screenshot counts like an unknown colour, so the polling loop simply tries again.
    if (shot.isNull())
        return -1;
    // The centre is well away from the bar, which waybar draws along the top edge.
    const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
    for (int i = 0; i < Colours.size(); ++i) {
        if (near(centre, Colours[i]))
            return i;
    }
    return -1;
}

// Waits at most ten seconds and ignores the exit code: a tool that could not start gives an empty
// array, which the polling callers read as "not yet". The environment decides which sway and which
// bus the tool talks to.
QByteArray run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// Gives sway's tree as raw JSON text. Callers search it as bytes, so their patterns must match
// swaymsg's spacing after the colons.
QByteArray swayTree(const QProcessEnvironment &environment)
{
    return run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") }, environment);
}

// The items waybar's watcher holds, as "service/path" (or a bare service), one a line.
QList<QByteArray> registeredItems(const QProcessEnvironment &environment)
{
    // The literal form prints values without quotes, so what remains beside the type words and
    // brackets are the items themselves.
    const QByteArray reply = run(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
            QStringLiteral("--dest=org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            QStringLiteral("string:org.kde.StatusNotifierWatcher"),
            QStringLiteral("string:RegisteredStatusNotifierItems") },
        environment);
    QList<QByteArray> items;
    // simplified() turns line breaks and runs of blanks into single spaces, so one split is
    // enough. A reply such as "variant array [ :1.7/StatusNotifierItem ]" leaves one item; an
    // empty reply splits into one empty word, which is dropped.
    for (const QByteArray &word : reply.simplified().split(' ')) {
        if (word != "variant" && word != "array" && word != "[" && word != "]" && !word.isEmpty())
            items << word;
    }
    return items;
}

// A private session bus and waybar on the sway, with only its tray: the StatusNotifierItem
// watcher and host that a sway user's bar provides. Both ended by process id.
class WaybarTray
{
public:
    // Starts the bus, then waybar on it, and returns once the tray host is registered, so that a
    // program started afterwards finds a tray. Failures do not throw: the caller must check
    // error() before using environment().
    explicit WaybarTray(const SwaySession &sway)
    {
        // Without forking, the daemon stays this object's child and the destructor can end it. It
        // prints its address on standard output, which is the first thing read from it.
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address=1") });
        if (!m_bus.waitForReadyRead(10000)) {
            m_error = QStringLiteral("dbus-daemon did not start");
            return;
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(m_bus.readLine().trimmed()));
        // The sway session's variables go in after the system's and replace them where both have
        // one.
        const QMap<QString, QString> session = sway.environment();
        for (auto it = session.begin(); it != session.end(); ++it)
            m_environment.insert(it.key(), it.value());
        // Removed after the merge, so that no X display is left for waybar or the program,
        // whichever side it came from.
        m_environment.remove(QStringLiteral("DISPLAY"));

        QFile config(m_dir.filePath(QStringLiteral("config")));
        config.open(QIODevice::WriteOnly);
        config.write(R"({ "layer": "top", "position": "top", "height": 30, "modules-left": [],
                          "modules-center": [], "modules-right": ["tray"] })");
        // Closing flushes both files to disk before waybar is started on them.
        config.close();
        QFile style(m_dir.filePath(QStringLiteral("style.css")));
        style.open(QIODevice::WriteOnly);
        style.write("window#waybar { background: #333333; }\n");
        style.close();
        QProcessEnvironment bar = m_environment;
        // GTK's accessibility bridge would start the accessibility bus on ours, which outlives it.
        bar.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_waybar.setProcessEnvironment(bar);
        m_waybar.setProcessChannelMode(QProcess::MergedChannels);
        m_waybar.start(QStringLiteral("waybar"),
            { QStringLiteral("-c"), config.fileName(), QStringLiteral("-s"), style.fileName() });
        if (!m_waybar.waitForStarted()) {
            m_error = QStringLiteral("waybar did not start: install the test packages (scripts/setup.sh)");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        // A started waybar is not yet a tray, so the watcher is asked until it reports a host. The
        // loop also ends early if waybar quits.
        while (clock.elapsed() < 10000 && m_waybar.state() == QProcess::Running) {
            const QByteArray host = run(QStringLiteral("dbus-send"),
                { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                    QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                    QStringLiteral("string:IsStatusNotifierHostRegistered") },
                m_environment);
            if (host.contains("boolean true"))
                return;
            // The wait runs the event loop, which lets m_waybar notice that its process has ended.
            QTest::qWait(100);
        }
        // Only the last 2000 bytes of waybar's merged output go into the message, where the reason
        // for a failure is likeliest to be.
        m_error = QStringLiteral("waybar's tray did not register a host: %1")
                      .arg(QString::fromLocal8Bit(m_waybar.readAll().right(2000)));
    }
    // Ends waybar before the bus it is connected to. Each gets five seconds to leave after
    // terminate() before it is killed, and the last wait collects the process, so none outlives
    // the test.
    ~WaybarTray()
    {
        for (QProcess *process : { &m_waybar, &m_bus }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
        }
    }
    WaybarTray(const WaybarTray &) = delete;
    WaybarTray &operator=(const WaybarTray &) = delete;

    QString error() const { return m_error; }
    // The session's variables with this bus in them.
    QProcessEnvironment environment() const { return m_environment; }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_waybar;
    QProcessEnvironment m_environment;
    QString m_error;
};

} // namespace

// One test run once per data row; each run has a sway of its own.
class WaylandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutXwayland_data();
    void runsWithoutXwayland();
};

void WaylandTest::runsWithoutXwayland_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("no tray") << false;
    QTest::newRow("waybar's tray") << true;
}

void WaylandTest::runsWithoutXwayland()
{
    QFETCH(bool, tray);
    SwaySession sway;
    QVERIFY2(sway.error().isEmpty(), qPrintable(sway.error()));
    const QList<QByteArray> outputs = sway.outputs();
    QVERIFY(!outputs.isEmpty());

    // Three single-colour pictures, a tick every second.
    QByteArray list;
    // The entry for i = 1 reads "1"="2,<folder>/picture 1.png!Picture 1": the number is the key,
    // and the file path stands between the comma and the exclamation mark.
    for (int i = 0; i < Colours.size(); ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Colours[i]);
        const QString file = QString::fromLocal8Bit(sway.folder()) + QStringLiteral("/picture %1.png").arg(i);
        QVERIFY(image.save(file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        list += "\"" + QByteArray::number(i) + "\"=\"2," + file.toUtf8() + "!Picture " + QByteArray::number(i)
            + "\"\n";
    }
    const QString settings
        = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
    // Opening a file for writing does not create its folders.
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With "Random" at 0 the pictures come in list order, which the step checks below depend on.
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"1\"\n"
               "\"Interval\"=\"1\"\n\"Random\"=\"0\"\n\"Current\"=\"0\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    // The text must be on disk before the program starts and reads it.
    file.close();

    // As a Wayland login has it: no DISPLAY, and Qt left to pick its platform.
    std::optional<WaybarTray> waybar;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (tray) {
        // Built in place, as WaybarTray cannot be copied or moved. Being declared before the
        // program's QProcess, it is destroyed after it, so the bus and tray outlast the program
        // even when a check fails early.
        waybar.emplace(sway);
        QVERIFY2(waybar->error().isEmpty(), qPrintable(waybar->error()));
        environment = waybar->environment();
    }
    // Cleared before the session's variables go in, so that sway's own values are the ones that
    // stay.
    for (const char *name : { "DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const QMap<QString, QString> session = sway.environment();
    for (auto it = session.begin(); it != session.end(); ++it)
        environment.insert(it.key(), it.value());
    QProcess program;
    program.setProcessEnvironment(environment);
    // The program's error output shows up in the test's log, which helps when a check fails.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {});
    QVERIFY(program.waitForStarted());

    // Rotation: the output shows each picture in turn.
    QList<int> seen;
    QElapsedTimer clock;
    clock.start();
    // Notes a colour only when it differs from the last one noted. A picture caught by several
    // samples thus counts once, and an unreadable sample in between changes nothing.
    while (seen.size() < 3 && clock.elapsed() < 15000 && program.state() == QProcess::Running) {
        const int shown = shownColour(sway, outputs.first());
        if (shown >= 0 && (seen.isEmpty() || seen.last() != shown))
            seen << shown;
        QTest::qWait(100);
    }
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY2(seen.size() >= 3, qPrintable(QStringLiteral("%1 pictures seen").arg(seen.size())));
    // Any picture may be seen first, but each step must go one forward, wrapping at the end: from
    // 2 to 0 gives (0 - 2 + 3) % 3 = 1, while a step back from 0 to 2 gives 5 % 3 = 2 and fails.
    QCOMPARE((seen[1] - seen[0] + 3) % 3, 1);
    QCOMPARE((seen[2] - seen[1] + 3) % 3, 1);

    if (tray) {
        // Behind its icon in waybar's tray, with no window; one click (waybar calls Activate on
        // the item, as here) shows the window.
        QList<QByteArray> items;
        // The assignment sits inside the condition so that each try asks the watcher afresh and
        // the last answer stays in items.
        QTRY_VERIFY2_WITH_TIMEOUT(!(items = registeredItems(environment)).isEmpty(),
            "no StatusNotifierItem registered with waybar's watcher", 10000);
        QCOMPARE(items.size(), 1);
        QVERIFY2(!swayTree(environment).contains("org.orvendale.Tapestrel"), "a window before the click");
        // Splits at the first slash: ":1.7/StatusNotifierItem" gives service ":1.7" and path
        // "/StatusNotifierItem". A bare service has no slash and gets the usual path.
        const qsizetype slash = items.first().indexOf('/');
        const QByteArray service = slash < 0 ? items.first() : items.first().left(slash);
        const QByteArray path = slash < 0 ? QByteArray("/StatusNotifierItem") : items.first().mid(slash);
        QProcess click;
        click.setProcessEnvironment(environment);
        click.start(QStringLiteral("dbus-send"),
            { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=") + QString::fromLatin1(service), QString::fromLatin1(path),
                QStringLiteral("org.kde.StatusNotifierItem.Activate"), QStringLiteral("int32:320"),
                QStringLiteral("int32:15") });
        QVERIFY(click.waitForFinished(10000));
        // Since dbus-send waits for the reply, exit code 0 means that the item answered the call
        // without an error.
        QVERIFY2(click.exitCode() == 0, click.readAllStandardError().constData());
    }

    // The window is shown (at once without a tray), as a Wayland window of sway's.
    QByteArray windows;
    QTRY_VERIFY_WITH_TIMEOUT(
        (windows = swayTree(environment)).contains("\"app_id\": \"org.orvendale.Tapestrel\""), 10000);
    // Sway names the protocol behind each window, so this tells a native Wayland window from an X
    // one.
    QVERIFY2(windows.contains("\"shell\": \"xdg_shell\""), windows.constData());

    // The program must answer the termination signal with an orderly exit, not just disappear.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// The test opens no window itself, so it needs no display; QImage works without a GUI application.
QTEST_GUILESS_MAIN(WaylandTest)
#include "tst_wayland.moc"
