// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>

#include "desktop/Desktop.h"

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
