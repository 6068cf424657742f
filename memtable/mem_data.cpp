/*
 * Keeps a dataset's records in memory as packed rows and gives the dataset layer its cursor,
 * editing, bookmarks and filtering. A row holds a presence byte and a value per non-blob field,
 * then the blob references; wide text and blobs live outside it. Edits go to a separate working
 * record that InternalPost moves into the table. FIds runs parallel to the rows and gives each an
 * id that survives moves, while the filter view is an ascending list of row positions. A change to
 * the row order must therefore keep ids, view and cursor in step.
 */
#include "memtable/mem_data.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "platform/exception.h"

namespace {
// Arena blocks start small (a table of a few rows stays small) and double
// up to kMaxBlock; from kLargePage on they are aligned to large pages and
// asked to use them, which saves most page faults of a big load.
constexpr size_t kFirstBlock = size_t(1) << 16;
constexpr size_t kMaxBlock = size_t(8) << 20;
constexpr size_t kLargePage = size_t(2) << 20;

// InternalOpen checks the fields against this list and refuses to open the table when one has
// another type.
bool IsSupported(TFieldType t) {
    switch (t) {
        case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
        case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
        case ftDBaseOle: case ftTypedBinary: case ftWideString: case ftLargeint:
            return true;
        default: return false;
    }
}

// A bookmark is the four raw bytes of a record id, so it stays good when the row moves.
TBookmark MakeBookmark(int32_t id) {
    return TBookmark(reinterpret_cast<const char*>(&id), sizeof id);
}

bool BookmarkId(const TBookmark& bm, int32_t& id) {
    // The length is the sole check of form; it turns away the empty bookmark that GetBookmarkData
    // gives when there is no record.
    if (bm.size() != sizeof(int32_t)) return false;
    std::memcpy(&id, bm.data(), sizeof id);
    return true;
}

WideString ReadWide(const TdxVarData* v) {
    if (!v) return {};
    WideString w(v->Length, u'\0');
    std::memcpy(w.data(), v->Bytes(), v->Length * 2u);
    return w;
}
}  // namespace

// ---- storage

void TdxBlockFree::operator()(char* p) const noexcept { std::free(p); }

// Starts a new block and sets `left` to its full size; what remained of the previous block stays
// unused until ClearRows. With no blocks yet the size is 64 KiB, with one 128 KiB, and from seven
// on 8 MiB. A larger `atLeast` wins, so a big value still gets one contiguous piece.
char* TdxMemFields::NewBlock(std::vector<TdxBlock>& blocks, size_t& left, size_t atLeast) {
    const size_t grown = kFirstBlock << std::min<size_t>(blocks.size(), 7);
    size_t size = std::max(std::min(grown, kMaxBlock), atLeast);
    blocks.reserve(blocks.size() + 1);  // so that the block below cannot leak
    char* p;
    if (size >= kLargePage) {
        // aligned_alloc wants a size that is a multiple of the alignment: 3 MiB becomes 4 MiB.
        size = (size + kLargePage - 1) & ~(kLargePage - 1);
        p = static_cast<char*>(std::aligned_alloc(kLargePage, size));
        if (p) ::madvise(p, size, MADV_HUGEPAGE);  // only a hint: refused, it changes nothing
    } else {
        p = static_cast<char*>(std::malloc(size));
    }
    if (!p) throw std::bad_alloc();
    blocks.emplace_back(p);
    left = size;
    return p;
}

TdxMemFields::~TdxMemFields() { ClearRows(); }

// Hands out a zeroed row, which reads as null in each field. The row is not yet in Rows; the
// caller adds it. Freed rows are reused first, which works because RowSize does not change while
// rows exist.
char* TdxMemFields::NewRow() {
    char* row;
    size_t size = static_cast<size_t>(std::max(RowSize, 1));
    // Rounding to 8 keeps the next row aligned for the blob references inside it: a RowSize of 21
    // takes 24 bytes.
    size = (size + 7) & ~size_t(7);
    if (!FFreeRows.empty()) {
        row = FFreeRows.back();
        FFreeRows.pop_back();
    } else {
        if (FRowBlockLeft < size) FRowNext = NewBlock(FRowBlocks, FRowBlockLeft, size);
        row = FRowNext;
        FRowNext += size;
        FRowBlockLeft -= size;
    }
    // A reused row still holds the references of its former record, already released, so it must
    // be wiped.
    std::memset(row, 0, size);
    return row;
}

// Frees the row's heap values but leaves the stale references in place. The caller must overwrite
// the row or give it up right after, or a second release would free them twice.
void TdxMemFields::ReleaseVarData(char* row) const {
    for (const TdxMemField& mf : Items) {
        if (!mf.IsWide) continue;
        TdxVarData* v;
        // Wide references follow a presence byte and so may be unaligned, hence memcpy; the blob
        // area is aligned and is read directly.
        std::memcpy(&v, row + mf.ValueOffset, sizeof v);
        FreeVar(v);
    }
    for (size_t i = 0; i < BlobFields.size(); ++i) FreeVar(*BlobRef(row, static_cast<int>(i)));
}

// The caller must also take the row out of Rows, or ClearRows would release its values again.
void TdxMemFields::FreeRow(char* row) {
    ReleaseVarData(row);
    FFreeRows.push_back(row);
}

