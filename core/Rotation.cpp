// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Rotation.h"

#include <algorithm>
#include <utility>

#include <QRandomGenerator>
#include <QScopeGuard>

#include "core/Collection.h"
#include "desktop/Desktop.h"
#include "desktop/DesktopWorker.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"
#include "system/TickTimer.h"

// Moves the collection's current entry and puts it on the desktop, driven by timer ticks or by
// direct calls. A change has two steps: advance() or a step back in the history picks the entry,
// then ShowCurrent() shows it as one picture, or as one per monitor through drawOthers() and
// showOnMonitors(). Both ways end in showOnDesktop(), whose second callback records what is on
// screen, so a show that throws or is replaced leaves m_drawnItems and m_onMonitors as they were.
// A history step must set m_replay before ShowCurrent() runs, as that call consumes it.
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
    // Reached by a value outside the enumerators, such as one cast from a stored number.
    return QStringLiteral("random");
}

void Rotation::setOrder(Order Value)
{
    // Setting the order already in use keeps the round in progress.
    if (Value != FRandom)
        m_round.reset();
    FRandom = Value;
}

qint64 Rotation::setInterval(qint64 Seconds)
{
    // Checked before the cast: the longest interval, 604800 s, is 604800000 ms, which fits 32
    // bits.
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
    // The next entry is the next in the order the user asked for.
    items.settleSort();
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
    case Order::Cycle: {
        // After a change on several monitors, on from the last entry the others showed.
        int from = items.current();
        // With entries 2, 3 and 4 on three monitors, current is 2 and the next change starts at 5,
        // not 3. This holds only while the current entry is the one the others were drawn after;
        // once another is chosen, or the last one drawn is deleted, counting goes on from the
        // current entry.
        if (m_drawnAfter != 0 && items.currentId() == m_drawnAfter && items.find(m_lastDrawn) >= 0)
            from = m_lastDrawn.index;
        // Without a current entry, from is -1 and the first entry is taken.
        items.setCurrent(from + 1 >= count ? 0 : from + 1);
        break;
    }
    }
}

void Rotation::advance()
{
    if (const int index = m_history.forward(*m_context.collection); index >= 0) {
        m_context.collection->setCurrent(index);
        m_replay = m_history.othersAtPlace();
    } else {
        NextIndex();
    }
}

bool Rotation::ShowCurrent()
{
    // Taken out before anything can return or throw, so the remembered entries serve one showing.
    // An empty list still counts as a replay: that showing had no others, and none are drawn for
    // it.
    const std::optional<std::vector<EntryRef>> replay = std::exchange(m_replay, std::nullopt);
    const TWallpaperItem *current = m_context.collection->currentItem();
    if (!current)
        return true;
    // A copy: the desktop shows the entry as it was asked for, whatever the list does meanwhile.
    const TWallpaperItem item = *current;
    const EntryRef entry { item.Id, m_context.collection->current() };
    if (!m_perMonitor) {
        return showOnDesktop([item](Desktop &desktop) { SetWallpaper(desktop, item.FileName, item.Style); },
            [this, item, entry] {
                m_drawnItems = { item };
                m_shownPerMonitor = false;
                m_onMonitors = { { {}, item } };
                m_history.shown(entry);
                Q_EMIT shown(item);
            });
    }
    const std::vector<DesktopMonitor> monitors = m_context.desktop->monitors();
    std::vector<EntryRef> others = replay ? *replay : drawOthers(std::max<size_t>(monitors.size(), 1));
    m_drawnAfter = item.Id;
    // Without others the current entry itself is the last one drawn, so Cycle goes on right after
    // it.
    m_lastDrawn = others.empty() ? entry : others.back();
    std::vector<TWallpaperItem> items = { item };
    for (EntryRef &other : others) {
        // An entry deleted since is left out of the pictures but stays in others, so that a
        // replayed showing still equals the one at the history's place and does not cut off what
        // lies ahead.
        if (const int index = m_context.collection->find(other); index >= 0)
            items.push_back(*m_context.collection->items()[size_t(index)]);
    }
    return showOnMonitors(monitors, items, {}, [this, item, entry, others = std::move(others)]() mutable {
        m_history.shown(entry, std::move(others));
        Q_EMIT shown(item);
    });
}

