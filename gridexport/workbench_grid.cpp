#include "gridexport/workbench_grid.h"

void AddWorkbenchColumns(TdxDBGrid& grid, TDataSet& table) {
    for (TField* f : table.FieldList()) {
        TdxDBGridColumn* c = grid.CreateColumn();
        c->SetFieldName(f->FieldName());
        c->Width = WorkbenchColumnWidth;
        c->Caption = f->FieldName();
    }
}
