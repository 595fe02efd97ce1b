/*
 * Feeds the list view a flat, three-column table of the wallpaper entries. The row count is a
 * snapshot taken by rebuild, while cell texts are read from the entries whenever the view asks.
 */
#include "app/WallpaperListModel.h"

#include "wallpaper/WPProc.h"

WallpaperListModel::WallpaperListModel(const WallpaperItems &items, QObject *parent)
    : QAbstractTableModel(parent)
    , m_items(items)
{
}

void WallpaperListModel::rebuild()
{
    beginResetModel();
    // Set inside the reset, which also drops the view's current row; ShowListView selects it again
    // afterwards.
    m_rows = int(m_items.size());
    endResetModel();
}

int WallpaperListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int WallpaperListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant WallpaperListModel::data(const QModelIndex &index, int role) const
{
    // The entries can shrink before the next rebuild: with 5 rows counted and 2 entries left, rows
    // 2 to 4 give empty cells.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const TWallpaperItem &item = *m_items[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return QString::fromUtf8(item.Name);
    case 1:
        return StyleName(item.Style);
    case 2:
        return QString::fromUtf8(item.FileName);
    default:
        return {};
    }
}

QVariant WallpaperListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The numbering must match data and the sort cases in ListViewColumnClick.
    switch (section) {
    case 0:
        return QStringLiteral("Name");
    case 1:
        return QStringLiteral("Style");
    case 2:
        return QStringLiteral("File Name");
    default:
        return {};
    }
}

Qt::ItemFlags WallpaperListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
