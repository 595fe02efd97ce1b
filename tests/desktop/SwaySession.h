// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

// A real sway, headless (wlroots' headless back end, the pixman renderer, no Xwayland), in a
// folder of its own with its own runtime folder. sway refuses to run as root, so under root it
// runs as "nobody" (uid 65534); the socket and the screenshots are reached from here all the
// same. Ended by process id, with every swaybg it started, when the object goes.
class SwaySession
{
public:
    // ExtraConfig: lines appended to the configuration (e.g. "swaybg_command -").
    explicit SwaySession(const QByteArray &extraConfig = {});
    ~SwaySession();
    SwaySession(const SwaySession &) = delete;
    SwaySession &operator=(const SwaySession &) = delete;

    // Empty when sway runs, else what went wrong.
    QString error() const { return m_error; }

    QByteArray socket() const { return m_socket; } // as SWAYSOCK
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK, as a program in the session has them.
    QMap<QString, QString> environment() const;
    // A folder the compositor's uid can read: pictures it is to show go here.
    QByteArray folder() const;
    // Adds a headless output; returns its name.
    QByteArray addOutput();
    QList<QByteArray> outputs();
    // One output's pixels, taken with grim as the compositor's uid.
    QImage screenshot(const QByteArray &output) const;
    // A sway command over the socket; false when sway refused it.
    bool run(const QByteArray &command);
    // Waits for the swaybg processes sway ended, which this process adopted (sway double-forks
    // them); returns how many.
    static int reapAdopted();

private:
    QTemporaryDir m_dir;
    QByteArray m_runtime;
    QByteArray m_socket;
    QByteArray m_display;
    pid_t m_pid = 0;
    QString m_error;
};
