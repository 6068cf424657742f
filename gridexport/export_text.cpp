#include "gridexport/grid_export.h"

void TdxDBGridExportText::WriteHeader() {
    AnsiString line;
    bool first = true;
    for (TdxDBGridColumn* c : FColumns) {
        if (!first) line += Separator;
        first = false;
        if (!c->DisableCaption) line += c->Caption;
    }
    WriteLine(line);
    WriteLine("");
}

void TdxDBGridExportText::WriteNode(const TdxGridNode& node) {
    if (node.IsValid() && node.HasChildren()) {
        WriteLine(node.DisplayText(Grid->GroupColumns()[static_cast<size_t>(node.Level())]));
        return;
    }
    AnsiString& line = FLine;
    line.clear();
    bool first = true;
    for (TdxDBGridColumn* c : FColumns) {
        if (!first) line += Separator;
        first = false;
        line += ValueBegin;
        AppendCellText(node, c, line);
        line += ValueEnd;
    }
    WriteLine(line);
}
