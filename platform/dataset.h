// The cursor model through which tables are read and written. TDataSet
// keeps state, events and the field list; a storage class (the memory
// table) implements the Internal* hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/field.h"
#include "platform/row_access.h"
#include "platform/stream.h"
#include "platform/variant.h"

enum class TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
    dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum class TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TDataAction { daFail, daAbort, daRetry };
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

using TBookmark = std::string;  // opaque bytes; empty = none

class TDataSet;

// Something shown from a data set (a grid); told of changes.
class TDataLink {
public:
    virtual ~TDataLink();
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* ds);
    virtual void DataEvent(TDataEvent event, intptr_t info) { (void)event; (void)info; }
private:
    TDataSet* FDataSet = nullptr;
};

// Links grids to a data set.
class TDataSource : public TComponent {
public:
    TDataSource() = default;
    ~TDataSource() override;
    const char* ClassName() const override { return "TDataSource"; }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* ds);
    std::function<void(TDataSource*)> OnDataSetChanged;
protected:
    void Notification(TComponent* c, TOperation op) override;
private:
    TDataSet* FDataSet = nullptr;
};

class TDataSet : public TComponent {
public:
    using TDataSetNotify = std::function<void(TDataSet*)>;
    using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;
    using TDataSetErrorEvent = std::function<void(TDataSet*, const std::exception&, TDataAction&)>;

    TDataSet();
    ~TDataSet() override;
    const char* ClassName() const override { return "TDataSet"; }

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    // Fields. The list is in field order; fields are owned by whoever
    // created them (usually the data set itself).
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int i) const { return FFields[static_cast<size_t>(i)]; }
    TField* FindField(std::string_view name) const;  // ignoring case
    TField* FieldByName(std::string_view name) const;  // "Field '%s' not found"
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const std::vector<TField*>& FieldList() const { return FFields; }
    // Changes whenever a field joins or leaves the list (for caches).
    uint64_t FieldListVersion() const { return FFieldListVersion; }

    // Cursor.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return FEOF; }
    bool IsEmpty() const;
    virtual int RecordCount() { return 0; }
    virtual int RecNo() { return -1; }
    virtual void SetRecNo(int) {}
    void Resync();

    // Bookmarks.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bm);
    virtual bool BookmarkValid(const TBookmark&) { return false; }
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // Searching.
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields);

    // Changing data.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    virtual bool CanModify() const { return !ReadOnly_; }
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // Filtering: in force when Filtered is on and OnFilterRecord is set.
    bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool v);
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    virtual void SetOnFilterRecord(TFilterRecordEvent e);

    // Attached controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void DataEvent(TDataEvent event, intptr_t info = 0);

    // Views that hold every record (the grid's nodes) read records by a
    // stable handle without moving the cursor. While peeking, the fields
    // read the peeked record.
    virtual int64_t CurrentRecordHandle() { return -1; }
    virtual bool PeekRecord(int64_t handle) { (void)handle; return false; }
    virtual void EndPeek() {}

    // Raw field access, in the field's native form (see TField). A null
    // buffer asks only whether the field has a value.
    virtual bool GetFieldData(const TField* field, void* buffer) const = 0;
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    virtual bool GetBlobData(const TField* field, std::string& out) const;
    virtual void SetBlobData(TField* field, const std::string& data);

    TDataSetNotify BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

    // Field list upkeep, used by TField::SetDataSet and SetFieldName.
    void AddField(TField* f);
    void RemoveField(TField* f);
    void FieldRenamed() { FNameIndexValid = false; }

protected:
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalFirst() = 0;   // before the first record
    virtual void InternalLast() = 0;    // after the last record
    // Moves to the current, next or prior record. On grBOF/grEOF the
    // storage cursor stays where it was.
    virtual TGetResult GetRecord(TGetMode mode, bool doCheck) = 0;
    virtual void InternalInitRecord() = 0;  // an empty working record
    virtual void InternalEdit() = 0;        // working record := current record
    virtual void InternalInsert() {}
    virtual void InternalPost() = 0;
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalGotoBookmark(const TBookmark& bm) = 0;
    virtual TBookmark GetBookmarkData() = 0;

    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }

    void SetState(TDataSetState s);
    void CheckActive() const;
    void CheckInactive() const;
    void CheckEditing() const;  // "Dataset not in edit or insert mode"
    // After the storage moved on its own: re-reads the current record.
    void CursorChanged(bool atStart);
    void ClearFieldList();

    bool ReadOnly_ = false;
    bool FFiltered = false;
    TFilterRecordEvent FOnFilterRecord;

private:
    void Fire(const TDataSetNotify& e) { if (e) e(this); }
    void DoInsert(bool append);
    void WithRetry(const std::function<void()>& step, const TDataSetErrorEvent& onError);
    std::vector<TField*> FFields;
    uint64_t FFieldListVersion = 0;
    // The first field of each name, ignoring case as SameText does, so that
    // a catalogue of many columns is not searched once per column. Made
    // again on the first lookup after a field leaves or is renamed, or the
    // code page changed; like the rest of a data set, for one thread at a
    // time.
    struct TTextKeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return TextHash(s); }
    };
    struct TTextKeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
    };
    mutable std::unordered_map<AnsiString, TField*, TTextKeyHash, TTextKeyEqual> FNameIndex;
    mutable bool FNameIndexValid = false;
    mutable int FNameIndexPage = 0;
    TFieldDefs FFieldDefs;
    std::vector<TDataLink*> FLinks;
    TDataSetState FState = TDataSetState::dsInactive;
    bool FBOF = true;
    bool FEOF = true;
    int FDisableCount = 0;
    bool FPendingChange = false;
};

// Splits "a;b;c" into field names (blanks around names are dropped).
std::vector<AnsiString> SplitFieldNames(std::string_view names);
