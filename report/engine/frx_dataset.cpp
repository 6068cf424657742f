/*
 * Implements the report's cursors over data and the process-wide list that finds them by user
 * name. A data source enters the list on construction and leaves it on destruction, and the free
 * functions search it or fall back to the report's own enabled list. The base class counts
 * records, applies the count limit and fires events, while the table-backed class moves a real
 * table and then calls the base. For a table the order is AttachSource, a First/Eof/Next loop with
 * reads, then DetachSource; the first access opens the source by itself. Reads go through an index
 * of visible fields, rebuilt at each opening, which maps displayed names or aliases to table
 * fields.
 */
#include "report/engine/frx_dataset.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/exception.h"
#include "platform/field.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "report/model/frx_report.h"

// --- global list ---

TfrxGlobalDataSetList& TfrxGlobalDataSetList::Instance() {
    // Built on first use, inside the constructor of the first data source, so the list is complete
    // before that object is and outlives data sources with static lifetime, whose destructors
    // still call Remove.
    static TfrxGlobalDataSetList list;
    return list;
}

void TfrxGlobalDataSetList::Add(TfrxDataSet* DataSet) {
    std::lock_guard<std::mutex> lock(FLock);
    FList.push_back(DataSet);
}

void TfrxGlobalDataSetList::Remove(TfrxDataSet* DataSet) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = std::find(FList.begin(), FList.end(), DataSet);
    // Erasing keeps the others in creation order, which decides which of two equal user names a
    // search finds first. A data source that is not in the list is ignored.
    if (it != FList.end()) FList.erase(it);
}

TfrxDataSet* TfrxGlobalDataSetList::Scan(const std::function<bool(TfrxDataSet*)>& Visit) {
    // The lock is held while Visit runs and std::mutex is not recursive, so Visit must not create
    // or destroy a data source, nor call Count or another Scan.
    std::lock_guard<std::mutex> lock(FLock);
    for (TfrxDataSet* ds : FList)
        if (Visit(ds)) return ds;
    return nullptr;
}

int TfrxGlobalDataSetList::Count() {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FList.size());
}

namespace {
TfrxReport* ReportOf(TfrxComponent* c) {
    if (!c) return nullptr;
    // A report stands for itself here; other components are asked for the report they belong to.
    if (c->IsReport()) return dynamic_cast<TfrxReport*>(c);
    return dynamic_cast<TfrxReport*>(c->Report());
}

// The report that owns the data source (through its component owners), if any.
TfrxReport* OwningReport(TfrxDataSet* ds) {
    for (TComponent* o = ds->Owner(); o; o = o->Owner())
        if (auto* r = dynamic_cast<TfrxReport*>(o)) return r;
    return nullptr;
}
}  // namespace

TfrxDataSet* frxFindDataSource(TfrxComponent* Sender, TfrxDataSet* Current, const AnsiString& Name) {
    TfrxReport* report = ReportOf(Sender);
    if (!report || report->EngineOptions()->UseGlobalDataSetList) {
        // In global mode an empty name means no link at all, so Current is dropped rather than
        // kept.
        if (Name.empty()) return nullptr;
        if (!report) return Current;
        // Data sources owned by another report are passed over, so two loaded reports can each own
        // an "Orders" and find their own. One without an owning report is open to all. The first
        // match in creation order wins.
        TfrxDataSet* found = TfrxGlobalDataSetList::Instance().Scan([&](TfrxDataSet* ds) {
            if (!SameText(ds->UserName(), Name)) return false;
            TfrxReport* owner = OwningReport(ds);
            return !owner || owner == report;
        });
        // An unknown name keeps the existing link in global mode, whereas the enabled-list search
        // below returns null for it.
        return found ? found : Current;
    }
    for (auto& item : report->EnabledDataSets())
        if (item->DataSet() && SameText(item->DataSet()->UserName(), Name)) return item->DataSet();
    return nullptr;
}

std::vector<TfrxDataSet*> frxDesignerDataSets(TfrxReport* Report) {
    std::vector<TfrxDataSet*> out;
    if (!Report || Report->EngineOptions()->UseGlobalDataSetList) {
        // The visitor returns false each time so that the scan runs through the whole list; the
        // result is gathered in out.
        TfrxGlobalDataSetList::Instance().Scan([&](TfrxDataSet* ds) {
            if (ds->Enabled && !ds->UserName().empty()) out.push_back(ds);
            return false;
        });
        return out;
    }
    for (auto& item : Report->EnabledDataSets())
        if (item->DataSet()) out.push_back(item->DataSet());
    return out;
}

