// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QStringList>

// An Xvfb of the test's own, for layouts and extensions the shared test server does not have.
// It keeps its state when the last client leaves (-noreset), as a desktop session's server does:
// the root pixmap and the monitors stay.
class PrivateXServer
{
public:
    // A screen of Size at 24 bits. ExtraArguments go to Xvfb as they are ("-extension",
    // "MIT-SHM" leaves shared memory out; "-listen", "tcp" takes clients over TCP as well).
    explicit PrivateXServer(QSize size, const QStringList &extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Empty when the server did not start; Error() says why.
    QByteArray display() const { return m_display; }
    // The display over TCP on this machine ("127.0.0.1:N"), for a server started with
    // "-listen tcp": a client the server treats as remote.
    QByteArray tcpDisplay() const { return "127.0.0.1" + m_display; }
    QString error() const { return m_error; }

    // Lays out the root as these monitors with xrandr (RandR 1.5), the first taking the
    // server's one output. Returns false, with Error() set, when xrandr fails.
    bool setMonitors(const QList<QRect> &monitors);
    // Adds or replaces the monitor Name at Geometry, on no output (on the server's one output
    // when TakesOutput), primary or not; and takes one away. False, with Error() set, when
    // xrandr fails.
    bool setMonitor(
        const QString &name, const QRect &geometry, bool primary = false, bool takesOutput = false);
    bool removeMonitor(const QString &name);

private:
    bool xrandr(const QStringList &arguments);

    QProcess m_xvfb;
    QByteArray m_display;
    QString m_error;
};
