// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>

#include <QObject>

class QSocketNotifier;

// Turns the process signals that end a session (SIGTERM, SIGHUP, SIGINT) into a Qt signal on the
// GUI thread. The signal handler itself only writes the signal's number into a pipe, which is all
// a handler may safely do; the event loop reads it and emits received(). A signal that arrives
// while a slot of received() is still running waits in the pipe and never cuts that slot short;
// signals that arrive together are reported once.
// One watcher per process.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Throws AppError when the pipe cannot be made or a handler cannot be installed.
    SignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~SignalWatcher() override;
    SignalWatcher(const SignalWatcher &) = delete;
    SignalWatcher &operator=(const SignalWatcher &) = delete;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_signals;
};
