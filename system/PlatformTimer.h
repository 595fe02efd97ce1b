// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>

#include "system/TickTimer.h"

// The program's periodic timer, with the rules of TickTimer.
// QTimer restarts on every setInterval/start, so it is kept behind this wrapper. Intervals are
// unsigned 32-bit milliseconds (up to about 49.7 days), beyond what one QTimer run can hold, so
// long intervals are counted down in slices.
class PlatformTimer : public TickTimer
{
    Q_OBJECT

public:
    explicit PlatformTimer(QObject *parent = nullptr);

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;

    quint32 interval() const override { return m_interval; }
    void setInterval(quint32 milliseconds) override;

    bool isCounting() const override { return m_timer.isActive(); }
    qint64 remainingTime() const override;

private:
    void restart();
    void startSlice();
    void onSliceElapsed();

    QTimer m_timer;
    bool m_enabled = true;
    quint32 m_interval = 3000;
    quint64 m_remaining = 0; // of the current countdown, in ms, beyond the running slice
};
