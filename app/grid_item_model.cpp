/*
 * Presents the grid's nodes to Qt's views as a tree. No node is copied: an index carries only a
 * node number, and Node() turns it back into a grid node whenever Qt asks about a cell, a parent
 * or a child count. Two things are cached by RebuildLayout, the visible columns and the row of
 * each group under its parent, and RowOf needs that cache to build parent indexes. So a change of
 * the grid's nodes has to pass through a model reset that rebuilds the cache, by way of Rearrange
 * for sorting and grouping asked for here, or of NodesChanged when the grid reports it.
 */
#include "app/grid_item_model.h"

#include "app/ansi_qstring.h"

namespace {
Qt::Alignment ToQtAlignment(TAlignment a) {
    switch (a) {
    case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
}  // namespace

TGridItemModel::TGridItemModel(TdxDBGrid* grid, QObject* parent) : QAbstractItemModel(parent), FGrid(grid) {
    RebuildLayout();
    // The callback holds this, so the destructor has to take it back. The destructor writes
    // through FGrid, which means the grid must outlive the model.
    FGrid->OnNodesChanged = [this] { NodesChanged(); };
}

TGridItemModel::~TGridItemModel() {
    if (FGrid) FGrid->OnNodesChanged = nullptr;
}

TdxDBGridColumn* TGridItemModel::Column(int section) const {
    return section >= 0 && section < static_cast<int>(FColumns.size()) ? FColumns[static_cast<size_t>(section)]
                                                                       : nullptr;
}

TdxGridNode TGridItemModel::Node(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return {};
    // Undoes the plus one of createIndex: node 0 travels as id 1. The model check keeps an index
    // of another model from being read as a node number of this grid.
    return TdxGridNode{FGrid, static_cast<int32_t>(index.internalId() - 1)};
}

// A node number outside the grid, such as the -1 TGridView stores for no focus, gives an invalid
// index. The column is not checked here.
QModelIndex TGridItemModel::IndexOfNode(int nodeIndex, int column) const {
    if (nodeIndex < 0 || nodeIndex >= FGrid->NodeCount()) return {};
    TdxGridNode node{FGrid, nodeIndex};
    return createIndex(RowOf(node), column, static_cast<quintptr>(nodeIndex) + 1);
}

void TGridItemModel::Rearrange(const std::function<void()>& change) {
    beginResetModel();
    FResetting = true;
    // The destructor ends the reset when change() returns and also when it throws, so the views
    // are not left waiting in an open reset. Its order matters: the layout has to be rebuilt
    // before endResetModel, because views ask for rows and columns as soon as that signal arrives.
    struct End {
        TGridItemModel& m;
        ~End() {
            m.FResetting = false;
            m.RebuildLayout();
            m.endResetModel();
        }
    } end{*this};
    change();
}

void TGridItemModel::SortBy(TdxDBGridColumn* column, bool descending) {
    Rearrange([&] { FGrid->SortBy(column, descending); });
}

void TGridItemModel::GroupBy(const std::vector<TdxDBGridColumn*>& columns) {
    Rearrange([&] { FGrid->GroupBy(columns); });
}

void TGridItemModel::NodesChanged() {
    // Our own SortBy/GroupBy reset around the change already.
    if (FResetting) return;
    // A full reset, since after a rebuild the same node number may stand for another node and
    // indexes held by the views would point at the wrong rows.
    beginResetModel();
    RebuildLayout();
    endResetModel();
}

void TGridItemModel::RebuildLayout() {
    FColumns = FGrid->VisibleColumns();
    const int records = FGrid->RecordNodeCount();
    // Record nodes are numbered first and group nodes after them, so a group's slot is its index
    // less the record count: with 100 records, group node 103 uses slot 3.
    FGroupRows.assign(static_cast<size_t>(FGrid->NodeCount() - records), 0);
    if (!FGrid->IsGrouped()) return;
    std::vector<TdxGridNode> todo;
    for (int i = 0, n = FGrid->TopLevelCount(); i < n; ++i) {
        TdxGridNode g = FGrid->TopLevelNode(i);
        FGroupRows[static_cast<size_t>(g.Index - records)] = i;
        todo.push_back(g);
    }
    // Walks the groups with a stack instead of recursion. The order of the visits does not matter,
    // as each group writes only the slots of its own children.
    while (!todo.empty()) {
        TdxGridNode g = todo.back();
        todo.pop_back();
        const int count = g.Count();
        // Children of one group are of one kind, so the first tells for all. A group that holds
        // records is not entered, which keeps the work in line with the number of groups, not of
        // records.
        if (count == 0 || !g.Items(0).IsGroup()) continue;
        for (int i = 0; i < count; ++i) {
            TdxGridNode c = g.Items(i);
            FGroupRows[static_cast<size_t>(c.Index - records)] = i;
            todo.push_back(c);
        }
    }
}

// Ungrouped, the node number is the row itself. A group's row comes from the cache, so
// RebuildLayout must have run since the nodes last changed.
int TGridItemModel::RowOf(const TdxGridNode& node) const {
    if (!FGrid->IsGrouped()) return node.Index;
    if (node.IsGroup()) return FGroupRows[static_cast<size_t>(node.Index - FGrid->RecordNodeCount())];
    // Records of a leaf group are consecutive nodes.
    TdxGridNode p = node.Parent();
    // If the parent's first record is node 40, node 43 is row 3.
    return p.IsValid() ? node.Index - p.Items(0).Index : node.Index;
}

QModelIndex TGridItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    TdxGridNode node;
    if (!parent.isValid()) {
        if (row >= FGrid->TopLevelCount()) return {};
        node = FGrid->TopLevelNode(row);
    } else {
        TdxGridNode p = Node(parent);
        // Only column 0 has children, as in rowCount and hasChildren; parent() likewise returns
        // column 0 indexes.
        if (parent.column() != 0 || !p.IsValid() || row >= p.Count()) return {};
        node = p.Items(row);
    }
    return createIndex(row, column, static_cast<quintptr>(node.Index) + 1);
}

QModelIndex TGridItemModel::parent(const QModelIndex& child) const {
    TdxGridNode node = Node(child);
    if (!node.IsValid()) return {};
    TdxGridNode p = node.Parent();
    if (!p.IsValid()) return {};
    return createIndex(RowOf(p), 0, static_cast<quintptr>(p.Index) + 1);
}

int TGridItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return FGrid->TopLevelCount();
    if (parent.column() != 0) return 0;
    TdxGridNode node = Node(parent);
    return node.IsValid() ? node.Count() : 0;
}

