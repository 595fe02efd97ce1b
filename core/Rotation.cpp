// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Rotation.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include "core/Collection.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"
#include "system/TickTimer.h"

Rotation::Rotation(RotationContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(m_context.timer, &TickTimer::timeout, this, &Rotation::TimerTimer);
}

QString orderName(Rotation::Order order)
{
    switch (order) {
    case Rotation::Order::Cycle:
        return QStringLiteral("cycle");
    case Rotation::Order::Random:
        return QStringLiteral("random");
    case Rotation::Order::Shuffle:
        return QStringLiteral("shuffle");
    }
    return QStringLiteral("random");
}

void Rotation::setOrder(Order Value)
{
    if (Value != FRandom)
        m_round.reset();
    FRandom = Value;
}

qint64 Rotation::setInterval(qint64 Seconds)
{
    if (Seconds <= 0 || Seconds > LongestInterval)
        Seconds = DefaultInterval;
    m_context.timer->setInterval(quint32(Seconds * 1000));
    return Seconds;
}

qint64 Rotation::interval() const
{
    return m_context.timer->interval() / 1000;
}

void Rotation::SetActive(bool Value)
{
    if (m_context.collection->isEmpty())
        Value = false;
    m_context.timer->setEnabled(Value);
    FActive = Value;
    Q_EMIT activeChanged(Value);
    if (Value)
        ShowCurrent();
}

void Rotation::NextIndex()
{
    Collection &items = *m_context.collection;
    const int count = items.count();
    if (count == 0) {
        items.setCurrent(-1);
        return;
    }
    switch (FRandom) {
    case Order::Random:
        items.setCurrent(int(m_context.random->bounded(count)));
        break;
    case Order::Shuffle:
        items.setCurrent(m_round.next(items, *m_context.random));
        break;
    case Order::Cycle:
        items.setCurrent(items.current() + 1 >= count ? 0 : items.current() + 1);
        break;
    }
}

void Rotation::advance()
{
    if (const int index = m_history.forward(*m_context.collection); index >= 0)
        m_context.collection->setCurrent(index);
    else
        NextIndex();
}

void Rotation::ShowCurrent()
{
    const TWallpaperItem *current = m_context.collection->currentItem();
    if (!current)
        return;
    // A copy: setting the wallpaper may take a while, and the entry is the collection's.
    const TWallpaperItem item = *current;
    SetWallpaper(*m_context.desktop, item.FileName, item.Style);
    m_history.shown({ item.Id, m_context.collection->current() });
    Q_EMIT shown(item);
}

void Rotation::TimerTimer()
{
    if (m_context.collection->isEmpty() || !FActive)
        return;
    advance();
    // A tick runs unattended: a picture that cannot be shown opens no box (one per tick would
    // pile up), and the next tick moves on.
    try {
        ShowCurrent();
    } catch (const AppError &error) {
        Q_EMIT unattendedError(error.message());
        return;
    }
    Q_EMIT ticked();
}

template<typename Move> void Rotation::showNow(Move move)
{
    TickTimer *timer = m_context.timer;
    const bool counting = timer->enabled();
    timer->setEnabled(false);
    const auto restore = qScopeGuard([&] { timer->setEnabled(counting); });
    move();
    ShowCurrent();
}

bool Rotation::nextPicture()
{
    if (m_context.collection->isEmpty())
        return false;
    showNow([this] { advance(); });
    return true;
}

bool Rotation::previousPicture()
{
    const int index = m_history.back(*m_context.collection);
    if (index < 0)
        return false;
    showNow([this, index] { m_context.collection->setCurrent(index); });
    return true;
}

void Rotation::chooseEntry(int index)
{
    TickTimer *timer = m_context.timer;
    const bool counting = timer->enabled();
    timer->setEnabled(false);
    const auto restore = qScopeGuard([&] { timer->setEnabled(counting); });
    m_context.collection->setCurrent(index);
    m_history.dropForward();
    if (FActive)
        ShowCurrent();
}