// The field layout must still be the one the rows were built with, as the release pass finds the
// references through it. InternalOpen therefore calls this before BindFields.
void TdxMemFields::ClearRows() {
    // Loaded values live in the blocks freed below; only edited ones are
    // on the heap, and FreeVar frees just those.
    for (char* r : Rows) ReleaseVarData(r);
    Rows.clear();
    FRowBlocks.clear();
    FRowBlockLeft = 0;
    FRowNext = nullptr;
    FFreeRows.clear();
    FVarBlocks.clear();
    FVarBlockLeft = 0;
    FVarNext = nullptr;
}

// Length counts units, not bytes: five wide characters are stored as Length 5 and take 10 bytes
// after the header. The content is not initialised; the caller fills it. A persistent value stays
// until ClearRows, the other kind until FreeVar.
TdxVarData* TdxMemFields::NewVar(uint32_t units, uint32_t unitSize, bool persistent) {
    size_t bytes = sizeof(TdxVarData) + size_t(units) * unitSize;
    bytes = (bytes + 7) & ~size_t(7);
    TdxVarData* v;
    if (persistent) {
        // Loaded values live in blocks freed with the rows.
        if (FVarBlockLeft < bytes) FVarNext = NewBlock(FVarBlocks, FVarBlockLeft, bytes);
        v = reinterpret_cast<TdxVarData*>(FVarNext);
        FVarNext += bytes;
        FVarBlockLeft -= bytes;
        v->FromHeap = 0;
    } else {
        v = static_cast<TdxVarData*>(std::malloc(bytes));
        if (!v) throw std::bad_alloc();
        v->FromHeap = 1;
    }
    v->Length = units;
    return v;
}

// Accepts null and leaves block values alone, so callers need not know where a value came from.
void TdxMemFields::FreeVar(TdxVarData* v) {
    if (v && v->FromHeap) std::free(v);
}

// ---- indexes

void TdxMemIndex::SetFieldName(const AnsiString& name) {
    FFieldName = name;
    // May be null when there is no such field; the name is kept, and InternalOpen looks it up
    // again.
    FField = FOwner->FindField(name);
    FRebuild = true;
}


TdxMemIndex* TdxMemIndexes::Add() {
    // Held by pointer, so an index handed out earlier stays valid when the list grows.
    FItems.push_back(std::make_unique<TdxMemIndex>(FOwner));
    return FItems.back().get();
}


TdxMemIndex* TdxMemIndexes::ForField(const TField* f) const {
    if (!f) return nullptr;
    for (auto& i : FItems)
        if (i->FField == f) return i.get();
    return nullptr;
}

// ---- the table

TdxMemData::TdxMemData() : FIndexes(this) {
    // The record-id field is created with the table. Being calculated keeps it out of the field
    // definitions, yet BindFields gives it a stored slot like the others.
    auto f = std::make_unique<TIntegerField>(ftInteger);
    f->SetFieldName("RecId");
    f->SetName("RecId");  // the table has no name yet
    f->SetFieldKind(TFieldKind::fkCalculated);
    f->SetVisible(false);
    FRecIdField = f.get();
    // Ownership moves to the component list here; FRecIdField stays as a plain pointer, and
    // Notification clears it when the field is removed.
    InsertComponent(std::move(f));
    FRecIdField->SetDataSet(this);
}

TdxMemData::~TdxMemData() {
    FCursorOpen = false;
    // The working record has its own heap values, which ClearRows does not reach.
    ClearWorkBuffer();
    FData.ClearRows();
}

void TdxMemData::SetName(const AnsiString& name) {
    AnsiString old = Name();
    TDataSet::SetName(name);
    // The record-id field's component name follows the table's.
    if (FRecIdField && (FRecIdField->Name().empty() || FRecIdField->Name() == old + "RecId")) {
        try {
            FRecIdField->SetName(name + "RecId");
        } catch (const EComponentError&) {
        }
    }
}

// A removed component may be one of the fields remembered here, so the plain pointers to it are
// cleared before they dangle.
void TdxMemData::Notification(TComponent* c, TOperation op) {
    TDataSet::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == FRecIdField) FRecIdField = nullptr;
    if (c == FSortField) FSortField = nullptr;
    for (int i = 0; i < FIndexes.Count(); ++i) {
        TdxMemIndex* ix = FIndexes.Items(i);
        if (ix->FField == c) { ix->FField = nullptr; ix->FRebuild = true; }
    }
}

const TdxMemField* TdxMemData::MemFieldOf(const TField* f) const {
    if (!f || f->IsBlob() || f->DataSet() != this) return nullptr;
    int i = f->StorageIndex;
    // StorageIndex may be left over from an earlier binding, so the slot must also point back to
    // this very field.
    if (i < 0 || i >= static_cast<int>(FData.Items.size()) || FData.Items[static_cast<size_t>(i)].Field != f)
        return nullptr;
    return &FData.Items[static_cast<size_t>(i)];
}

// Lays out the row in field order. A 4-byte field gets its presence byte at 0 and its value at 1;
// a 21-byte field after it gets 5 and 6, and the fields end at 27. Blob references then start at
// 32, and with one 8-byte reference RowSize is 40.
void TdxMemData::BindFields() {
    FData.Items.clear();
    FData.BlobFields.clear();
    int offset = 0;
    for (TField* f : FieldList()) {
        if (f->IsBlob()) {
            f->StorageIndex = static_cast<int>(FData.BlobFields.size());
            FData.BlobFields.push_back(f);
            continue;
        }
        TdxMemField mf;
        mf.Field = f;
        mf.DataType = f->DataType();
        mf.IsWide = mf.DataType == ftWideString;
        // The row stores just a pointer for wide text, whatever the field's declared length.
        mf.DataSize = mf.IsWide ? static_cast<int>(sizeof(TdxVarData*)) : f->DataSize();
        mf.Offset = offset;
        mf.ValueOffset = offset + 1;
        // A field of this name in any letter case counts as auto-increment, even if its type is a
        // plain integer.
        mf.IsRecId = SameText(f->FieldName(), "RECID");
        mf.IsAutoInc = mf.IsRecId || mf.DataType == ftAutoInc;
        offset += mf.DataSize + 1;
        f->StorageIndex = static_cast<int>(FData.Items.size());
        FData.Items.push_back(mf);
    }
    // Rounded up to 8 because BlobRef results are dereferenced directly; without blobs no padding
    // is added.
    FData.BlobOffset = FData.BlobFields.empty() ? offset : (offset + 7) & ~7;
    FData.RowSize = FData.BlobOffset + static_cast<int>(FData.BlobFields.size() * sizeof(TdxVarData*));
}

