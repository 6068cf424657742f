// The grid export writers: one walk over what a TdxDBGrid shows (header,
// rows, group rows, footers) and four writers that fill its slots: plain
// text, HTML, a BIFF4 Excel worksheet and XML with an XSL stylesheet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gridexport/grid_model.h"
#include "gridexport/row_formatter.h"
#include "platform/field_row_text.h"
#include "platform/stream.h"
#include "platform/strings.h"

class TRowQueue;

class TdxDBGridExport : private TRowFormatter {
public:
    TdxDBGridExport();
    virtual ~TdxDBGridExport();

    AnsiString FileName;
    TdxDBGrid* Grid = nullptr;
    bool ExportAll = false;

    virtual void BeginExport() {}
    virtual void EndExport() {}
    virtual void WriteHeader() {}
    virtual void WriteFooter() {}
    // `node` is invalid (no grid) when the walk runs over the data set's
    // records; the writer then reads the current record's fields.
    virtual void WriteNode(const TdxGridNode& node) { (void)node; }
    virtual void Execute();
    virtual void ExportTo(TStream& stream);

    int RowCount() const { return FRowCount; }

protected:
    // Whether the walk runs over the data set's records instead of nodes.
    bool WalksDataSet() const;
    bool EffectiveExportAll() const;
    // Calls fn for each node the node walk exports, in export order.
    template <class Fn> void ForEachExportedNode(Fn&& fn) const;
    // The text of a cell as the grid shows it (or its export value).
    AnsiString CellText(const TdxGridNode& node, const TdxDBGridColumn* column) const;
    void AppendCellText(const TdxGridNode& node, const TdxDBGridColumn* column, AnsiString& out) const;
    // Output is gathered and handed to the stream in large pieces.
    void Write(std::string_view s) {
        FOut.append(s);
        if (FOut.size() >= kFlushSize) Flush();
    }
    void WriteLine(std::string_view s) { Write(s); Write("\r\n"); }
    void Flush() {
        if (FStream && !FOut.empty()) FStream->WriteBuffer(FOut.data(), static_cast<int64_t>(FOut.size()));
        FOut.clear();
    }

    TStream* FStream = nullptr;
    std::string FOut;
    static constexpr size_t kFlushSize = 1 << 18;
    int FRowCount = 0;
    std::vector<TdxDBGridColumn*> FColumns;  // visible, in display order

    // ---- record rows made straight from the table's stored rows
    // Per visible column, its cell text read from the rows, when it can be.
    struct TFastColumn {
        TFieldRowText Text;  // unbound for a column without a field (empty cells)
        bool Fast = false;
        bool Dated = false;  // a date or time field
    };
    // Set for the node walk over a data set that offers its rows.
    const TRowAccess* FRows = nullptr;
    std::vector<TFastColumn> FFast;  // per FColumns entry
    bool FAllFast = false;           // every column fast: rows may be queued
    // The stored row of a record node (nullptr: none).
    const char* RowOf(const TdxGridNode& node) const { return FRows->RowOfHandle(node.RecordHandle()); }
    // Queues a record row for FormatRow, which runs on several threads
    // (only when FAllFast); text emitted meanwhile keeps its place among the
    // queued rows (Write would overtake them: during the walk, writers emit).
    void QueueRow(const char* row, int depth);
    void Emit(std::string_view s);
    void DrainRows();
    // A queued row's text; must only read the row and the writer's settings.
    void FormatRow(const char* row, int depth, TCharBuffer& out) const override {
        (void)row;
        (void)depth;
        (void)out;
    }

private:
    void BindFastColumns(bool nodeWalk);
    std::unique_ptr<TRowQueue> FQueue;  // during an export over stored rows
};

class TdxDBGridExportText : public TdxDBGridExport {
public:
    AnsiString Separator;
    AnsiString ValueBegin;
    AnsiString ValueEnd;
    void WriteHeader() override;
    void WriteNode(const TdxGridNode& node) override;
protected:
    void FormatRow(const char* row, int depth, TCharBuffer& out) const override;
private:
    // A record row. Fast columns read the stored `row` when kStored; the
    // others need `node` and a string for the cell.
    template <bool kStored>
    void RenderRow(const TdxGridNode* node, const char* row, AnsiString* cell, TCharBuffer& out) const;
    AnsiString FLine;  // reused for every row and cell
    TCharBuffer FRowBuf;
    AnsiString FJoin;    // ValueEnd, Separator, ValueBegin: between two cells
    AnsiString FRowEnd;  // ValueEnd and the line end
};

class TdxDBGridExportHTML : public TdxDBGridExport {
public:
    void BeginExport() override;
    void EndExport() override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteNode(const TdxGridNode& node) override;

private:
    std::vector<AnsiString> FCellOpen;  // per column, the markup before the text
};

