// TdxMemData: a table held wholly in memory, with an automatic invisible
// record-id field "RecId". Rows are fixed-size byte blocks: per non-blob
// field a presence byte and the value, then one reference per blob field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset.h"

enum TdxSortOption : uint8_t { soDesc = 1, soCaseInsensitive = 2 };
using TdxSortOptions = uint8_t;

enum class TdxMemPersistentOption { poNone, poActive, poLoad };

class TdxMemData;

// Where and how one non-blob field lies in a row.
struct TdxMemField {
    TField* Field = nullptr;
    TFieldType DataType = ftUnknown;
    int DataSize = 0;     // value width
    int Offset = 0;       // slot offset (presence byte)
    int ValueOffset = 0;  // Offset + 1
    bool IsRecId = false;
    bool IsAutoInc = false;
    bool IsWide = false;
    int32_t MaxIncValue = 0;
};

// Counted buffers for wide text and blob bytes referenced from rows.
struct TdxVarData {
    uint32_t Length;   // UTF-16 units for wide text, bytes for blobs
    uint32_t FromHeap; // 1 when malloc'd, 0 when in the table's arena
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

// A block of a table's arenas (malloc'd, maybe on large pages).
struct TdxBlockFree {
    void operator()(char* p) const noexcept;
};
using TdxBlock = std::unique_ptr<char, TdxBlockFree>;

// The table's storage: the field descriptors and the rows.
class TdxMemFields {
public:
    TdxMemFields() = default;
    ~TdxMemFields();
    TdxMemFields(const TdxMemFields&) = delete;
    TdxMemFields& operator=(const TdxMemFields&) = delete;

    std::vector<TdxMemField> Items;
    std::vector<TField*> BlobFields;
    int BlobOffset = 0;      // the blob references, 8-byte aligned after the slots
    int RowSize = 0;         // slots + blob references

    std::vector<char*> Rows;  // in table order

    char* NewRow();            // zeroed
    void FreeRow(char* row);   // releases its wide text and blobs too
    // Releases the wide text and blobs a row (or working record) refers to.
    void ReleaseVarData(char* row) const;
    void ClearRows();
    TdxVarData* NewVar(uint32_t units, uint32_t unitSize, bool persistent);
    static void FreeVar(TdxVarData* v);
    TdxVarData** BlobRef(char* row, int blobIndex) const {
        return reinterpret_cast<TdxVarData**>(row + BlobOffset) + blobIndex;
    }

private:
    char* NewBlock(std::vector<TdxBlock>& blocks, size_t& left, size_t atLeast);
    std::vector<TdxBlock> FRowBlocks;
    size_t FRowBlockLeft = 0;
    char* FRowNext = nullptr;
    std::vector<char*> FFreeRows;
    std::vector<TdxBlock> FVarBlocks;
    size_t FVarBlockLeft = 0;
    char* FVarNext = nullptr;
};

// How the last load of a data image ended. When the data stops inside a
// record, that record is dropped and the ones before it stay.
struct TdxDataEnd {
    bool InsideRecord = false;
    int64_t RecordOffset = 0;  // where the dropped record begins
    int64_t Size = 0;          // where the data ends
    int64_t Records = 0;       // records loaded
};

class TdxMemPersistent : public TPersistent {
public:
    const char* ClassName() const override { return "TdxMemPersistent"; }
    std::string Data;  // an image in the data-file format
    TdxMemPersistentOption Option = TdxMemPersistentOption::poActive;
    bool HasData() const { return !Data.empty(); }
};

class TdxMemIndex {
public:
    explicit TdxMemIndex(TdxMemData* owner) : FOwner(owner) {}
    const AnsiString& FieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& name);
    // Stored only: the index orders and searches with the table's options.
    TdxSortOptions SortOptions() const { return FSortOptions; }
    void SetSortOptions(TdxSortOptions o) { FSortOptions = o; FRebuild = true; }

private:
    friend class TdxMemData;
    friend class TdxMemIndexes;
    TdxMemData* FOwner;
    AnsiString FFieldName;
    TdxSortOptions FSortOptions = 0;
    TField* FField = nullptr;
    bool FRebuild = true;
    std::vector<char*> FRows;      // in index order
    std::vector<int32_t> FPositions;  // each row's place in the table
};

class TdxMemIndexes {
public:
    explicit TdxMemIndexes(TdxMemData* owner) : FOwner(owner) {}
    TdxMemIndex* Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    TdxMemIndex* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
    TdxMemIndex* ForField(const TField* f) const;
private:
    TdxMemData* FOwner;
    std::vector<std::unique_ptr<TdxMemIndex>> FItems;
};

class TdxMemData : public TDataSet, public TRowAccess {
public:
    TdxMemData();
    ~TdxMemData() override;
    const char* ClassName() const override { return "TdxMemData"; }
    void SetName(const AnsiString& name) override;

