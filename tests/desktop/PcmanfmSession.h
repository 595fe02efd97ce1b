// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include "desktop/Desktop.h"

class PrivateXServer;

// LXQt's and LXDE's desktops, pcmanfm-qt and pcmanfm, started for a test or a benchmark on the
// X server and session bus it runs with (run-isolated.sh --x11), in its private home, with
// settings made for pixel checks: a green background, no desktop icons, and a saved mode of
// "stretch" (LXQt's own default). Ended by process id.
class PcmanfmDesktop
{
public:
    enum Kind
    {
        Lxqt, // pcmanfm-qt --desktop --profile=lxqt
        Lxde, // pcmanfm --desktop --profile=LXDE
    };
    explicit PcmanfmDesktop(Kind kind);
    ~PcmanfmDesktop();
    PcmanfmDesktop(const PcmanfmDesktop &) = delete;
    PcmanfmDesktop &operator=(const PcmanfmDesktop &) = delete;

    // Writes the settings (only when WriteSettings), starts the desktop and waits until it takes
    // requests; an empty text when it runs, else what went wrong.
    QString start(bool writeSettings = true);
    void stop();

    // Where the desktop keeps its picture: settings.conf or desktop-items-0.conf.
    QString settingsFile() const;
    // For LXDE: the raw "[*]" value of Key in desktop-items-0.conf.
    QByteArray lxdeValue(const QByteArray &key) const;
    // For LXQt: the [Desktop] value of Key in settings.conf.
    QString lxqtValue(const QString &key) const;

private:
    Kind m_kind;
    QProcess m_process;
};

// The background colour those settings give.
inline const QColor kDesktopGreen(0, 255, 0);

// Two pictures, 64 x 48, told apart by colour: Body with a 16 x 12 Corner block at the top-left.
struct SamplePicture
{
    QByteArray path;
    QColor body;
    QColor corner;
};
// Written once into a folder of the test's own: "A.png" red with blue, "B.png" yellow with magenta.
SamplePicture pictureA();
SamplePicture pictureB();

// What the X screen shows now, the desktop's window included.
QImage grabScreen();

// Waits up to TimeoutMs for the screen to show Picture in Style on the whole screen (over
// kDesktopGreen); an empty text once it does, else which points showed what.
QString waitForPixels(const SamplePicture &picture, DesktopStyle style, int timeoutMs = 5000);

// Waits up to TimeoutMs for each monitor's rectangle to show its colour, at its middle and near
// two corners; an empty text once it does, else which points showed what.
QString waitForMonitorColours(const QList<QPair<QRect, QColor>> &expected, int timeoutMs = 5000);

// A picture for each monitor on a pcmanfm desktop: an Xvfb of the test's own, the size of the
// layout, with the first MonitorCount of three monitors of different widths side by side (the
// second primary where there are two or more), and a desktop of Kind started on it. DISPLAY
// names that server while this lives. Pictures in solid colours, one per entry.
class PcmanfmOnMonitors
{
public:
    PcmanfmOnMonitors(PcmanfmDesktop::Kind kind, int monitorCount);
    ~PcmanfmOnMonitors();
    PcmanfmOnMonitors(const PcmanfmOnMonitors &) = delete;
    PcmanfmOnMonitors &operator=(const PcmanfmOnMonitors &) = delete;

    // Starts the server and the desktop; an empty text when both run, else what went wrong.
    QString start();
    QByteArray display() const;
    PcmanfmDesktop &desktop() { return m_desktop; }
    // Entry's picture in its solid colour (written in Folder on first use), and that colour.
    static QByteArray entryPicture(const QString &folder, int entry);
    static QColor entryColour(int entry);

private:
    int m_monitorCount;
    std::unique_ptr<PrivateXServer> m_server;
    QByteArray m_sharedDisplay;
    PcmanfmDesktop m_desktop;
};
