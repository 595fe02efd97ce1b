// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/PlatformTimer.h"

#include <limits>

namespace {
constexpr quint64 MaxSlice = std::numeric_limits<int>::max();
}

PlatformTimer::PlatformTimer(QObject *parent)
    : TickTimer(parent)
{
    m_timer.setSingleShot(true);
    // One wake-up per interval either way; a precise timer keeps "one full interval" exact.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlatformTimer::onSliceElapsed);
    restart();
}

void PlatformTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void PlatformTimer::setInterval(quint32 milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    restart();
}

qint64 PlatformTimer::remainingTime() const
{
    return m_timer.isActive() ? qint64(m_timer.remainingTime()) + qint64(m_remaining) : -1;
}

void PlatformTimer::restart()
{
    m_timer.stop();
    if (!m_enabled || m_interval == 0)
        return;
    m_remaining = m_interval;
    startSlice();
}

void PlatformTimer::startSlice()
{
    const quint64 slice = std::min(m_remaining, MaxSlice);
    m_remaining -= slice;
    m_timer.start(int(slice));
}

void PlatformTimer::onSliceElapsed()
{
    if (m_remaining > 0) {
        startSlice();
        return;
    }
    // Start the next countdown before the handler runs, so that a handler which changes the
    // timer (or takes long) sees a clean state.
    m_remaining = m_interval;
    startSlice();
    Q_EMIT timeout();
}