void frxForgetReport(TfrxReport* Report) {
    // ReportError dereferences the stored report, so a pointer left behind by a destroyed report
    // would be used at the next field error.
    TfrxGlobalDataSetList::Instance().Scan([Report](TfrxDataSet* ds) {
        if (ds->ReportRef() == Report) ds->SetReportRef(nullptr);
        return false;
    });
}

// --- TfrxDataSet ---

TfrxDataSet::TfrxDataSet() { TfrxGlobalDataSetList::Instance().Add(this); }

TfrxDataSet::~TfrxDataSet() { TfrxGlobalDataSetList::Instance().Remove(this); }

void TfrxDataSet::SetUserName(const AnsiString& Value) {
    // An empty string is refused as well, because the search finds no non-space character in it.
    // The check comes before the assignment, so the old name survives the exception.
    if (Value.find_first_not_of(' ') == AnsiString::npos) throw Exception(msg::frxInvalidPropertyValue);
    FUserName = Value;
}

void TfrxDataSet::SetName(const AnsiString& AName) {
    TfrxDialogComponent::SetName(AName);
    // Only the first non-empty component name is taken over as user name. Later renames leave it
    // alone, so links made by user name still hold.
    if (!AName.empty() && FUserName.empty()) FUserName = AName;
}

WideString TfrxDataSet::DisplayText(const AnsiString&) { return {}; }
int TfrxDataSet::DisplayWidth(const AnsiString&) { return 10; }
TfrxFieldType TfrxDataSet::FieldType(const AnsiString&) { return fftNumeric; }
Variant TfrxDataSet::Value(const AnsiString&) { return Variant::Null(); }

void TfrxDataSet::GetValueAndText(const AnsiString& FieldName, Variant& AValue, WideString& Text) {
    AValue = Value(FieldName);
    Text = DisplayText(FieldName);
}

void TfrxDataSet::Open() {
    if (OnOpen) OnOpen(this);
}

void TfrxDataSet::Close() {
    if (OnClose) OnClose(this);
}

void TfrxDataSet::First() {
    // The counters are reset before the event, so an OnFirst handler already sees record 0.
    FRecNo = 0;
    FCountEnd = false;
    if (OnFirst) OnFirst(this);
}

void TfrxDataSet::Next() {
    FCountEnd = false;
    ++FRecNo;
    // With RangeEndCount 3, records 0, 1 and 2 are visited. The third Next raises FRecNo to 3,
    // puts it back to 2 and sets FCountEnd, so RecNo stays on the last record while Eof turns
    // true. OnNext is not fired for that step.
    if (RangeEnd == reCount && FRecNo >= RangeEndCount) {
        FRecNo = RangeEndCount - 1;
        FCountEnd = true;
        return;
    }
    if (OnNext) OnNext(this);
}

void TfrxDataSet::Prior() {
    --FRecNo;
    if (OnPrior) OnPrior(this);
}

bool TfrxDataSet::Eof() {
    // A count of 0 gives an empty range: right after First, 0 >= 0 is already true. The handler
    // below receives this result by reference and may change it either way.
    bool result = RangeEnd == reCount && (FRecNo >= RangeEndCount || FCountEnd);
    if (OnCheckEOF) OnCheckEOF(this, result);
    return result;
}

bool TfrxDataSet::IsBlobField(const AnsiString&) { return false; }

// The base class has no rows of its own, so it knows a total only when a fixed count starts from
// the first record; other ranges give 0.
int TfrxDataSet::RecordCount() { return RangeBegin == rbFirst && RangeEnd == reCount ? RangeEndCount : 0; }

void TfrxDataSet::CopyBlobTo(const AnsiString&, TWideStrings&) {}
void TfrxDataSet::CopyBlobTo(const AnsiString&, TStream&) {}

void TfrxDataSet::GetFieldList(TStringList& List) { List.Clear(); }

