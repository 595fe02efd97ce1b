// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started as a user starts it, on a private X server with a tray host.

#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "ProgramFixture.h"

namespace {

// Launches one copy and hands its ownership to the caller. Its error output is forwarded so that
// it appears among the test's own. Being started does not mean being ready, so most callers follow
// with waitUntilRunning().
std::unique_ptr<QProcess> start()
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(Program, {});
    process->waitForStarted();
    return process;
}

// Running: it holds the lock and listens (its socket is there) and its icon is docked. A copy
// killed before leaves its socket file behind, so the icon is waited for as well.
bool waitUntilRunning(int timeoutMs = 10000)
{
    // The running copy listens beside its settings file.
    const QString socket = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                               .filePath(QStringLiteral("Orvendale/Tapestrel.socket"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Both signs are looked up afresh on each round, and the first round that finds both ends
        // the wait.
        if (QFileInfo(socket).exists() && !dockedIconCentre().isNull())
            return true;
        // qWait() keeps the event loop going between two looks, so the QProcess objects can notice
        // that a child has ended.
        QTest::qWait(20);
    }
    return false;
}

// Top-level windows that are shown and named like the main window.
int shownMainWindows()
{
    // The anchors limit the search to windows named exactly Tapestrel, and hidden ones are left
    // out. The tool prints one window id per line, and no line at all when nothing matches.
    const QString ids = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Tapestrel$") });
    int count = 0;
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
        // A width of at least three digits separates the main window from small windows of the
        // same name: 313 counts, 22 does not.
        if (info.contains(QStringLiteral("Width: 313"))
            || info.contains(QRegularExpression(QStringLiteral("Width: [1-9]\\d\\d"))))
            ++count;
    }
    return count;
}

// Kills rather than asks, so cleaning up does not depend on the program's own way of ending. It
// does nothing for a copy that has already ended and may be called for each one.
void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

// The tests share one display and one settings directory, and a running copy makes later starts
// end at once. Each test must therefore leave no copy behind, either through stop() or by making
// the program exit.
class ProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithNothingButTheTrayIcon();
    void secondStartEndsAtOnceSilently();
    void simultaneousStartsLeaveOneRunning();
    void startsAgainAfterBeingKilled();
    void exitFromTheTrayMenuEndsTheProgram();
    void theIconOpensTheWindow();
    void exitFromTheTrayMenuWhileTheAboutBoxIsOpen();
};

void ProgramTest::startsWithNothingButTheTrayIcon()
{
    auto first = start();
    QVERIFY(waitUntilRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!dockedIconCentre().isNull(), 10000);
    // A window that opened by mistake might come a little after the icon, so some time passes
    // before the windows are counted.
    QTest::qWait(300);
    QCOMPARE(shownMainWindows(), 0);
    stop(*first);
}

// The first copy must be fully up before the second starts; otherwise this would be the race that
// the next test covers.
void ProgramTest::secondStartEndsAtOnceSilently()
{
    auto first = start();
    QVERIFY(waitUntilRunning());

    QProcess second;
    second.start(Program, {});
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    // The running copy stays as it was: running, its window hidden.
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(shownMainWindows(), 0);
    stop(*first);
}

// Three copies race for the lock with no waiting in between. The outcome of a race varies, so it
// is run five times.
void ProgramTest::simultaneousStartsLeaveOneRunning()
{
    for (int trial = 0; trial < 5; ++trial) {
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int i = 0; i < 3; ++i) {
            // start() is not used here: it waits for each process to come up, which would spread
            // the launches out.
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->start(Program, {});
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(copies.begin(), copies.end(),
                                     [](const auto &p) { return p->state() == QProcess::NotRunning; })
                == 2,
            10000);
        // Two have ended by now. The pause would reveal a third that gives up late, which would
        // leave none running.
        QTest::qWait(300);
        int running = 0;
        for (const auto &copy : copies) {
            if (copy->state() == QProcess::Running)
                ++running;
            else
                QCOMPARE(copy->exitCode(), 0);
        }
        QCOMPARE(running, 1);
        // Clears the field for the next trial; a survivor would make all three new copies end.
        for (const auto &copy : copies)
            stop(*copy);
    }
}

void ProgramTest::startsAgainAfterBeingKilled()
{
    auto first = start();
    QVERIFY(waitUntilRunning());
    first->kill(); // SIGKILL: no clean-up at all
    first->waitForFinished();

    auto next = start();
    QTest::qWait(1000);
    // A copy that took the leftovers of the killed one for a live program would have ended by now,
    // as a second start does.
    QCOMPARE(next->state(), QProcess::Running);
    stop(*next);
}

void ProgramTest::exitFromTheTrayMenuEndsTheProgram()
{
    auto program = start();
    QVERIFY(waitUntilRunning());
    QPoint icon;
    // The assignment inside the condition keeps the position found by the successful poll, so the
    // icon need not be looked up again.
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = dockedIconCentre()).isNull(), 10000);

    exitFromTheTrayMenu(icon);
    // The program has to end by itself, so there is no stop() here; a normal exit with code 0
    // rules out a crash or a kill.
    QVERIFY(program->waitForFinished(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

void ProgramTest::theIconOpensTheWindow()
{
    auto program = start();
    QVERIFY(waitUntilRunning());
    // The count of 0 before the click gives the 1 afterwards its meaning: the window came from the
    // icon.
    QCOMPARE(shownMainWindows(), 0);
    openFromTheIcon(dockedIconCentre());
    QTRY_COMPARE_WITH_TIMEOUT(shownMainWindows(), 1, 5000);
    stop(*program);
}

void ProgramTest::exitFromTheTrayMenuWhileTheAboutBoxIsOpen()
{
    auto program = start();
    QVERIFY(waitUntilRunning());
    const QPoint icon = dockedIconCentre();
    // The letter is the mnemonic of the About item. The wait that follows makes sure the box is
    // open; without it, Exit might be tried before there was a modal window.
    fromTheTrayMenu(icon, QStringLiteral("a"));
    QTRY_VERIFY_WITH_TIMEOUT(!run(QStringLiteral("xdotool"),
                                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral("^About") })
                                  .isEmpty(),
        5000);
    // The About box is modal; the icon's menu still works.
    exitFromTheTrayMenu(icon);
    QVERIFY(program->waitForFinished(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

// The test needs only an event loop and no windows of its own: it sees the program from outside,
// through xdotool and xwininfo.
QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