void TdxMemData::InternalOpen() {
    for (TField* f : FieldList())
        if (!IsSupported(f->DataType()))
            throw EDatabaseError(Format(msg::UnsupportedFieldType, {AnsiToUtf8(f->FieldName())}));
    FData.ClearRows();
    FIds.clear();
    FLastId = 0;
    InvalidateIdMap();
    FCurRec = -1;
    FFilterList.clear();
    FFilterCur = -1;
    FFilterOn = false;
    FieldDefs().Clear();
    for (TField* f : FieldList()) {
        if (f->Calculated() || f->Lookup()) continue;
        FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
    }
    BindFields();
    FSortField = FSortedFieldName.empty() ? nullptr : FindField(FSortedFieldName);
    // Blobs have no inline value to sort by, so such a sort field is ignored.
    if (FSortField && FSortField->IsBlob()) FSortField = nullptr;
    for (int i = 0; i < FIndexes.Count(); ++i) {
        TdxMemIndex* ix = FIndexes.Items(i);
        ix->FField = FindField(ix->FFieldName);
        ix->FRebuild = true;
    }
    FCursorOpen = true;
    FFilterOn = FilterActive();
    // Runs last, as the load needs a bound layout. The load flag keeps an open made by a loader
    // from starting a second load.
    if (!FLoadFlag && FPersistent.Option == TdxMemPersistentOption::poActive && FPersistent.HasData()) {
        TMemoryStream s(FPersistent.Data);
        LoadFromDataStream(s);
    }
}

void TdxMemData::InternalClose() {
    // Uses the field layout to find the heap values, which is why closing leaves Items and
    // BlobFields filled.
    ClearWorkBuffer();
    FData.ClearRows();
    FIds.clear();
    FLastId = 0;
    InvalidateIdMap();
    FFilterList.clear();
    FFilterOn = false;
    FFilterCur = -1;
    FCurRec = -1;
    FSortField = nullptr;
    FPeekRow = nullptr;
    FCursorOpen = false;
}

// ---- cursor

void TdxMemData::InternalFirst() {
    // Stands before the first record, so that the next gmNext lands on position 0.
    FCurRec = -1;
    FFilterCur = -1;
}

void TdxMemData::InternalLast() {
    if (FFilterOn) {
        // One past the last entry, so that the next gmPrior lands on the last record.
        FFilterCur = static_cast<int>(FFilterList.size());
        FCurRec = static_cast<int>(FData.Rows.size());
    } else {
        FCurRec = static_cast<int>(FData.Rows.size());
    }
}

TGetResult TdxMemData::GetRecord(TGetMode mode, bool doCheck) {
    // The cursor moves over the rows, or over the filter view's entries.
    int n = FFilterOn ? static_cast<int>(FFilterList.size()) : static_cast<int>(FData.Rows.size());
    // A reference, so the result below goes to whichever cursor is in use.
    int& cursor = FFilterOn ? FFilterCur : FCurRec;
    int p = cursor;
    switch (mode) {
        case TGetMode::gmNext:
            // At the end the cursor stays on the last record; it is reset just when there are no
            // records.
            if (p + 1 >= n) { if (n == 0) cursor = -1; return TGetResult::grEOF; }
            ++p; break;
        case TGetMode::gmPrior:
            if (p - 1 < 0 || n == 0) { if (n == 0) cursor = -1; return TGetResult::grBOF; }
            // A cursor beyond the end is first pulled back: position 10 with 4 records gives 3.
            p = std::min(p, n) - 1; break;
        case TGetMode::gmCurrent:
            if (p < 0 || p >= n) {
                if (doCheck) throw EDatabaseError(msg::NoRecords);
                return TGetResult::grError;
            }
            break;
    }
    cursor = p;
    // Keeps the row position in step with the view entry, as reading and editing go by FCurRec.
    if (FFilterOn) FCurRec = FFilterList[static_cast<size_t>(p)];
    return TGetResult::grOK;
}

int TdxMemData::RecordCount() {
    if (!Active()) return 0;
    return FFilterOn ? static_cast<int>(FFilterList.size()) : static_cast<int>(FData.Rows.size());
}

int TdxMemData::RecNo() {
    if (!Active()) return -1;
    // A record being inserted has no number until it is posted.
    if (State() == TDataSetState::dsInsert) return -1;
    int count = RecordCount();
    int p = FFilterOn ? FFilterCur : FCurRec;
    // With records present, a cursor before the first counts as record 1, and one past the last as
    // the last.
    if (p < 0) return count > 0 ? 1 : -1;
    return std::min(p, count - 1) + 1;
}

