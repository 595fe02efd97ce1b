#pragma once

#include <QObject>
#include <QString>

#include "core/WallpaperItem.h"

class Collection;
class Desktop;
class QRandomGenerator;
class TickTimer;

// What rotation needs from outside; all of it is passed in (the timer is ticked by hand in tests).
struct RotationContext
{
    Collection *collection = nullptr;
    Desktop *desktop = nullptr; // where wallpapers are set, chosen once at start-up
    QRandomGenerator *random = nullptr; // seeded once at start-up
    TickTimer *timer = nullptr;
};

// The rotation: on or off, the order, the interval, the timer's ticks, and the moves of the
// current entry that they make. Showing a picture goes to the desktop; the front ends hear of it
// through the signals.
class Rotation : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultInterval = 300;
    // The timer counts unsigned 32-bit milliseconds.
    static constexpr qint64 LongestInterval = 0xFFFFFFFFll / 1000;

    explicit Rotation(RotationContext context, QObject *parent = nullptr);

    bool active() const { return FActive; }
    bool random() const { return FRandom; }
    void setRandom(bool Value) { FRandom = Value; }
    // Sets the interval in seconds; one that is not usable (0 or less, or beyond the longest the
    // timer can count) gives the default. Returns the interval in use.
    qint64 setInterval(qint64 Seconds);
    qint64 interval() const;
    TickTimer *timer() const { return m_context.timer; }

    // Switches rotation on or off (never on for an empty list). Switching on sets the current
    // entry at once, after activeChanged: a picture that cannot be shown then leaves rotation
    // switched on whole, never half-way.
    void SetActive(bool Value);
    // Moves the current entry to the next one in the order in use (a uniform random draw, which
    // may give the same entry again, or the next one, wrapping to the first).
    void NextIndex();
    // Sets the current entry as the wallpaper; nothing without a current entry.
    void ShowCurrent();
    // A tick of the timer: the next entry, shown. A picture that cannot be shown is reported
    // through unattendedError (nobody is asking) and the next tick moves on.
    void TimerTimer();
    // The next picture now, in the order in use, also while rotation is off. A running rotation
    // then waits one full interval from here, also when the picture cannot be set.
    void nextPicture();
    // The user chose an entry: it becomes current, and is shown while rotation runs. The next tick
    // comes one full interval later, also when the picture cannot be set.
    void chooseEntry(int index);

Q_SIGNALS:
    void activeChanged(bool active);
    // A picture was set as the wallpaper.
    void shown(const TWallpaperItem &item);
    // A tick moved the current entry and showed it.
    void ticked();
    // A tick could not show its picture.
    void unattendedError(const QString &message);

private:
    RotationContext m_context;
    bool FRandom = true;
    bool FActive = false;
};
