// The collection: entries owned by the main window, their display in the list view, sorting.

#include "app/MainUnit.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace {

// The column the list was last sorted by; written just before a sort, read by CompareItems.
int SortColumn = 0;

// Byte-by-byte comparison of 8-bit texts, unsigned, ignoring case rules and the locale: the
// first differing byte decides, and a text sorts before any longer text that begins with it.
// memcmp compares unsigned bytes, whole words at a time.
int OrdinalCompare(const QByteArray &a, const QByteArray &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    if (common > 0) {
        if (const int difference = std::memcmp(a.constData(), b.constData(), size_t(common)))
            return difference;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

int CompareItems(const TWallpaperItem *A, const TWallpaperItem *B)
{
    switch (SortColumn) {
    case 0:
        return OrdinalCompare(A->Name, B->Name);
    case 1:
        return int(A->Style) - int(B->Style);
    case 2:
        return OrdinalCompare(A->FileName, B->FileName);
    default:
        return 0;
    }
}

void TMainForm::AppendItem(const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style)
{
    FItems.push_back(std::make_unique<TWallpaperItem>(TWallpaperItem{Name, FileName, Style}));
    FCurrent = int(FItems.size()) - 1;
    RefreshList();
}

void TMainForm::ClearItems()
{
    FItems.clear();
}

void TMainForm::RefreshList()
{
    const int count = int(FItems.size());
    if (FCurrent >= count)
        FCurrent = count - 1;
    // While a long run of changes holds the list view back, it follows once per display frame.
    if (m_listViewHeld > 0 && m_listViewShown.isValid() && m_listViewShown.elapsed() < FrameMilliseconds)
        m_listViewStale = true;
    else
        ShowListView();
    UpdateButtons();
}

void TMainForm::ShowListView()
{
    FUpdating = true;
    ListView->setUpdatesEnabled(false);
    m_listModel->rebuild();
    const int count = int(FItems.size());
    QItemSelectionModel *selection = ListView->selectionModel();
    if (FCurrent >= 0 && FCurrent < count) {
        const QModelIndex row = m_listModel->index(FCurrent, 0);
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

void TMainForm::CatchUpListView()
{
    if (m_listViewStale)
        ShowListView();
}

TMainForm::ListViewHold::ListViewHold(TMainForm &form)
    : m_form(form)
{
    ++m_form.m_listViewHeld;
}

TMainForm::ListViewHold::~ListViewHold()
{
    if (--m_form.m_listViewHeld == 0)
        m_form.CatchUpListView();
}

void TMainForm::ListViewColumnClick(QObject *, int Column)
{
    // Sorting is offered only while rotation runs, and follows the current entry.
    if (FCurrent < 0 || FCurrent >= int(FItems.size()) || !FActive)
        return;
    SortColumn = Column;
    const TWallpaperItem *current = FItems[size_t(FCurrent)].get();
    // The same order as CompareItems, with the column chosen once rather than at every one of
    // the n log n comparisons.
    const auto sortBy = [this](auto less) {
        std::sort(FItems.begin(), FItems.end(), [&less](const auto &a, const auto &b) { return less(*a, *b); });
    };
    switch (Column) {
    case 0:
        sortBy([](const TWallpaperItem &a, const TWallpaperItem &b) { return OrdinalCompare(a.Name, b.Name) < 0; });
        break;
    case 1:
        sortBy([](const TWallpaperItem &a, const TWallpaperItem &b) { return int(a.Style) < int(b.Style); });
        break;
    case 2:
        sortBy([](const TWallpaperItem &a, const TWallpaperItem &b) {
            return OrdinalCompare(a.FileName, b.FileName) < 0;
        });
        break;
    default:
        break; // CompareItems holds every other column's entries equal: nothing moves
    }
    const auto found = std::find_if(FItems.begin(), FItems.end(), [&](const auto &item) { return item.get() == current; });
    FCurrent = int(found - FItems.begin());
    RefreshList();
}

void TMainForm::UpdateButtons()
{
    const bool haveItems = !FItems.empty();
    if (FActive) {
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
}