void TdxMemData::SetRecNo(int value) {
    CheckBrowseMode();
    // Numbers start at 1 and count visible records. One out of range is ignored without scroll
    // events.
    if (value < 1 || value > RecordCount()) return;
    DoBeforeScroll();
    if (FFilterOn) {
        FFilterCur = value - 1;
        FCurRec = FFilterList[static_cast<size_t>(FFilterCur)];
    } else {
        FCurRec = value - 1;
    }
    Resync();
    DoAfterScroll();
}

// ---- record ids and bookmarks

void TdxMemData::RebuildIds() {
    size_t n = FData.Rows.size();
    FIds.resize(n);
    for (size_t i = 0; i < n; ++i) FIds[i] = static_cast<int32_t>(i + 1);
    FLastId = static_cast<int32_t>(n);
    InvalidateIdMap();
}

int TdxMemData::IdToPosition(int32_t id) const {
    size_t n = FIds.size();
    // The quick path for a record still at its first place, id 5 at position 4, as after a load
    // without sorting.
    if (id > 0 && static_cast<size_t>(id) <= n && FIds[static_cast<size_t>(id - 1)] == id) return id - 1;
    if (!FIdMapValid) {
        // The map holds position + 1, so 0 means no such record and the result becomes -1. With
        // ids 1, 3, 4, id 3 misses the quick path and maps to 2, giving position 1; id 2 gives -1.
        // It is built on demand, so a change to FIds must invalidate it.
        FIdMap.assign(static_cast<size_t>(FLastId) + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            int32_t k = FIds[i];
            if (k > 0 && k <= FLastId) FIdMap[static_cast<size_t>(k)] = static_cast<int32_t>(i + 1);
        }
        FIdMapValid = true;
    }
    if (id <= 0 || id > FLastId) return -1;
    return FIdMap[static_cast<size_t>(id)] - 1;
}

TBookmark TdxMemData::GetBookmarkData() {
    // The id InternalPost will give out, so the bookmark still fits once the record is posted.
    if (State() == TDataSetState::dsInsert) return MakeBookmark(FWorkId);
    if (FCurRec < 0 || FCurRec >= static_cast<int>(FIds.size())) return {};
    return MakeBookmark(FIds[static_cast<size_t>(FCurRec)]);
}

void TdxMemData::InternalGotoBookmark(const TBookmark& bm) {
    int32_t id;
    int pos = BookmarkId(bm, id) ? IdToPosition(id) : -1;
    if (pos < 0) throw EDatabaseError(msg::BookmarkNotFound);
    if (FFilterOn) {
        // The view is searched before either cursor is changed, so a bookmark to a hidden or
        // deleted record throws and leaves the position as it was.
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), pos);
        if (it == FFilterList.end() || *it != pos) throw EDatabaseError(msg::BookmarkNotFound);
        FFilterCur = static_cast<int>(it - FFilterList.begin());
    }
    FCurRec = pos;
}

bool TdxMemData::BookmarkValid(const TBookmark& bm) {
    int32_t id;
    if (!Active() || !BookmarkId(bm, id)) return false;
    int pos = IdToPosition(id);
    if (pos < 0) return false;
    // A record hidden by the filter does not count as valid, in line with InternalGotoBookmark.
    if (FFilterOn) return std::binary_search(FFilterList.begin(), FFilterList.end(), pos);
    return true;
}

int TdxMemData::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    int32_t ia = 0, ib = 0;
    bool va = BookmarkId(a, ia), vb = BookmarkId(b, ib);
    // Two bookmarks without an id are equal, and one without an id comes before one that has it.
    if (!va || !vb) return va == vb ? 0 : va ? 1 : -1;
    // In a sorted table the order is that of the rows, so ids are turned into positions first; a
    // deleted record gives -1 and comes first.
    if (FSortField) {
        ia = IdToPosition(ia);
        ib = IdToPosition(ib);
    }
    return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// The handle is the record id and not the position, so it can be kept while rows move; -1 means no
// current record.
int64_t TdxMemData::CurrentRecordHandle() {
    if (FCurRec < 0 || FCurRec >= static_cast<int>(FIds.size())) return -1;
    return FIds[static_cast<size_t>(FCurRec)];
}

// Makes ReadRow serve this row whatever the state, until the next call changes it. A handle that
// finds no record ends the peek.
bool TdxMemData::PeekRecord(int64_t handle) {
    if (handle <= 0 || handle > INT32_MAX) { FPeekRow = nullptr; return false; }
    int pos = IdToPosition(static_cast<int32_t>(handle));
    FPeekRow = pos < 0 ? nullptr : FData.Rows[static_cast<size_t>(pos)];
    return FPeekRow != nullptr;
}

// Finds the row without touching the peek slot or the cursor. The pointer is good until the record
// is deleted or the rows are cleared.
const char* TdxMemData::RowOfHandle(int64_t handle) const {
    if (handle <= 0 || handle > INT32_MAX) return nullptr;
    int pos = IdToPosition(static_cast<int32_t>(handle));
    return pos < 0 ? nullptr : FData.Rows[static_cast<size_t>(pos)];
}