bool TfrxDataSet::HasField(const AnsiString& FieldName) {
    TStringList list;
    // GetFieldList is virtual, so the check covers the names a descendant shows, which for a table
    // with aliases are the aliases and not the field names.
    GetFieldList(list);
    for (int i = 0; i < list.Count(); ++i)
        if (SameText(list.Strings(i), FieldName)) return true;
    return false;
}

void TfrxDataSet::ReportError(const AnsiString& Text) {
    // Without a report the message is dropped. With current object Memo1 the report gets "Memo1: "
    // followed by the text.
    if (!FReportRef) return;
    const AnsiString& obj = FReportRef->CurObject;
    FReportRef->AddError(obj.empty() ? Text : obj + ": " + Text);
}

// --- TfrxUserDataSet ---

void TfrxUserDataSet::GetFieldList(TStringList& List) {
    List.Clear();
    for (int i = 0; i < Fields.Count(); ++i) List.Add(Fields.Strings(i));
}

Variant TfrxUserDataSet::Value(const AnsiString& FieldName) {
    Variant v = Variant::Null();
    if (OnGetValue) OnGetValue(FieldName, v);
    // Both handlers run on the same variable, so the second sees the first one's value and has the
    // last word. With neither set the result is Null.
    if (OnNewGetValue) OnNewGetValue(this, FieldName, v);
    return v;
}

WideString TfrxUserDataSet::DisplayText(const AnsiString& FieldName) {
    Variant v = Variant::Null();
    WideString result;
    if (OnGetValue) {
        OnGetValue(FieldName, v);
        result = v.AsWideString();
    }
    if (OnNewGetValue) {
        // v still holds what OnGetValue stored, so this handler may leave it as it is and the text
        // stays the same.
        OnNewGetValue(this, FieldName, v);
        result = v.AsWideString();
    }
    return result;
}

// --- TfrxCustomDBDataSet ---

namespace {
// The parts of an alias line around its first "="; a line without one
// shows the field under its own name.
bool SplitAlias(const AnsiString& line, std::string_view& name, std::string_view& alias) {
    // Only the first "=" splits: "A=B=C" gives the name "A" and the alias "B=C". Both views point
    // into line and are valid only as long as it is.
    const size_t eq = line.find('=');
    if (eq == AnsiString::npos) {
        name = alias = line;
        return false;
    }
    name = std::string_view(line).substr(0, eq);
    alias = std::string_view(line).substr(eq + 1);
    return true;
}
}  // namespace

AnsiString TfrxCustomDBDataSet::AliasToFieldName(const AnsiString& Name) const {
    for (int i = 0; i < FieldAliases.Count(); ++i) {
        std::string_view n, a;
        SplitAlias(FieldAliases.Strings(i), n, a);
        // The first matching alias wins, ignoring case. A name that matches none is returned
        // unchanged, so callers may pass plain field names too.
        if (SameText(a, Name)) return AnsiString(n);
    }
    return Name;
}

AnsiString TfrxCustomDBDataSet::FieldNameToAlias(const AnsiString& Name) const {
    for (int i = 0; i < FieldAliases.Count(); ++i) {
        std::string_view n, a;
        SplitAlias(FieldAliases.Strings(i), n, a);
        if (SameText(n, Name)) return AnsiString(a);
    }
    return Name;
}

int TfrxCustomDBDataSet::FieldsCount() {
    TStringList list;
    GetFieldList(list);
    return list.Count();
}

const TfrxCustomDBDataSet::TVisibleField* TfrxCustomDBDataSet::FindVisible(std::string_view Name) const {
    // The shortcut compares exactly, while the index ignores case. A request in other letter case
    // just takes the longer way and becomes the remembered name.
    if (FLastField && FLastName == Name) return FLastField;
    auto it = FVisibleIndex.find(Name);
    if (it == FVisibleIndex.end()) return nullptr;
    FLastName = Name;
    FLastField = &FVisible[it->second];
    return FLastField;
}

void TfrxCustomDBDataSet::ClearVisible() {
    FVisible.clear();
    FVisibleIndex.clear();
    // The remembered pointer refers into the vector just emptied, so it must go with it.
    FLastField = nullptr;
}

