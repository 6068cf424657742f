#include "gridexport/grid_export.h"

#include <algorithm>
#include <memory>

#include "gridexport/worker_pool.h"
#include "platform/file_io.h"

namespace {
// Rows queued before they are formatted together, and rows per task.
constexpr size_t kBatchRows = 32768;
constexpr size_t kTaskRows = 1024;
}  // namespace

TdxDBGridExport::TdxDBGridExport() = default;
TdxDBGridExport::~TdxDBGridExport() = default;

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
    TAtomicFileStream file(FileName);
    ExportTo(file);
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

    FStream = &stream;
    FOut.clear();
    // What was written stays in the file, also when writing fails.
    struct FlushAtEnd {
        TdxDBGridExport& w;
        ~FlushAtEnd() {
            // Rows queued before a failure are written as unqueued ones
            // would have been.
            try { w.DrainRows(); } catch (...) {}
            w.FPool.reset();
            w.FBatch[0].Clear();
            w.FBatch[1].Clear();
            w.FPending = false;
            try { w.Flush(); } catch (...) {}
            w.FStream = nullptr;
        }
    } flushAtEnd{*this};
    FColumns = Grid->VisibleColumns();
    BindFastColumns(!dataSetWalk);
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
        fc.Fast = FRows && !c->HasExportValue() && (!f || fc.Text.Bind(*f, *FRows));
        if (fc.Dated && !fc.Text.IsDateTime()) fc.Fast = false;
        FAllFast = FAllFast && fc.Fast;
    }
}

void TdxDBGridExport::QueueRow(const char* row, int depth) {
    std::vector<TRowJob>& jobs = FBatch[FFilling].Jobs;
    jobs.push_back(TRowJob{row, 0, 0, depth, false});
    if (jobs.size() >= kBatchRows) PassBatch();
}

void TdxDBGridExport::Emit(std::string_view s) {
    TBatch& b = FBatch[FFilling];
    if (b.Jobs.empty() && !FPending) {
        Write(s);
        return;
    }
    const auto begin = static_cast<uint32_t>(b.Text.size());
    b.Text.append(s);
    b.Jobs.push_back(TRowJob{nullptr, begin, static_cast<uint32_t>(b.Text.size()), 0, true});
}

void TdxDBGridExport::FormatTask(TBatch& batch, size_t task) const {
    TCharBuffer& out = batch.Out[task].Text;
    out.Clear();
    const size_t end = std::min(batch.Jobs.size(), (task + 1) * kTaskRows);
    for (size_t i = task * kTaskRows; i < end; ++i) {
        const TRowJob& job = batch.Jobs[i];
        if (job.IsText) out.Append(std::string_view(batch.Text).substr(job.TextBegin, job.TextEnd - job.TextBegin));
        else FormatRow(job.Row, job.Depth, out);
    }
}

void TdxDBGridExport::PassBatch() {
    TBatch& next = FBatch[FFilling];
    TBatch& prev = FBatch[1 - FFilling];
    if (next.Jobs.empty()) return;
    if (FPool) FPool->Wait();
    next.Tasks = (next.Jobs.size() + kTaskRows - 1) / kTaskRows;
    if (next.Out.size() < next.Tasks) next.Out.resize(next.Tasks);
    if (!FPool && next.Tasks > 1 && TWorkerPool::DefaultHelpers() > 0)
        FPool = std::make_unique<TWorkerPool>(TWorkerPool::DefaultHelpers());
    if (FPool) {
        FPool->Start(static_cast<int>(next.Tasks), [this, &next](int task) { FormatTask(next, static_cast<size_t>(task)); });
    } else {
        for (size_t t = 0; t < next.Tasks; ++t) FormatTask(next, t);
    }
    if (FPending) WriteBatch(prev);
    FPending = true;
    FFilling = 1 - FFilling;
}

void TdxDBGridExport::WriteBatch(TBatch& batch) {
    const size_t tasks = batch.Tasks;
    batch.Clear();
    Flush();
    for (size_t t = 0; t < tasks; ++t) {
        const TCharBuffer& out = batch.Out[t].Text;
        if (out.Size()) FStream->WriteBuffer(out.Data(), static_cast<int64_t>(out.Size()));
    }
}

void TdxDBGridExport::DrainRows() {
    PassBatch();
    if (!FPending) return;
    if (FPool) FPool->Wait();
    FPending = false;
    WriteBatch(FBatch[1 - FFilling]);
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