// Describes where a field lies in a row, so that a caller can read many rows by offset without
// going through the cursor.
bool TdxMemData::FieldSlot(const TField& field, TFieldSlot& slot) const {
    if (field.IsBlob()) {
        const int bi = field.StorageIndex;
        if (field.DataSet() != this || bi < 0 || bi >= static_cast<int>(FData.BlobFields.size()) ||
            FData.BlobFields[static_cast<size_t>(bi)] != &field)
            return false;
        slot.Store = TFieldSlot::TStore::Blob;
        // A blob has no presence byte: a null reference marks it as empty, so this offset is not
        // to be used.
        slot.PresenceOffset = 0;
        slot.ValueOffset = FData.BlobOffset + bi * static_cast<int>(sizeof(TdxVarData*));
        slot.Size = static_cast<int>(sizeof(TdxVarData*));
        return true;
    }
    const TdxMemField* mf = MemFieldOf(&field);
    if (!mf) return false;
    slot.Store = mf->IsWide ? TFieldSlot::TStore::WideText : TFieldSlot::TStore::Inline;
    slot.PresenceOffset = mf->Offset;
    slot.ValueOffset = mf->ValueOffset;
    slot.Size = mf->DataSize;
    return true;
}

// The view points into the stored value and ends with it: replacing the value or clearing the rows
// makes it invalid.
std::u16string_view TdxMemData::WideTextAt(const char* row, const TFieldSlot& slot) const {
    const TdxVarData* v;
    std::memcpy(&v, row + slot.ValueOffset, sizeof v);
    if (!v) return {};
    return std::u16string_view(reinterpret_cast<const char16_t*>(v->Bytes()), v->Length);
}

std::string_view TdxMemData::BlobAt(const char* row, const TFieldSlot& slot) const {
    const TdxVarData* v;
    std::memcpy(&v, row + slot.ValueOffset, sizeof v);
    // A null reference and a zero length give the same empty view.
    if (!v || v->Length == 0) return {};
    return std::string_view(v->Bytes(), v->Length);
}

// ---- field values

const char* TdxMemData::ReadRow() const {
    // A peek comes first, then the row under test while filtering, then the working record while
    // editing. Otherwise it is the row under the cursor, or null when the cursor stands outside
    // the rows.
    if (FPeekRow) return FPeekRow;
    switch (State()) {
        case TDataSetState::dsFilter: return FFilterRow;
        case TDataSetState::dsEdit: case TDataSetState::dsInsert:
        case TDataSetState::dsCalcFields: case TDataSetState::dsSetKey:
            return FWork.empty() ? nullptr : FWork.data();
        case TDataSetState::dsInactive: case TDataSetState::dsOpening: return nullptr;
        default:
            if (FCurRec < 0 || FCurRec >= static_cast<int>(FData.Rows.size())) return nullptr;
            return FData.Rows[static_cast<size_t>(FCurRec)];
    }
}

char* TdxMemData::WriteRow() const {
    // Changes go to the working record alone; without one the setters throw.
    return FWork.empty() ? nullptr : const_cast<char*>(FWork.data());
}

bool TdxMemData::GetFieldData(const TField* field, void* buffer) const {
    const TdxMemField* mf = MemFieldOf(field);
    const char* row = ReadRow();
    // False means null, or no record to read. A null `buffer` is allowed and just asks whether
    // there is a value.
    if (!mf || !row || row[mf->Offset] == 0) return false;
    if (mf->IsWide) {
        TdxVarData* v;
        std::memcpy(&v, row + mf->ValueOffset, sizeof v);
        // For wide text the buffer is a WideString object, not raw bytes.
        if (buffer) *static_cast<WideString*>(buffer) = ReadWide(v);
    } else if (buffer) {
        std::memcpy(buffer, row + mf->ValueOffset, static_cast<size_t>(mf->DataSize));
    }
    return true;
}

void TdxMemData::SetFieldData(TField* field, const void* buffer) {
    CheckEditing();
    const TdxMemField* mf = MemFieldOf(field);
    char* row = WriteRow();
    if (!mf || !row) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(field->FieldName())}));
    if (field->ReadOnly && !FLoadFlag && State() != TDataSetState::dsSetKey)
        throw EDatabaseError(Format(msg::FieldReadOnly, {AnsiToUtf8(field->DisplayLabel())}));
    // A calculated field set in the calculation state is skipped silently: no value is stored and
    // no event is raised.
    if (State() == TDataSetState::dsCalcFields && field->Calculated()) return;
    // Validation comes before the first change, so a rejected value leaves the old one in place.
    field->Validate(buffer);
    if (mf->IsWide) {
        TdxVarData* old;
        std::memcpy(&old, row + mf->ValueOffset, sizeof old);
        // The working record owns its own copy, so freeing it does not touch the stored row.
        TdxMemFields::FreeVar(old);
        TdxVarData* v = nullptr;
        if (buffer) {
            const WideString& w = *static_cast<const WideString*>(buffer);
            v = FData.NewVar(static_cast<uint32_t>(w.size()), 2, false);
            std::memcpy(v->Bytes(), w.data(), w.size() * 2);
        }
        std::memcpy(row + mf->ValueOffset, &v, sizeof v);
        row[mf->Offset] = buffer ? 1 : 0;
    } else if (buffer) {
        std::memcpy(row + mf->ValueOffset, buffer, static_cast<size_t>(mf->DataSize));
        row[mf->Offset] = 1;
    } else {
        std::memset(row + mf->ValueOffset, 0, static_cast<size_t>(mf->DataSize));
        row[mf->Offset] = 0;
    }
    // Sent after the value is stored, so handlers already read the new one.
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
    if (field->OnChange) field->OnChange(field);
}

bool TdxMemData::GetBlobData(const TField* field, std::string& out) const {
    out.clear();
    if (!field || !field->IsBlob() || field->DataSet() != this) return false;
    int bi = field->StorageIndex;
    const char* row = ReadRow();
    if (!row || bi < 0 || bi >= static_cast<int>(FData.BlobFields.size())) return false;
    const TdxVarData* v = *FData.BlobRef(const_cast<char*>(row), bi);
    // An empty blob reads the same as a null one; `out` is empty in both cases.
    if (!v || v->Length == 0) return false;
    out.assign(v->Bytes(), v->Length);
    return true;
}

