#include "gridexport/grid_export.h"

#include <memory>

bool TdxDBGridExport::EffectiveExportAll() const {
    return ExportAll || Grid->SelectedCount() == 0;
}

bool TdxDBGridExport::WalksDataSet() const {
    if (Grid->PartialLoad) return EffectiveExportAll();
    return Grid->IsDataSetMode();
}

void TdxDBGridExport::AppendCellText(const TdxGridNode& node, const TdxDBGridColumn* column, AnsiString& out) const {
    if (!column->HasExportValue() && node.IsValid()) node.AppendDisplayText(column, out);
    else out += CellText(node, column);
}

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
    TFileStream file(FileName, fmCreate);
    ExportTo(file);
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

    FStream = &stream;
    FOut.clear();
    // What was written stays in the file, also when writing fails.
    struct FlushAtEnd {
        TdxDBGridExport& w;
        ~FlushAtEnd() {
            try { w.Flush(); } catch (...) {}
            w.FStream = nullptr;
        }
    } flushAtEnd{*this};
    FColumns = Grid->VisibleColumns();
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
            if (sel < 0 || sel >= Grid->RecordNodeCount()) continue;
            const int64_t handle = node.RecordHandle();
            bool found = false;
            for (ds->First(); !ds->Eof(); ds->Next())
                if (ds->CurrentRecordHandle() == handle) { found = true; break; }
            if (!found) continue;
            WriteNode(none);
            ++FRowCount;
        }
    }
    WriteFooter();
    EndExport();
    Flush();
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