void TfrxCustomDBDataSet::AddVisible(const AnsiString& Name, TField* Field) {
    // The first of several names that differ only in case is kept, which holds one index entry for
    // each vector element.
    if (FVisibleIndex.count(Name)) return;
    // The size before push_back is the position the new element will get, so this line has to come
    // first.
    FVisibleIndex.emplace(Name, FVisible.size());
    FVisible.push_back({Name, Field});
    FLastField = nullptr;  // the vector may have moved
}

// --- TfrxDBDataset ---

TfrxDBDataset::~TfrxDBDataset() {
    // The installed handlers capture this object, so a table that outlives it must get its former
    // handlers back.
    if (FAttached && FDS) {
        FDS->AfterOpen = FSavedAfterOpen;
        FDS->BeforeClose = FSavedBeforeClose;
    }
}

void TfrxDBDataset::SetTable() {
    // A directly set table takes precedence over one reached through a data source.
    TDataSet* next = FDataSet ? FDataSet : FDataSource ? FDataSource->DataSet() : nullptr;
    // The handlers installed on the old table must not outlive the switch,
    // nor be handed to the new table by DetachSource.
    if (FAttached && FDS && next != FDS) {
        FDS->AfterOpen = FSavedAfterOpen;
        FDS->BeforeClose = FSavedBeforeClose;
        FSavedAfterOpen = nullptr;
        FSavedBeforeClose = nullptr;
        FAttached = false;
        FreeBookmark();
        FInitialized = false;
    }
    // A table reached through DataSource must report its going too.
    if (next) next->FreeNotification(this);
    FDS = next;
}

void TfrxDBDataset::SetDataSet(TDataSet* Value) {
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
    FDataSet = Value;
    if (Value) {
        Value->FreeNotification(this);
        // Setting a table drops the data source link and the other setter does the reverse, so at
        // most one of the two is set. Setting null leaves the other link untouched.
        if (FDataSource) FDataSource->RemoveFreeNotification(this);
        FDataSource = nullptr;
    }
    SetTable();
}

void TfrxDBDataset::SetDataSource(TDataSource* Value) {
    if (FDataSource) FDataSource->RemoveFreeNotification(this);
    FDataSource = Value;
    if (Value) {
        Value->FreeNotification(this);
        if (FDataSet) FDataSet->RemoveFreeNotification(this);
        FDataSet = nullptr;
    }
    SetTable();
}

void TfrxDBDataset::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxCustomDBDataSet::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    if (AComponent == FDataSet || AComponent == FDataSource || AComponent == FDS) {
        // Clearing the flag first keeps SetTable from writing handlers into a table that is being
        // destroyed.
        if (AComponent == FDS) FAttached = false;
        if (AComponent == FDataSet) FDataSet = nullptr;
        if (AComponent == FDataSource) FDataSource = nullptr;
        SetTable();
        // The data source link may not have heard of its table going yet.
        if (FDS == AComponent) FDS = nullptr;
        FInitialized = false;
        // The index holds field pointers of the table that is going.
        ClearVisible();
    }
}

void TfrxDBDataset::GetFieldList(TStringList& List) {
    List.Clear();
    if (FieldAliases.Count() > 0) {
        for (int i = 0; i < FieldAliases.Count(); ++i) {
            std::string_view n, a;
            SplitAlias(FieldAliases.Strings(i), n, a);
            // A leading "-" hides a field: "-Cost=Price" is left out, while "Cost=Price" is listed
            // as "Price". Once there are aliases, they alone decide the list, and fields without a
            // line do not show.
            if (!n.empty() && n[0] == '-') continue;
            List.Add(AnsiString(a));
        }
        return;
    }
    if (!FDS) return;
    try {
        for (int i = 0; i < FDS->FieldCount(); ++i) List.Add(FDS->Fields(i)->FieldName());
    } catch (const std::exception&) {
    }
}

void TfrxDBDataset::RebuildVisible() {
    ClearVisible();
    TStringList list;
    GetFieldList(list);
    for (int i = 0; i < list.Count(); ++i) {
        const AnsiString& name = list.Strings(i);
        // An alias whose field the table lacks is still indexed, with a null field. Readers must
        // therefore tell an unknown name from a known name without a field.
        AddVisible(name, FDS ? FDS->FindField(AliasToFieldName(name)) : nullptr);
    }
}