class TdxDBGridExportExcel : public TdxDBGridExport {
public:
    static constexpr int MaxColumns = 256;
    static constexpr int64_t MaxRows = 65536;
    void Execute() override;
    void ExportTo(TStream& stream) override;
    void BeginExport() override;
    void EndExport() override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteNode(const TdxGridNode& node) override;
    // Sheet rows the export of the grid needs (header, rows, row footers,
    // summary row).
    int64_t NeededRows() const;

private:
    void CheckRowLimit() const;
    void Record(uint16_t type, std::string_view data);
    void Label(int col, int xf, std::string_view text);
    void Blank(int col, int xf);
    void Number(int col, int xf, double v);
    void Integer(int col, int xf, int64_t v);  // RK, or NUMBER outside its range
    std::vector<TdxDBGridColumn*> FExported;  // at most MaxColumns
    int FHeaderRows = 0;
    bool FRowsChecked = false;
};

class TdxDBGridExportXSL {
public:
    // Writes the stylesheet that shows `grid`'s XML export as a table.
    void SaveToFile(const std::string& fileName, const TdxDBGrid& grid);
};

class TdxDBGridExportXML : public TdxDBGridExport {
public:
    void BeginExport() override;
    void EndExport() override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteNode(const TdxGridNode& node) override;

protected:
    void FormatRow(const char* row, int depth, TCharBuffer& out) const override;
private:
    void Line(std::string_view s);  // at the current depth
    void CloseGroup();
    template <bool kStored>
    void RenderRow(const TdxGridNode* node, const char* row, int depth, TCharBuffer& out) const;
    AnsiString CellText(const TdxGridNode& node, const TdxDBGridColumn* column) const;
    int FDepth = 0;
    int FOpenGroups = 0;
    std::vector<AnsiString> FNames;  // ' Name="' per column
    TCharBuffer FRowBuf;
};

// Helpers shared by the writers and their tests.
// Colour as RRGGBB after resolving system colours.
AnsiString HtmlColor(TColor c);
// Characters outside a small safe set become "&#code;" (Unicode code point).
AnsiString XmlEscape(std::string_view ansi);
// The XML writer's text of a date-time value.
AnsiString XmlDateText(double v);
// XmlEscape and XmlDateText appended to a buffer.
void AppendXmlEscaped(TCharBuffer& out, std::string_view ansi);
void AppendXmlDateText(TCharBuffer& out, double v);
// The column's name in the XML: its component name or "Column<index>".
AnsiString XmlColumnName(const TdxDBGridColumn* column);
// The stylesheet written beside an XML file (same folder).
std::string XslFileNameFor(const std::string& xmlFileName);

// The grid operations.
void ExportToHTML(TdxDBGrid& grid, const std::string& fileName, bool exportAll);
void ExportToXLS(TdxDBGrid& grid, const std::string& fileName, bool exportAll);
void ExportToText(TdxDBGrid& grid, const std::string& fileName, bool exportAll,
                  const AnsiString& separator, const AnsiString& valueBegin, const AnsiString& valueEnd);
void ExportToXML(TdxDBGrid& grid, const std::string& fileName, bool exportAll);

// Definition of the node walk (used by the walk and by the Excel row count).
template <class Fn>
void TdxDBGridExport::ForEachExportedNode(Fn&& fn) const {
    if (EffectiveExportAll()) {
        // Explicit stack: deep group trees must not exhaust the call stack.
        std::vector<std::pair<TdxGridNode, int>> stack;
        for (int i = 0, n = Grid->TopLevelCount(); i < n; ++i) {
            TdxGridNode top = Grid->TopLevelNode(i);
            fn(top);
            stack.push_back({top, 0});
            while (!stack.empty()) {
                auto& [node, next] = stack.back();
                if (next >= node.Count()) { stack.pop_back(); continue; }
                TdxGridNode child = node.Items(next++);
                fn(child);
                if (child.Count() > 0) stack.push_back({child, 0});
            }
        }
        return;
    }
    // Selected nodes with their ancestors and descendants, once each, in
    // tree order.
    std::vector<char> marked(static_cast<size_t>(Grid->NodeCount()), 0);
    auto mark = [&](int32_t index) {
        if (index >= 0 && static_cast<size_t>(index) < marked.size()) marked[static_cast<size_t>(index)] = 1;
    };
    for (int32_t sel : Grid->SelectedNodes) {
        TdxGridNode node{Grid, sel};
        if (sel < 0 || static_cast<size_t>(sel) >= marked.size()) continue;
        for (TdxGridNode p = node.Parent(); p.IsValid(); p = p.Parent()) mark(p.Index);
        std::vector<TdxGridNode> todo{node};
        while (!todo.empty()) {
            TdxGridNode n = todo.back();
            todo.pop_back();
            mark(n.Index);
            for (int c = 0, k = n.Count(); c < k; ++c) todo.push_back(n.Items(c));
        }
    }
    Grid->ForEachNode([&](TdxGridNode n) {
        if (n.Index >= 0 && static_cast<size_t>(n.Index) < marked.size() && marked[static_cast<size_t>(n.Index)]) fn(n);
    });
}
