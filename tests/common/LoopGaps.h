// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

#include <QElapsedTimer>
#include <QTimer>

// Measures how long the thread's event loop goes without answering: a timer asks every 10 ms,
// and the longest time between two of its calls (or since the last one) is the longest gap.
class LoopGaps
{
public:
    LoopGaps()
    {
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(10);
        QObject::connect(&m_probe, &QTimer::timeout, [this] { note(); });
        m_clock.start();
        m_probe.start();
    }

    // In milliseconds.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

    void restart()
    {
        m_longest = 0;
        m_last = m_clock.elapsed();
    }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_probe;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