void TfrxDBDataset::AttachSource() {
    // The data source may point to another table since the last call, so the table is looked up
    // again before anything is hooked.
    SetTable();
    if (!FDS) throw Exception(Format(msg::frxNotConnected, {AnsiToUtf8(Name())}));
    // A second attach must not save the handlers again: it would store the ones installed here as
    // the saved ones, and each would then call itself without end.
    if (!FAttached) {
        FSavedAfterOpen = FDS->AfterOpen;
        FSavedBeforeClose = FDS->BeforeClose;
        // The index is rebuilt before the former handler runs, so that handler can already read
        // fields through this object.
        FDS->AfterOpen = [this](TDataSet* ds) {
            RebuildVisible();
            if (FSavedAfterOpen) FSavedAfterOpen(ds);
        };
        // Here the former handler goes first, while the bookmark and the opened state still hold.
        // Clearing FInitialized makes the next access open the table again.
        FDS->BeforeClose = [this](TDataSet* ds) {
            if (FSavedBeforeClose) FSavedBeforeClose(ds);
            FreeBookmark();
            FInitialized = false;
        };
        FAttached = true;
    }
    FEof = false;
    FInitialized = false;
}

void TfrxDBDataset::DetachSource() {
    if (!FDS) return;
    // Puts the table back on the record where it stood when opened. This must precede Close, which
    // discards the bookmark, and a failed jump does not stop the rest of the detaching.
    if (!FBookmark.empty()) {
        try {
            FDS->GotoBookmark(FBookmark);
        } catch (const std::exception&) {
        }
        FreeBookmark();
    }
    if (CloseDataSource) Close();
    // The handlers are given back last, so the installed BeforeClose is still in place during the
    // Close above.
    if (FAttached) {
        FDS->AfterOpen = FSavedAfterOpen;
        FDS->BeforeClose = FSavedBeforeClose;
        FSavedAfterOpen = nullptr;
        FSavedBeforeClose = nullptr;
        FAttached = false;
    }
    FInitialized = false;
}

void TfrxDBDataset::Open() {
    if (FInitialized) return;
    // Set before the work starts, so that an AfterOpen or OnOpen handler which reads a value does
    // not enter Open again.
    FInitialized = true;
    if (FDS) {
        FDS->Open();
        // Done here as well as in the AfterOpen handler, because that handler is installed only
        // after AttachSource.
        RebuildVisible();
        // The bookmark marks the record current at opening, and serves as start for rbCurrent and
        // as end for reCurrent. It is taken before First moves the table.
        if (RangeBegin == rbCurrent || RangeEnd == reCurrent) FBookmark = FDS->GetBookmark();
        else FreeBookmark();
    }
    TfrxCustomDBDataSet::Open();
}

void TfrxDBDataset::Close() {
    // The base call comes first, so OnClose runs while the table is still open.
    TfrxCustomDBDataSet::Close();
    FreeBookmark();
    FInitialized = false;
    if (FDS) FDS->Close();
}

void TfrxDBDataset::First() {
    if (!FInitialized) Open();
    if (FDS) {
        // With rbCurrent each pass starts again at the bookmarked record, not wherever the
        // previous pass ended.
        if (RangeBegin == rbCurrent && !FBookmark.empty()) FDS->GotoBookmark(FBookmark);
        else FDS->First();
    }
    FEof = false;
    TfrxCustomDBDataSet::First();
}

void TfrxDBDataset::Next() {
    if (!FInitialized) Open();
    FEof = false;
    // The test is made before moving, so the bookmarked record is the last one included. With rows
    // A, B, C, D and the bookmark on C, Next on C sets FEof and stays there, without counting or
    // firing OnNext. Together with rbCurrent this gives exactly one record.
    if (FDS && RangeEnd == reCurrent && !FBookmark.empty() && FDS->CompareBookmarks(FDS->GetBookmark(), FBookmark) == 0) {
        FEof = true;
        return;
    }
    // The table moves before the base call, so OnNext sees the new record.
    if (FDS) FDS->Next();
    TfrxCustomDBDataSet::Next();
}

void TfrxDBDataset::Prior() {
    if (!FInitialized) Open();
    if (FDS) FDS->Prior();
    TfrxCustomDBDataSet::Prior();
}