    TField* RecIdField() const { return FRecIdField; }
    TdxMemIndexes& Indexes() { return FIndexes; }
    TdxMemPersistent& Persistent() { return FPersistent; }
    bool CanModify() const override { return FLoadFlag || !ReadOnly_; }
    void SetSortOptions(TdxSortOptions o);
    void SetSortedField(const AnsiString& name);
    bool IsLoading() const { return FLoadFlag; }

    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int value) override;
    bool BookmarkValid(const TBookmark& bm) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;
    void SetFiltered(bool v) override;
    void SetOnFilterRecord(TFilterRecordEvent e) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

    int64_t CurrentRecordHandle() override;
    bool PeekRecord(int64_t handle) override;
    void EndPeek() override { FPeekRow = nullptr; }

    // Reading the stored rows directly (exports).
    const char* RowOfHandle(int64_t handle) const override;
    bool FieldSlot(const TField& field, TFieldSlot& slot) const override;
    std::u16string_view WideTextAt(const char* row, const TFieldSlot& slot) const override;
    std::string_view BlobAt(const char* row, const TFieldSlot& slot) const override;

    bool GetFieldData(const TField* field, void* buffer) const override;
    void SetFieldData(TField* field, const void* buffer) override;
    bool GetBlobData(const TField* field, std::string& out) const override;
    void SetBlobData(TField* field, const std::string& data) override;

    // The data-file image (data_file_loader.cpp).
    void LoadFromDataFile(const std::string& fileName);
    void LoadFromDataStream(TStream& stream);
    const TdxDataEnd& LastLoadEnd() const { return FLoadEnd; }
    // TAB-delimited text with a field-name line (delimited_text.cpp).
    void SaveToDelimitedFile(const std::string& fileName);
    void SaveToDelimitedStream(TStream& stream);
    void LoadFromDelimitedFile(const std::string& fileName);

    // Compares two stored values of one field: -1, 0 or 1; null first.
    int CompareValues(const TdxMemField& mf, const char* rowA, const char* rowB, bool caseInsensitive) const;
    // Row order for sorting: value, then RecId, negated with soDesc.
    int CompareRows(const TdxMemField& mf, const char* a, const char* b, TdxSortOptions opts) const;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TGetMode mode, bool doCheck) override;
    void InternalInitRecord() override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalGotoBookmark(const TBookmark& bm) override;
    TBookmark GetBookmarkData() override;
    void Notification(TComponent* c, TOperation op) override;

    void DoAfterOpen() override { if (!FLoadFlag) TDataSet::DoAfterOpen(); }
    void DoAfterClose() override { if (!FLoadFlag) TDataSet::DoAfterClose(); }
    void DoAfterCancel() override { if (!FLoadFlag) TDataSet::DoAfterCancel(); }
    void DoAfterPost() override { if (!FLoadFlag) TDataSet::DoAfterPost(); }
    void DoAfterInsert() override { if (!FLoadFlag) TDataSet::DoAfterInsert(); }
    void DoAfterScroll() override { if (!FLoadFlag) TDataSet::DoAfterScroll(); }
    void DoOnNewRecord() override { if (!FLoadFlag) TDataSet::DoOnNewRecord(); }

private:
    friend class TdxMemIndex;
    friend struct TdxMemLoader;
    friend struct TdxMemSorter;

    // Which bytes the fields read now.
    const char* ReadRow() const;
    char* WriteRow() const;
    const TdxMemField* MemFieldOf(const TField* f) const;
    void BindFields();
    void ApplyAutoInc(char* row);
    void ClearWorkBuffer();
    void CopyRowDeep(const char* from, char* to);
    void SetLoading(bool on) { FLoadFlag = on; }
    // Loading mode for the life of the scope; afterwards the table leaves
    // it sorted, filtered and on its first record, whatever happened.
    struct LoadScope {
        TdxMemData& Table;
        bool RenumberIds;
        explicit LoadScope(TdxMemData& t, bool renumberIds);
        ~LoadScope();
    };
    int IdToPosition(int32_t id) const;
    void InvalidateIdMap() { FIdMapValid = false; }
    void RebuildIds();
    void MoveRow(int from, int to);
    // Sorting, searching and filtering (mem_sort.cpp, mem_filter in mem_data.cpp).
    void Sort();
    void PlaceAfterPost(int pos);
    // First row in [0, count) of `rows` whose value equals the key row's
    // value; `found` tells whether it matched, else the return value is the
    // insertion point.
    int BinarySearch(const std::vector<char*>& rows, const TdxMemField& mf, const char* keyRow,
                     TdxSortOptions opts, bool& found) const;
    void RebuildIndex(TdxMemIndex& index);
    void IndexesRowDeleted(char* row, int pos);
    void MarkIndexesRebuild();
    bool FilterActive() const { return Filtered() && static_cast<bool>(FOnFilterRecord); }
    bool AcceptRow(char* row);
    // Asks the filter about every row again and rebuilds the view.
    void RebuildFilterView();
    void Refilter();
    void UpdateFilterAfterPost();
    int LocateRow(const std::vector<AnsiString>& names, const Variant& keyValues, TLocateOptions options);
    void ResortAndRefilter();

    TdxMemFields FData;
    std::vector<int32_t> FIds;
    int32_t FLastId = 0;
    mutable std::vector<int32_t> FIdMap;  // id -> position + 1
    mutable bool FIdMapValid = false;

    std::vector<int32_t> FFilterList;  // visible row positions, in row order
    bool FFilterOn = false;
    int FFilterCur = -1;

    int FCurRec = -1;
    bool FCursorOpen = false;
    bool FLoadFlag = false;

    std::vector<char> FWork;  // the working record while editing or inserting
    int32_t FWorkId = 0;
    char* FPeekRow = nullptr;
    char* FFilterRow = nullptr;

    TField* FRecIdField = nullptr;
    TField* FSortField = nullptr;
    AnsiString FSortedFieldName;
    TdxSortOptions FSortOptions = 0;
    TdxMemIndexes FIndexes;
    TdxMemPersistent FPersistent;
    TdxDataEnd FLoadEnd;
};