bool Rotation::showOnDesktop(std::function<void(Desktop &)> show, std::function<void()> onShown)
{
    // In place, an exception from show skips onShown and reaches the caller.
    if (!m_context.worker) {
        show(*m_context.desktop);
        onShown();
        return true;
    }
    return m_context.worker->show(std::move(show), std::move(onShown)) == DesktopWorker::Outcome::Shown;
}

std::vector<EntryRef> Rotation::drawOthers(size_t monitors)
{
    Collection &items = *m_context.collection;
    // The current entry takes one of the places: three monitors and two entries give min(3, 2) - 1
    // = 1 other.
    const int count = items.count();
    // Distinct entries while the list has them; the monitors past those repeat them.
    const int wanted = int(std::min<size_t>(monitors, size_t(count))) - 1;
    std::vector<int> drawn = { items.current() };
    const auto taken = [&drawn](int index) {
        return std::find(drawn.begin(), drawn.end(), index) != drawn.end();
    };
    for (int i = 0; i < wanted; ++i) {
        int index = -1;
        switch (FRandom) {
        case Order::Cycle:
            // With 10 entries and the current one at 8, two others are 9 and then 0.
            index = (drawn.back() + 1) % count;
            break;
        case Order::Random:
            // This ends because at most count - 1 entries are taken before a draw, so a free one
            // is left to hit.
            do
                index = int(m_context.random->bounded(count));
            while (taken(index));
            break;
        case Order::Shuffle:
            // A new round may deal an entry this change already shows: it is drawn past, and
            // comes again in a later round.
            for (int tries = 0; tries <= count && (index < 0 || taken(index)); ++tries)
                index = m_round.next(items, *m_context.random);
            break;
        }
        drawn.push_back(index);
    }
    std::vector<EntryRef> others;
    for (size_t i = 1; i < drawn.size(); ++i)
        others.push_back({ items.items()[size_t(drawn[i])]->Id, drawn[i] });
    return others;
}

bool Rotation::showOnMonitors(const std::vector<DesktopMonitor> &monitors,
    const std::vector<TWallpaperItem> &items, const std::vector<MonitorItem> &kept,
    const std::function<void()> &onShown)
{
    // The primary monitor takes the first picture, the others the next ones in their order.
    std::vector<size_t> order;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary)
            order.push_back(i);
    }
    // If several monitors are marked primary, the first one leads and the rest are added again
    // below in their normal turn. Monitors A, B (primary) and C give the order B, A, C.
    order.resize(std::min<size_t>(order.size(), 1));
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (order.empty() || order.front() != i)
            order.push_back(i);
    }
    // A monitor that was there before keeps its picture; the others take the pictures no kept
    // monitor shows, in the order drawn, and then repeat them.
    std::vector<const TWallpaperItem *> chosen(monitors.size(), nullptr);
    std::vector<bool> used(items.size(), false);
    for (size_t i = 0; i < monitors.size(); ++i) {
        // A monitor without a name matches nothing and is treated as a new one. The pointers in
        // chosen refer into kept and items, so both must stay unchanged until the pictures are
        // copied out below.
        const auto before = std::find_if(kept.begin(), kept.end(),
            [&](const MonitorItem &m) { return !m.monitor.isEmpty() && m.monitor == monitors[i].name; });
        if (before == kept.end())
            continue;
        chosen[i] = &before->item;
        for (size_t j = 0; j < items.size(); ++j) {
            if (items[j].Id == before->item.Id)
                used[j] = true;
        }
    }
    for (size_t k = 0; k < order.size(); ++k) {
        if (chosen[order[k]])
            continue;
        const auto unused = std::find(used.begin(), used.end(), false);
        // Two items on three new monitors: the first two take items 0 and 1, then nothing is
        // unused and k = 2 gives 2 % 2 = 0. Items must not be empty here; ShowCurrent() puts the
        // current entry in first, and monitorsChanged() returns early without drawn items.
        const size_t j = unused != used.end() ? size_t(unused - used.begin()) : k % items.size();
        used[j] = true;
        chosen[order[k]] = &items[j];
    }
    // These follow the desktop's order of monitors, not the order in which pictures were handed
    // out.
    std::vector<MonitorWallpaper> wallpapers(monitors.size());
    std::vector<MonitorItem> onMonitors(monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i) {
        wallpapers[i] = { monitors[i], shownWallpaperOf(chosen[i]->FileName, chosen[i]->Style) };
        onMonitors[i] = { monitors[i].name, *chosen[i] };
    }
    if (monitors.empty())
        onMonitors = { { {}, items.front() } };
    // Holds its own copies and runs after the show, so the members keep describing the old screen
    // until the new one is up.
    const auto done = [this, items, onMonitors, onShown]() mutable {
        m_drawnItems = std::move(items);
        m_shownPerMonitor = true;
        m_onMonitors = std::move(onMonitors);
        onShown();
    };
    if (monitors.empty()) {
        // A desktop that tells no monitors apart shows one picture on all of them.
        const TWallpaperItem first = items.front();
        return showOnDesktop(
            [first](Desktop &desktop) { SetWallpaper(desktop, first.FileName, first.Style); }, done);
    }
    return showOnDesktop([wallpapers](Desktop &desktop) { SetWallpapers(desktop, wallpapers); }, done);
}

