// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// A periodic timer as the rotation sees it. The program's is PlatformTimer; tests give the
// rotation one they tick by hand, so that they never wait for real time.
//
// The rules every implementation keeps:
// - setting the enabled flag or the interval to the value it already has changes nothing, and
//   the running countdown goes on;
// - any real change stops the countdown and, when the timer is then enabled with a non-zero
//   interval, starts a new countdown of one full interval.
class TickTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

    // Unsigned 32-bit milliseconds.
    virtual quint32 interval() const = 0;
    virtual void setInterval(quint32 milliseconds) = 0;

    // Whether a countdown is running (enabled with a non-zero interval).
    virtual bool isCounting() const = 0;
    // Milliseconds until the next tick, or -1 when no countdown runs.
    virtual qint64 remainingTime() const = 0;

Q_SIGNALS:
    void timeout();
};
