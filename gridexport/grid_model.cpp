/*
 * Turns a data set's records into the tree of nodes a grid shows, and works out texts, values and
 * summaries for it. LoadNodes collects the record handles in FLoaded; Rebuild copies them to
 * FRecords, sorts them by cached keys and cuts the sorted run into groups. A node is only a grid
 * pointer and an index: records come first, groups follow from RecordNodeCount() on, so an index
 * keeps its meaning only until the next Rebuild. Record cells are not stored but read from the
 * data set through PeekField on each request.
 */
#include "gridexport/grid_model.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <numeric>

#include "platform/exception.h"

// ---- columns

TdxDBGridColumn::TdxDBGridColumn(TdxDBGrid* grid) : FGrid(grid) {
    if (grid) Font = grid->Font;
}

// FGrid is null when the grid has gone first. The key cache is dropped because its map is keyed by
// column address, which a later column could reuse.
TdxDBGridColumn::~TdxDBGridColumn() {
    if (!FGrid) return;
    auto& v = FGrid->FColumns;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (FGrid->FSortColumn == this) FGrid->FSortColumn = nullptr;
    FGrid->FKeyCache.reset();
    auto& g = FGrid->FGroupColumns;
    g.erase(std::remove(g.begin(), g.end(), this), g.end());
}

void TdxDBGridColumn::SetFieldName(const AnsiString& name) {
    FFieldName = name;
    FFieldDataSet = nullptr;
}

// Looks the name up again only when the data set or its field list version differs from the cached
// one. A failed lookup is cached as well, as nullptr.
TField* TdxDBGridColumn::Field() const {
    TDataSet* ds = FGrid ? FGrid->DataSet() : nullptr;
    if (!ds || FFieldName.empty()) return nullptr;
    if (ds != FFieldDataSet || ds->FieldListVersion() != FFieldVersion) {
        FField = ds->FindField(FFieldName);
        FFieldDataSet = ds;
        FFieldVersion = ds->FieldListVersion();
    }
    return FField;
}

int TdxDBGridColumn::Index() const {
    if (!FGrid) return -1;
    auto& v = FGrid->FColumns;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// ---- nodes

int TdxGridNode::Level() const {
    // Record nodes share one level, while a group stores its own. With 10 records, index 12 is
    // FGroups[2].
    int n = Grid->RecordNodeCount();
    if (Index < n) return Grid->GroupLevels();
    return Grid->FGroups[static_cast<size_t>(Index - n)].Level;
}

bool TdxGridNode::IsGroup() const { return Index >= Grid->RecordNodeCount(); }

bool TdxGridNode::HasChildren() const { return IsGroup() && Count() > 0; }

// Counts direct children only. A group holds either child groups or records, so an empty Children
// marks the innermost level, where RecordCount is the number of children.
int TdxGridNode::Count() const {
    if (!IsGroup()) return 0;
    const auto& g = Grid->FGroups[static_cast<size_t>(Index - Grid->RecordNodeCount())];
    return g.Children.empty() ? g.RecordCount : static_cast<int>(g.Children.size());
}

// Needs a group node and 0 <= i < Count(), which the caller must see to. With 10 records, an
// innermost group with FirstRecord 4 gives node 6 for i = 2, and an outer one with Children {3, 5}
// gives node 15 for i = 1.
TdxGridNode TdxGridNode::Items(int i) const {
    const auto& g = Grid->FGroups[static_cast<size_t>(Index - Grid->RecordNodeCount())];
    if (g.Children.empty()) return TdxGridNode{Grid, g.FirstRecord + i};
    return TdxGridNode{Grid, Grid->RecordNodeCount() + g.Children[static_cast<size_t>(i)]};
}

TdxGridNode TdxGridNode::Parent() const {
    int n = Grid->RecordNodeCount();
    int32_t p = Index < n ? (Grid->FRecordParent.empty() ? -1 : Grid->FRecordParent[static_cast<size_t>(Index)])
                          : Grid->FGroups[static_cast<size_t>(Index - n)].Parent;
    return p < 0 ? TdxGridNode{} : TdxGridNode{Grid, n + p};
}

int64_t TdxGridNode::RecordHandle() const {
    return IsGroup() ? -1 : Grid->FRecords[static_cast<size_t>(Index)];
}

AnsiString TdxGridNode::DisplayText(const TdxDBGridColumn* column) const {
    if (IsGroup()) return Grid->FGroups[static_cast<size_t>(Index - Grid->RecordNodeCount())].Text;
    return Grid->RecordDisplayText(RecordHandle(), column ? column->Field() : nullptr);
}

void TdxGridNode::AppendDisplayText(const TdxDBGridColumn* column, AnsiString& out) const {
    if (IsGroup()) out += Grid->FGroups[static_cast<size_t>(Index - Grid->RecordNodeCount())].Text;
    else Grid->AppendRecordDisplayText(RecordHandle(), column ? column->Field() : nullptr, out);
}

Variant TdxGridNode::Value(const TdxDBGridColumn* column) const {
    if (IsGroup()) return Grid->FGroups[static_cast<size_t>(Index - Grid->RecordNodeCount())].Value;
    return Grid->RecordValue(RecordHandle(), column ? column->Field() : nullptr);
}

// ---- the grid

TdxDBGrid::TdxDBGrid() {
    HeaderFont = Font;
    BandFont = Font;
}

TdxDBGrid::~TdxDBGrid() {
    // Columns are handed to the component list and may be destroyed after this body; with FGrid
    // null their destructors leave the grid alone.
    for (TdxDBGridColumn* c : FColumns) c->FGrid = nullptr;
    FColumns.clear();
}

void TdxDBGrid::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove && c == FDataSource) {
        FDataSource = nullptr;
        Rebuild();
    }
}

