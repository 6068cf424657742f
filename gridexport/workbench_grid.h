// The grid the workbench shows for a loaded table: a column per field in
// field order (RecId first), 200 pixels wide, captioned with the field name.
#pragma once

#include "gridexport/grid_model.h"

inline constexpr int WorkbenchColumnWidth = 200;

void AddWorkbenchColumns(TdxDBGrid& grid, TDataSet& table);
// The data source and grid over `table`, both owned by `owner`, with the
// key field "RecId", every record loaded into nodes, and the columns above.
TdxDBGrid* CreateWorkbenchGrid(TComponent& owner, TDataSet& table);
