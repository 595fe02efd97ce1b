// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>

// Qt's platform plugins end the process on their own when the display goes away (an X server that
// ends or crashes, a Wayland compositor that stops): "The X11 connection broke" is followed by
// exit(1), "The Wayland connection broke" by _exit(1), and the event loop never comes back. Their
// last word still passes through Qt's message handler, so DisplayLoss listens there and runs its
// action once, on the thread that made it, before the process ends.
// One per process.
class DisplayLoss : public QObject
{
    Q_OBJECT

public:
    // The longest the action may hold the end of the process when it is called from another
    // thread (Wayland reads its connection on a thread of its own).
    static constexpr int ActionTimeoutMs = 5000;

    explicit DisplayLoss(std::function<void()> action, QObject *parent = nullptr);
    ~DisplayLoss() override;
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;

    // Whether a message from Qt tells that the display connection is gone.
    static bool tellsOfLoss(const QString &message);

    // Runs the action unless it has run.
    void runOnce();

private:
    std::function<void()> m_action;
    bool m_ran = false;
};
