// SPDX-License-Identifier: GPL-3.0-or-later
// Commands from outside against the real program, as a desktop's shortcut or a script sends them:
// tapestrel --next, ... (run without a display) and the D-Bus interface, on a private X server
// with a window manager and a tray host. What each changes is read where the user sees it: the
// X root's pixels, --status, the settings file.

#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "ProgramFixture.h"
#include "RunWithoutDisplay.h"

namespace {

const QString Service = QStringLiteral("org.orvendale.Tapestrel");
const QString ObjectPath = QStringLiteral("/org/orvendale/Tapestrel");
const QString Interface = QStringLiteral("org.orvendale.Tapestrel1");

// Entry i shows Colours[i], stretched over the whole screen.
const QStringList Colours { QStringLiteral("#FF0000"), QStringLiteral("#00C000"), QStringLiteral("#0000FF") };
const QString NoPicture = QStringLiteral("#404040");
// Entry 1's name holds a line feed and a backslash (as the settings file writes them).
const QByteArrayList StoredNames { "Red", "Gr\\neen\\\\", "Blue" };
const QByteArrayList Names { "Red", "Gr\neen\\", "Blue" };

using Answer = ProgramAnswer;

// A command as a shortcut runs it: no display, no session bus.
Answer command(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return runWithoutDisplay(Program, arguments, environment, 30000);
}

QString settingsPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Orvendale/Tapestrel.reg"));
}

QByteArray settingsText()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The list's part of the settings file.
QByteArray storedList()
{
    const QByteArray text = settingsText();
    const qsizetype at = text.indexOf("\\List]");
    return at < 0 ? QByteArray() : text.mid(at);
}

QVariant busProperty(const QString &name)
{
    QDBusInterface properties(Service, ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QDBusConnection::sessionBus());
    const QDBusReply<QDBusVariant> reply = properties.call(QStringLiteral("Get"), Interface, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

QString visibleWindow(const QString &title)
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title })
        .trimmed();
}

} // namespace

// What the running copy says on the bus about its properties.
class ChangeRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QVariantMap> changes;
public Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == Interface)
            changes << changed;
    }
};

class ControlProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void commandsChangeWhatIsShown_data();
    void commandsChangeWhatIsShown();
    void statusPrintsTheShownPicture();
    void busInterfaceIsIntrospectable();
    void emptyListRefuses_data();
    void emptyListRefuses();
    void aPictureThatCannotBeShownIsRefused();
    void refusedWhileADialogWaits_data();
    void refusedWhileADialogWaits();
    void aKilledCopyIsNotRunning();
    void withoutASessionBus();
    void floodLeavesItResponsiveAndTheSettingsWhole();
    void eachMonitorItsPictureWhileMonitorsComeAndGo();

private:
    QTemporaryDir m_pictures;
    std::unique_ptr<QProcess> m_program;
    QStringList m_files;

    void writeSettings(bool enabled, int entries, bool perMonitor = false);
    bool start(bool enabled = false, int entries = 3, bool sessionBus = true, bool perMonitor = false);
    bool stop();
    // Sends a command by the command line or as a D-Bus method; true when it was done.
    Answer send(const QString &via, const QString &verb);
};

void ControlProgramTest::initTestCase()
{
    QVERIFY(m_pictures.isValid());
    for (qsizetype i = 0; i < Colours.size(); ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(Colours[i]));
        m_files << m_pictures.filePath(QStringLiteral("picture %1.bmp").arg(i));
        QVERIFY(image.save(m_files.last()));
    }
    // A copy has run on this display before, as on a user's: a new X server's empty root is
    // given the current entry at once (the first start shows it), and from then on the record of
    // what it showed stays on the root, so each test starts from the same state.
    QVERIFY(start());
    QVERIFY2(waitForRootColour(Colours[0], 10000), qPrintable(rootColour()));
    QVERIFY(stop());
}

void ControlProgramTest::cleanup()
{
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished();
    }
    m_program.reset();
    QFile::remove(settingsPath());
}

