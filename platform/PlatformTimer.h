#pragma once

#include <QObject>
#include <QTimer>

// A periodic timer with the rules the rotation relies on:
// - setting the enabled flag or the interval to the value it already has changes nothing, and
//   the running countdown goes on;
// - any real change stops the countdown and, when the timer is then enabled with a non-zero
//   interval, starts a new countdown of one full interval.
// QTimer restarts on every setInterval/start, so it is kept behind this wrapper. Intervals are
// unsigned 32-bit milliseconds (up to about 49.7 days), beyond what one QTimer run can hold, so
// long intervals are counted down in slices.
class PlatformTimer : public QObject
{
    Q_OBJECT

public:
    explicit PlatformTimer(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    quint32 interval() const { return m_interval; }
    void setInterval(quint32 milliseconds);

    // Whether a countdown is running (enabled with a non-zero interval).
    bool isCounting() const { return m_timer.isActive(); }
    // Milliseconds until the next tick, or -1 when no countdown runs.
    qint64 remainingTime() const;

Q_SIGNALS:
    void timeout();

private:
    void restart();
    void startSlice();
    void onSliceElapsed();

    QTimer m_timer;
    bool m_enabled = true;
    quint32 m_interval = 3000;
    quint64 m_remaining = 0; // of the current countdown, in ms, beyond the running slice
};