int TGridItemModel::columnCount(const QModelIndex&) const { return static_cast<int>(FColumns.size()); }

bool TGridItemModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return FGrid->TopLevelCount() > 0;
    return parent.column() == 0 && Node(parent).HasChildren();
}

QVariant TGridItemModel::data(const QModelIndex& index, int role) const {
    TdxGridNode node = Node(index);
    TdxDBGridColumn* column = Column(index.column());
    if (!node.IsValid() || !column) return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
            if (node.IsGroup()) {
                if (index.column() != 0) return {};
                // A group row shows one text, in the first view column, led by the caption of the
                // column grouped at its level: a node of level 1 takes the second group column.
                const TdxDBGridColumn* by = FGrid->GroupColumns()[static_cast<size_t>(node.Level())];
                return AnsiToQString(by->Caption) + QStringLiteral(": ") + AnsiToQString(node.DisplayText(column));
            }
            return AnsiToQString(node.DisplayText(column));
        case Qt::TextAlignmentRole:
            if (node.IsGroup()) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
            return QVariant::fromValue(ToQtAlignment(column->Alignment));
        default:
            return {};
        }
    } catch (...) {
        // A cell that cannot be read stays blank rather than taking the view down.
        return {};
    }
}

QVariant TGridItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    TdxDBGridColumn* column = orientation == Qt::Horizontal ? Column(section) : nullptr;
    if (!column) return QAbstractItemModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: return AnsiToQString(column->Caption);
    case Qt::TextAlignmentRole: return QVariant::fromValue(ToQtAlignment(column->HeaderAlignment));
    default: return {};
    }
}

Qt::ItemFlags TGridItemModel::flags(const QModelIndex& index) const {
    TdxGridNode node = Node(index);
    if (!node.IsValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Lets the view skip asking a record row for children.
    if (!node.IsGroup()) f |= Qt::ItemNeverHasChildren;
    return f;
}
