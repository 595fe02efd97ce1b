// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateXServer.h"

#include <csignal>
#include <sys/prctl.h>

#include <QProcessEnvironment>

// Starts an Xvfb child, reads its display number from its standard output and lays out its
// monitors by running xrandr against that display. The constructor blocks until the number has
// come; when it does not, m_display stays empty and m_error holds the reason, so display() is to
// be checked before the monitor calls. Both of those end in one private helper, which leaves its
// failure text in m_error. The destructor ends the child and waits for it.
PrivateXServer::PrivateXServer(QSize size, const QStringList &extraArguments)
{
    // The server writes its display number to the descriptor given: no guessing a free one.
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    // A run cut short (Ctrl+C, a closed pipe, a crash) leaves no server behind.
    m_xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Descriptor 1 is the pipe this process reads; with the channels kept separate, messages on
    // standard error cannot mix with the number.
    QStringList arguments
        = { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
              QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-noreset") };
    if (!extraArguments.contains(QStringLiteral("-listen")))
        arguments << QStringLiteral("-nolisten") << QStringLiteral("tcp");
    m_xvfb.start(QStringLiteral("Xvfb"), arguments + extraArguments);
    // The 10 seconds run anew for each piece of output; half a line keeps the loop waiting, and a
    // server that exits ends it.
    while (m_xvfb.waitForReadyRead(10000) && !m_xvfb.canReadLine()) { }
    if (!m_xvfb.canReadLine()) {
        m_error
            = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_xvfb.readAllStandardError());
        return;
    }
    // "7\n" becomes ":7".
    m_display = ':' + m_xvfb.readLine().trimmed();
}

PrivateXServer::~PrivateXServer()
{
    if (m_xvfb.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, so that the server can remove its socket and lock file; SIGKILL only after 5
    // seconds.
    m_xvfb.terminate();
    if (!m_xvfb.waitForFinished(5000))
        m_xvfb.kill();
    m_xvfb.waitForFinished(5000);
}

bool PrivateXServer::setMonitors(const QList<QRect> &monitors)
{
    // Names are M0, M1 and so on. The first failure stops the loop, and the monitors set before it
    // stay.
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        if (!setMonitor(QStringLiteral("M%1").arg(i), monitors[i], false, i == 0))
            return false;
    }
    return true;
}

// For 1920x1080 at the origin the text is "1920/508x1080/285+0+0": 1080 * 254 / 960 is 285.75, cut
// to whole millimetres.
bool PrivateXServer::setMonitor(const QString &name, const QRect &m, bool primary, bool takesOutput)
{
    // Sizes in millimetres at about 96 dots per inch; xrandr wants them.
    const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                 .arg(m.width())
                                 .arg(m.width() * 254 / 960)
                                 .arg(m.height())
                                 .arg(m.height() * 254 / 960)
                                 .arg(m.x())
                                 .arg(m.y());
    // A leading "*" makes the monitor the primary one.
    return xrandr({ QStringLiteral("--setmonitor"), primary ? QLatin1Char('*') + name : name, geometry,
        takesOutput ? QStringLiteral("screen") : QStringLiteral("none") });
}

bool PrivateXServer::removeMonitor(const QString &name)
{
    return xrandr({ QStringLiteral("--delmonitor"), name });
}

bool PrivateXServer::xrandr(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    QProcess xrandr;
    xrandr.setProcessEnvironment(environment);
    xrandr.start(QStringLiteral("xrandr"), arguments);
    // A program that could not be started also makes waitForFinished() return false, so the exit
    // status is looked at only after a real end.
    if (!xrandr.waitForFinished(10000) || xrandr.exitStatus() != QProcess::NormalExit
        || xrandr.exitCode() != 0) {
        m_error = QStringLiteral("xrandr %1 failed: %2")
                      .arg(arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(xrandr.readAllStandardError()));
        return false;
    }
    return true;
}
