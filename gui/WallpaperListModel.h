// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>

#include "core/WallpaperItem.h"

using WallpaperItems = std::vector<std::unique_ptr<TWallpaperItem>>;

// The list view's rows: a view of the collection, row i showing entry i (name, style, file
// name). It holds no copies of the entries; rebuild() tells the view that the whole collection may
// have changed, without any work per entry.
class WallpaperListModel : public QAbstractTableModel
{
public:
    WallpaperListModel(const WallpaperItems &items, QObject *parent);

    void rebuild();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const WallpaperItems &m_items;
    int m_rows = 0; // the row count the view was last told about
};
