// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu's own commands on a real X server with a tray host: Next and Previous picture set
// entries on the real X root, Rotate pictures switches rotation as the on/off button does, Start
// at login writes and removes the XDG autostart entry, and the icon's hint names what is shown.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ModalBox.h"
#include "RootColour.h"
#include "desktop/DesktopSelector.h"
#include "gui/MainUnit.h"
#include "gui/tray/NotificationIcon.h"
#include "gui/tray/TrayHint.h"
#include "system/Autostart.h"
#include "system/PlatformTimer.h"

namespace {

// The position in this list is also the picture's number, its row in the list and the digit in its
// name: makeForm fills picture 1 with Colours[1] and calls it "Picture 1". The root tests can
// therefore tell the shown entry from one pixel. The colours are compared as text, so their
// spelling counts, upper-case digits included.
const QStringList Colours { "#FF0000", "#00C000", "#0000FF" };

// Worked out from the process environment on every call. The form, init() and the checks all go
// through here, so they mean the same file.
QString autostartFile()
{
    return Autostart::defaultFilePath(QProcessEnvironment::systemEnvironment());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after every one. The desktop, the random generator and the timer last for the whole run, while
// the core and the form are made anew by makeForm, so no test relies on the list or settings of
// another.
class TrayCommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void menuHasTheNewItems();
    void trayIconComesFromTheIconTheme();
    void nextPictureChangesTheRoot();
    void nextPictureWithRotationOnWaitsAFullInterval();
    void nextPictureOnAnEmptyListDoesNothing();
    void previousPictureGoesBackOnTheRoot();
    void previousPictureWithRotationOnWaitsAFullInterval();
    void rotatePicturesIsTheOnOffButton();
    void startAtLoginWritesAndRemovesTheEntry();
    void checkMarkFollowsTheFile();
    void entryThatCannotBeWrittenIsAClearError();
    void execArgument_data();
    void execArgument();
    void hint_data();
    void hint();

private:
    std::unique_ptr<TMainForm> makeForm(bool withPictures);

    QTemporaryDir m_dir;
    std::unique_ptr<Desktop> m_desktop;
    QRandomGenerator m_random { 1 };
    PlatformTimer m_timer;
    // Holds plain pointers to the desktop, the random generator and the timer, and the form holds
    // one to the core. Members are destroyed in reverse order of declaration, so this order takes
    // the form down first, then the core, then what the core points to.
    std::unique_ptr<Core> m_core;
    std::unique_ptr<TMainForm> m_form;
};

void TrayCommandsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The desktop of this session: the bare X root of the private server.
    m_desktop = selectDesktop(currentSessionEnvironment());
    // The tray host is a separate program and may still be starting, hence the long wait. If it
    // runs out, initTestCase fails and Qt Test runs none of the tests.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TrayCommandsTest::init()
{
    // An entry left by an earlier test would show Start at login as already checked. Usually there
    // is no file and remove() just returns false, so the result is not looked at.
    QFile::remove(autostartFile());
}

void TrayCommandsTest::cleanup()
{
    // Qt Test calls this after a failed test too, so the form is gone before the next makeForm
    // replaces the core it points to.
    m_form.reset();
}

// Builds the state through a settings file, as a program start would find it, and returns the form
// without showing it. With withPictures false the list is empty. m_form has to be empty before the
// call, because the core it uses is replaced in here.
std::unique_ptr<TMainForm> TrayCommandsTest::makeForm(bool withPictures)
{
    // Three single-colour pictures stretched over the screen, rotation off, cyclic order, the
    // first one current.
    static int counter = 0;
    // The counter goes on through all tests, so each form gets a folder of its own (settings-1,
    // settings-2 and so on) and never reads what an earlier one saved.
    const QString settings = m_dir.filePath(QStringLiteral("settings-%1/Tapestrel.reg").arg(++counter));
    QDir().mkpath(QFileInfo(settings).path());
    QByteArray list;
    for (int i = 0; withPictures && i < 3; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(Colours[i]));
        const QString path = m_dir.filePath(QStringLiteral("picture %1.bmp").arg(i));
        image.save(path);
        // For i = 1 this gives the line "1"="2,<folder>/picture 1.bmp!Picture 1": the key, the
        // style, the file, and the name after the exclamation mark.
        list += "\"" + QByteArray::number(i) + "\"=\"2," + path.toUtf8() + "!Picture " + QByteArray::number(i)
            + "\"\n";
    }
    QFile file(settings);
    file.open(QIODevice::WriteOnly);
    // The interval of 300 seconds is where the "every 5 min" in the hints comes from.
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
               "\"Interval\"=\"300\"\n\"Random\"=\"0\"\n\"Current\"=\"0\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    // QFile buffers what is written; closing puts the whole text into the file before the core is
    // given its path.
    file.close();

