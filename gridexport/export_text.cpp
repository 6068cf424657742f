/*
 * Writes a grid as separated text: captions, a blank line, then one line per node, where a group
 * node gives just its own text. WriteHeader must run before any row, because it also prepares the
 * FJoin and FRowEnd pieces that RenderRow puts between and after values.
 */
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
    FJoin = ValueEnd + Separator + ValueBegin;
    FRowEnd = ValueEnd + "\r\n";
}

void TdxDBGridExportText::WriteNode(const TdxGridNode& node) {
    if (node.IsValid() && node.HasChildren()) {
        AnsiString& line = FLine;
        line = node.DisplayText(Grid->GroupColumns()[static_cast<size_t>(node.Level())]);
        line += "\r\n";
        Emit(line);
        return;
    }
    const bool stored = FRows && node.IsValid() && !node.IsGroup();
    const char* row = stored ? RowOf(node) : nullptr;
    // When all columns can be read from the stored bytes, the row is queued instead of being
    // rendered here.
    if (stored && FAllFast) {
        QueueRow(row, 0);
        return;
    }
    FRowBuf.Clear();
    if (stored) RenderRow<true>(&node, row, &FLine, FRowBuf);
    else RenderRow<false>(&node, nullptr, &FLine, FRowBuf);
    Emit(FRowBuf.View());
}

// Passes no node and no cell buffer, so each column must be Fast; RenderRow would dereference both
// for any other.
void TdxDBGridExportText::FormatRow(const char* row, int, TCharBuffer& out) const {
    RenderRow<true>(nullptr, row, nullptr, out);
}

template <bool kStored>
void TdxDBGridExportText::RenderRow(const TdxGridNode* node, const char* row, AnsiString* cell, TCharBuffer& out) const {
    if (FColumns.empty()) {
        out.Append("\r\n");
        return;
    }
    out.Append(ValueBegin);
    for (size_t i = 0; i < FColumns.size(); ++i) {
        // FJoin closes the previous value and opens the next, so ValueBegin is written separately
        // just for the first.
        if (i) out.Append(FJoin);
        const TFastColumn& fc = FFast[i];
        if (kStored && fc.Fast) {
            fc.Text.Append(out, row);
        } else {
            cell->clear();
            AppendCellText(*node, FColumns[i], *cell);
            out.Append(*cell);
        }
    }
    out.Append(FRowEnd);
}
