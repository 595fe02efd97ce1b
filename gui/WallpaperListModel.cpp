// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/WallpaperListModel.h"

#include "desktop/WPProc.h"

WallpaperListModel::WallpaperListModel(const WallpaperItems &items, QObject *parent)
    : QAbstractTableModel(parent)
    , m_items(items)
{ }

void WallpaperListModel::rebuild()
{
    // The rows read the collection directly, so bringing the view up to date is telling it how
    // many rows there are now and that all of them may show something else. Rows are added or
    // taken at the end rather than by resetting the model: a reset makes the view rebuild its
    // bookkeeping for every row, which for a collection filled one entry at a time would cost
    // time in proportion to the square of its size.
    const int rows = int(m_items.size());
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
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