void Rotation::monitorsChanged()
{
    if (m_drawnItems.empty())
        return;
    bool shownNow = true;
    try {
        if (m_shownPerMonitor) {
            // Copies: both are replaced as the pictures are shown.
            const std::vector<MonitorItem> before = m_onMonitors;
            // The empty callback keeps this out of the history and emits no shown(): no entry was
            // newly picked, only laid out again.
            shownNow = showOnMonitors(
                m_context.desktop->monitors(), std::vector<TWallpaperItem>(m_drawnItems), before, [] {});
        } else {
            const TWallpaperItem item = m_drawnItems.front();
            shownNow = showOnDesktop(
                [item](Desktop &desktop) { SetWallpaper(desktop, item.FileName, item.Style); }, [] {});
        }
    } catch (const AppError &error) {
        Q_EMIT unattendedError(error.message());
        return;
    }
    if (shownNow)
        Q_EMIT shownAgain();
}

void Rotation::TimerTimer()
{
    // A tick that arrives while rotation is off moves nothing.
    if (m_context.collection->isEmpty() || !FActive)
        return;
    advance();
    // A tick runs unattended: a picture that cannot be shown opens no box (one per tick would
    // pile up), and the next tick moves on.
    bool shownNow = true;
    try {
        shownNow = ShowCurrent();
    } catch (const AppError &error) {
        Q_EMIT unattendedError(error.message());
        return;
    }
    // A newer show took this one's place: that one selects its own entry.
    if (shownNow)
        Q_EMIT ticked();
}

template<typename Move> void Rotation::showNow(Move move)
{
    TickTimer *timer = m_context.timer;
    const bool counting = timer->enabled();
    timer->setEnabled(false);
    // Runs also when ShowCurrent() throws, and brings back the earlier state, so a timer that was
    // off stays off.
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
    // Asked before the timer is touched, so that a failed step back leaves a running countdown
    // alone.
    const int index = m_history.back(*m_context.collection);
    if (index < 0)
        return false;
    showNow([this, index] {
        m_context.collection->setCurrent(index);
        m_replay = m_history.othersAtPlace();
    });
    return true;
}

void Rotation::chooseEntry(int index)
{
    TickTimer *timer = m_context.timer;
    const bool counting = timer->enabled();
    timer->setEnabled(false);
    const auto restore = qScopeGuard([&] { timer->setEnabled(counting); });
    m_context.collection->setCurrent(index);
    // Needed also while rotation is off: nothing is shown then, so shown() does not cut the
    // history itself.
    m_history.dropForward();
    if (FActive)
        ShowCurrent();
}
