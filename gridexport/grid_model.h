// TdxDBGrid: the grid's model over a data set, as the views show it and as
// the export writers walk it. It holds one light node per record (the
// record's handle) plus group nodes when grouped; texts are made on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/dataset.h"

class TdxDBGrid;

enum class TdxSummaryType { cstNone, cstSum, cstMin, cstMax, cstCount, cstAvg };
enum class TdxBorderStyle { bsNone, bsSingle };

class TdxGridBand {
public:
    AnsiString Caption;
    TAlignment Alignment = TAlignment::taCenter;
    bool Visible = true;
    int Width = 0;
};

class TdxDBGridColumn : public TComponent {
public:
    explicit TdxDBGridColumn(TdxDBGrid* grid);
    ~TdxDBGridColumn() override;
    const char* ClassName() const override { return "TdxDBGridColumn"; }

    TdxDBGrid* Grid() const { return FGrid; }
    const AnsiString& FieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& name);
    // The bound field of the grid's data set, or nullptr.
    TField* Field() const;
    AnsiString Caption;
    bool DisableCaption = false;
    bool Visible = true;
    int Width = 64;             // pixels
    int HeaderWidth() const { return Width; }
    TAlignment Alignment = TAlignment::taLeftJustify;
    TAlignment HeaderAlignment = TAlignment::taLeftJustify;
    TColor Color = clWindow;
    TFont Font;
    int BandIndex = 0;
    int RowIndex = 0;
    // Position among all columns of the grid (creation order).
    int Index() const;
    // Summary in the grid's footer; its text is made by the grid.
    TdxSummaryType SummaryFooterType = TdxSummaryType::cstNone;
    AnsiString SummaryFooterField;
    AnsiString SummaryFooterFormat;
    // Summary shown in the row footers of groups.
    TdxSummaryType SummaryType = TdxSummaryType::cstNone;
    AnsiString SummaryField;
    AnsiString SummaryFormat;
    // A column kind may supply its own export value; plain columns do not.
    virtual bool HasExportValue() const { return false; }
    virtual Variant ExportValue(int nodeIndex) const { (void)nodeIndex; return {}; }

private:
    friend class TdxDBGrid;
    TdxDBGrid* FGrid;
    AnsiString FFieldName;
    // The bound field, found again when the data set or its fields change.
    mutable TField* FField = nullptr;
    mutable const TDataSet* FFieldDataSet = nullptr;
    mutable uint64_t FFieldVersion = 0;
};

// A node: a row of the grid; cheap to copy. Indexes 0 .. RecordNodeCount()-1
// are the data nodes in grid order; RecordNodeCount() + g is group g.
struct TdxGridNode {
    const TdxDBGrid* Grid = nullptr;
    int32_t Index = -1;
    bool IsValid() const { return Grid && Index >= 0; }
    bool operator==(const TdxGridNode& o) const { return Grid == o.Grid && Index == o.Index; }
    // Navigation.
    int Level() const;
    bool HasChildren() const;  // group rows have children
    bool IsGroup() const;
    int Count() const;         // number of children
    TdxGridNode Items(int i) const;
    TdxGridNode Parent() const;
    // The record under a data node (its data-set handle), -1 for groups.
    int64_t RecordHandle() const;
    // For a data node, the column's display text; for a group node, the
    // group's value as text whatever the column.
    AnsiString DisplayText(const TdxDBGridColumn* column) const;
    void AppendDisplayText(const TdxDBGridColumn* column, AnsiString& out) const;
    Variant Value(const TdxDBGridColumn* column) const;
};

struct TdxRowFooter {
    int Level = 0;  // the level of the group it closes
    int Group = -1; // the group node's index
};

class TdxDBGrid : public TComponent {
public:
    TdxDBGrid();
    ~TdxDBGrid() override;
    const char* ClassName() const override { return "TdxDBGrid"; }