    // The assignment destroys the previous core at once, whereas m_form gets its new value only
    // after this function returns. A form still alive here would be left with a dangling pointer.
    m_core = std::make_unique<Core>(CoreContext { settings, m_desktop.get(), &m_random, &m_timer });
    MainFormContext context;
    context.helpFile = QStringLiteral("/nonexistent/Tapestrel.html");
    context.core = m_core.get();
    // The space in the path is deliberate: it makes the autostart entry need quotes, which
    // startAtLoginWritesAndRemovesTheEntry checks.
    context.executable = QStringLiteral("/opt/My Programs/tapestrel");
    context.autostartFile = autostartFile();
    return std::make_unique<TMainForm>(context);
}

void TrayCommandsTest::menuHasTheNewItems()
{
    m_form = makeForm(true);
    QStringList items;
    // Separators have no object name of their own here, so a dash stands for them and the
    // comparison covers the grouping as well as the order.
    for (QAction *action : m_form->IconPopupMenu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    QCOMPARE(items,
        (QStringList { "ActionSetup", "ActionNextPicture", "ActionPreviousPicture", "ActionRotate", "-",
            "ActionHelp", "ActionAbout", "-", "ActionStartAtLogin", "ActionExit" }));
    QCOMPARE(m_form->ActionNextPicture->text(), QStringLiteral("&Next picture"));
    QCOMPARE(m_form->ActionPreviousPicture->text(), QStringLiteral("&Previous picture"));
    QCOMPARE(m_form->ActionRotate->text(), QStringLiteral("&Rotate pictures"));
    QVERIFY(m_form->ActionRotate->isCheckable());
    QVERIFY(!m_form->ActionRotate->isChecked());
    QCOMPARE(m_form->ActionStartAtLogin->text(), QStringLiteral("Start at &login"));
    QVERIFY(m_form->ActionStartAtLogin->isCheckable());
}

void TrayCommandsTest::trayIconComesFromTheIconTheme()
{
    // No icon theme holds it: our own picture.
    m_form = makeForm(false);
    QVERIFY(!m_form->TrayIcon->systemTrayIcon()->icon().isNull());
    // QIcon::name() is filled for an icon taken from a theme, so an empty name tells that the
    // built-in picture is in use.
    QVERIFY(m_form->TrayIcon->systemTrayIcon()->icon().name().isEmpty());
    m_form.reset();

    // Installed in the hicolor theme, as the install rules put it: the theme's symbolic icon.
    const QString themes = m_dir.filePath(QStringLiteral("icons"));
    const QString apps = themes + QStringLiteral("/hicolor/symbolic/apps");
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(QFile::copy(QStringLiteral(TAPESTREL_SYMBOLIC_ICON),
        apps + QStringLiteral("/org.orvendale.Tapestrel-symbolic.svg")));
    QFile index(themes + QStringLiteral("/hicolor/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    // Qt looks only into folders listed under Directories. Scalable with 8 to 512 lets the one SVG
    // serve every tray size in that range.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    // The theme settings belong to the whole process, so they are kept here to be put back for the
    // tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({ themes });
    QIcon::setThemeName(QStringLiteral("hicolor"));
    m_form = makeForm(false);
    // The name is copied out and the theme restored before the comparison, since a failing
    // QCOMPARE returns from the function at once and would skip the restoring.
    const QString name = m_form->TrayIcon->systemTrayIcon()->icon().name();
    m_form.reset();
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    QCOMPARE(name, QStringLiteral("org.orvendale.Tapestrel-symbolic"));
}

void TrayCommandsTest::nextPictureChangesTheRoot()
{
    m_form = makeForm(true);
    // Picture 0 is current but has not been shown yet, so the hint has no picture name.
    QCOMPARE(m_form->TrayIcon->systemTrayIcon()->toolTip(), QStringLiteral("Tapestrel"));

    // Rotation is off; each Next picture shows the entry after the current one, in the list's
    // order, and wraps around at the end.
    for (const int expected : { 1, 2, 0 }) {
        m_form->ActionNextPicture->trigger();
        // Polled, as the X root may change a little after the command returns.
        QTRY_COMPARE(rootColour(), Colours[expected]);
        QCOMPARE(m_form->collection().current(), expected);
        QCOMPARE(m_form->ListView->currentIndex().row(), expected);
        QCOMPARE(m_form->TrayIcon->systemTrayIcon()->toolTip(),
            QStringLiteral("Tapestrel — Picture %1 (rotation off)").arg(expected));
    }
    QVERIFY(!m_form->rotation().active());
    QVERIFY(!m_form->Timer->enabled());
}

void TrayCommandsTest::nextPictureWithRotationOnWaitsAFullInterval()
{
    m_form = makeForm(true);
    m_form->SetInterval(300);
    m_form->SetActive(true);
    QCOMPARE(
        m_form->TrayIcon->systemTrayIcon()->toolTip(), QStringLiteral("Tapestrel — Picture 0 (every 5 min)"));
    // The interval is 300000 ms. After this wait a countdown left running has at most 298800 ms to
    // go, below the 299000 asked for further down, so only one started again can pass.
    QTest::qWait(1200);
    m_form->ActionNextPicture->trigger();
    QVERIFY(m_form->Timer->enabled());
    QVERIFY2(m_form->Timer->remainingTime() > 299000, "the countdown starts anew");
    QTRY_COMPARE(rootColour(), Colours[1]);
    QCOMPARE(
        m_form->TrayIcon->systemTrayIcon()->toolTip(), QStringLiteral("Tapestrel — Picture 1 (every 5 min)"));
}

void TrayCommandsTest::nextPictureOnAnEmptyListDoesNothing()
{
    m_form = makeForm(false);
    BoxWatcher box;
    m_form->ActionNextPicture->trigger();
    // Gives the event loop time to bring up a box, if one were to come, before its absence is
    // checked.
    QTest::qWait(100);
    QVERIFY(!box.shown);
    QCOMPARE(m_form->TrayIcon->systemTrayIcon()->toolTip(), QStringLiteral("Tapestrel"));
}

void TrayCommandsTest::previousPictureGoesBackOnTheRoot()
{
    m_form = makeForm(true);
    // Showing picture 0 first makes it part of what was shown: 0, 1, 2 after the two Next
    // commands. Previous then has 1 and 0 to go back to, and a third call stays at 0.
    m_form->ActivateButton->click();
    QTRY_COMPARE(rootColour(), Colours[0]);
    m_form->ActionNextPicture->trigger();
    m_form->ActionNextPicture->trigger();
    QTRY_COMPARE(rootColour(), Colours[2]);

    // Back through what was shown, with rotation off; at the first picture nothing happens.
    for (const int expected : { 1, 0, 0 }) {
        m_form->ActionPreviousPicture->trigger();
        QTRY_COMPARE(rootColour(), Colours[expected]);
        QCOMPARE(m_form->collection().current(), expected);
        QCOMPARE(m_form->ListView->currentIndex().row(), expected);
        QCOMPARE(m_form->TrayIcon->systemTrayIcon()->toolTip(),
            QStringLiteral("Tapestrel — Picture %1 (rotation off)").arg(expected));
    }
    // Next walks forward again.
    m_form->ActionNextPicture->trigger();
    QTRY_COMPARE(rootColour(), Colours[1]);
    QVERIFY(!m_form->rotation().active());
    QVERIFY(!m_form->Timer->enabled());
}

void TrayCommandsTest::previousPictureWithRotationOnWaitsAFullInterval()
{
    m_form = makeForm(true);
    m_form->SetInterval(300);
    // Switching on shows picture 0, which is what Previous returns to after Next has shown picture
    // 1.
    m_form->SetActive(true);
    m_form->ActionNextPicture->trigger();
    QTRY_COMPARE(rootColour(), Colours[1]);
    QTest::qWait(1200);
    m_form->ActionPreviousPicture->trigger();
    QVERIFY(m_form->Timer->enabled());
    QVERIFY2(m_form->Timer->remainingTime() > 299000, "the countdown starts anew");
    QTRY_COMPARE(rootColour(), Colours[0]);
    QCOMPARE(
        m_form->TrayIcon->systemTrayIcon()->toolTip(), QStringLiteral("Tapestrel — Picture 0 (every 5 min)"));
}

void TrayCommandsTest::rotatePicturesIsTheOnOffButton()
{
    m_form = makeForm(true);
    const QString settings = m_core->settings.path();
    // Opens the file afresh on each call, so a polling check sees the latest save. A file that
    // cannot be read gives an empty text, which contains nothing, and the polling goes on.
    const auto stored = [&settings] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(m_form->ActionRotate->isEnabled());

    // On from the tray: the current picture at once, the button down, the settings saved.
    m_form->ActionRotate->trigger();
    QVERIFY(m_form->rotation().active());
    QVERIFY(m_form->ActionRotate->isChecked());
    QVERIFY(m_form->EnabledButton->isChecked());
    QTRY_COMPARE(rootColour(), Colours[0]);
    // A save is synced to the disk before it counts, which can wait seconds for a disk that other
    // programs keep busy (the window does not wait for it).
    QTRY_VERIFY_WITH_TIMEOUT(stored().contains("\"Enabled\"=\"1\""), 20000);

    // Off from the button: the tray's check mark follows.
    m_form->EnabledButton->click();
    QVERIFY(!m_form->rotation().active());
    QVERIFY(!m_form->ActionRotate->isChecked());
    // Two triggers, on and off again, have to end where they began, with the button in step.
    m_form->ActionRotate->trigger();
    m_form->ActionRotate->trigger();
    QVERIFY(!m_form->ActionRotate->isChecked());
    QVERIFY(!m_form->EnabledButton->isChecked());
    // The file started with "0" as well. It proves a new save only because the "1" was waited for
    // above.
    QTRY_VERIFY_WITH_TIMEOUT(stored().contains("\"Enabled\"=\"0\""), 20000);

    // Without pictures there is nothing to rotate, as the button says.
    m_form.reset();
    m_form = makeForm(false);
    QVERIFY(!m_form->EnabledButton->isEnabled());
    QVERIFY(!m_form->ActionRotate->isEnabled());
}

void TrayCommandsTest::startAtLoginWritesAndRemovesTheEntry()
{
    m_form = makeForm(true);
    QVERIFY(!m_form->ActionStartAtLogin->isChecked());

    m_form->ActionStartAtLogin->trigger();
    QVERIFY(m_form->ActionStartAtLogin->isChecked());
    QFile entry(autostartFile());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    entry.close();
    // The line breaks on both sides make this match the whole Exec line, quotes included.
    QVERIFY2(text.contains("\nExec=\"/opt/My Programs/tapestrel\"\n"), text.constData());
    // The desktop's own validator reads it as a desktop does.
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { autostartFile() });
    // Also false when the validator cannot be started, so the test needs desktop-file-validate
    // installed.
    QVERIFY(validate.waitForFinished());
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());

    m_form->ActionStartAtLogin->trigger();
    QVERIFY(!m_form->ActionStartAtLogin->isChecked());
    QVERIFY(!QFile::exists(autostartFile()));
}

void TrayCommandsTest::checkMarkFollowsTheFile()
{
    m_form = makeForm(true);
    // The entry made or removed behind the program's back shows when the menu next opens.
    Autostart(autostartFile(), QStringLiteral("/usr/bin/tapestrel")).setEnabled(true);
    // The first round finds the entry just made and deletes it at its end; the second finds none.
    // The entry names another program path than the form's, and the mark is expected all the same.
    for (const bool present : { true, false }) {
        m_form->IconPopupMenu->popup(QPoint(100, 100));
        QTRY_VERIFY(m_form->IconPopupMenu->isVisible());
        QCOMPARE(m_form->ActionStartAtLogin->isChecked(), present);
        // The menu has to close so that the next popup() is a new opening, which is when the mark
        // is brought up to date.
        m_form->IconPopupMenu->hide();
        QFile::remove(autostartFile());
    }
}

void TrayCommandsTest::entryThatCannotBeWrittenIsAClearError()
{
    // The autostart folder's name is taken by a file: the entry cannot be made.
    const QString folder = QFileInfo(autostartFile()).path();
    // The folder has to go with everything in it before a plain file can take its name.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("mine");
    blocker.close();

    m_form = makeForm(true);
    {
        // Set up before the command, so that it is already watching when the error box opens.
        BoxWatcher box;
        m_form->ActionStartAtLogin->trigger();
        QTRY_VERIFY(box.shown);
        QVERIFY2(box.text.startsWith(QStringLiteral("Cannot change the autostart entry ") + autostartFile()),
            qPrintable(box.text));
    }
    // Triggering a checkable action checks it, so after the failure the mark has to be taken back
    // to match the missing entry.
    QVERIFY(!m_form->ActionStartAtLogin->isChecked());
    // Nothing of the user's is lost.
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    QCOMPARE(blocker.readAll(), QByteArray("mine"));
    blocker.close();
    // init() removes only the entry itself, not a file in the folder's place, so the blocker is
    // cleared here.
    QVERIFY(blocker.remove());
}

void TrayCommandsTest::execArgument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/tapestrel"
                           << "/usr/bin/tapestrel";
    QTest::newRow("space") << "/opt/My Programs/tapestrel"
                           << "\"/opt/My Programs/tapestrel\"";
    // Reserved in quotes: backslash-escaped, then every backslash doubled for the string value.
    QTest::newRow("quote, dollar, backquote") << "/opt/a\"b$c`d/t"
                                              << "\"/opt/a\\\\\"b\\\\$c\\\\`d/t\"";
    // One backslash in the path becomes two inside the quotes and four in the string value, which
    // takes eight in this literal.
    QTest::newRow("backslash") << "/opt/a\\b/t"
                               << "\"/opt/a\\\\\\\\b/t\"";
    // A percent sign starts a field code in an Exec line, so a literal one is written twice.
    QTest::newRow("percent is no field code") << "/opt/100%/t"
                                              << "\"/opt/100%%/t\"";
}