void ControlProgramTest::writeSettings(bool enabled, int entries, bool perMonitor)
{
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\""
        + QByteArray(enabled ? "1" : "0")
        + "\"\n\"Interval\"=\"3600\"\n\"Random\"=\"0\"\n\"Current\"=\"0\"\n\"PerMonitor\"=\""
        + QByteArray(perMonitor ? "1" : "0")
        + "\"\n\n"
          "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n";
    for (int i = 0; i < entries; ++i)
        text
            += "\"" + QByteArray::number(i) + "\"=\"2," + m_files[i].toUtf8() + "!" + StoredNames[i] + "\"\n";
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

bool ControlProgramTest::start(bool enabled, int entries, bool sessionBus, bool perMonitor)
{
    // A root of none of the pictures' colours: a copy of before may have left its own.
    QProcess::execute(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), NoPicture });
    writeSettings(enabled, entries, perMonitor);
    m_program = std::make_unique<QProcess>();
    m_program->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!sessionBus) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_program->setProcessEnvironment(environment);
    }
    m_program->start(Program, {});
    if (!m_program->waitForStarted())
        return false;
    // Ready once it answers on both ways in.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (command({ QStringLiteral("--status") }).status == 0
            && QDBusConnection::sessionBus().interface()->isServiceRegistered(Service) == sessionBus)
            return true;
        QTest::qWait(100);
    }
    return false;
}

bool ControlProgramTest::stop()
{
    // As the session's end does: Exit, which saves.
    m_program->terminate();
    return m_program->waitForFinished(15000) && m_program->exitCode() == 0;
}

Answer ControlProgramTest::send(const QString &via, const QString &verb)
{
    if (via == QStringLiteral("command line"))
        return command({ QStringLiteral("--") + verb });
    QDBusInterface control(Service, ObjectPath, Interface, QDBusConnection::sessionBus());
    const QDBusMessage reply = control.call(verb.left(1).toUpper() + verb.mid(1));
    Answer answer;
    answer.status = reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
    if (reply.type() == QDBusMessage::ErrorMessage)
        answer.err = (reply.errorName() + QLatin1Char(' ') + reply.errorMessage()).toUtf8();
    return answer;
}

void ControlProgramTest::commandsChangeWhatIsShown_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<QStringList>("verbs");
    QTest::addColumn<int>("shown"); // the entry on the root at the end, -1 for none of ours
    QTest::addColumn<bool>("active");

    // From rotation off on entry 0 (of 3, cyclic order), nothing shown yet.
    for (const QString &via : { QStringLiteral("command line"), QStringLiteral("D-Bus") }) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(via), name) << via;
        };
        row("next") << QStringList { "next" } << 1 << false;
        row("next twice") << QStringList { "next", "next" } << 2 << false;
        // The history: Previous goes back to the picture shown before.
        row("next, next, previous") << QStringList { "next", "next", "previous" } << 1 << false;
        row("resume") << QStringList { "resume" } << 0 << true;
        row("resume, pause") << QStringList { "resume", "pause" } << 0 << false;
        row("pause while off") << QStringList { "pause" } << -1 << false;
        row("resume while on") << QStringList { "resume", "resume" } << 0 << true;
        row("toggle") << QStringList { "toggle" } << 0 << true;
        row("toggle twice") << QStringList { "toggle", "toggle" } << 0 << false;
        row("next while on") << QStringList { "resume", "next" } << 1 << true;
    }
}

