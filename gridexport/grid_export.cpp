/*
 * Walks what a grid exports and hands it to a format writer through virtual methods, with one
 * entry function per format. ExportTo picks a walk over the grid's nodes or over the data set's
 * records, binds the columns, then calls BeginExport, WriteHeader, WriteNode for the rows,
 * WriteFooter and EndExport. Text reaches FStream through the buffer FOut or, when the columns can
 * all be read from stored rows, through FQueue. As both feed one stream, the points where they are
 * drained and flushed decide the order of the output.
 */
#include "gridexport/grid_export.h"

#include <algorithm>
#include <memory>

#include "gridexport/row_queue.h"
#include "platform/file_io.h"

TdxDBGridExport::TdxDBGridExport() = default;
TdxDBGridExport::~TdxDBGridExport() = default;

// With nothing selected the whole grid is exported, even if ExportAll is false.
bool TdxDBGridExport::EffectiveExportAll() const {
    return ExportAll || Grid->SelectedCount() == 0;
}

// With PartialLoad, exporting all reads the data set and exporting a selection reads the nodes;
// otherwise the grid's mode alone decides.
bool TdxDBGridExport::WalksDataSet() const {
    if (Grid->PartialLoad) return EffectiveExportAll();
    return Grid->IsDataSetMode();
}

void TdxDBGridExport::AppendCellText(const TdxGridNode& node, const TdxDBGridColumn* column, AnsiString& out) const {
    if (!column->HasExportValue() && node.IsValid()) node.AppendDisplayText(column, out);
    else out += CellText(node, column);
}

// An export value wins over the grid's text and is asked for index -1 when there is no node.
// Without a node the text comes from the data set's current record, so the cursor must already
// stand on the row.
AnsiString TdxDBGridExport::CellText(const TdxGridNode& node, const TdxDBGridColumn* column) const {
    if (column->HasExportValue()) {
        Variant v = column->ExportValue(node.IsValid() ? node.Index : -1);
        return v.IsEmptyOrNull() ? AnsiString() : v.AsString();
    }
    if (node.IsValid()) return node.DisplayText(column);
    TField* f = column->Field();
    return f ? f->DisplayText() : AnsiString();
}

void TdxDBGridExport::Execute() {
    TAtomicFileStream file(FileName);
    ExportTo(file);
    // Reached only when ExportTo returns normally; an exception skips the commit.
    file.Commit();
}

void TdxDBGridExport::ExportTo(TStream& stream) {
    if (!Grid || !Grid->DataSet()) return;
    TDataSet* ds = Grid->DataSet();
    const bool exportAll = EffectiveExportAll();
    const bool dataSetWalk = WalksDataSet();

    TBookmark bookmark;
    int focused = Grid->FocusedIndex;
    if (dataSetWalk) {
        ds->DisableControls();
        bookmark = ds->GetBookmark();
    }
    // Put the data set back as the user left it, whatever happens below.
    struct Restore {
        TDataSet* ds;
        TdxDBGrid* grid;
        const TBookmark& bm;
        int focused;
        bool active;
        ~Restore() {
            if (!active) return;
            try {
                if (!bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
            } catch (...) {
            }
            ds->EnableControls();
            grid->FocusedIndex = focused;
        }
    } restore{ds, Grid, bookmark, focused, dataSetWalk};

    // flushAtEnd below is destroyed before restore, so the last rows are drained and flushed
    // before the cursor moves back and the controls are enabled.
    FStream = &stream;
    FOut.clear();
    // What was written stays in the file, also when writing fails.
    struct FlushAtEnd {
        TdxDBGridExport& w;
        ~FlushAtEnd() {
            // Rows queued before a failure are written as unqueued ones
            // would have been.
            try { w.DrainRows(); } catch (...) {}
            w.FQueue.reset();
            try { w.Flush(); } catch (...) {}
            w.FStream = nullptr;
        }
    } flushAtEnd{*this};
    FColumns = Grid->VisibleColumns();
    BindFastColumns(!dataSetWalk);
    if (FAllFast)
        FQueue = std::make_unique<TRowQueue>(
            static_cast<const TRowFormatter&>(*this), [this](std::string_view text) {
                // The queue's text bypasses FOut, so what FOut has gathered must go to the stream
                // first.
                Flush();
                FStream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
            });
    BeginExport();
    FRowCount = 0;
    WriteHeader();
    const TdxGridNode none{};
    if (!dataSetWalk) {
        ForEachExportedNode([&](const TdxGridNode& node) {
            WriteNode(node);
            ++FRowCount;
        });
    } else if (exportAll) {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            WriteNode(none);
            ++FRowCount;
        }
    } else {
        // The model keeps the selection as nodes; each names its record.
        for (int32_t sel : Grid->SelectedNodes) {
            TdxGridNode node{Grid, sel};
            // Group nodes have indexes from RecordNodeCount() upwards and own no record, so a
            // selected group adds no row here.
            if (sel < 0 || sel >= Grid->RecordNodeCount()) continue;
            const int64_t handle = node.RecordHandle();
            bool found = false;
            // On a match the loop stops with the cursor on the record, which is where
            // WriteNode(none) reads its fields.
            for (ds->First(); !ds->Eof(); ds->Next())
                if (ds->CurrentRecordHandle() == handle) { found = true; break; }
            if (!found) continue;
            WriteNode(none);
            ++FRowCount;
        }
    }
    // Queued rows must be out before the footer writes directly; the second drain delivers what
    // WriteFooter and EndExport put into the queue.
    DrainRows();
    WriteFooter();
    EndExport();
    DrainRows();
    Flush();
}

