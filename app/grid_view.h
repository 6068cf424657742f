// TGridView: the tree view that shows one TdxDBGrid on its tab. A header
// click sorts the grid, the header's menu groups it, and the view's current
// row is the grid's focused node.
#pragma once

#include <QTreeView>

#include <functional>

#include "app/grid_item_model.h"

class TGridView : public QTreeView {
    Q_OBJECT
public:
    explicit TGridView(TdxDBGrid* grid, QWidget* parent = nullptr);

    TdxDBGrid* Grid() const { return FModel->Grid(); }
    TGridItemModel* GridModel() const { return FModel; }

    // Runs a handler under the window's error handler; plain call when unset.
    std::function<void(const std::function<void()>&)> Guard;

    // A header click: sorts by the column, a second click on it reverses.
    void SortBySection(int section);
    void GroupBySection(int section);
    void Ungroup();

private:
    void Run(const std::function<void()>& fn);
    void AfterReset();
    void HeaderMenu(const QPoint& pos);
    void SyncSelection();

    TGridItemModel* FModel;
};