void ControlProgramTest::commandsChangeWhatIsShown()
{
    QFETCH(QString, via);
    QFETCH(QStringList, verbs);
    QFETCH(int, shown);
    QFETCH(bool, active);

    QVERIFY(start());
    const QString before = rootColour();
    QCOMPARE(before, NoPicture);
    ChangeRecorder recorder;
    QVERIFY(QDBusConnection::sessionBus().connect(Service, ObjectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), &recorder,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

    for (const QString &verb : std::as_const(verbs)) {
        const Answer answer = send(via, verb);
        QVERIFY2(answer.status == 0, qPrintable(verb + QStringLiteral(": ") + QString::fromUtf8(answer.err)));
        QCOMPARE(answer.out, QByteArray());
    }

    // On the screen.
    if (shown >= 0)
        QVERIFY2(waitForRootColour(Colours[shown], 5000), qPrintable(rootColour()));
    else
        QCOMPARE(rootColour(), before);
    // In the status, on both ways in.
    const Answer status = command({ QStringLiteral("--status"), QStringLiteral("--json") });
    QCOMPARE(status.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(status.out).object();
    QCOMPARE(json.value(QStringLiteral("active")).toBool(), active);
    QCOMPARE(busProperty(QStringLiteral("Active")).toBool(), active);
    const QString file = shown >= 0 ? m_files[shown] : QString();
    QCOMPARE(json.value(QStringLiteral("file")).toString(), file);
    QCOMPARE(busProperty(QStringLiteral("File")).toString(), file);
    // Told on the bus as it changed.
    const auto told = [&recorder](const QString &name) {
        QVariant value;
        for (const QVariantMap &change : std::as_const(recorder.changes))
            value = change.value(name, value);
        return value;
    };
    if (shown >= 0)
        QTRY_COMPARE(told(QStringLiteral("File")).toString(), file);
    if (verbs.contains(QStringLiteral("resume")) || verbs.contains(QStringLiteral("toggle")))
        QTRY_COMPARE(told(QStringLiteral("Active")).toBool(), active);
    // Switching saves, as the on/off button does, while the program goes on.
    QTRY_VERIFY(settingsText().contains(QByteArray("\"Enabled\"=\"") + (active ? "1" : "0") + "\""));
    QVERIFY(stop());
}

void ControlProgramTest::statusPrintsTheShownPicture()
{
    QVERIFY(start());
    const Answer before = command({ QStringLiteral("--status") });
    QCOMPARE(before.status, 0);
    QCOMPARE(
        before.out, QByteArray("active: false\ninterval: 3600\norder: cycle\nname: \nfile: \nstyle: \n"));
    QCOMPARE(command({ QStringLiteral("--next") }).status, 0);

    // A line feed and a backslash in the name keep it on its line, and come back whole.
    const Answer plain = command({ QStringLiteral("--status") });
    QCOMPARE(plain.status, 0);
    QCOMPARE(plain.out,
        "active: false\ninterval: 3600\norder: cycle\nname: Gr\\neen\\\\\nfile: " + m_files[1].toUtf8()
            + "\nstyle: Stretch\n");
    QCOMPARE(plain.err, QByteArray());
    const Answer json = command({ QStringLiteral("--status"), QStringLiteral("--json") });
    QCOMPARE(json.status, 0);
    QVERIFY2(json.out.endsWith("}\n") && json.out.count('\n') == 1, json.out.constData());
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.keys().size(), 6);
    QCOMPARE(object.value(QStringLiteral("active")), QJsonValue(false));
    QCOMPARE(object.value(QStringLiteral("interval")), QJsonValue(3600));
    QCOMPARE(object.value(QStringLiteral("order")), QJsonValue(QStringLiteral("cycle")));
    QCOMPARE(object.value(QStringLiteral("name")), QJsonValue(QString::fromUtf8(Names[1])));
    QCOMPARE(object.value(QStringLiteral("file")), QJsonValue(m_files[1]));
    QCOMPARE(object.value(QStringLiteral("style")), QJsonValue(QStringLiteral("Stretch")));
    // The same on the bus.
    QCOMPARE(busProperty(QStringLiteral("Name")).toString(), QString::fromUtf8(Names[1]));
    QCOMPARE(busProperty(QStringLiteral("Interval")).toLongLong(), 3600);
    QCOMPARE(busProperty(QStringLiteral("Order")).toString(), QStringLiteral("cycle"));
    QCOMPARE(busProperty(QStringLiteral("Style")).toString(), QStringLiteral("Stretch"));
    QVERIFY(stop());
}

void ControlProgramTest::busInterfaceIsIntrospectable()
{
    QVERIFY(start());
    // As the desktops' shortcut settings find what to bind.
    const QString introspection = run(QStringLiteral("gdbus"),
        { QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), Service,
            QStringLiteral("--object-path"), ObjectPath });
    QVERIFY2(introspection.contains(QStringLiteral("interface org.orvendale.Tapestrel1 {")),
        qPrintable(introspection));
    for (const char *member : { "Next();", "Previous();", "Pause();", "Resume();", "Toggle();",
             "readonly b Active", "readonly x Interval", "readonly s Order", "readonly s Name",
             "readonly s File", "readonly s Style", "PropertiesChanged(" })
        QVERIFY2(introspection.contains(QLatin1String(member)), member);
    // And a shortcut's call, through the desktop's own tool.
    QCOMPARE(QProcess::execute(QStringLiteral("gdbus"),
                 { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), Service,
                     QStringLiteral("--object-path"), ObjectPath, QStringLiteral("--method"),
                     Interface + QStringLiteral(".Next") }),
        0);
    QVERIFY2(waitForRootColour(Colours[1], 5000), qPrintable(rootColour()));
    QVERIFY(stop());
}