void TdxDBGridExport::BindFastColumns(bool nodeWalk) {
    FFast.assign(FColumns.size(), TFastColumn{});
    FRows = nodeWalk ? dynamic_cast<const TRowAccess*>(Grid->DataSet()) : nullptr;
    FAllFast = FRows != nullptr;
    for (size_t i = 0; i < FColumns.size(); ++i) {
        TFastColumn& fc = FFast[i];
        const TdxDBGridColumn* c = FColumns[i];
        const TField* f = c->Field();
        fc.Dated = f && (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime);
        // A column without a field is fast too, since its cells are empty. One slow column makes
        // FAllFast false, and the export then runs without a queue.
        fc.Fast = FRows && !c->HasExportValue() && (!f || fc.Text.Bind(*f, *FRows));
        if (fc.Dated && !fc.Text.IsDateTime()) fc.Fast = false;
        FAllFast = FAllFast && fc.Fast;
    }
}

void TdxDBGridExport::QueueRow(const char* row, int depth) { FQueue->Queue(row, depth); }

// Without a queue, or when the queue does not take the text, it goes to the output buffer.
void TdxDBGridExport::Emit(std::string_view s) {
    if (!FQueue || !FQueue->Emit(s)) Write(s);
}

void TdxDBGridExport::DrainRows() {
    if (FQueue) FQueue->Drain();
}

namespace {
template <class W>
void RunExport(W& writer, TdxDBGrid& grid, const std::string& fileName, bool exportAll) {
    writer.FileName = fileName;
    writer.Grid = &grid;
    writer.ExportAll = exportAll;
    writer.Execute();
}
}  // namespace

void ExportToHTML(TdxDBGrid& grid, const std::string& fileName, bool exportAll) {
    TdxDBGridExportHTML w;
    RunExport(w, grid, fileName, exportAll);
}

void ExportToXLS(TdxDBGrid& grid, const std::string& fileName, bool exportAll) {
    TdxDBGridExportExcel w;
    RunExport(w, grid, fileName, exportAll);
}

void ExportToText(TdxDBGrid& grid, const std::string& fileName, bool exportAll,
                  const AnsiString& separator, const AnsiString& valueBegin, const AnsiString& valueEnd) {
    TdxDBGridExportText w;
    w.Separator = separator;
    w.ValueBegin = valueBegin;
    w.ValueEnd = valueEnd;
    RunExport(w, grid, fileName, exportAll);
}

void ExportToXML(TdxDBGrid& grid, const std::string& fileName, bool exportAll) {
    TdxDBGridExportXML w;
    RunExport(w, grid, fileName, exportAll);
}