void TrayCommandsTest::execArgument()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(desktopExecArgument(path), exec);
}

void TrayCommandsTest::hint_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("rotating");
    // The rows spell out qint64(300) because Qt Test demands the column's exact type; a bare 300
    // is an int and would stop the test.
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<QString>("hint");
    QTest::newRow("nothing shown, off") << QString() << false << qint64(300) << "Tapestrel";
    QTest::newRow("nothing shown, on") << QString() << true << qint64(300) << "Tapestrel (every 5 min)";
    QTest::newRow("shown, on") << "Sea" << true << qint64(300) << "Tapestrel — Sea (every 5 min)";
    // With rotation off the interval is left out of the hint, whatever its value.
    QTest::newRow("shown, off") << "Sea" << false << qint64(300) << "Tapestrel — Sea (rotation off)";
    // The interval in the largest unit that holds it exactly; one of a unit by its name.
    const std::pair<qint64, const char *> intervals[] = { { 1, "every second" }, { 45, "every 45 s" },
        { 90, "every 90 s" }, { 60, "every minute" }, { 600, "every 10 min" }, { 5400, "every 90 min" },
        { 3600, "every hour" }, { 7200, "every 2 h" }, { 86400, "every day" }, { 90000, "every 25 h" },
        { 172800, "every 2 days" }, { 604800, "every 7 days" } };
    // 90 seconds are no whole number of minutes and stay seconds; 5400 are 90 minutes but no whole
    // hours; 90000 are 25 hours but no whole days.
    for (const auto &[seconds, every] : intervals) {
        QTest::addRow("%s", every) << "Sea" << true << seconds
                                   << QStringLiteral("Tapestrel — Sea (%1)").arg(QLatin1String(every));
    }
}

void TrayCommandsTest::hint()
{
    QFETCH(QString, shown);
    QFETCH(bool, rotating);
    QFETCH(qint64, interval);
    QFETCH(QString, hint);
    // Only the arguments count here, so no form is made.
    QCOMPARE(trayHint(shown, rotating, interval), hint);
}

QTEST_MAIN(TrayCommandsTest)
#include "tst_tray_commands.moc"
