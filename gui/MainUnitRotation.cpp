// SPDX-License-Identifier: GPL-3.0-or-later
// The rotation as the window shows it: the on/off button and the options that follow it, the
// interval (with its units) and the order, the user's choice of an entry in the list, the ticks'
// selection.

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "desktop/WPProc.h"
#include "gui/ErrorBox.h"
#include "gui/MainUnit.h"
#include "gui/UpDown.h"
#include "gui/tray/NotificationIcon.h"
#include "system/TickTimer.h"

namespace {

constexpr int UpDownMaximum = 32767;

} // namespace

void TMainForm::followRotation()
{
    connect(&rotation(), &Rotation::activeChanged, this, [this](bool Value) {
        EnabledButton->setChecked(Value);
        ActionRotate->setChecked(Value);
        for (QWidget *option : { static_cast<QWidget *>(TimerEdit), static_cast<QWidget *>(TimerUpDown),
                 static_cast<QWidget *>(RandomButton), static_cast<QWidget *>(CycleButton),
                 static_cast<QWidget *>(ShuffleButton), static_cast<QWidget *>(PerMonitorBox) })
            option->setEnabled(!Value);
        EnabledButton->setToolTip(Value ? QStringLiteral("Disable") : QStringLiteral("Enable"));
        UpdateButtons();
        updateTrayHint();
    });
    connect(&rotation(), &Rotation::shown, this, [this](const TWallpaperItem &item) {
        // Shown: the problem named in the hint is over, and this picture may be reported again.
        m_reportedFiles.remove(item.FileName);
        m_lastProblem.clear();
        noteShown(item);
    });
    connect(&rotation(), &Rotation::ticked, this, guarded([this] { SelectCurrent(); }));
    connect(&rotation(), &Rotation::unattendedError, this,
        guarded([this](const QString &message) { reportUnattendedError(message); }));
}

void TMainForm::reportUnattendedError(const QString &message)
{
    const TWallpaperItem *current = collection().currentItem();
    const QByteArray file = current ? current->FileName : QByteArray();
    const QString name = current ? QString::fromUtf8(current->Name) : QString();
    const QString problem = name.isEmpty() ? message : QStringLiteral("%1: %2").arg(name, message);
    m_lastProblem = problem;
    updateTrayHint();
    // Once per entry: the same picture failing on every round tells nothing new.
    if (m_reportedFiles.contains(file))
        return;
    m_reportedFiles.insert(file);
    if (TrayIcon->isDocked() || !m_context.notificationService || m_context.notificationService()) {
        TrayIcon->showMessage(QStringLiteral("Tapestrel"), problem);
        return;
    }
    // Nothing else would show it (a bare window manager, a kiosk compositor): the error box, one
    // at a time. It opens once the tick is over, so that its loop never runs inside a tick.
    m_boxedProblems.append(problem);
    if (!m_problemBoxOpen)
        QTimer::singleShot(0, this, [this] { showProblemsInBox(); });
}

void TMainForm::showProblemsInBox()
{
    if (m_problemBoxOpen)
        return;
    m_problemBoxOpen = true;
    const auto done = qScopeGuard([this] { m_problemBoxOpen = false; });
    while (!m_boxedProblems.isEmpty())
        showErrorBox(m_boxedProblems.takeFirst());
}

void TMainForm::ShowCurrent()
{
    rotation().ShowCurrent();
}

