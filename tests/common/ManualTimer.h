// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system/TickTimer.h"

// A timer that the test ticks by hand, keeping the rules of TickTimer: the same value again
// changes nothing; a real change starts a new countdown (counted in restarts()).
class ManualTimer : public TickTimer
{
public:
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        if (enabled != m_enabled) {
            m_enabled = enabled;
            restart();
        }
    }
    quint32 interval() const override { return m_interval; }
    void setInterval(quint32 milliseconds) override
    {
        if (milliseconds != m_interval) {
            m_interval = milliseconds;
            restart();
        }
    }
    bool isCounting() const override { return m_enabled && m_interval > 0; }
    qint64 remainingTime() const override { return isCounting() ? m_interval : -1; }

    // The countdown ran out: a tick, when one is running.
    void tick()
    {
        if (isCounting())
            Q_EMIT timeout();
    }
    // How many times a new countdown was started.
    int restarts() const { return m_restarts; }

private:
    void restart()
    {
        if (isCounting())
            ++m_restarts;
    }

    bool m_enabled = true;
    quint32 m_interval = 3000;
    int m_restarts = 0;
};
