// The rotation's options: the interval and the order.

#include "app/MainUnit.h"
#include "app/UpDown.h"
#include "platform/PlatformTimer.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

constexpr qint64 DefaultInterval = 300;
// The timer counts unsigned 32-bit milliseconds.
constexpr qint64 LongestInterval = 0xFFFFFFFFll / 1000;
constexpr int UpDownMaximum = 32767;

} // namespace

void TMainForm::SetInterval(qint64 Seconds)
{
    // Not a usable interval: the default. Beyond the longest one the milliseconds would wrap
    // around and the timer would run at some unrelated interval.
    if (Seconds <= 0 || Seconds > LongestInterval)
        Seconds = DefaultInterval;
    TimerUpDown->setPosition(int(std::min<qint64>(Seconds, UpDownMaximum)));
    // The arrows cannot hold more than their range; the edit shows the interval that is used.
    if (Seconds > UpDownMaximum)
        TimerEdit->setText(QString::number(Seconds));
    Timer->setInterval(quint32(Seconds * 1000));
}

void TMainForm::SetRandom(bool Value)
{
    FRandom = Value;
    (Value ? RandomButton : CycleButton)->setChecked(true);
}