    // Data.
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* ds);
    TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
    AnsiString KeyFieldName;
    bool LoadAllRecords = true;   // the edgoLoadAllRecords option
    bool PartialLoad = false;

    // Columns, in creation order, owned by the grid.
    TdxDBGridColumn* CreateColumn();
    // Adds a column of another kind (one with its own export value, say).
    TdxDBGridColumn* AddColumn(std::unique_ptr<TdxDBGridColumn> column);
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TdxDBGridColumn* Columns(int i) const { return FColumns[static_cast<size_t>(i)]; }
    TdxDBGridColumn* ColumnByFieldName(std::string_view name) const;
    // Visible columns in display order: band by band, row by row, then
    // left to right.
    std::vector<TdxDBGridColumn*> VisibleColumns() const;
    std::vector<TdxGridBand> Bands{TdxGridBand{}};
    int BandRowCount(int band) const;  // rows used by the band's visible columns
    int BandColumnCount(int band) const;  // visible columns of the band over all its rows
    int BandRowHeight = 17;

    // Look.
    TFont Font;
    TFont HeaderFont;
    TFont BandFont;
    TColor Color = clWindow;
    TColor HeaderColor = clBtnFace;
    TColor BandColor = clBtnFace;
    TColor GroupNodeColor = clBtnFace;
    TColor GroupNodeTextColor = clWindowText;
    TColor RowFooterColor = clBtnFace;
    TColor RowFooterTextColor = clWindowText;
    TColor GridLineColor = clBtnShadow;
    bool ShowBands = false;
    bool ShowHeader = true;
    bool ShowSummaryFooter = false;
    bool ShowRowFooter = false;
    bool ShowGrid = true;
    bool Flat = false;  // three-dimensional when false
    TdxBorderStyle BorderStyle = TdxBorderStyle::bsSingle;

    // Building the nodes: reads every record's handle from the data set
    // (one pass, cursor restored) and applies sorting and grouping.
    void LoadNodes();
    void BeginUpdate();
    void EndUpdate();  // reloads the nodes
    bool IsDataSetMode() const { return !LoadAllRecords && GroupColumns().empty(); }

    // Sorting and grouping done by the grid itself (the table stays as it is).
    void SortBy(TdxDBGridColumn* column, bool descending);  // nullptr: data-set order
    TdxDBGridColumn* SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FSortDesc; }
    void GroupBy(const std::vector<TdxDBGridColumn*>& columns);
    const std::vector<TdxDBGridColumn*>& GroupColumns() const { return FGroupColumns; }
    int GroupLevels() const { return static_cast<int>(FGroupColumns.size()); }
    bool IsGrouped() const { return !FGroupColumns.empty(); }

    // The tree.
    int TopLevelCount() const;
    TdxGridNode TopLevelNode(int i) const;
    int NodeCount() const;  // all nodes, groups included
    int RecordNodeCount() const { return static_cast<int>(FRecords.size()); }
    // All nodes in tree order (a parent before its children).
    void ForEachNode(const std::function<void(TdxGridNode)>& fn) const;
    // Row footers shown right after this node (innermost group first).
    std::vector<TdxRowFooter> RowFootersAfter(TdxGridNode node) const;
    // Text of a row footer cell; false when the cell has no value.
    bool RowFooterText(const TdxRowFooter& footer, const TdxDBGridColumn* column, AnsiString& text) const;
    // Text of the summary footer cell of a column; empty when none.
    AnsiString SummaryFooterText(const TdxDBGridColumn* column) const;

    // Selection and focus.
    std::vector<int32_t> SelectedNodes;  // node indexes
    int SelectedCount() const { return static_cast<int>(SelectedNodes.size()); }
    int FocusedIndex = -1;

    // Reads a record's field (used by nodes and views).
    AnsiString RecordDisplayText(int64_t handle, const TField* field) const;
    void AppendRecordDisplayText(int64_t handle, const TField* field, AnsiString& out) const;
    Variant RecordValue(int64_t handle, const TField* field) const;

    // Called when nodes were rebuilt (views refresh).
    std::function<void()> OnNodesChanged;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    friend struct TdxGridNode;
    friend class TdxDBGridColumn;
    struct Group {
        int32_t Parent = -1;   // group index, -1 at top
        int32_t Level = 0;
        int32_t FirstRecord = 0;  // into FRecords
        int32_t RecordCount = 0;
        std::vector<int32_t> Children;  // child groups (deepest level: none)
        Variant Value;
        AnsiString Text;
    };
    void Rebuild();
    struct KeyCache;  // sort keys per column over the loaded records
    std::unique_ptr<KeyCache> FKeyCache;
    std::vector<TdxDBGridColumn*> FColumns;
    TDataSource* FDataSource = nullptr;
    std::vector<int64_t> FLoaded;    // handles in data-set order
    std::vector<int64_t> FRecords;   // handles in grid order
    std::vector<Group> FGroups;
    std::vector<int32_t> FTopGroups;
    std::vector<int32_t> FRecordParent;  // group index per record, when grouped
    TdxDBGridColumn* FSortColumn = nullptr;
    bool FSortDesc = false;
    std::vector<TdxDBGridColumn*> FGroupColumns;
    int FUpdateCount = 0;
};
