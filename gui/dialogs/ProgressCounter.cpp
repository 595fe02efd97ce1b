// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/ProgressCounter.h"

#include <cmath>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

ProgressCounter::ProgressCounter(QLabel *text)
    : QObject(text)
    , m_text(text)
{
    m_nextFrame.setSingleShot(true);
    m_nextFrame.setTimerType(Qt::PreciseTimer);
    connect(&m_nextFrame, &QTimer::timeout, this, &ProgressCounter::paintNow);
    m_text->installEventFilter(this);
}

void ProgressCounter::setCount(int count)
{
    m_count = count;
    if (m_nextFrame.isActive())
        return; // the next frame will show it
    const qint64 frame = frameMilliseconds();
    if (!m_sinceLastPaint.isValid() || m_sinceLastPaint.elapsed() >= frame)
        paintNow();
    else
        m_nextFrame.start(int(frame - m_sinceLastPaint.elapsed()));
}

QString ProgressCounter::text() const
{
    return QStringLiteral("%1 images processed").arg(m_count);
}

bool ProgressCounter::eventFilter(QObject *watched, QEvent *event)
{
    // A paint of the desktop's own asking (the window uncovered, say) between two frames shows
    // the count of now as well; that frame's paint is then not needed.
    if (watched == m_text && event->type() == QEvent::Paint && m_nextFrame.isActive()) {
        m_nextFrame.stop();
        m_text->setText(text());
        m_sinceLastPaint.start();
    }
    return QObject::eventFilter(watched, event);
}

void ProgressCounter::paintNow()
{
    m_text->setText(text());
    // Painted at once, not when the event loop next gets to it, so the count is that of now.
    if (m_text->isVisible())
        m_text->repaint();
    m_sinceLastPaint.start();
}

int ProgressCounter::frameMilliseconds() const
{
    const QScreen *screen = m_text->screen() ? m_text->screen() : QGuiApplication::primaryScreen();
    const qreal rate = screen ? screen->refreshRate() : 0;
    return int(std::ceil(1000.0 / (rate > 0 ? rate : 60.0)));
}