void TMainForm::SelectCurrent()
{
    if (!collection().hasCurrent())
        return;
    catchUpListView();
    FUpdating = true;
    const int current = collection().current();
    const QModelIndex row = ListView->model()->index(current, 0);
    if (ListView->currentIndex().row() != current) {
        ListView->setUpdatesEnabled(false);
        ListView->selectionModel()->setCurrentIndex(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ListView->scrollTo(row, QAbstractItemView::EnsureVisible);
        ListView->setUpdatesEnabled(true);
    }
    FUpdating = false;
}

void TMainForm::SetActive(bool Value)
{
    // The controls follow through Rotation::activeChanged (followRotation).
    rotation().SetActive(Value);
}

void TMainForm::SetInterval(qint64 Seconds)
{
    const qint64 used = rotation().setInterval(Seconds);
    // Not what was typed: the unit it was typed in says nothing about the default.
    if (used != Seconds)
        m_intervalUnit.reset();
    showInterval(used);
}

void TMainForm::showInterval(qint64 Seconds)
{
    // The arrows cannot hold more than their range; the edit shows the interval that is used.
    TimerUpDown->setPosition(int(std::min<qint64>(Seconds, UpDownMaximum)));
    IntervalUnit unit = m_intervalUnit.value_or(naturalUnit(Seconds));
    if (Seconds % unitSeconds(unit) != 0)
        unit = naturalUnit(Seconds);
    TimerEdit->setText(intervalText(Seconds, unit));
}

std::optional<QString> TMainForm::stepInterval(const QString &text, int delta)
{
    // A bare number steps as the arrows always did, by a second within their range.
    const auto typed = readInterval(text);
    if (!typed || typed->unit == IntervalUnit::Bare || typed->seconds <= 0)
        return std::nullopt;
    const qint64 unit = unitSeconds(typed->unit);
    const qint64 most = std::min<qint64>(UpDownMaximum, Rotation::LongestInterval / unit);
    const qint64 count = std::clamp<qint64>(typed->seconds / unit + delta, 1, most);
    return intervalText(count * unit, typed->unit);
}

void TMainForm::SetRandom(bool Value)
{
    setOrder(Value ? Rotation::Order::Random : Rotation::Order::Cycle);
}

void TMainForm::setOrder(Rotation::Order Value)
{
    rotation().setOrder(Value);
    orderButton(Value)->setChecked(true);
}

QRadioButton *TMainForm::orderButton(Rotation::Order order) const
{
    return static_cast<QRadioButton *>(OrderGroup->button(int(order)));
}

Rotation::Order TMainForm::checkedOrder() const
{
    // None is checked only before the settings were first loaded: then, as Random is not
    // checked, Cycle.
    switch (OrderGroup->checkedId()) {
    case int(Rotation::Order::Random):
        return Rotation::Order::Random;
    case int(Rotation::Order::Shuffle):
        return Rotation::Order::Shuffle;
    default:
        return Rotation::Order::Cycle;
    }
}

void TMainForm::showRotationOptions()
{
    // Only seconds are stored: the unit is the one that holds them best.
    m_intervalUnit.reset();
    showInterval(rotation().interval());
    orderButton(rotation().order())->setChecked(true);
    PerMonitorBox->setChecked(rotation().perMonitor());
}

void TMainForm::ApplySettings()
{
    // Switching over acts on the list: it waits for a list still being read.
    finishLoading();
    const auto typed = readInterval(TimerEdit->text());
    if (typed)
        m_intervalUnit = typed->unit;
    else
        m_intervalUnit.reset();
    SetInterval(typed ? typed->seconds : Rotation::DefaultInterval);
    setOrder(checkedOrder());
    rotation().setPerMonitor(PerMonitorBox->isChecked());
    // Every Apply switches rotation over.
    SetActive(!rotation().active());
    requestSave();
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
        runHandler([this] { endSession(); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The window sees every key before the control that has the focus; the key then goes on
        // to that control. The filter sits on the application, so a key is taken once: where it
        // first arrives, at the focused widget of this window.
        if (watched->isWidgetType() && watched == QApplication::focusWidget()
            && (watched == this || isAncestorOf(static_cast<QWidget *>(watched))))
            runHandler([&] { FormKeyDown(this, key->key(), key->modifiers()); });
        // Then the list's own keys; the list receives the key as well.
        if (watched == ListView)
            runHandler([&] { ListViewKeyDown(ListView, key->key(), key->modifiers()); });
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ListView->viewport()) {
        // Let the list take the click first (it makes the clicked row current), then act on it.
        const bool handled = QMainWindow::eventFilter(watched, event);
        QTimer::singleShot(0, this, guarded([this] { ListViewDblClick(ListView); }));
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
    if (!rotation().active())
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
    // The next tick comes one full interval after the user's choice, also when the wallpaper
    // cannot be set, so that rotation goes on.
    rotation().chooseEntry(focused.row());
}

void TMainForm::ListViewChange(QObject *)
{
    SelectFromList();
}
