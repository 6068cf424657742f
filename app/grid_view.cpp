/*
 * Shows one grid as a tree and passes the user's header clicks, menu choices, current row and
 * selection back to it. The grid holds the real state: a sort or a grouping goes through the model
 * to the grid, the model resets, and AfterReset then sets widths, sort arrow and focus again from
 * what the grid says. Handlers that rearrange the grid go through Run, which adds the wait cursor
 * and the optional Guard.
 */
#include "app/grid_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>

TGridView::TGridView(TdxDBGrid* grid, QWidget* parent) : QTreeView(parent), FModel(new TGridItemModel(grid, this)) {
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // the grid sorts, not the view
    // Has to come before the connections below: it creates the selection model they attach to, and
    // it connects the view's own reset handling first, so that AfterReset runs on a view already
    // reset.
    setModel(FModel);

    QHeaderView* h = header();
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(false);
    h->setStretchLastSection(false);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(h, &QHeaderView::sectionClicked, this, &TGridView::SortBySection);
    connect(h, &QHeaderView::customContextMenuRequested, this, &TGridView::HeaderMenu);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TGridView::AfterReset);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        TdxGridNode node = FModel->Node(current);
        Grid()->FocusedIndex = node.IsValid() ? node.Index : -1;
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TGridView::SyncSelection);
    AfterReset();
}

void TGridView::Run(const std::function<void()>& fn) {
    // Sorting or grouping a large table takes a moment: say so.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on leaving Run, also when fn throws and no Guard is set.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    if (Guard) Guard(fn);
    else fn();
}

void TGridView::SortBySection(int section) {
    Run([&] {
        TdxDBGridColumn* column = FModel->Column(section);
        if (!column) return;
        // Descending only if this column is already sorted ascending. Clicks on one column thus go
        // ascending, descending, ascending, and a click on another column starts ascending again.
        bool desc = Grid()->SortColumn() == column && !Grid()->SortDescending();
        FModel->SortBy(column, desc);
    });
}

void TGridView::GroupBySection(int section) {
    Run([&] {
        // The list replaces the former grouping, so the menu gives one level at a time; Ungroup
        // passes an empty list.
        if (TdxDBGridColumn* column = FModel->Column(section)) FModel->GroupBy({column});
    });
}

void TGridView::Ungroup() {
    Run([&] { FModel->GroupBy({}); });
}

void TGridView::HeaderMenu(const QPoint& pos) {
    // Is -1 to the right of the last section, which disables grouping. A dismissed menu returns
    // null and matches neither action below.
    const int section = header()->logicalIndexAt(pos);
    QMenu menu(this);
    QAction* group = menu.addAction(QStringLiteral("Группировать по этому полю"));
    group->setEnabled(section >= 0);
    QAction* ungroup = menu.addAction(QStringLiteral("Убрать группировку"));
    ungroup->setEnabled(Grid()->IsGrouped());
    QAction* chosen = menu.exec(header()->mapToGlobal(pos));
    if (chosen == group) GroupBySection(section);
    else if (chosen == ungroup) Ungroup();
}

void TGridView::AfterReset() {
    TdxDBGrid* grid = Grid();
    setRootIsDecorated(grid->IsGrouped());
    for (int i = 0, n = FModel->columnCount(); i < n; ++i) header()->resizeSection(i, FModel->Column(i)->Width);

    // Stays -1 when the sorted column is not among the visible ones, and the arrow is then hidden.
    int sortSection = -1;
    for (int i = 0, n = FModel->columnCount(); i < n; ++i)
        if (FModel->Column(i) == grid->SortColumn()) sortSection = i;
    header()->setSortIndicatorShown(sortSection >= 0);
    if (sortSection >= 0)
        header()->setSortIndicator(sortSection, grid->SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);

    // The grid keeps its focused node across a rebuild; show it.
    QModelIndex focused = FModel->IndexOfNode(grid->FocusedIndex);
    if (focused.isValid()) {
        for (QModelIndex p = focused.parent(); p.isValid(); p = p.parent()) expand(p);
        // NoUpdate moves the current row without selecting it.
        selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
    }
}

// Rebuilds the grid's list from the whole selection on each change. Group nodes are included, and
// the numbers follow the order of the selection's ranges, which need not be ascending.
void TGridView::SyncSelection() {
    std::vector<int32_t>& out = Grid()->SelectedNodes;
    out.clear();
    const QItemSelection sel = selectionModel()->selection();
    for (const QItemSelectionRange& r : sel) {
        if (r.left() != 0) continue;  // one entry per row is enough
        for (int row = r.top(); row <= r.bottom(); ++row) {
            TdxGridNode node = FModel->Node(FModel->index(row, 0, r.parent()));
            if (node.IsValid()) out.push_back(node.Index);
        }
    }
}