bool TfrxDBDataset::Eof() {
    if (!FInitialized) Open();
    // The conditions are joined by "or": an OnCheckEOF handler can end the range early but cannot
    // carry it past the end of the table.
    return TfrxCustomDBDataSet::Eof() || (FDS && FDS->Eof()) || FEof;
}

Variant TfrxDBDataset::Value(const AnsiString& FieldName) {
    if (!FInitialized) Open();
    const TVisibleField* vf = FindVisible(FieldName);
    // An unknown name is reported as an error, while a listed name without a table field quietly
    // gives Null below.
    if (!vf) {
        ReportError(AnsiString(msg::frxFieldNotFound) + " " + UserName() + ".\"" + FieldName + "\"");
        return Variant::Null();
    }
    TField* f = vf->Field;
    if (!f) return Variant::Null();
    if (f->DataType() == ftLargeint) return f->IsNull() ? Variant::Null() : Variant(static_cast<int32_t>(f->AsLargeInt()));
    return f->Value();
}

WideString TfrxDBDataset::DisplayText(const AnsiString& FieldName) {
    if (!FInitialized) Open();
    // Without an active table the text is a placeholder built from the names, such as
    // Orders."Total" for user name Orders and field Total.
    if (!FDS || !FDS->Active()) return AnsiToWide(UserName() + ".\"" + FieldName + "\"");
    // With no visible names indexed, the given name goes straight to the table, without alias
    // translation.
    if (VisibleEmpty()) return AnsiToWide(FDS->FieldByName(FieldName)->DisplayText());
    const TVisibleField* vf = FindVisible(FieldName);
    if (!vf || !vf->Field) {
        const AnsiString text = AnsiString(msg::frxFieldNotFound) + " " + UserName() + ".\"" + FieldName + "\"";
        ReportError(text);
        return AnsiToWide(text);
    }
    TField* f = vf->Field;
    if (f->DataType() == ftWideString) return f->AsWideString();
    return AnsiToWide(f->DisplayText());
}

void TfrxDBDataset::GetValueAndText(const AnsiString& FieldName, Variant& AValue, WideString& Text) {
    if (!FInitialized) Open();
    const TVisibleField* vf = FDS && FDS->Active() && !VisibleEmpty() ? FindVisible(FieldName) : nullptr;
    TField* f = vf ? vf->Field : nullptr;
    // A plain 8-bit text field shows its value as it is, so one read of the
    // record gives both; anything else (a text handler, other kinds) asks twice.
    char buf[256];
    // The exact type is compared because a descendant of TStringField may form its text
    // differently. The size check keeps GetData within buf.
    if (!f || f->HasTextHandler() || typeid(*f) != typeid(TStringField) ||
        static_cast<size_t>(f->DataSize()) > sizeof buf) {
        TfrxCustomDBDataSet::GetValueAndText(FieldName, AValue, Text);
        return;
    }
    if (!f->GetData(buf)) {
        AValue = Variant::Null();
        Text.clear();
        return;
    }
    // The length ends at the first zero byte, or at the field size if there is none, so bytes
    // beyond the field are not read.
    const size_t n = strnlen(buf, static_cast<size_t>(f->DataSize()));
    // ASCII reads the same in every code page; writing it in place keeps
    // the caller's buffer.
    Text.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(buf[i]) >= 0x80) {
            // One byte outside ASCII makes the whole value go through the code page conversion.
            // For "Caf" followed by byte 0xE9, three characters are already in place when i is 3,
            // and the converted text replaces them all.
            Text = AnsiToWide(std::string_view(buf, n));
            break;
        }
        Text[i] = static_cast<char16_t>(buf[i]);
    }
    AValue = Variant(AnsiString(buf, n));
}

int TfrxDBDataset::DisplayWidth(const AnsiString& FieldName) {
    if (!FDS) return 10;
    const AnsiString name = AliasToFieldName(FieldName);
    if (TField* f = FDS->FindField(name)) return f->DisplayWidth();
    // Unlike the value readers this method does not open the source. If there is no field object,
    // the width is derived from the field definitions, where text fields use their declared size.
    TFieldDefs& defs = FDS->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        TFieldDef* d = defs.Items(i);
        if (!SameText(d->Name, name)) continue;
        switch (d->DataType()) {
        case ftString: case ftWideString: return d->Size;
        case ftDateTime: return 20;
        case ftLargeint: return 15;
        default: return 10;
        }
    }
    return 10;
}

