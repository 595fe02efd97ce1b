// SPDX-License-Identifier: GPL-3.0-or-later
// The timer's rules: the same value again changes nothing, a real change restarts the countdown.

#include <QSignalSpy>
#include <QTest>

#include "system/PlatformTimer.h"

// Watches remainingTime() to tell a countdown that was kept from one begun again. A wait of 120 ms
// sets the two apart: a kept 10000 ms countdown is at 9880 or less, a fresh one still above 9950.
class TimerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enabledAtCreationWithThreeSeconds();
    void sameValueKeepsTheCountdown();
    void realChangeRestartsTheCountdown();
    void offAndOnRestarts();
    void ticksRepeat();
    void longestIntervalIsHeld();
};

void TimerTest::enabledAtCreationWithThreeSeconds()
{
    PlatformTimer timer;
    QVERIFY(timer.enabled());
    QCOMPARE(timer.interval(), 3000u);
    QVERIFY(timer.isCounting());
}

void TimerTest::sameValueKeepsTheCountdown()
{
    PlatformTimer timer;
    timer.setInterval(10000);
    QTest::qWait(120);
    const qint64 before = timer.remainingTime();
    // Some time must have run off first, or a restart could not be told from a kept countdown.
    QVERIFY(before < 9950);
    timer.setInterval(10000);
    timer.setEnabled(true);
    QVERIFY(timer.remainingTime() <= before);
}

void TimerTest::realChangeRestartsTheCountdown()
{
    PlatformTimer timer;
    timer.setInterval(10000);
    QTest::qWait(120);
    timer.setInterval(20000);
    // Leaves 50 ms for slow running; carrying over the 120 ms already spent would give at most
    // 19880.
    QVERIFY(timer.remainingTime() > 19950);
}

void TimerTest::offAndOnRestarts()
{
    PlatformTimer timer;
    timer.setInterval(10000);
    QTest::qWait(120);
    timer.setEnabled(false);
    QCOMPARE(timer.remainingTime(), -1);
    timer.setEnabled(true);
    QVERIFY(timer.remainingTime() > 9950);

    // An interval of 0 stops the counting though the timer is still enabled.
    timer.setInterval(0);
    QVERIFY(!timer.isCounting());
}

void TimerTest::ticksRepeat()
{
    PlatformTimer timer;
    QSignalSpy ticks(&timer, &PlatformTimer::timeout);
    timer.setInterval(20);
    QTRY_VERIFY(ticks.size() >= 3);
}

void TimerTest::longestIntervalIsHeld()
{
    // More milliseconds than one QTimer run holds: counted down in slices, not wrapped.
    PlatformTimer timer;
    timer.setInterval(0xFFFFFFFFu);
    // 4294967295 ms is beyond a signed 32-bit int, so a wrapped or cut value would fall far below
    // this limit.
    QVERIFY(timer.remainingTime() > qint64(0xFFFFFFFFu) - 1000);
}

QTEST_GUILESS_MAIN(TimerTest)
#include "tst_timer.moc"
