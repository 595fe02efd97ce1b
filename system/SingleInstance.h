// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running copy per user: the lock that a start takes before anything else, and the line on
// which a second start asks the running copy to show its window, and a command from outside
// (tapestrel --next, ...) reaches it.
//
// How: flock() on "Tapestrel.lock" in a private folder of ours, with a local socket
// "Tapestrel.socket" beside it on which the lock holder listens.
// - flock is atomic (of any number of simultaneous starts exactly one gets it) and the kernel drops
//   it when the holder dies, also on kill -9: no stale lock, no PID or staleness guessing as with a
//   lock file that holds a PID.
// - The folder is the settings folder, $XDG_CONFIG_HOME/Orvendale (~/.config/Orvendale): the lock
//   guards the settings file, so every copy that would write that file meets the same lock,
//   whatever else its environment holds (a start from ssh or su has no XDG_RUNTIME_DIR). It is
//   created 0700 and must belong to us, so another user can neither take the lock nor block it by
//   taking it first. An abstract-namespace socket name would be open to any user, and one named
//   only by uid would be shared by every copy of that user, including a test's copy running in a
//   private home beside the user's own: here the scope follows the settings folder.
// - Only the lock holder touches the socket, so replacing a socket left behind by a killed copy
//   races with nobody.
// - A request is one short line, and only from a process of our own user (the kernel's word for
//   the peer, beside the private folder): anything longer, or from anyone else, is cut off
//   unanswered.
// - A peer that has not sent its whole line within RequestTimeoutMs, or not taken its whole reply
//   within ReplyTimeoutMs, is cut off, and at most MaxPeers wait for their line at once (a new one
//   pushes the one that has waited longest out): connections that say nothing cannot use up the
//   process's descriptors.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        Primary,
        Secondary
    };

    // environment: where XDG_CONFIG_HOME and HOME are read.
    explicit SingleInstance(QProcessEnvironment environment, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock unless another copy holds it; never waits. The primary then listens for
    // requests, so call this once the application object exists. Throws AppError when no private
    // folder or lock file can be had.
    Role acquire();

    // From a second copy: asks the running one to show its window. True when the running copy
    // received the request within timeoutMs. False on the primary itself.
    bool requestShow(int timeoutMs = 2000);

    // On the primary: answers every request line but "show" (without its line feed; at most
    // MaxRequestLength bytes). The reply is written back whole and the line closed; a handler
    // that is not set, or that gives an empty reply, closes the line unanswered.
    using RequestHandler = std::function<QByteArray(const QByteArray &request)>;
    void setRequestHandler(RequestHandler handler) { m_requestHandler = std::move(handler); }
    static constexpr int MaxRequestLength = 64;
    // What a reply may hold; anything longer is not from us.
    static constexpr int MaxReplyLength = 1 << 20;
    static constexpr int RequestTimeoutMs = 2000;
    static constexpr int ReplyTimeoutMs = 5000;
    static constexpr int MaxPeers = 32;

    // From any process, without taking the lock or creating anything: sends one request line to
    // the running copy and waits for its whole reply.
    struct Delivery
    {
        enum class Outcome
        {
            Answered,
            NotRunning, // no copy listens (none runs, or one was killed)
            NoAnswer // a copy listens but gave no whole reply in time
        };
        Outcome outcome = Outcome::NotRunning;
        QByteArray reply;
    };
    static Delivery send(const QProcessEnvironment &environment, const QByteArray &request, int timeoutMs);

    // Stops listening and gives the lock up. The end of the process does the same.
    void release();

    // The folder that holds the lock, once acquire() has succeeded.
    QString folder() const { return m_folder; }

Q_SIGNALS:
    // On the primary: a second start asked for the window.
    void showRequested();

private:
    void listen();
    void accept(QLocalSocket *peer);
    void answer(QLocalSocket *peer);
    void drop(QLocalSocket *peer);
    QString socketPath() const;
    static QString socketPath(const QString &folder, int folderFd);

    QProcessEnvironment m_environment;
    QString m_folder;
    int m_folderFd = -1;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
    RequestHandler m_requestHandler;
    // The peers still waiting for their request line, the longest-waiting first.
    QList<QLocalSocket *> m_waiting;
};