void TdxDBGrid::SetDataSource(TDataSource* ds) {
    if (ds == FDataSource) return;
    if (FDataSource) RemoveFreeNotification(FDataSource);
    FDataSource = ds;
    if (FDataSource) FreeNotification(FDataSource);
    if (FUpdateCount == 0) LoadNodes();
}

TdxDBGridColumn* TdxDBGrid::CreateColumn() { return AddColumn(std::make_unique<TdxDBGridColumn>(this)); }

TdxDBGridColumn* TdxDBGrid::AddColumn(std::unique_ptr<TdxDBGridColumn> c) {
    c->FGrid = this;
    TdxDBGridColumn* raw = c.get();
    InsertComponent(std::move(c));
    FColumns.push_back(raw);
    return raw;
}

TdxDBGridColumn* TdxDBGrid::ColumnByFieldName(std::string_view name) const {
    for (TdxDBGridColumn* c : FColumns)
        if (SameText(c->FieldName(), name)) return c;
    return nullptr;
}

// Order is by band, then by row within the band, then by position in FColumns. A column whose band
// is hidden or does not exist is left out.
std::vector<TdxDBGridColumn*> TdxDBGrid::VisibleColumns() const {
    std::vector<TdxDBGridColumn*> out;
    for (size_t b = 0; b < Bands.size(); ++b) {
        if (!Bands[b].Visible) continue;
        int rows = BandRowCount(static_cast<int>(b));
        for (int r = 0; r < rows; ++r)
            for (TdxDBGridColumn* c : FColumns)
                if (c->Visible && c->BandIndex == static_cast<int>(b) && c->RowIndex == r) out.push_back(c);
    }
    return out;
}

// Highest RowIndex plus one, so gaps count: visible columns on rows 0 and 2 give 3.
int TdxDBGrid::BandRowCount(int band) const {
    int rows = 0;
    for (TdxDBGridColumn* c : FColumns)
        if (c->Visible && c->BandIndex == band) rows = std::max(rows, c->RowIndex + 1);
    return rows;
}

int TdxDBGrid::BandColumnCount(int band) const {
    int n = 0;
    for (TdxDBGridColumn* c : FColumns)
        if (c->Visible && c->BandIndex == band) ++n;
    return n;
}

void TdxDBGrid::BeginUpdate() { ++FUpdateCount; }

void TdxDBGrid::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) LoadNodes();
}

