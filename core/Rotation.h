// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/PictureHistory.h"
#include "core/ShuffleRound.h"
#include "core/WallpaperItem.h"

class Collection;
class Desktop;
class DesktopWorker;
struct DesktopMonitor;
class QRandomGenerator;
class TickTimer;

// What rotation needs from outside; all of it is passed in (the timer is ticked by hand in tests).
struct RotationContext
{
    Collection *collection = nullptr;
    Desktop *desktop = nullptr; // where wallpapers are set, chosen once at start-up
    QRandomGenerator *random = nullptr; // seeded once at start-up
    TickTimer *timer = nullptr;
    // Where shows run when they must not hold the caller's thread; null runs them in place, on
    // the desktop above.
    DesktopWorker *worker = nullptr;
};

// A picture on one monitor, by the monitor's name (empty where the desktop names none).
struct MonitorItem
{
    QByteArray monitor;
    TWallpaperItem item;
};

// The rotation: on or off, the order, the interval, the timer's ticks, and the moves of the
// current entry that they make. Showing a picture goes to the desktop; the front ends hear of it
// through the signals.
class Rotation : public QObject
{
    Q_OBJECT

public:
    // The order of rotation, by the number stored as "Random": a copy that knows only Random and
    // Cycle reads any number of 1 or more as Random, so Shuffle reads there as Random.
    enum class Order
    {
        Cycle = 0,
        Random = 1, // a uniform draw each time, which may give the same entry again
        Shuffle = 2, // every entry once a round, in a new random order each round (ShuffleRound)
    };

    static constexpr qint64 DefaultInterval = 300;
    // A week: longer than anyone leaves a picture, well within the timer's 32-bit milliseconds.
    static constexpr qint64 LongestInterval = 7 * 24 * 60 * 60;

    explicit Rotation(RotationContext context, QObject *parent = nullptr);

    bool active() const { return FActive; }
    Order order() const { return FRandom; }
    // A change of order starts a new shuffled round when shuffling is taken up again.
    void setOrder(Order Value);
    // Sets the interval in seconds; one that is not usable (0 or less, or beyond a week) gives the
    // default. Returns the interval in use.
    qint64 setInterval(qint64 Seconds);
    qint64 interval() const;
    TickTimer *timer() const { return m_context.timer; }
    // A picture for each monitor: each change shows the current entry on the primary monitor and
    // the entries that follow it in the order in use on the others (left to right, then top to
    // bottom), distinct where the list has enough of them, repeated where it has too few.
    bool perMonitor() const { return m_perMonitor; }
    void setPerMonitor(bool Value) { m_perMonitor = Value; }

    // Switches rotation on or off (never on for an empty list). Switching on sets the current
    // entry at once, after activeChanged: a picture that cannot be shown then leaves rotation
    // switched on whole, never half-way.
    void SetActive(bool Value);
    // Moves the current entry to the next one in the order in use: a uniform random draw (which
    // may give the same entry again), the next one of the shuffled round, or the next one in the
    // list, wrapping to the first.
    void NextIndex();
    // Sets the current entry as the wallpaper, and remembers it in the history; nothing without a
    // current entry. With a worker, the loop runs while the desktop works; false when a newer
    // show took this one's place before it started (nothing changes then).
    bool ShowCurrent();
    // A tick of the timer: the next picture, shown, as nextPicture() picks it. A picture that
    // cannot be shown is reported through unattendedError (nobody is asking) and the next tick
    // moves on.
    void TimerTimer();
    // The next picture now, also while rotation is off: after previousPicture(), the pictures
    // shown after that one again, in turn; past them a new one in the order in use. A running
    // rotation then waits one full interval from here, also when the picture cannot be set.
    // False for an empty list, where nothing happens.
    bool nextPicture();
    // The picture shown before the one on screen, as nextPicture() shows one. False when the
    // history holds none (nothing happens then).
    bool previousPicture();
    // The user chose an entry: it becomes current, and is shown while rotation runs. The next tick
    // comes one full interval later, also when the picture cannot be set. Next no longer walks
    // forward through the history from here.
    void chooseEntry(int index);

    // The desktop's monitors changed: what they showed is shown again on the new layout, each
    // monitor that stays keeping its picture, one added taking a picture no other shows now, or
    // else repeating one; no new entry is drawn. Reported through unattendedError when
    // it cannot be shown.
    void monitorsChanged();

    // The pictures shown last, by entry.
    const PictureHistory &history() const { return m_history; }
    // What each monitor shows, as this copy last showed it, in the desktop's order of monitors;
    // one picture without a monitor's name when one picture is shown on all of them.
    const std::vector<MonitorItem> &onMonitors() const { return m_onMonitors; }

Q_SIGNALS:
    void activeChanged(bool active);
    // A picture was set as the wallpaper.
    void shown(const TWallpaperItem &item);
    // A tick moved the current entry and showed it.
    void ticked();
    // The pictures were shown again on a new layout of monitors.
    void shownAgain();
    // A tick could not show its picture.
    void unattendedError(const QString &message);

private:
    // Moves the current entry forward through the history, or past it to the next one.
    void advance();
    // Runs a move of the current entry that the user asked for and shows it: a running countdown
    // starts anew afterwards, also when the picture cannot be set.
    template<typename Move> void showNow(Move move);
    // The entries for the monitors after the first, drawn after the current one in the order in
    // use: distinct while the list has enough, fewer where it has not.
    std::vector<EntryRef> drawOthers(size_t monitors);
    // Shows Items, drawn in turn for the primary monitor and then the others in order, on
    // Monitors; the items repeat where there are fewer of them. The monitors named in Kept keep
    // the picture they show there. OnShown runs once they are shown; false when replaced.
    bool showOnMonitors(const std::vector<DesktopMonitor> &monitors, const std::vector<TWallpaperItem> &items,
        const std::vector<MonitorItem> &kept, const std::function<void()> &onShown);
    // Runs Show on the desktop (on the worker where there is one) and then OnShown; throws the
    // show's AppError. False when a newer show replaced it before it started.
    bool showOnDesktop(std::function<void(Desktop &)> show, std::function<void()> onShown);

    RotationContext m_context;
    Order FRandom = Order::Random;
    bool FActive = false;
    PictureHistory m_history;
    ShuffleRound m_round;
    bool m_perMonitor = false;
    // The other monitors' entries of the history's showing that a walk arrived at.
    std::optional<std::vector<EntryRef>> m_replay;
    // In Cycle order, the last entry drawn for the other monitors when the current entry was
    // drawn for the primary (m_drawnAfter): the next change goes on from there.
    EntryRef m_lastDrawn;
    quint32 m_drawnAfter = 0;
    // What is on screen, in the order drawn, and whether it was shown one for each monitor.
    std::vector<TWallpaperItem> m_drawnItems;
    bool m_shownPerMonitor = false;
    std::vector<MonitorItem> m_onMonitors;
};

// The order as a word for scripts and settings dialogs: "cycle", "random", "shuffle".
QString orderName(Rotation::Order order);
