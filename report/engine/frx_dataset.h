// Report data sources: the abstract cursor (TfrxDataSet), one fed by host
// events (TfrxUserDataSet), and those over a table of the data-set model
// (TfrxCustomDBDataSet, TfrxDBDataset, TfrxCustomDataset). Every data
// source is in one process-wide list, through which reports find it by its
// user name.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset.h"
#include "platform/string_list.h"
#include "platform/variant.h"
#include "platform/wide_strings.h"
#include "report/model/frx_view.h"

class TfrxReport;
class TStream;

enum TfrxRangeBegin : uint8_t { rbFirst, rbCurrent };
enum TfrxRangeEnd : uint8_t { reLast, reCurrent, reCount };
enum TfrxFieldType : uint8_t { fftNumeric, fftString, fftBoolean };

class TfrxDataSet : public TfrxDialogComponent {
public:
    using TNotify = std::function<void(TObject* Sender)>;
    using TCheckEOF = std::function<void(TObject* Sender, bool& Eof)>;

    TfrxDataSet();
    ~TfrxDataSet() override;
    const char* ClassName() const override { return "TfrxDataSet"; }

    // --- published ---
    bool Enabled = true;
    TfrxRangeBegin RangeBegin = rbFirst;
    TfrxRangeEnd RangeEnd = reLast;
    int RangeEndCount = 0;
    const AnsiString& UserName() const { return FUserName; }
    // "Invalid property value" for a name that is blank once trimmed.
    virtual void SetUserName(const AnsiString& Value);
    void SetName(const AnsiString& AName) override;
    TCheckEOF OnCheckEOF;
    TNotify OnFirst, OnNext, OnPrior, OnOpen, OnClose;

    bool CloseDataSource = false;
    bool OpenDataSource = true;
    int RecNo() const { return FRecNo; }
    TfrxReport* ReportRef() const { return FReportRef; }
    void SetReportRef(TfrxReport* Value) { FReportRef = Value; }
    bool Initialized() const { return FInitialized; }

    // --- virtual data access ---
    virtual WideString DisplayText(const AnsiString& FieldName);
    virtual int DisplayWidth(const AnsiString& FieldName);
    virtual TfrxFieldType FieldType(const AnsiString& FieldName);
    virtual Variant Value(const AnsiString& FieldName);
    // Both of the above for one field; sources that can read the field once
    // for both do so.
    virtual void GetValueAndText(const AnsiString& FieldName, Variant& AValue, WideString& Text);
    virtual void AttachSource() {}
    virtual void DetachSource() {}
    virtual void Open();
    virtual void Close();
    virtual void First();
    virtual void Next();
    virtual void Prior();
    virtual bool Eof();
    virtual int FieldsCount() { return 0; }
    virtual bool IsBlobField(const AnsiString& FieldName);
    virtual int RecordCount();
    // Blob contents as lines of 8-bit text.
    virtual void CopyBlobTo(const AnsiString& FieldName, TWideStrings& Target);
    // Blob contents into a stream, positioned at 0 afterwards.
    virtual void CopyBlobTo(const AnsiString& FieldName, TStream& Target);
    virtual void GetFieldList(TStringList& List);
    bool HasField(const AnsiString& FieldName);
    // The bytes of a blob field of the current record; false for no such field.
    virtual bool GetBlobValue(const AnsiString& /*FieldName*/, std::string& /*Bytes*/) { return false; }

protected:
    // Adds "<object>: Text" to the errors of the report that opened it.
    void ReportError(const AnsiString& Text);
    int FRecNo = 0;
    bool FCountEnd = false;
    bool FInitialized = false;
    TfrxReport* FReportRef = nullptr;

private:
    AnsiString FUserName;
};

class TfrxUserDataSet : public TfrxDataSet {
public:
    using TGetValue = std::function<void(const AnsiString& VarName, Variant& Value)>;
    using TNewGetValue = std::function<void(TObject* Sender, const AnsiString& VarName, Variant& Value)>;
    const char* ClassName() const override { return "TfrxUserDataSet"; }
    TStringList Fields;
    TStringList* GetFields() { return &Fields; }
    TGetValue OnGetValue;
    TNewGetValue OnNewGetValue;

    int FieldsCount() override { return Fields.Count(); }
    void GetFieldList(TStringList& List) override;
    Variant Value(const AnsiString& FieldName) override;
    WideString DisplayText(const AnsiString& FieldName) override;
};