// A missing or inactive data set leaves FLoaded empty, so Rebuild then yields no nodes. The cached
// keys go because they are indexed by position in FLoaded.
void TdxDBGrid::LoadNodes() {
    FLoaded.clear();
    FKeyCache.reset();
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) {
        TBookmark here = ds->GetBookmark();
        ds->DisableControls();
        try {
            // A negative RecordCount() would become a huge size after the cast.
            FLoaded.reserve(static_cast<size_t>(std::max(0, ds->RecordCount())));
            for (ds->First(); !ds->Eof(); ds->Next()) FLoaded.push_back(ds->CurrentRecordHandle());
            if (!here.empty() && ds->BookmarkValid(here)) ds->GotoBookmark(here);
            else ds->First();
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    Rebuild();
}

namespace {
// Reads one field of a record through the data set's peek slot.
template <class T, class Read>
T PeekField(TDataSet* ds, int64_t handle, const TField* field, T none, Read read) {
    if (!ds || !field) return none;
    // The result is built before `end` is destroyed, so it is read while the record is still
    // peeked. EndPeek runs also when the peek fails or the read throws.
    struct End {
        TDataSet* ds;
        ~End() { ds->EndPeek(); }
    } end{ds};
    if (!ds->PeekRecord(handle)) return none;
    return read(field);
}
}  // namespace

AnsiString TdxDBGrid::RecordDisplayText(int64_t handle, const TField* field) const {
    return PeekField<AnsiString>(DataSet(), handle, field, AnsiString(), [](const TField* f) { return f->DisplayText(); });
}

void TdxDBGrid::AppendRecordDisplayText(int64_t handle, const TField* field, AnsiString& out) const {
    PeekField<bool>(DataSet(), handle, field, false, [&](const TField* f) {
        f->AppendDisplayText(out);
        return true;
    });
}

Variant TdxDBGrid::RecordValue(int64_t handle, const TField* field) const {
    return PeekField<Variant>(DataSet(), handle, field, Variant::Null(), [](const TField* f) { return f->Value(); });
}

namespace {
bool IsTextKey(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || IsBlobType(t);
}

// One column's sort keys over all records, held contiguously: text as
// collation sort keys in one buffer, everything else as a number.
class KeyColumn {
public:
    // `records` must be in loaded order, since Compare is given loaded indexes. FNull starts at 1,
    // so a record that cannot be peeked sorts like a null one.
    void Fill(TDataSet* ds, const std::vector<int64_t>& records, const TField* f) {
        size_t n = records.size();
        FNull.assign(n, 1);
        FIsText = f && IsTextKey(f->DataType());
        if (FIsText) { FStart.assign(n, 0); FLen.assign(n, 0); }
        else FNumber.assign(n, 0);
        if (!ds || !f) return;
        struct End {
            TDataSet* ds;
            ~End() { ds->EndPeek(); }
        } end{ds};
        std::vector<AnsiString> texts(FIsText ? n : 0);
        for (size_t i = 0; i < n; ++i) {
            if (!ds->PeekRecord(records[i]) || f->IsNull()) continue;
            FNull[i] = 0;
            if (FIsText) texts[i] = f->AsString();
            // False before True (a Boolean reads as -1 otherwise).
            else FNumber[i] = f->DataType() == ftBoolean ? (f->AsBoolean() ? 1 : 0) : f->AsFloat();
        }
        if (FIsText) {
            // The views point into `texts`, which must stay unchanged until MakeSortKeys returns.
            std::vector<std::string_view> views(texts.begin(), texts.end());
            TSortKeys keys = MakeSortKeys(views, false);
            FText = std::move(keys.Arena);
            FStart = std::move(keys.Start);
            FLen = std::move(keys.Length);
        }
    }

    // Takes two loaded indexes. Nulls equal each other and come before all values; Rebuild negates
    // the result for a descending sort column, which puts them last there.
    int Compare(uint32_t x, uint32_t y) const {
        if (FNull[x] || FNull[y]) return FNull[x] == FNull[y] ? 0 : FNull[x] ? -1 : 1;
        if (FIsText) {
            std::string_view a(FText.data() + FStart[x], FLen[x]), b(FText.data() + FStart[y], FLen[y]);
            int c = a.compare(b);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // NaN after every number, equal to itself: a strict weak ordering.
        double a = FNumber[x], b = FNumber[y];
        bool an = std::isnan(a), bn = std::isnan(b);
        if (an || bn) return an == bn ? 0 : an ? 1 : -1;
        return a < b ? -1 : a > b ? 1 : 0;
    }

    // Set by Rebuild, not by Fill; a difference from the column's present field tells that the
    // keys are out of date.
    const TField* Field = nullptr;

private:
    std::vector<uint8_t> FNull;
    std::vector<double> FNumber;
    std::vector<uint32_t> FStart, FLen;
    std::string FText;
    bool FIsText = false;
};
}  // namespace

// Keys are kept in loaded order, not grid order, so a change of sorting or grouping can reuse
// them.
struct TdxDBGrid::KeyCache {
    std::map<const TdxDBGridColumn*, KeyColumn> Columns;
};

void TdxDBGrid::SortBy(TdxDBGridColumn* column, bool descending) {
    FSortColumn = column;
    FSortDesc = descending;
    Rebuild();
}

void TdxDBGrid::GroupBy(const std::vector<TdxDBGridColumn*>& columns) {
    FGroupColumns = columns;
    Rebuild();
}

// Starts from FLoaded each time, so no earlier sort shows through and the cached keys' indexes
// match the records.
void TdxDBGrid::Rebuild() {
    FRecords = FLoaded;
    FGroups.clear();
    FTopGroups.clear();
    FRecordParent.clear();
    TDataSet* ds = DataSet();
    size_t n = FRecords.size();

    // Keys for the group columns, then the sort column: taken once, used
    // for the order and for finding where groups change.
    std::vector<TdxDBGridColumn*> keyCols = FGroupColumns;
    if (FSortColumn) keyCols.push_back(FSortColumn);
    // Keys stay valid until the records are loaded again.
    std::vector<const KeyColumn*> keys;
    std::vector<uint32_t> order;  // loaded index of each record in grid order
    if (ds && n > 0 && !keyCols.empty()) {
        if (!FKeyCache) FKeyCache = std::make_unique<KeyCache>();
        for (TdxDBGridColumn* c : keyCols) {
            auto it = FKeyCache->Columns.find(c);
            if (it == FKeyCache->Columns.end() || it->second.Field != c->Field()) {
                KeyColumn k;
                k.Field = c->Field();
                k.Fill(ds, FRecords, k.Field);
                // std::map keeps its elements in place on insertion, so the pointers already in
                // `keys` stay valid. A column used both for grouping and for sorting finds its
                // entry the second time.
                it = FKeyCache->Columns.insert_or_assign(c, std::move(k)).first;
            }
            keys.push_back(&it->second);
        }
        // Loaded indexes are sorted rather than handles, because the keys are addressed by them.
        // The stable sort leaves records with equal keys in loaded order.
        std::vector<uint32_t> perm(n);
        std::iota(perm.begin(), perm.end(), 0u);
        size_t groups = FGroupColumns.size();
        std::stable_sort(perm.begin(), perm.end(), [&](uint32_t x, uint32_t y) {
            for (size_t k = 0; k < keys.size(); ++k) {
                int c = keys[k]->Compare(x, y);
                // Groups run ascending; the sort column may run downwards.
                if (k >= groups && FSortDesc) c = -c;
                if (c) return c < 0;
            }
            return false;
        });
        std::vector<int64_t> sorted(n);
        for (size_t i = 0; i < n; ++i) sorted[i] = FRecords[perm[i]];
        FRecords.swap(sorted);
        order = std::move(perm);
    }

    if (!FGroupColumns.empty() && n > 0) {
        size_t levels = FGroupColumns.size();
        FRecordParent.assign(n, -1);
        // The group now open at each level; the entry at L - 1 is the parent of a new group at
        // level L.
        std::vector<int32_t> open(levels, -1);
        for (size_t i = 0; i < n; ++i) {
            // The first level whose key differs from the previous record's opens a new group, and
            // so does each level below it. With keys (A,1), (A,1), (A,2), (B,2), record 0 opens
            // groups 0 and 1, record 1 none, record 2 group 2 under group 0, and record 3 groups 3
            // and 4, although its second key is unchanged.
            size_t firstChanged = levels;
            for (size_t L = 0; L < levels; ++L)
                if (i == 0 || keys[L]->Compare(order[i], order[i - 1]) != 0) { firstChanged = L; break; }
            for (size_t L = firstChanged; L < levels; ++L) {
                Group g;
                g.Level = static_cast<int32_t>(L);
                g.Parent = L == 0 ? -1 : open[L - 1];
                g.FirstRecord = static_cast<int32_t>(i);
                TField* f = FGroupColumns[L]->Field();
                // Value and text are those of the group's first record; others in the group may
                // read differently if their sort keys are equal.
                g.Value = RecordValue(FRecords[i], f);
                g.Text = RecordDisplayText(FRecords[i], f);
                int32_t gi = static_cast<int32_t>(FGroups.size());
                FGroups.push_back(std::move(g));
                if (L == 0) FTopGroups.push_back(gi);
                else FGroups[static_cast<size_t>(open[L - 1])].Children.push_back(gi);
                open[L] = gi;
            }
            int32_t leaf = open.back();
            FRecordParent[i] = leaf;
            ++FGroups[static_cast<size_t>(leaf)].RecordCount;
        }
        // Outer groups count all records beneath them.
        for (size_t gi = FGroups.size(); gi-- > 0;) {
            // A child is appended after its parent, so going backwards meets finished children
            // first. In the example above, groups 1 and 2 hold 2 and 1 records, and group 0 gets
            // 3.
            Group& g = FGroups[gi];
            if (!g.Children.empty()) {
                g.RecordCount = 0;
                for (int32_t c : g.Children) g.RecordCount += FGroups[static_cast<size_t>(c)].RecordCount;
            }
        }
    }
    // The selected indexes belong to the former order. The focus is merely clamped, so it may now
    // stand on another record.
    SelectedNodes.clear();
    if (FocusedIndex >= NodeCount()) FocusedIndex = NodeCount() - 1;
    if (OnNodesChanged) OnNodesChanged();
}

int TdxDBGrid::TopLevelCount() const {
    return IsGrouped() ? static_cast<int>(FTopGroups.size()) : static_cast<int>(FRecords.size());
}

TdxGridNode TdxDBGrid::TopLevelNode(int i) const {
    if (IsGrouped()) return TdxGridNode{this, RecordNodeCount() + FTopGroups[static_cast<size_t>(i)]};
    return TdxGridNode{this, i};
}

int TdxDBGrid::NodeCount() const { return static_cast<int>(FRecords.size() + FGroups.size()); }

// Each group comes before its children, as displayed. This differs from index order, where groups
// follow all records.
void TdxDBGrid::ForEachNode(const std::function<void(TdxGridNode)>& fn) const {
    if (!IsGrouped()) {
        for (int32_t i = 0; i < static_cast<int32_t>(FRecords.size()); ++i) fn(TdxGridNode{this, i});
        return;
    }
    std::function<void(int32_t)> visit = [&](int32_t gi) {
        fn(TdxGridNode{this, RecordNodeCount() + gi});
        const Group& g = FGroups[static_cast<size_t>(gi)];
        if (g.Children.empty()) {
            for (int32_t r = 0; r < g.RecordCount; ++r) fn(TdxGridNode{this, g.FirstRecord + r});
        } else {
            for (int32_t c : g.Children) visit(c);
        }
    };
    for (int32_t gi : FTopGroups) visit(gi);
}

std::vector<TdxRowFooter> TdxDBGrid::RowFootersAfter(TdxGridNode node) const {
    std::vector<TdxRowFooter> out;
    if (!ShowRowFooter || !IsGrouped() || !node.IsValid() || node.IsGroup()) return out;
    // A data node that ends its group closes it and maybe outer groups too.
    int32_t gi = FRecordParent[static_cast<size_t>(node.Index)];
    // Climbs from the innermost group and stops at the first one that goes on, since its outer
    // groups go on too. If group 0 holds records 0 to 2 and its first child records 0 and 1,
    // record 1 ends the child (0 + 2 - 1 = 1) but not group 0 (0 + 3 - 1 = 2).
    while (gi >= 0) {
        const Group& g = FGroups[static_cast<size_t>(gi)];
        if (g.FirstRecord + g.RecordCount - 1 != node.Index) break;
        out.push_back(TdxRowFooter{g.Level, RecordNodeCount() + gi});
        gi = g.Parent;
    }
    return out;
}

namespace {
struct Summary {
    double Sum = 0, Min = 0, Max = 0;
    int Count = 0;
    bool Any = false;
    void Add(const Variant& v) {
        if (v.IsEmptyOrNull()) return;
        ++Count;
        double d;
        try {
            d = v.AsDouble();
        } catch (const Exception&) {
            return;
        }
        // Min and Max start from the first number; starting from 0, the values 5 and 8 would give
        // a minimum of 0.
        if (!Any) { Min = Max = d; Any = true; }
        Sum += d;
        Min = std::min(Min, d);
        Max = std::max(Max, d);
    }
};

// Returns false and leaves `text` untouched when there is nothing to show. Sum and count of no
// values still give 0, whereas minimum and maximum need a number.
bool SummaryText(TdxSummaryType type, const Summary& s, const AnsiString& format, AnsiString& text) {
    double v;
    switch (type) {
        case TdxSummaryType::cstNone: return false;
        case TdxSummaryType::cstCount: v = s.Count; break;
        case TdxSummaryType::cstSum: v = s.Sum; break;
        case TdxSummaryType::cstMin: if (!s.Any) return false; v = s.Min; break;
        case TdxSummaryType::cstMax: if (!s.Any) return false; v = s.Max; break;
        case TdxSummaryType::cstAvg: if (!s.Any) return false; v = s.Sum / s.Count; break;
        default: return false;
    }
    text = format.empty() ? FloatToStr(v) : FormatFloat(format, v);
    return true;
}
}  // namespace

bool TdxDBGrid::RowFooterText(const TdxRowFooter& footer, const TdxDBGridColumn* column, AnsiString& text) const {
    text.clear();
    if (!column || column->SummaryType == TdxSummaryType::cstNone) return false;
    int gi = footer.Group - RecordNodeCount();
    if (gi < 0 || gi >= static_cast<int>(FGroups.size())) return false;
    const Group& g = FGroups[static_cast<size_t>(gi)];
    const TdxDBGridColumn* src = column;
    // SummaryField lets a column show the summary of another one; a count uses the column itself.
    if (column->SummaryType != TdxSummaryType::cstCount && !column->SummaryField.empty())
        src = ColumnByFieldName(column->SummaryField);
    if (!src) return false;
    TField* f = src->Field();
    Summary s;
    // A group's records are contiguous and RecordCount covers nested groups, so one run serves
    // outer and inner groups alike. The records are read again on each call.
    for (int32_t r = 0; r < g.RecordCount; ++r) s.Add(RecordValue(FRecords[static_cast<size_t>(g.FirstRecord + r)], f));
    return SummaryText(column->SummaryType, s, column->SummaryFormat, text);
}

// Covers all records of the grid, whatever the grouping or selection. An empty string means there
// is no summary to show.
AnsiString TdxDBGrid::SummaryFooterText(const TdxDBGridColumn* column) const {
    if (!column || column->SummaryFooterType == TdxSummaryType::cstNone) return {};
    const TdxDBGridColumn* src = column;
    if (column->SummaryFooterType != TdxSummaryType::cstCount && !column->SummaryFooterField.empty())
        src = ColumnByFieldName(column->SummaryFooterField);
    if (!src) return {};
    TField* f = src->Field();
    Summary s;
    for (int64_t h : FRecords) s.Add(RecordValue(h, f));
    AnsiString text;
    SummaryText(column->SummaryFooterType, s, column->SummaryFooterFormat, text);
    return text;
}
