// The rotation: on or off, the timer and its ticks, the order, the interval, and the user's
// choice of an entry in the list.

#include "app/ErrorBox.h"
#include "app/MainUnit.h"
#include "app/NotificationIcon.h"
#include "app/UpDown.h"
#include "platform/IntegerText.h"
#include "platform/PlatformTimer.h"
#include "wallpaper/WPProc.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr qint64 DefaultInterval = 300;
// The timer counts unsigned 32-bit milliseconds.
constexpr qint64 LongestInterval = 0xFFFFFFFFll / 1000;
constexpr int UpDownMaximum = 32767;

// Gives the timer back the enabled state it had, on every way out of a scope.
class TimerHold
{
public:
    explicit TimerHold(PlatformTimer *timer)
        : m_timer(timer)
        , m_enabled(timer->enabled())
    {
        m_timer->setEnabled(false);
    }
    ~TimerHold() { m_timer->setEnabled(m_enabled); }
    TimerHold(const TimerHold &) = delete;
    TimerHold &operator=(const TimerHold &) = delete;

private:
    PlatformTimer *m_timer;
    bool m_enabled;
};

} // namespace

void TMainForm::TimerTimer(QObject *)
{
    if (FItems.empty() || !FActive)
        return;
    NextIndex();
    // A tick runs unattended: a picture that cannot be shown opens no box (one per tick would pile
    // up), it is reported once, and the next tick moves on.
    try {
        ShowCurrent();
    } catch (const AppError &error) {
        ReportUnattendedError(error.message());
        return;
    }
    SelectCurrent();
}

void TMainForm::ReportUnattendedError(const QString &message)
{
    const bool haveEntry = FCurrent >= 0 && FCurrent < int(FItems.size());
    const QByteArray file = haveEntry ? FItems[size_t(FCurrent)]->FileName : QByteArray();
    const QString name = haveEntry ? QString::fromUtf8(FItems[size_t(FCurrent)]->Name) : QString();
    const QString problem = name.isEmpty() ? message : QStringLiteral("%1: %2").arg(name, message);
    m_lastProblem = problem;
    UpdateTrayHint();
    // Once per entry: the same picture failing on every round tells nothing new.
    if (m_reportedFiles.contains(file))
        return;
    m_reportedFiles.insert(file);
    TrayIcon->showMessage(QStringLiteral("Tapestrel"), problem);
}

void TMainForm::NextIndex()
{
    const int count = int(FItems.size());
    if (count == 0) {
        FCurrent = -1;
    } else if (FRandom) {
        // Uniform, and the entry that was current may come again.
        FCurrent = int(m_context.random->bounded(count));
    } else {
        FCurrent = FCurrent + 1 >= count ? 0 : FCurrent + 1;
    }
}

void TMainForm::ShowCurrent()
{
    if (FCurrent < 0 || FCurrent >= int(FItems.size()))
        return;
    const TWallpaperItem item = *FItems[size_t(FCurrent)];
    SetWallpaper(*m_context.desktop, item.FileName, item.Style);
    // Shown: the problem named in the hint is over, and this picture may be reported again.
    m_reportedFiles.remove(item.FileName);
    m_lastProblem.clear();
    NoteShown(item);
}

void TMainForm::SelectCurrent()
{
    if (FCurrent < 0 || FCurrent >= int(FItems.size()))
        return;
    CatchUpListView();
    FUpdating = true;
    const QModelIndex row = ListView->model()->index(FCurrent, 0);
    if (ListView->currentIndex().row() != FCurrent) {
        ListView->setUpdatesEnabled(false);
        ListView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
        ListView->scrollTo(row, QAbstractItemView::EnsureVisible);
        ListView->setUpdatesEnabled(true);
    }
    FUpdating = false;
}

void TMainForm::SetActive(bool Value)
{
    if (FItems.empty())
        Value = false;
    EnabledButton->setChecked(Value);
    for (QWidget *option : {static_cast<QWidget *>(TimerEdit), static_cast<QWidget *>(TimerUpDown),
                            static_cast<QWidget *>(RandomButton), static_cast<QWidget *>(CycleButton)})
        option->setEnabled(!Value);
    EnabledButton->setToolTip(Value ? QStringLiteral("Disable") : QStringLiteral("Enable"));
    Timer->setEnabled(Value);
    FActive = Value;
    UpdateButtons();
    UpdateTrayHint();
    // Switching on sets the current entry at once, before the first tick. It comes last, so that a
    // picture that cannot be shown leaves rotation switched on whole, never half-way.
    if (Value)
        ShowCurrent();
}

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

void TMainForm::ApplySettings()
{
    SetInterval(TryStrToInt(TimerEdit->text().toUtf8()).value_or(DefaultInterval));
    SetRandom(RandomButton->isChecked());
    // Every Apply switches rotation over.
    SetActive(!FActive);
    SaveSettings();
    if (isVisible())
        ListView->setFocus();
}

void TMainForm::EnabledButtonClick(QObject *)
{
    ApplySettings();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == qApp && !FExiting) {
        // The session manager's quit at logout: the Exit command, which saves first. Without
        // this, the hidden window would refuse to close and the quit would be dropped; and when
        // the save fails the program stays, so that nothing in memory is lost.
        RunHandler([this] { EndSession(); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The window sees every key before the control that has the focus; the key then goes on
        // to that control. The filter sits on the application, so a key is taken once: where it
        // first arrives, at the focused widget of this window.
        if (watched->isWidgetType() && watched == QApplication::focusWidget()
            && (watched == this || isAncestorOf(static_cast<QWidget *>(watched))))
            RunHandler([&] { FormKeyDown(this, key->key(), key->modifiers()); });
        // Then the list's own keys; the list receives the key as well.
        if (watched == ListView)
            RunHandler([&] { ListViewKeyDown(ListView, key->key(), key->modifiers()); });
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ListView->viewport()) {
        // Let the list take the click first (it makes the clicked row current), then act on it.
        const bool handled = QMainWindow::eventFilter(watched, event);
        QTimer::singleShot(0, this, Guarded([this] { ListViewDblClick(ListView); }));
        return handled;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormKeyDown(QObject *, int Key, Qt::KeyboardModifiers Shift)
{
    // Ctrl+Enter applies the options, with Shift or Alt held as well or not.
    if ((Shift & Qt::ControlModifier) && (Key == Qt::Key_Return || Key == Qt::Key_Enter))
        ApplySettings();
}

void TMainForm::ActivateButtonClick(QObject *)
{
    if (!FActive)
        ShowCurrent();
}

void TMainForm::SelectFromList()
{
    if (FUpdating)
        return;
    // A list view held back by an import has fewer rows than the collection, but each of its rows
    // still shows the entry of that index.
    const QModelIndex focused = ListView->currentIndex();
    if (!focused.isValid())
        return;
    // The next tick comes one full interval after the user's choice. The timer gets its state
    // back also when the wallpaper cannot be set, so that rotation goes on.
    const TimerHold hold(Timer);
    FCurrent = focused.row();
    if (FActive)
        ShowCurrent();
}

void TMainForm::ListViewChange(QObject *)
{
    SelectFromList();
}