void TdxMemData::SetBlobData(TField* field, const std::string& data) {
    CheckEditing();
    char* row = WriteRow();
    int bi = field->StorageIndex;
    if (!row || !field->IsBlob() || bi < 0 || bi >= static_cast<int>(FData.BlobFields.size()))
        throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(field->FieldName())}));
    if (field->ReadOnly && !FLoadFlag)
        throw EDatabaseError(Format(msg::FieldReadOnly, {AnsiToUtf8(field->DisplayLabel())}));
    TdxVarData** ref = FData.BlobRef(row, bi);
    TdxMemFields::FreeVar(*ref);
    *ref = nullptr;
    // Empty data stores no value at all, so the reference stays null.
    if (!data.empty()) {
        TdxVarData* v = FData.NewVar(static_cast<uint32_t>(data.size()), 1, false);
        std::memcpy(v->Bytes(), data.data(), data.size());
        *ref = v;
    }
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
    if (field->OnChange) field->OnChange(field);
}

namespace {
// Writes to the blob on Flush or destruction.
class TMemBlobStream : public TMemoryStream {
public:
    // Works on its own copy of the data. It keeps plain pointers to the table and the field, so it
    // must not outlive them.
    TMemBlobStream(TdxMemData* table, TField* field, std::string data, bool writable)
        : TMemoryStream(std::move(data)), FTable(table), FField(field), FWritable(writable) {}
    ~TMemBlobStream() override {
        if (FModified) {
            // An exception must not leave a destructor, so a write-back that fails here, say
            // because editing has ended, is dropped.
            try { FTable->SetBlobData(FField, Data()); } catch (...) {}
        }
    }
    int64_t Write(const void* buffer, int64_t count) override {
        if (!FWritable) return 0;
        FModified = true;
        return TMemoryStream::Write(buffer, count);
    }
    void SetSize(int64_t size) override {
        if (!FWritable) return;
        FModified = true;
        TMemoryStream::SetSize(size);
    }
private:
    TdxMemData* FTable;
    TField* FField;
    bool FWritable;
    bool FModified = false;
};
}  // namespace

std::unique_ptr<TStream> TdxMemData::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    bool writable = mode != TBlobStreamMode::bmRead;
    if (writable) {
        if (field->ReadOnly)
            throw EDatabaseError(Format(msg::FieldReadOnly, {AnsiToUtf8(field->DisplayLabel())}));
        CheckEditing();
    }
    std::string data;
    if (mode != TBlobStreamMode::bmWrite) GetBlobData(field, data);
    auto s = std::make_unique<TMemBlobStream>(this, field, std::move(data), writable);
    // Counts as a change, so a write stream closed without a write empties the blob.
    if (mode == TBlobStreamMode::bmWrite) s->SetSize(0);
    return s;
}

// ---- editing

void TdxMemData::ClearWorkBuffer() {
    if (FWork.empty()) return;
    // The vector frees its bytes but knows nothing of the values they refer to, so those go first.
    FData.ReleaseVarData(FWork.data());
    FWork.clear();
}

// The plain copy brings the references along, and the loops then replace each by a heap copy, so
// that editing or cancelling cannot free the stored values. References already in `to` are
// overwritten, so it must hold none.
void TdxMemData::CopyRowDeep(const char* from, char* to) {
    std::memcpy(to, from, static_cast<size_t>(FData.RowSize));
    for (const TdxMemField& mf : FData.Items) {
        if (!mf.IsWide) continue;
        TdxVarData* v;
        std::memcpy(&v, from + mf.ValueOffset, sizeof v);
        TdxVarData* c = nullptr;
        if (v) {
            c = FData.NewVar(v->Length, 2, false);
            std::memcpy(c->Bytes(), v->Bytes(), v->Length * 2u);
        }
        std::memcpy(to + mf.ValueOffset, &c, sizeof c);
    }
    for (size_t i = 0; i < FData.BlobFields.size(); ++i) {
        TdxVarData* v = *FData.BlobRef(const_cast<char*>(from), static_cast<int>(i));
        TdxVarData* c = nullptr;
        if (v) {
            c = FData.NewVar(v->Length, 1, false);
            std::memcpy(c->Bytes(), v->Bytes(), v->Length);
        }
        *FData.BlobRef(to, static_cast<int>(i)) = c;
    }
}

void TdxMemData::InternalInitRecord() {
    ClearWorkBuffer();
    FWork.assign(static_cast<size_t>(std::max(FData.RowSize, 1)), 0);
    // A new record shows the id it will get.
    for (const TdxMemField& mf : FData.Items) {
        if (!mf.IsRecId) continue;
        // Just a preview; the counter moves in ApplyAutoInc. With MaxIncValue 7 the new record
        // shows 8, and posting it raises the counter to 8.
        int32_t next = mf.MaxIncValue + 1;
        FWork[static_cast<size_t>(mf.Offset)] = 1;
        std::memcpy(FWork.data() + mf.ValueOffset, &next, 4);
    }
}

void TdxMemData::InternalInsert() {
    // Must match the ++FLastId in InternalPost, since GetBookmarkData hands this id out
    // beforehand.
    FWorkId = FLastId + 1;
}