void ControlProgramTest::emptyListRefuses_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("done");
    for (const QString &via : { QStringLiteral("command line"), QStringLiteral("D-Bus") }) {
        for (const char *verb : { "next", "previous", "resume", "toggle" })
            QTest::addRow("%s: %s", qPrintable(via), verb) << via << QString::fromLatin1(verb) << false;
        // Off already.
        QTest::addRow("%s: pause", qPrintable(via)) << via << QStringLiteral("pause") << true;
    }
}

void ControlProgramTest::emptyListRefuses()
{
    QFETCH(QString, via);
    QFETCH(QString, verb);
    QFETCH(bool, done);
    QVERIFY(start(true, 0));
    const QByteArray settings = settingsText();
    const Answer answer = send(via, verb);
    if (done) {
        QCOMPARE(answer.status, 0);
        QCOMPARE(answer.err, QByteArray());
    } else {
        QCOMPARE(answer.status, 1);
        QCOMPARE(answer.err,
            via == QStringLiteral("D-Bus")
                ? QByteArray("org.orvendale.Tapestrel1.Error.Refused The list of pictures is empty")
                : QByteArray("The list of pictures is empty\n"));
    }
    // Nothing switched, nothing written.
    QCOMPARE(command({ QStringLiteral("--status") }).out.left(14), QByteArray("active: false\n"));
    QCOMPARE(settingsText(), settings);
    QVERIFY(stop());
}

void ControlProgramTest::aPictureThatCannotBeShownIsRefused()
{
    QVERIFY(start());
    // The next entry's file is gone: the caller hears the desktop's reason, as the tray's item
    // would show it in a box, and nothing else changes.
    const QString away = m_files[1] + QStringLiteral(".away");
    QVERIFY(QFile::rename(m_files[1], away));
    const auto restore = qScopeGuard([&] { QFile::rename(away, m_files[1]); });
    const Answer answer = command({ QStringLiteral("--next") });
    QCOMPARE(answer.status, 1);
    QVERIFY2(answer.err.startsWith("Cannot show \"" + m_files[1].toUtf8() + "\" as the wallpaper: ")
            && answer.err.endsWith('\n') && answer.err.count('\n') == 1,
        answer.err.constData());
    QCOMPARE(rootColour(), NoPicture);
    const Answer status = command({ QStringLiteral("--status") });
    QCOMPARE(status.status, 0);
    QVERIFY(status.out.contains("\nfile: \n"));
    // The rotation goes on from there: the entry after it is shown next.
    QCOMPARE(command({ QStringLiteral("--next") }).status, 0);
    QVERIFY2(waitForRootColour(Colours[2], 5000), qPrintable(rootColour()));
    QVERIFY(stop());
}

void ControlProgramTest::refusedWhileADialogWaits_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("closeKey");
    QTest::newRow("About box, from the tray menu") << "about"
                                                   << "Return";
    // The box asks about the current entry: a command must not move it under the answer (No).
    QTest::newRow("delete confirmation, from the window") << "delete"
                                                          << "Escape";
}

