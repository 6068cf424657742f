/*
 * Builds a grid over a table, its columns bound by field name so that they can be made before the
 * data set is attached.
 */
#include "gridexport/workbench_grid.h"

void AddWorkbenchColumns(TdxDBGrid& grid, TDataSet& table) {
    for (TField* f : table.FieldList()) {
        TdxDBGridColumn* c = grid.CreateColumn();
        c->SetFieldName(f->FieldName());
        c->Width = WorkbenchColumnWidth;
        c->Caption = f->FieldName();
    }
}

TdxDBGrid* CreateWorkbenchGrid(TComponent& owner, TDataSet& table) {
    auto* source = TComponent::Create<TDataSource>(&owner);
    auto* grid = TComponent::Create<TdxDBGrid>(&owner);
    grid->SetDataSource(source);
    grid->KeyFieldName = "RecId";
    grid->LoadAllRecords = true;
    AddWorkbenchColumns(*grid, table);
    // The data set is attached inside the update, so EndUpdate's reload finds source and columns
    // in place.
    grid->BeginUpdate();
    table.First();
    source->SetDataSet(&table);
    grid->EndUpdate();
    return grid;
}
