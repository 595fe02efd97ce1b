// SPDX-License-Identifier: GPL-3.0-or-later
// The collection in the list view: its rows, the selection, sorting by a column.

#include <algorithm>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include "gui/ErrorBox.h"
#include "gui/MainUnit.h"

void TMainForm::AppendItem(const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style)
{
    collection().AppendItem(Name, FileName, Style);
    RefreshList();
}

void TMainForm::ClearItems()
{
    collection().ClearItems();
}

void TMainForm::RefreshList()
{
    collection().keepCurrentInRange();
    // While a long run of changes holds the list view back, it follows once per display frame.
    if (m_listViewHeld > 0 && m_listViewShown.isValid() && m_listViewShown.elapsed() < FrameMilliseconds)
        m_listViewStale = true;
    else
        showListView();
    UpdateButtons();
}

void TMainForm::showListView()
{
    FUpdating = true;
    ListView->setUpdatesEnabled(false);
    m_listModel->rebuild();
    renewRowHeaderWhenShrunk();
    QItemSelectionModel *selection = ListView->selectionModel();
    if (collection().hasCurrent()) {
        const QModelIndex row = m_listModel->index(collection().current(), 0);
        selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ListView->scrollTo(row, QAbstractItemView::EnsureVisible);
    } else {
        // A stored current index below 0 names no entry: nothing is selected.
        selection->clear();
    }
    ListView->setUpdatesEnabled(true);
    FUpdating = false;
    m_listViewStale = false;
    m_listViewShown.start();
}

void TMainForm::renewRowHeaderWhenShrunk()
{
    // The view's row header keeps a slot for every row it once had, also after the rows are gone:
    // after a long list shrank to a small part of it (Clear, deleting most of it), a fresh header
    // gives that memory back.
    constexpr int FewestRowsWorthIt = 65536;
    m_rowHeaderPeak = std::max(m_rowHeaderPeak, collection().count());
    if (m_rowHeaderPeak < FewestRowsWorthIt || collection().count() > m_rowHeaderPeak / 4)
        return;
    auto *rows = new QHeaderView(Qt::Vertical, ListView);
    setUpRowHeader(rows);
    ListView->setVerticalHeader(rows);
    m_rowHeaderPeak = collection().count();
}

void TMainForm::catchUpListView()
{
    if (m_listViewStale)
        showListView();
}

TMainForm::ListViewHold::ListViewHold(TMainForm &form)
    : m_form(form)
{
    ++m_form.m_listViewHeld;
}

TMainForm::ListViewHold::~ListViewHold()
{
    if (--m_form.m_listViewHeld == 0)
        m_form.catchUpListView();
}

void TMainForm::ListViewColumnClick(QObject *, int Column)
{
    // Sorting is offered only while rotation runs, and follows the current entry.
    if (!collection().hasCurrent() || !rotation().active())
        return;
    // A long list takes longer to sort than the window may stay unanswered: it is sorted beside
    // it, and the rows follow in one go once the order is there. A sort tells that it is done
    // just before its thread hands the order over; the last one started puts the rows in place
    // (each sorts what the one before gives), the ones before it leave that to it.
    const quint64 sort = ++m_sortsStarted;
    collection().startSort(Column, [this, sort] {
        QMetaObject::invokeMethod(this, guarded([this, sort] {
            if (sort == m_sortsStarted)
                showSorted();
        }),
            Qt::QueuedConnection);
    });
}

void TMainForm::showSorted()
{
    // Where a change of the list or a tick put the order in place already, the rows follow it
    // now; otherwise the sort's thread is handing its order over, which takes no time to wait for.
    collection().settleSort();
    RefreshList();
}

void TMainForm::UpdateButtons()
{
    const bool haveItems = !collection().isEmpty();
    if (rotation().active()) {
        ActivateButton->setEnabled(false);
        AddButton->setEnabled(false);
        EditButton->setEnabled(false);
        DelButton->setEnabled(false);
    } else {
        ActivateButton->setEnabled(haveItems);
        EditButton->setEnabled(haveItems);
        DelButton->setEnabled(haveItems);
        AddButton->setEnabled(true);
    }
    EnabledButton->setEnabled(haveItems);
    // The tray's Rotate pictures is the on/off button in the tray menu.
    ActionRotate->setEnabled(haveItems);
}