void ControlProgramTest::refusedWhileADialogWaits()
{
    QFETCH(QString, dialog);
    QFETCH(QString, closeKey);
    QVERIFY(start());
    QPoint icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = dockedIconCentre()).isNull(), 10000);
    QString title;
    if (dialog == QStringLiteral("about")) {
        title = QStringLiteral("^About\\.\\.\\.$");
        fromTheTrayMenu(icon, QStringLiteral("a"));
    } else {
        title = QStringLiteral("^Confirm$");
        openFromTheIcon(icon);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^Tapestrel$")).isEmpty(), 10000);
        // The list has the focus when the window is first shown.
        QTest::qWait(300);
        QCOMPARE(
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Delete") }),
            0);
    }
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = visibleWindow(title)).isEmpty(), 10000);
    const QString before = rootColour();

    const QByteArray reason = "Tapestrel is waiting for an answer in one of its windows";
    for (const QString &verb : { QStringLiteral("next"), QStringLiteral("previous"), QStringLiteral("pause"),
             QStringLiteral("resume"), QStringLiteral("toggle") }) {
        const Answer answer = command({ QStringLiteral("--") + verb });
        QCOMPARE(answer.status, 1);
        QCOMPARE(answer.err, reason + '\n');
    }
    const Answer onTheBus = send(QStringLiteral("D-Bus"), QStringLiteral("next"));
    QCOMPARE(onTheBus.err, "org.orvendale.Tapestrel1.Error.Refused " + reason);
    // Asking is fine.
    const Answer status = command({ QStringLiteral("--status") });
    QCOMPARE(status.status, 0);
    QVERIFY(status.out.startsWith("active: false\n"));
    QCOMPARE(rootColour(), before);

    // Once the box is answered, the commands work again and the list is whole.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                 { QStringLiteral("windowactivate"), QStringLiteral("--sync"), box, QStringLiteral("key"),
                     closeKey }),
        0);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(title).isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(command({ QStringLiteral("--next") }).status, 0, 10000);
    QVERIFY2(waitForRootColour(Colours[1], 5000), qPrintable(rootColour()));
    const QByteArray list = storedList();
    QVERIFY(stop());
    QCOMPARE(storedList(), list);
    QVERIFY(storedList().contains("\"2\"="));
}

void ControlProgramTest::aKilledCopyIsNotRunning()
{
    QVERIFY(start());
    // Killed, it leaves its socket behind.
    ::kill(pid_t(m_program->processId()), SIGKILL);
    QVERIFY(m_program->waitForFinished(10000));
    const Answer answer = command({ QStringLiteral("--next") });
    QCOMPARE(answer.status, 3);
    QCOMPARE(answer.err, QByteArray("Tapestrel is not running\n"));
    // And the command started none.
    QTest::qWait(500);
    QCOMPARE(command({ QStringLiteral("--status") }).status, 3);
}

void ControlProgramTest::withoutASessionBus()
{
    // Started where no session bus is named: it runs, and the commands reach it all the same.
    QVERIFY(start(false, 3, false));
    QCOMPARE(command({ QStringLiteral("--next") }).status, 0);
    QVERIFY2(waitForRootColour(Colours[1], 5000), qPrintable(rootColour()));
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    QVERIFY(stop());
}

void ControlProgramTest::floodLeavesItResponsiveAndTheSettingsWhole()
{
    // The flood goes through the request line and the bus, whichever tray shows the icon: it runs
    // once, under the XEmbed tray, and spares the other run two minutes.
    if (qEnvironmentVariable("TAPESTREL_TEST_TRAY") == QLatin1String("sni"))
        QSKIP("the flood runs under the XEmbed tray only");
    QVERIFY(start());
    const QByteArray list = storedList();
    // A script's loop of 1,000 commands, one after the other; every one is answered.
    QProcess loop;
    loop.setProcessChannelMode(QProcess::MergedChannels);
    loop.start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "failed=0; for i in $(seq 1000); do"
                "  case $((i % 4)) in 1) v=--toggle;; 2) v=--status;; 3) v=--pause;; 0) v=--next;; esac;"
                "  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS \"$0\" $v >/dev/null || failed=$((failed + 1));"
                " done; echo \"failed $failed\""),
            Program });
    QVERIFY(loop.waitForFinished(400000));
    QCOMPARE(loop.readAll().trimmed(), QByteArray("failed 0"));
    // And 100 at once, as keys held down would send them.
    QProcess burst;
    burst.setProcessChannelMode(QProcess::MergedChannels);
    burst.start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("for i in $(seq 100); do (env -u DISPLAY \"$0\" --next >/dev/null 2>&1 || echo "
                           "failed) & done;"
                           " wait"),
            Program });
    QVERIFY(burst.waitForFinished(120000));
    QCOMPARE(burst.readAll(), QByteArray());

    // Still answering: the commands, the bus, and the window from the tray icon.
    QCOMPARE(command({ QStringLiteral("--status") }).out.left(14), QByteArray("active: false\n"));
    QCOMPARE(busProperty(QStringLiteral("Active")).toBool(), false);
    QPoint icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = dockedIconCentre()).isNull(), 10000);
    openFromTheIcon(icon);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^Tapestrel$")).isEmpty(), 10000);
    // The settings, saved 500 times on the way, hold the whole list.
    QCOMPARE(storedList(), list);
    QTRY_VERIFY(settingsText().contains("\"Enabled\"=\"0\""));
    QVERIFY(stop());
    QCOMPARE(storedList(), list);
}