void TdxMemData::InternalEdit() {
    ClearWorkBuffer();
    if (FCurRec < 0 || FCurRec >= static_cast<int>(FData.Rows.size())) throw EDatabaseError(msg::NoRecords);
    FWork.assign(static_cast<size_t>(std::max(FData.RowSize, 1)), 0);
    CopyRowDeep(FData.Rows[static_cast<size_t>(FCurRec)], FWork.data());
    FWorkId = FIds[static_cast<size_t>(FCurRec)];
}

void TdxMemData::InternalCancel() { ClearWorkBuffer(); }

// A value above the counter raises it; a lower or missing one gets the next number, except that
// loading keeps present values. With a counter of 10, a 15 sets it to 15, while a 3 becomes 11 on
// a normal post and stays 3 in a load.
void TdxMemData::ApplyAutoInc(char* row) {
    for (TdxMemField& mf : FData.Items) {
        // The counter is read and written as 4 bytes, so a smaller field is passed over.
        if (!mf.IsAutoInc || mf.DataSize < 4) continue;
        bool present = row[mf.Offset] != 0;
        int32_t v = 0;
        if (present) std::memcpy(&v, row + mf.ValueOffset, 4);
        if (present && v > mf.MaxIncValue) {
            mf.MaxIncValue = v;
        } else if (present && FLoadFlag) {
            // loaded values stay as stored
        } else if (mf.MaxIncValue < INT32_MAX) {
            v = ++mf.MaxIncValue;
            std::memcpy(row + mf.ValueOffset, &v, 4);
            row[mf.Offset] = 1;
        }
        // Past the largest number there is none to give: the value stays as it is.
    }
}

void TdxMemData::InternalPost() {
    if (FWork.empty()) return;
    if (State() == TDataSetState::dsEdit) {
        int pos = FCurRec;
        char* row = FData.Rows[static_cast<size_t>(pos)];
        bool sortChanged = false;
        if (FSortField) {
            const TdxMemField* mf = MemFieldOf(FSortField);
            // Compared here because the stored row is about to be overwritten.
            sortChanged = mf && CompareValues(*mf, row, FWork.data(), false) != 0;
        }
        // Release the old references, then take the working record's.
        FData.ReleaseVarData(row);
        std::memcpy(row, FWork.data(), static_cast<size_t>(FData.RowSize));
        // The row now owns the references, so the buffer is emptied without ClearWorkBuffer, which
        // would free them.
        FWork.clear();
        MarkIndexesRebuild();
        if (sortChanged) PlaceAfterPost(pos);
        UpdateFilterAfterPost();
        return;
    }
    // Insert.
    char* row = FData.NewRow();
    std::memcpy(row, FWork.data(), static_cast<size_t>(FData.RowSize));
    FWork.clear();
    int32_t id = ++FLastId;
    int n = static_cast<int>(FData.Rows.size());
    // A cursor before the first row inserts at the front, and one past the end appends.
    int pos = FCurRec < 0 ? 0 : std::min(FCurRec, n);
    // The cursor counts view entries, so it is turned into a row position. Before the first entry
    // means before the first visible row; an empty view means the end of the table.
    if (FFilterOn) {
        // Insert before the current visible record, or at the end.
        if (FFilterCur >= 0 && FFilterCur < static_cast<int>(FFilterList.size()))
            pos = FFilterList[static_cast<size_t>(FFilterCur)];
        else if (FFilterCur >= static_cast<int>(FFilterList.size()))
            pos = n;
        else
            pos = FFilterList.empty() ? n : FFilterList.front();
    }
    ApplyAutoInc(row);
    FData.Rows.insert(FData.Rows.begin() + pos, row);
    FIds.insert(FIds.begin() + pos, id);
    InvalidateIdMap();
    if (FFilterOn) {
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), pos);
        // Rows from `pos` on move down by one, so their entries grow by one: with the view 1, 4, 6
        // and position 4 it becomes 1, 5, 7 and then 1, 4, 5, 7.
        for (auto j = it; j != FFilterList.end(); ++j) ++*j;
        FFilterCur = static_cast<int>(it - FFilterList.begin());
        FFilterList.insert(it, pos);
    }
    FCurRec = pos;
    MarkIndexesRebuild();
    if (FSortField) PlaceAfterPost(pos);
    // The new row was put into the view untested; this takes it out again if the filter rejects
    // it.
    UpdateFilterAfterPost();
}

void TdxMemData::InternalDelete() {
    int pos = FCurRec;
    if (pos < 0 || pos >= static_cast<int>(FData.Rows.size())) throw EDatabaseError(msg::NoRecords);
    char* row = FData.Rows[static_cast<size_t>(pos)];
    // Comes first, as the row's values are gone after FreeRow.
    IndexesRowDeleted(row, pos);
    FData.FreeRow(row);
    FData.Rows.erase(FData.Rows.begin() + pos);
    FIds.erase(FIds.begin() + pos);
    InvalidateIdMap();
    if (FFilterOn) {
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), pos);
        if (it != FFilterList.end() && *it == pos) it = FFilterList.erase(it);
        // Rows after the deleted one move up: with the view 1, 4, 6, deleting row 4 leaves 1, 5.
        // The cursor index stays, so the next record becomes current, or the previous one if the
        // last was deleted.
        for (auto j = it; j != FFilterList.end(); ++j) --*j;
        int n = static_cast<int>(FFilterList.size());
        if (FFilterCur >= n) FFilterCur = n - 1;
        FCurRec = FFilterCur >= 0 ? FFilterList[static_cast<size_t>(FFilterCur)] : -1;
    } else {
        int n = static_cast<int>(FData.Rows.size());
        if (FCurRec >= n) FCurRec = n - 1;
    }
}

