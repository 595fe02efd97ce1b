// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ScreenWatch.h"

#include <QGuiApplication>
#include <QScreen>

// Every notice restarts one single-shot timer, so a burst of them leads to a single read, 200 ms
// after the last. The read made here, before any notice, is the list later ones are compared with.
ScreenWatch::ScreenWatch(QGuiApplication *Screens, Read read)
    : m_read(std::move(read))
{
    m_told = m_read();
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &ScreenWatch::settle);
    for (QScreen *screen : QGuiApplication::screens())
        followScreen(screen);
    connect(Screens, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        followScreen(screen);
        m_settle.start();
    });
    connect(Screens, &QGuiApplication::screenRemoved, this, [this] { m_settle.start(); });
}

void ScreenWatch::followScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { m_settle.start(); });
}

void ScreenWatch::settle()
{
    std::vector<DesktopMonitor> now = m_read();
    if (now == m_told)
        return;
    // Stored before the signal, so a settle after it compares with the list just told.
    m_told = std::move(now);
    Q_EMIT changed();
}