namespace {

// The colour of the X root at a point, as "#RRGGBB".
QString rootColourAt(int x, int y)
{
    QProcess import;
    import.start(QStringLiteral("import"),
        { "-window", "root", "-crop", QStringLiteral("1x1+%1+%2").arg(x).arg(y), "-depth", "8", "txt:-" });
    import.waitForFinished();
    static const QRegularExpression hex(QStringLiteral("#([0-9A-Fa-f]{6})"));
    const auto match = hex.match(QString::fromUtf8(import.readAllStandardOutput()));
    return match.hasMatch() ? QLatin1Char('#') + match.captured(1).toUpper() : QString();
}

bool xrandr(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0;
}

} // namespace

// Two monitors on the test's X server, the right one primary and taking the server's output:
// the program started with rotation on shows its entry on the right and the next on the left, lists both in
// --status, and shows them again as the left monitor goes and comes back.
void ControlProgramTest::eachMonitorItsPictureWhileMonitorsComeAndGo()
{
    QVERIFY(xrandr({ "--setmonitor", "*R", "512/135x768/203+512+0", "screen" }));
    QVERIFY(xrandr({ "--setmonitor", "L", "512/135x768/203+0+0", "none" }));
    const auto restore = qScopeGuard([] {
        xrandr({ "--delmonitor", "L" });
        xrandr({ "--delmonitor", "R" });
    });
    QVERIFY(start(true, 3, true, true));
    // The start moves on to the next entry: the right monitor shows it, the left the one after.
    const QString right = Colours[1], left = Colours[2];
    QTRY_COMPARE_WITH_TIMEOUT(rootColourAt(768, 384), right, 5000);
    QCOMPARE(rootColourAt(256, 384), left);

    const Answer status = command({ QStringLiteral("--status") });
    QCOMPARE(status.status, 0);
    // Each monitor's picture after the primary's, the monitors left to right.
    QVERIFY2(status.out.endsWith("file: " + m_files[1].toUtf8()
                 + "\nstyle: Stretch\nmonitor: L\nmonitor name: Blue" + "\nmonitor file: "
                 + m_files[2].toUtf8() + "\nmonitor style: Stretch\nmonitor: R\nmonitor name: "
                 + StoredNames[1] + "\nmonitor file: " + m_files[1].toUtf8() + "\nmonitor style: Stretch\n"),
        status.out.constData());
    const QJsonObject json
        = QJsonDocument::fromJson(command({ QStringLiteral("--status"), QStringLiteral("--json") }).out)
              .object();
    QCOMPARE(json.value(QStringLiteral("monitors")).toArray().size(), 2);
    QCOMPARE(json.value(QStringLiteral("monitors"))
                 .toArray()[1]
                 .toObject()
                 .value(QStringLiteral("file"))
                 .toString(),
        m_files[1]);

    // The left monitor goes: the right keeps its picture, the root there is no monitor's.
    QVERIFY(xrandr({ "--delmonitor", "L" }));
    QTRY_COMPARE_WITH_TIMEOUT(rootColourAt(256, 384), QStringLiteral("#000000"), 5000);
    QCOMPARE(rootColourAt(768, 384), right);
    // And comes back with the picture it showed.
    QVERIFY(xrandr({ "--setmonitor", "L", "512/135x768/203+0+0", "none" }));
    QTRY_COMPARE_WITH_TIMEOUT(rootColourAt(256, 384), left, 5000);
    QCOMPARE(rootColourAt(768, 384), right);
    QVERIFY(stop());
    QVERIFY(settingsText().contains("\"PerMonitor\"=\"1\""));
}

QTEST_GUILESS_MAIN(ControlProgramTest)
#include "tst_control_program.moc"
