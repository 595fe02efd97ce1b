#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running copy per user: the lock that a start takes before anything else, and the line a
// second start uses to ask the running copy to show its window.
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

    // Stops listening and gives the lock up. The end of the process does the same.
    void release();

    // The folder that holds the lock, once acquire() has succeeded.
    QString folder() const { return m_folder; }

Q_SIGNALS:
    // On the primary: a second start asked for the window.
    void showRequested();

private:
    void listen();
    void answer(QLocalSocket *peer);
    QString socketPath() const;

    QProcessEnvironment m_environment;
    QString m_folder;
    int m_folderFd = -1;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
