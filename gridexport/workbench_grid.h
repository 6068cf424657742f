// The grid the workbench shows for a loaded table: a column per field in
// field order (RecId first), 200 pixels wide, captioned with the field name.
#pragma once

#include "gridexport/grid_model.h"

inline constexpr int WorkbenchColumnWidth = 200;

void AddWorkbenchColumns(TdxDBGrid& grid, TDataSet& table);