TfrxFieldType TfrxDBDataset::FieldType(const AnsiString& FieldName) {
    TField* f = FDS ? FDS->FindField(AliasToFieldName(FieldName)) : nullptr;
    // A missing table or field counts as numeric, as do the types not listed below, dates among
    // them.
    if (!f) return fftNumeric;
    switch (f->DataType()) {
    case ftString: case ftMemo: case ftWideString: case ftFixedChar: return fftString;
    case ftBoolean: return fftBoolean;
    default: return fftNumeric;
    }
}

bool TfrxDBDataset::IsBlobField(const AnsiString& FieldName) {
    if (!FInitialized) Open();
    const TVisibleField* vf = FindVisible(FieldName);
    return vf && vf->Field && vf->Field->IsBlob();
}

int TfrxDBDataset::RecordCount() { return FDS ? FDS->RecordCount() : 0; }

bool TfrxDBDataset::GetBlobValue(const AnsiString& FieldName, std::string& Bytes) {
    // This check opens the source if needed and proves that the lookup below yields a field, so vf
    // and its field need no further test.
    if (!IsBlobField(FieldName)) return false;
    const TVisibleField* vf = FindVisible(FieldName);
    Bytes.clear();
    FDS->GetBlobData(vf->Field, Bytes);
    return true;
}

void TfrxDBDataset::CopyBlobTo(const AnsiString& FieldName, TWideStrings& Target) {
    std::string bytes;
    // For a field that is not a blob the target keeps its former contents.
    if (!GetBlobValue(FieldName, bytes)) return;
    Target.SetText(AnsiToWide(bytes));
}

void TfrxDBDataset::CopyBlobTo(const AnsiString& FieldName, TStream& Target) {
    std::string bytes;
    if (!GetBlobValue(FieldName, bytes)) return;
    Target.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Rewound so that the caller can read the bytes from the start.
    Target.SetPosition(0);
}

// --- registration ---

void RegisterDataSetClasses() {
    // The initializer of a local static runs once even with concurrent callers, so repeated calls
    // register nothing twice.
    static const bool once = [] {
        // The names carry no values and are tied to the enum only by position, so each list must
        // keep the order of its declaration.
        RegisterEnum<TfrxRangeBegin>("TfrxRangeBegin", {"rbFirst", "rbCurrent"});
        RegisterEnum<TfrxRangeEnd>("TfrxRangeEnd", {"reLast", "reCurrent", "reCount"});
        RegisterEnum<TfrxFieldType>("TfrxFieldType", {"fftNumeric", "fftString", "fftBoolean"});
        DescribeClass<TfrxDataSet, TfrxDialogComponent>("TfrxDataSet")
            .Property("Enabled", &TfrxDataSet::Enabled).Default(true)
            .Property("RangeBegin", &TfrxDataSet::RangeBegin).Default(rbFirst)
            .Property("RangeEnd", &TfrxDataSet::RangeEnd).Default(reLast)
            .Property("RangeEndCount", &TfrxDataSet::RangeEndCount).Default(0)
            .Property("UserName", &TfrxDataSet::UserName, &TfrxDataSet::SetUserName);
        RegisterClass<TfrxUserDataSet, TfrxDataSet>("TfrxUserDataSet")
            .Property("Fields", &TfrxUserDataSet::GetFields);
        DescribeClass<TfrxCustomDBDataSet, TfrxDataSet>("TfrxCustomDBDataSet")
            .Property("CloseDataSource", &TfrxDataSet::CloseDataSource)
            .Property("FieldAliases", &TfrxCustomDBDataSet::GetFieldAliases)
            .Property("OpenDataSource", &TfrxDataSet::OpenDataSource).Default(true);
        RegisterClass<TfrxDBDataset, TfrxCustomDBDataSet>("TfrxDBDataset")
            .Property("BCDToCurrency", &TfrxDBDataset::BCDToCurrency);
        RegisterClass<TfrxCustomDataset, TfrxDBDataset>("TfrxCustomDataset")
            .Property("Filter", &TfrxCustomDataset::Filter)
            .Property("Filtered", &TfrxCustomDataset::Filtered).Default(false);
        return true;
    }();
    (void)once;
}