class TfrxCustomDBDataSet : public TfrxDataSet {
public:
    const char* ClassName() const override { return "TfrxCustomDBDataSet"; }
    TStringList FieldAliases;
    TStringList* GetFieldAliases() { return &FieldAliases; }
    AnsiString AliasToFieldName(const AnsiString& Name) const;
    AnsiString FieldNameToAlias(const AnsiString& Name) const;
    int FieldsCount() override;

protected:
    struct TVisibleField {
        AnsiString Name;
        TField* Field;
    };
    // The visible field of that name (ignoring case), or null.
    const TVisibleField* FindVisible(std::string_view Name) const;
    void ClearVisible();
    void AddVisible(const AnsiString& Name, TField* Field);
    bool VisibleEmpty() const { return FVisible.empty(); }

private:
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return TextHash(s); }
    };
    struct TEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
    };
    std::vector<TVisibleField> FVisible;
    std::unordered_map<AnsiString, size_t, THash, TEqual> FVisibleIndex;
    // A memo asks for one field several times a record.
    mutable AnsiString FLastName;
    mutable const TVisibleField* FLastField = nullptr;
};

class TfrxDBDataset : public TfrxCustomDBDataSet {
public:
    ~TfrxDBDataset() override;
    const char* ClassName() const override { return "TfrxDBDataset"; }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    bool BCDToCurrency = false;
    TDataSet* Table() const { return FDS; }

    WideString DisplayText(const AnsiString& FieldName) override;
    int DisplayWidth(const AnsiString& FieldName) override;
    TfrxFieldType FieldType(const AnsiString& FieldName) override;
    Variant Value(const AnsiString& FieldName) override;
    void GetValueAndText(const AnsiString& FieldName, Variant& AValue, WideString& Text) override;
    void AttachSource() override;
    void DetachSource() override;
    void Open() override;
    void Close() override;
    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() override;
    bool IsBlobField(const AnsiString& FieldName) override;
    int RecordCount() override;
    void CopyBlobTo(const AnsiString& FieldName, TWideStrings& Target) override;
    void CopyBlobTo(const AnsiString& FieldName, TStream& Target) override;
    void GetFieldList(TStringList& List) override;
    bool GetBlobValue(const AnsiString& FieldName, std::string& Bytes) override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void SetTable();
    void RebuildVisible();
    void FreeBookmark() { FBookmark.clear(); }
    TDataSet* FDataSet = nullptr;
    TDataSource* FDataSource = nullptr;
    TDataSet* FDS = nullptr;
    TBookmark FBookmark;
    bool FEof = false;
    bool FAttached = false;
    TDataSet::TDataSetNotify FSavedAfterOpen, FSavedBeforeClose;
};

class TfrxCustomDataset : public TfrxDBDataset {
public:
    TfrxCustomDataset() { CloseDataSource = true; }
    const char* ClassName() const override { return "TfrxCustomDataset"; }
    AnsiString Filter;
    bool Filtered = false;
    TfrxDBDataset* Master = nullptr;
};

// The process-wide list of data sources, in creation order.
class TfrxGlobalDataSetList {
public:
    static TfrxGlobalDataSetList& Instance();
    void Add(TfrxDataSet* DataSet);
    void Remove(TfrxDataSet* DataSet);
    // Calls Visit for each data source under the lock until it returns true;
    // the data source it stopped at, or null.
    TfrxDataSet* Scan(const std::function<bool(TfrxDataSet*)>& Visit);
    int Count();

private:
    std::mutex FLock;
    std::vector<TfrxDataSet*> FList;
};

// The data source a component's DataSetName names: through the global list
// when the report uses it, else the report's enabled list. Current is what
// the component links now.
TfrxDataSet* frxFindDataSource(TfrxComponent* Sender, TfrxDataSet* Current, const AnsiString& Name);

// The data sources the designer offers for a report, in list order: the
// enabled, named ones of the global list when the report uses it, else
// those of the report's enabled list.
std::vector<TfrxDataSet*> frxDesignerDataSets(TfrxReport* Report);

// Called by a report that goes: no data source keeps it as its report.
void frxForgetReport(TfrxReport* Report);

void RegisterDataSetClasses();

namespace msg {
inline constexpr const char* frxInvalidPropertyValue = "Invalid property value";
inline constexpr const char* frxNotConnected = "DataSet %s is not connected to data";
inline constexpr const char* frxFieldNotFound = "Field not found:";
inline constexpr const char* frxDatasetNotExist = "Dataset %s does not exist";
}  // namespace msg
