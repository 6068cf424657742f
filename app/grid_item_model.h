// TGridItemModel: a Qt item model over a TdxDBGrid's node tree, so that a
// QTreeView shows what the export writers walk. Rows are the grid's nodes
// (internal id = node index + 1); texts are made when the view asks.
#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <vector>

#include "gridexport/grid_model.h"

class TGridItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TGridItemModel(TdxDBGrid* grid, QObject* parent = nullptr);
    ~TGridItemModel() override;

    TdxDBGrid* Grid() const { return FGrid; }
    // The visible column shown in a view column, or nullptr.
    TdxDBGridColumn* Column(int section) const;
    TdxGridNode Node(const QModelIndex& index) const;
    QModelIndex IndexOfNode(int nodeIndex, int column = 0) const;

    // Sorting and grouping go through the grid; the model resets around them.
    void SortBy(TdxDBGridColumn* column, bool descending);
    void GroupBy(const std::vector<TdxDBGridColumn*>& columns);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Runs a change of the grid's order inside one model reset.
    void Rearrange(const std::function<void()>& change);
    void NodesChanged();
    void RebuildLayout();
    int RowOf(const TdxGridNode& node) const;

    TdxDBGrid* FGrid;
    std::vector<TdxDBGridColumn*> FColumns;
    // Row of each group node within its parent; groups are few beside records.
    std::vector<int32_t> FGroupRows;
    bool FResetting = false;
};