// `to` is the place after removal: with rows A B C D, moving 0 to 2 gives B C A D. Rows and ids
// move together; the cursor and the filter view are left to the caller.
void TdxMemData::MoveRow(int from, int to) {
    if (from == to) return;
    char* row = FData.Rows[static_cast<size_t>(from)];
    int32_t id = FIds[static_cast<size_t>(from)];
    FData.Rows.erase(FData.Rows.begin() + from);
    FIds.erase(FIds.begin() + from);
    FData.Rows.insert(FData.Rows.begin() + to, row);
    FIds.insert(FIds.begin() + to, id);
    InvalidateIdMap();
}

// ---- loading mode

TdxMemData::LoadScope::LoadScope(TdxMemData& t, bool renumberIds) : Table(t), RenumberIds(renumberIds) {
    t.DisableControls();
    t.SetLoading(true);
}

TdxMemData::LoadScope::~LoadScope() {
    TdxMemData& t = Table;
    t.SetLoading(false);
    // Ids are given before the sort, so they follow the order of loading.
    if (RenumberIds) t.RebuildIds();
    try {
        if (t.Active()) {
            // Sorted before the view is built, because the view stores row positions.
            t.Sort();
            t.FFilterOn = t.FilterActive();
            t.RebuildFilterView();
            t.CursorChanged(true);
        }
    } catch (...) {
        // A filter handler that fails leaves the view as it got.
    }
    t.EnableControls();
}

// ---- filtering

bool TdxMemData::AcceptRow(char* row) {
    if (!FOnFilterRecord) return true;
    TDataSetState saved = State();
    char* savedFilterRow = FFilterRow;
    // In the dsFilter state ReadRow returns this row, so the handler sees its values through the
    // usual fields. State and row are restored on both ways out.
    FFilterRow = row;
    SetState(TDataSetState::dsFilter);
    bool accept = true;
    try {
        FOnFilterRecord(this, accept);
    } catch (...) {
        SetState(saved);
        FFilterRow = savedFilterRow;
        throw;
    }
    SetState(saved);
    FFilterRow = savedFilterRow;
    return accept;
}

// Rows are tested in order, so the list comes out ascending, which the binary searches elsewhere
// rely on.
void TdxMemData::RebuildFilterView() {
    FFilterList.clear();
    if (!FFilterOn) return;
    for (size_t i = 0; i < FData.Rows.size(); ++i)
        if (AcceptRow(FData.Rows[i])) FFilterList.push_back(static_cast<int32_t>(i));
}

void TdxMemData::Refilter() {
    FFilterOn = FilterActive();
    FFilterCur = -1;
    if (!Active()) {
        FFilterList.clear();
        return;
    }
    RebuildFilterView();
    // The old position may no longer be in the view, so the cursor goes to the first record;
    // during a load this is left out.
    if (!FLoadFlag) First();
}

void TdxMemData::UpdateFilterAfterPost() {
    if (!FFilterOn) return;
    int pos = FCurRec;
    if (pos < 0 || pos >= static_cast<int>(FData.Rows.size())) return;
    bool ok = AcceptRow(FData.Rows[static_cast<size_t>(pos)]);
    auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), pos);
    bool in = it != FFilterList.end() && *it == pos;
    if (!ok && in) {
        FFilterList.erase(it);
        int n = static_cast<int>(FFilterList.size());
        // The index stays, so the next visible record becomes current, or the last one if none
        // follows.
        FFilterCur = std::min(FFilterCur, n - 1);
        FCurRec = FFilterCur >= 0 ? FFilterList[static_cast<size_t>(FFilterCur)] : -1;
    } else if (ok && !in) {
        FFilterCur = static_cast<int>(it - FFilterList.begin());
        FFilterList.insert(it, pos);
    }
}

void TdxMemData::SetFiltered(bool v) {
    if (v == Filtered()) return;
    TDataSet::SetFiltered(v);
    if (Active()) Refilter();
}

void TdxMemData::SetOnFilterRecord(TFilterRecordEvent e) {
    TDataSet::SetOnFilterRecord(std::move(e));
    if (Active()) Refilter();
}

// ---- sorting settings

void TdxMemData::SetSortOptions(TdxSortOptions o) {
    if (o == FSortOptions) return;
    FSortOptions = o;
    if (Active() && !FLoadFlag) ResortAndRefilter();
}

void TdxMemData::SetSortedField(const AnsiString& name) {
    // The same name is tried again if it found no usable field before.
    if (name == FSortedFieldName && (name.empty() || FSortField)) return;
    FSortedFieldName = name;
    if (!Active()) return;
    FSortField = name.empty() ? nullptr : FindField(name);
    if (FSortField && FSortField->IsBlob()) FSortField = nullptr;
    if (!FLoadFlag) ResortAndRefilter();
}

// Keeps the record number, not the record: on record 5 before, the cursor is on the fifth visible
// one afterwards.
void TdxMemData::ResortAndRefilter() {
    CheckBrowseMode();
    int recNo = RecNo();
    Sort();
    if (FFilterOn) RebuildFilterView();
    int count = RecordCount();
    if (count == 0) {
        InternalFirst();
        Resync();
        return;
    }
    // Covers RecNo giving -1 and a view that has become shorter: number 9 with 6 records left
    // becomes 6.
    recNo = std::clamp(recNo, 1, count);
    if (FFilterOn) {
        FFilterCur = recNo - 1;
        FCurRec = FFilterList[static_cast<size_t>(FFilterCur)];
    } else {
        FCurRec = recNo - 1;
    }
    Resync();
}
