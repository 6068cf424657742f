/*
 * Holds a report as a whole, with its options, data source items, styles, script and pages, and
 * the ways to load, save, run and show it. Loading reads the component tree, puts back settings
 * that belong to the running program, then checks the password. BuildReport links data sources by
 * name, runs the script and then the engine, and can reload the template from memory afterwards.
 * Problems collect in FErrors, which ShowErrors passes on according to NewSilentMode. Evaluator,
 * engine and preview pages are made at first use.
 */
#include "report/model/frx_report.h"

#include <algorithm>
#include <filesystem>

#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "report/model/frx_band.h"
#include "report/model/frx_classes.h"
#include "report/model/frx_evaluator.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_ini_file.h"
#include "report/model/frx_page.h"
#include "report/model/frx_password.h"
#include "report/model/frx_view.h"
#include "report/storage/res_strings.h"
#include "report/storage/xml_document.h"
#include "report/storage/xml_serializer.h"

namespace {

// Select the collection in ReadCollection and WriteCollection, where a value other than the first
// two means styles.
constexpr int kDatasets = 0, kVariables = 1, kStyles = 2;
// Parent templates naming their own parents: deeper than this is a cycle.
constexpr size_t kMaxParentDepth = 8;
// The parent templates being read on this thread, outermost first.
thread_local std::vector<std::string> tParents;

AnsiString NotAvailable(const char* what) {
    return AnsiString(what) + " is not available in this program yet";
}

}  // namespace

// --- option objects ---

void TfrxEngineOptions::Clear() {
    // The same three settings that LoadFromStream accepts from a template. The others, such as
    // NewSilentMode and DestroyForms, keep their values through a Clear.
    ConvertNulls = true;
    IgnoreDevByZero = false;
    DoublePass = false;
}

void TfrxEngineOptions::Assign(const TfrxEngineOptions& S) {
    ConvertNulls = S.ConvertNulls;
    DoublePass = S.DoublePass;
    MaxMemSize = S.MaxMemSize;
    PrintIfEmpty = S.PrintIfEmpty;
    NewSilentMode = S.NewSilentMode;
    TempDir = S.TempDir;
    UseFileCache = S.UseFileCache;
    IgnoreDevByZero = S.IgnoreDevByZero;
    UseGlobalDataSetList = S.UseGlobalDataSetList;
    EnableThreadSafe = S.EnableThreadSafe;
    DestroyForms = S.DestroyForms;
}

void TfrxPreviewOptions::Clear() {
    // These five match the ones LoadFromStream takes from a template; a field added here has to be
    // added there too, or its loaded value is lost.
    OutlineExpand = true;
    OutlineVisible = false;
    OutlineWidth = 120;
    PagesInCache = 50;
    ThumbnailVisible = false;
}

void TfrxPreviewOptions::Assign(const TfrxPreviewOptions& S) {
    AllowEdit = S.AllowEdit;
    Buttons = S.Buttons;
    DoubleBuffered = S.DoubleBuffered;
    Maximized = S.Maximized;
    MDIChild = S.MDIChild;
    Modal = S.Modal;
    OutlineExpand = S.OutlineExpand;
    OutlineVisible = S.OutlineVisible;
    OutlineWidth = S.OutlineWidth;
    PagesInCache = S.PagesInCache;
    ThumbnailVisible = S.ThumbnailVisible;
    ShowCaptions = S.ShowCaptions;
    Zoom = S.Zoom;
    ZoomMode = S.ZoomMode;
    PictureCacheInFile = S.PictureCacheInFile;
}

TfrxPrintOptions::TfrxPrintOptions() { Clear(); }

void TfrxPrintOptions::Clear() {
    Copies = 1;
    Collate = true;
    PageNumbers.clear();
    Printer = frxResourceText("prDefault");
    PrintMode = pmDefault;
    PrintOnSheet = 0;
    PrintPages = ppAll;
    Reverse = false;
    ShowDialog = true;
    SwapPageSize = false;
    SplicingLine = 3;
    Duplex = 0;
}

void TfrxPrintOptions::SetPrinter(const AnsiString& Value) {
    // An empty name selects the default printer entry, so Printer is not set to an empty value by
    // the caller.
    Printer = Value.empty() ? frxResourceText("prDefault") : Value;
}

TfrxReportOptions::TfrxReportOptions() = default;

// HiddenPassword is left alone, because LoadFromFile clears the report first and CheckPassword
// still needs it afterwards.
void TfrxReportOptions::Clear() {
    Author.clear();
    Compressed = false;
    ConnectionName.clear();
    CreateDate = 0;
    Description.Clear();
    InitString.clear();
    Name.clear();
    LastChange = 0;
    Password.clear();
    Picture.Clear();
    VersionBuild.clear();
    VersionMajor.clear();
    VersionMinor.clear();
    VersionRelease.clear();
}

// --- data source items ---

void TfrxDataSetItem::SetDataSet(TfrxDataSet* Value) { FLink.Set(FReport, this, Value); }

void TfrxDataSetItem::SetDataSetName(const AnsiString& Value) {
    FLink.SetName(FReport, this, FReport, FReport && FReport->IsLoading(), Value);
}

// --- styles ---

TfrxStyleItem::TfrxStyleItem() : Frame(std::make_unique<TfrxFrame>()) {}
TfrxStyleItem::~TfrxStyleItem() = default;

// Names are compared without regard to case. The item skips itself, so "total" can be renamed
// "Total", and a clash throws before FName changes. An item outside a collection takes any name.
void TfrxStyleItem::SetName(const AnsiString& Value) {
    if (FCollection)
        for (int i = 0; i < FCollection->Count(); ++i) {
            TfrxStyleItem* other = FCollection->Items(i);
            if (other != this && AnsiCompareText(other->FName, Value) == 0) throw EComponentError("Duplicate name");
        }
    FName = Value;
}

// Copies the name directly, without the duplicate check, and leaves FCollection as it is, so the
// item stays in its own set.
void TfrxStyleItem::Assign(const TfrxStyleItem& S) {
    FName = S.FName;
    Color = S.Color;
    Font.Assign(S.Font);
    Frame->Assign(*S.Frame);
}

TfrxStyleItem* TfrxStyles::Add() {
    auto item = std::make_unique<TfrxStyleItem>();
    item->FCollection = this;
    // Takes the first free number: with Style1 and Style3 present the new item is Style2. The item
    // joins FItems only afterwards.
    for (int i = 1;; ++i) {
        const AnsiString name = "Style" + IntToStr(i);
        if (!Find(name)) {
            item->FName = name;
            break;
        }
    }
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TfrxStyleItem* TfrxStyles::Find(std::string_view AName) const {
    for (auto& i : FItems)
        if (AnsiCompareText(i->Name(), AName) == 0) return i.get();
    return nullptr;
}

std::vector<AnsiString> TfrxStyles::GetList() const {
    std::vector<AnsiString> out;
    for (auto& i : FItems) out.push_back(i->Name());
    return out;
}

// Pushes the styles into the memos that name them. A memo naming a style that no longer exists has
// the name removed, and a memo without a style is not touched. Without a report there is nothing
// to do.
void TfrxStyles::Apply() {
    if (!FReport) return;
    for (TfrxComponent* c : FReport->AllObjects()) {
        auto* memo = dynamic_cast<TfrxCustomMemoView*>(c);
        if (!memo || memo->Style().empty()) continue;
        if (TfrxStyleItem* item = Find(memo->Style())) memo->ApplyStyle(item);
        else memo->SetStyle("");
    }
}

void TfrxStyles::Clear() { FItems.clear(); }

void TfrxStyles::Assign(const TfrxStyles& Source) {
    // Without this test the Clear below would empty the source as well.
    if (&Source == this) return;
    Clear();
    Name = Source.Name;
    for (auto& s : Source.FItems) {
        TfrxStyleItem* item = Add();
        // Overwrites the StyleN name that Add has just given.
        item->Assign(*s);
    }
}

void TfrxStyles::LoadFromXMLItem(TfrxXMLItem& Item, bool OldFormat) {
    Clear();
    Name = Item.Prop("Name");
    TfrxXMLSerializer s;
    s.SetOldFormat(OldFormat);
    for (int i = 0; i < Item.Count(); ++i) {
        TfrxXMLItem* x = Item.Items(i);
        if (!SameText(x->NameView(), "item")) continue;
        TfrxStyleItem* style = Add();
        // The name from Add is dropped so that a missing name can be told from a real one after
        // reading. The substitute uses the element's position among all children: a nameless third
        // child becomes Style3.
        style->FName.clear();
        s.ReadAttributes(x->TextView(), style);
        if (style->FName.empty()) style->FName = "Style" + IntToStr(i + 1);
    }
    if (FReport)
        for (const AnsiString& e : s.Errors()) FReport->AddError(e);
    // Memos that already exist take on the new set at once.
    Apply();
}

void TfrxStyles::SaveToXMLItem(TfrxXMLItem& Item) {
    Item.SetName("style");
    Item.SetText("");
    Item.SetProp("Name", Name);
    TfrxXMLSerializer s;
    for (auto& style : FItems) {
        TfrxXMLItem* x = Item.Add();
        x->SetName("item");
        AnsiString text = s.WriteAttributes(style.get());
        // Drops one leading blank, so the stored text starts with the first attribute name.
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        x->SetText(text);
    }
}

void TfrxStyles::LoadFromFile(const std::string& FileName) {
    TfrxXMLDocument doc;
    TMemoryStream ms(ReadFileBytes(FileName));
    doc.LoadFromStream(ms);
    // The current styles are cleared only inside this call, so an exception while reading or
    // parsing the file leaves them in place.
    LoadFromXMLItem(*doc.Root(), doc.LegacyHeader());
}

void TfrxStyles::SaveToFile(const std::string& FileName) {
    TfrxXMLDocument doc;
    doc.SetIndented(true);
    SaveToXMLItem(*doc.Root());
    TMemoryStream ms;
    doc.SaveToStream(ms);
    ms.SaveToFile(FileName);
}

// --- style sheets ---

TfrxStyles* TfrxStyleSheet::Add() {
    FItems.push_back(std::make_unique<TfrxStyles>());
    return FItems.back().get();
}

TfrxStyles* TfrxStyleSheet::Find(std::string_view Name) const {
    for (auto& s : FItems)
        if (AnsiCompareText(s->Name, Name) == 0) return s.get();
    return nullptr;
}

void TfrxStyleSheet::LoadFromFile(const std::string& FileName) {
    TfrxXMLDocument doc;
    TMemoryStream ms(ReadFileBytes(FileName));
    doc.LoadFromStream(ms);
    // Comes after parsing, so an exception from a bad file leaves the present sets as they were.
    Clear();
    TfrxXMLItem* root = doc.Root();
    for (int i = 0; i < root->Count(); ++i)
        if (SameText(root->Items(i)->NameView(), "style")) Add()->LoadFromXMLItem(*root->Items(i), doc.LegacyHeader());
}

void TfrxStyleSheet::SaveToFile(const std::string& FileName) {
    TfrxXMLDocument doc;
    doc.SetIndented(true);
    doc.Root()->SetName("stylesheet");
    for (auto& s : FItems) s->SaveToXMLItem(*doc.Root()->Add());
    TMemoryStream ms;
    doc.SaveToStream(ms);
    ms.SaveToFile(FileName);
}

// --- the report ---

TfrxReport::TfrxReport() : FStyles(this) {
    // Registers the classes before anything is loaded; the Clear then gives a new report the same
    // defaults as a cleared one.
    frxRegisterClasses();
    Clear();
}

TfrxReport::~TfrxReport() {
    // The engine was given the preview pages when it was made, so it goes before them.
    FEngine.reset();
    FPreviewPages.reset();
    // Items point at data sources the report does not own.
    for (auto& i : FDatasets) i->SetDataSet(nullptr);
    for (auto& i : FEnabledDataSets) i->SetDataSet(nullptr);
    SetDataSet(nullptr);
    frxForgetReport(this);
    DetachTree();
}

AnsiString TfrxReport::GetDescription() const { return frxResourceText("obReport"); }

// Each text is kept once, at the place of its first occurrence, so an error repeated for many
// objects shows as one line.
void TfrxReport::AddError(const AnsiString& Text) {
    for (const AnsiString& e : FErrors)
        if (e == Text) return;
    FErrors.push_back(Text);
}

void TfrxReport::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    FDataSetLink.Removed(AComponent);
    // An entry for a data source that is gone would only fail the next run.
    for (auto* list : {&FDatasets, &FEnabledDataSets})
        std::erase_if(*list, [AComponent](const auto& i) {
            // Items with no linked source stay, because RelinkDataSets can still connect them by
            // name.
            return i->DataSet() && static_cast<const TComponent*>(i->DataSet()) == AComponent;
        });
}

// The returned item belongs to FDatasets. Adding the same source twice makes two items.
TfrxDataSetItem* TfrxReport::AddDataset(TfrxDataSet* DataSet) {
    FDatasets.push_back(std::make_unique<TfrxDataSetItem>(this));
    FDatasets.back()->SetDataSet(DataSet);
    return FDatasets.back().get();
}

void TfrxReport::SetStyles(const TfrxStyles* Value) {
    if (!Value) {
        FStyles.Clear();
        return;
    }
    FStyles.Assign(*Value);
    // Assign copies only the items, so the memos have to be updated here.
    FStyles.Apply();
}

std::vector<TfrxPage*> TfrxReport::Pages() const {
    std::vector<TfrxPage*> out;
    for (TfrxComponent* c : Children())
        if (auto* p = dynamic_cast<TfrxPage*>(c)) out.push_back(p);
    return out;
}

TfrxDataPage* TfrxReport::DataPage() const {
    for (TfrxComponent* c : Children())
        if (auto* p = dynamic_cast<TfrxDataPage*>(c)) return p;
    return nullptr;
}

// Searches by user name without regard to case and skips items whose source is not linked yet.
TfrxDataSet* TfrxReport::GetDataset(std::string_view Alias) const {
    for (auto& i : FDatasets)
        if (i->DataSet() && AnsiCompareText(i->DataSet()->UserName(), Alias) == 0) return i->DataSet();
    return nullptr;
}

void TfrxReport::Clear() {
    // An evaluator that exists is reset before the objects go; none is created just for that.
    if (FEvaluator) FEvaluator->Reset();
    TfrxComponent::Clear();
    // Links are cut while the items still exist, before the list is emptied.
    for (auto& i : FDatasets) i->SetDataSet(nullptr);
    FDatasets.clear();
    FVariables.clear();
    FStyles.Clear();
    FStyles.Name.clear();
    FEngineOptions.Clear();
    FPreviewOptions.Clear();
    FPrintOptions.Clear();
    FReportOptions.Clear();
    SetDataSet(nullptr);
    FDataSetLink = TfrxDataSetLink();
    DotMatrixReport = false;
    FParentReport.clear();
    FParentCopy.reset();
    ScriptLanguage = "RiroreVazuru";
    FScriptText.Clear();
    // The smallest script body, a begin and end around one empty line.
    FScriptText.Add("begin");
    FScriptText.Add("");
    FScriptText.Add("end.");
    FSysVariables = {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#", "Line", "Line#", "CopyName#"};
    OnRunDialogs.clear();
    OnStartReport.clear();
    OnStopReport.clear();
}

// --- binary collections ---

void TfrxReport::DefineProperties(TFiler& Filer) {
    TfrxComponent::DefineProperties(Filer);
    DefineCollection(Filer, "Datasets", kDatasets);
    DefineCollection(Filer, "Variables", kVariables);
    DefineCollection(Filer, "Style", kStyles);
}

void TfrxReport::DefineCollection(TFiler& Filer, const char* Name, int Which) {
    Filer.DefineProperty(
        Name, [this, Which](TBinaryReader& r) { ReadCollection(r, Which); },
        [this, Which](TBinaryWriter& w) { WriteCollection(w, Which); }, true);
}

// Replaces the collection with what the stream holds, in one of two layouts: the platform's
// collection form, or a list in which each item is a list holding one attribute text.
// WriteCollection writes the second.
void TfrxReport::ReadCollection(TBinaryReader& R, int Which) {
    // Pending references of old items must not outlive them.
    auto forget = [this](const TObject* o) {
        if (FSerializer) FSerializer->ForgetReferences(o);
    };
    if (Which == kDatasets) {
        for (auto& i : FDatasets) forget(i.get());
        FDatasets.clear();
    } else if (Which == kVariables) {
        for (auto& i : FVariables) forget(i.get());
        FVariables.clear();
    } else {
        FStyles.Clear();
    }
    // Appends an empty item to the chosen collection and returns it for filling; the collection
    // keeps ownership. A style loses its automatic name here, so the name comes from the stream.
    auto newItem = [this, Which]() -> TPersistent* {
        if (Which == kDatasets) return FDatasets.emplace_back(std::make_unique<TfrxDataSetItem>(this)).get();
        if (Which == kVariables) return FVariables.emplace_back(std::make_unique<TfrxVariable>()).get();
        TfrxStyleItem* s = FStyles.Add();
        s->FName.clear();
        return s;
    };
    TfrxXMLSerializer local;
    // A serializer already at work on this report is shared, so it knows the references met here;
    // the local one serves only when there is none.
    TfrxXMLSerializer& s = FSerializer ? *FSerializer : local;
    if (R.NextValue() == TValueType::vaCollection) {
        // The platform's own collection form: property name and value pairs.
        R.ReadValue();
        while (!R.EndOfList()) {
            R.ReadListBegin();
            TPersistent* item = newItem();
            while (!R.EndOfList()) {
                const AnsiString prop = R.ReadStr();
                const AnsiString value = R.ReadString();
                // Each pair is turned into attribute text: property Name with value Total becomes
                // Name="Total". Escaping keeps a quote inside the value from ending it early.
                s.ReadAttributes(prop + "=\"" + EscapeAttr(value) + "\"", item);
            }
            R.ReadListEnd();
        }
        R.ReadListEnd();
        return;
    }
    R.ReadListBegin();
    while (!R.EndOfList()) {
        // The nesting mirrors WriteCollection: begin, one string, end. A change on one side needs
        // the same change on the other, or the reader loses its place.
        R.ReadListBegin();
        TPersistent* item = newItem();
        const AnsiString text = R.ReadString();
        s.ReadAttributes(text, item);
        R.ReadListEnd();
    }
    R.ReadListEnd();
}

void TfrxReport::WriteCollection(TBinaryWriter& W, int Which) {
    TfrxXMLSerializer local;
    TfrxXMLSerializer& s = FSerializer ? *FSerializer : local;
    W.WriteListBegin();
    auto one = [&](TPersistent* item) {
        W.WriteListBegin();
        W.WriteLString(s.WriteAttributes(item));
        W.WriteListEnd();
    };
    if (Which == kDatasets)
        for (auto& i : FDatasets) one(i.get());
    else if (Which == kVariables)
        for (auto& i : FVariables) one(i.get());
    else
        for (int i = 0; i < FStyles.Count(); ++i) one(FStyles.Items(i));
    W.WriteListEnd();
}

// --- loading and saving ---

bool TfrxReport::LoadFromFile(const std::string& AFileName, bool MustExist) {
    // The report is emptied even when the file turns out to be missing, so a false result with
    // MustExist off leaves a blank report. The result tells whether the file existed, not whether
    // it loaded without errors; those are in FErrors.
    Clear();
    FFileName.clear();
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(AFileName, ec);
    if (!exists && !MustExist) return false;
    TMemoryStream ms(ReadFileBytes(AFileName));
    // Set before reading, because SetParentReport searches this file's folder first for a relative
    // parent name.
    FFileName = AFileName;
    LoadFromStream(ms);
    return exists;
}

void TfrxReport::SaveToFile(const std::string& AFileName) {
    // An absolute parent path is rewritten relative to the target folder: /r/base/p.fr3 saved with
    // /r/out/x.fr3 becomes ../base/p.fr3. If no relative path exists the absolute one stays. The
    // field is set directly, as SetParentReport would read the parent again.
    if ((FParentReport.size() > 1 && FParentReport[1] == ':') || (!FParentReport.empty() && FParentReport[0] == '/')) {
        std::error_code ec;
        const auto rel = std::filesystem::path(FParentReport).lexically_relative(
            std::filesystem::path(AFileName).parent_path());
        if (!rel.empty()) FParentReport = rel.string();
    }
    // The report is written to memory first, so an exception while saving the tree leaves an
    // existing file untouched.
    TMemoryStream ms;
    SaveToStream(ms, true, false);
    ms.SaveToFile(AFileName);
    FFileName = AFileName;
}

void TfrxReport::LoadFromStream(TStream& Stream) {
    FErrors.clear();
    FReportOptions.Password = FReportOptions.HiddenPassword;
    // Reading the tree can overwrite settings that belong to the running program, so they are put
    // aside here and put back below.
    TfrxEngineOptions savedEngine;
    savedEngine.Assign(FEngineOptions);
    TfrxPreviewOptions savedPreview;
    savedPreview.Assign(FPreviewOptions);
    const AnsiString savedIni = IniFile;
    const bool savedOld = OldStyleProgress, savedShow = ShowProgress, savedDfm = StoreInDFM;
    const AnsiString hidden = FReportOptions.HiddenPassword;

    try {
        TfrxComponent::LoadFromStream(Stream);
    } catch (const Exception& e) {
        // The failure is recorded and not passed on, so whatever was read still goes through the
        // steps below, the password check included.
        AddError(Utf8ToAnsi(e.Message()));
    }
    FReportOptions.HiddenPassword = hidden;
    CheckDataPage();

    // Of the engine options only these three come from the template; the rest return to their
    // values from before the load.
    const bool convertNulls = FEngineOptions.ConvertNulls, ignoreDiv = FEngineOptions.IgnoreDevByZero,
               doublePass = FEngineOptions.DoublePass;
    FEngineOptions.Assign(savedEngine);
    FEngineOptions.ConvertNulls = convertNulls;
    FEngineOptions.IgnoreDevByZero = ignoreDiv;
    FEngineOptions.DoublePass = doublePass;
    // The same exchange for the preview: five outline, cache and thumbnail settings are kept from
    // the template, the others restored.
    TfrxPreviewOptions loaded;
    loaded.Assign(FPreviewOptions);
    FPreviewOptions.Assign(savedPreview);
    FPreviewOptions.OutlineVisible = loaded.OutlineVisible;
    FPreviewOptions.OutlineWidth = loaded.OutlineWidth;
    FPreviewOptions.OutlineExpand = loaded.OutlineExpand;
    FPreviewOptions.PagesInCache = loaded.PagesInCache;
    FPreviewOptions.ThumbnailVisible = loaded.ThumbnailVisible;
    IniFile = savedIni;
    OldStyleProgress = savedOld;
    ShowProgress = savedShow;
    StoreInDFM = savedDfm;

    // Has to come before CheckPassword, which compares a password that is not a hash as plain
    // text.
    FReportOptions.Password = frxReadStoredPassword(FReportOptions.Password);
    // In thread-safe mode the password is not checked and OnGetPassword is not called.
    if (!FEngineOptions.EnableThreadSafe && !CheckPassword()) {
        AddError(frxResourceText("clInvalidPassword"));
        const std::vector<AnsiString> errors = FErrors;
        // A refused template is removed completely; the errors are copied around the Clear so the
        // reason can still be shown.
        Clear();
        FErrors = errors;
        ShowErrors();
        return;
    }
    if (!FErrors.empty()) ShowErrors();
}

// Succeeds at once if there is no password or if this same stored text was accepted before, so
// loading a template again does not ask again. HiddenPassword takes precedence over OnGetPassword:
// when it is set but wrong, the handler is not asked. With neither, the check fails.
bool TfrxReport::CheckPassword() {
    const AnsiString& stored = FReportOptions.Password;
    if (stored.empty() || stored == FPasswordAccepted) return true;
    AnsiString answer;
    bool given = false;
    if (!FReportOptions.HiddenPassword.empty()) {
        answer = FReportOptions.HiddenPassword;
        given = true;
    } else if (OnGetPassword) {
        given = OnGetPassword(answer);
    }
    if (!given || !frxPasswordMatches(stored, answer)) return false;
    FPasswordAccepted = stored;
    return true;
}

void TfrxReport::SaveToStream(TStream& Stream, bool SaveChildren, bool, bool WriteDefaults) {
    const AnsiString plain = FReportOptions.Password;
    if (!plain.empty()) {
        // Hashing takes many rounds and picks a new salt each time, so the result is kept until
        // the password changes. Repeated saves then write the same text.
        if (plain != FPasswordPlain) {
            FPasswordPlain = plain;
            FPasswordStored = frxStoredPasswordForm(plain);
        }
        // The stored form is in place only while the tree is written; the password in memory
        // returns on success and on an exception alike.
        FReportOptions.Password = FPasswordStored;
    }
    try {
        TfrxComponent::SaveToStream(Stream, SaveChildren, false, WriteDefaults);
    } catch (...) {
        FReportOptions.Password = plain;
        throw;
    }
    FReportOptions.Password = plain;
}

// Makes sure the report has a data page as its first child. When one has to be created, dialog
// components found elsewhere are moved onto it.
void TfrxReport::CheckDataPage() {
    if (DataPage()) return;
    auto* page = TfrxComponent::Create<TfrxDataPage>(this);
    try {
        // SetName can refuse the name, for instance when another object has it; the page then gets
        // a generated one.
        page->SetName("Data");
    } catch (const Exception&) {
        page->CreateUniqueName();
    }
    SetChildIndex(page, 0);
    int i = 0;
    for (TfrxComponent* c : AllObjects()) {
        if (!dynamic_cast<TfrxDialogComponent*>(c) || c->Parent() == page) continue;
        // A component inside another dialog component stays with its parent and moves along with
        // it.
        if (dynamic_cast<TfrxDialogComponent*>(c->Parent())) continue;
        c->SetParent(page);
        // Places the moved components in one row: 60, 124, 188 and so on from the left.
        c->SetLeft(60 + 64 * i);
        c->SetTop(20);
        ++i;
    }
}

std::unique_ptr<TfrxIniFile> TfrxReport::GetIniFile() const {
    return std::make_unique<TfrxIniFile>(TfrxIniFile::PathFor(IniFile));
}

// Joins the errors below a heading. Silent mode leaves them in FErrors for the caller, rethrow
// mode raises them as one exception, and otherwise OnShowMessage gets them if it is set. FErrors
// is not emptied, and callers must expect a throw.
void TfrxReport::ShowErrors() {
    if (FErrors.empty()) return;
    AnsiString text = frxResourceText("clErrors");
    for (const AnsiString& e : FErrors) text += "\n" + e;
    switch (FEngineOptions.NewSilentMode) {
    case simSilent: break;
    case simReThrow: throw Exception(AnsiToUtf8(text));
    default:
        if (OnShowMessage) OnShowMessage(text);
        break;
    }
}

namespace {
// Data sources named by a template but made only after it was read (the
// workbench's tables) link up by their user names.
void RelinkDataSets(TfrxReport* R) {
    // Setting a name to itself repeats the lookup. It is done only where a name exists without a
    // link, so working links are not disturbed.
    for (auto& i : R->Datasets())
        if (!i->DataSet() && !i->DataSetName().empty()) i->SetDataSetName(i->DataSetName());
    if (!R->DataSet() && !R->DataSetName().empty()) R->SetDataSetName(R->DataSetName());
    for (TfrxComponent* c : R->AllObjects()) {
        if (auto* p = dynamic_cast<TfrxReportPage*>(c)) {
            if (!p->DataSet() && !p->DataSetName().empty()) p->SetDataSetName(p->DataSetName());
        } else if (auto* b = dynamic_cast<TfrxDataBand*>(c)) {
            if (!b->DataSet() && !b->DataSetName().empty()) b->SetDataSetName(b->DataSetName());
        } else if (auto* v = dynamic_cast<TfrxView*>(c)) {
            if (!v->DataSet() && !v->DataSetName().empty()) v->SetDataSetName(v->DataSetName());
        }
    }
}
}  // namespace

// Returns true only when the script and the engine both succeed and no error was listed.
// ClearPages false keeps the pages of earlier runs.
bool TfrxReport::BuildReport(bool ClearPages) {
    if (ClearPages) PreviewPages()->Clear();
    FErrors.clear();
    Terminated = false;
    RelinkDataSets(this);
    // One data source that cannot be found stops the run before the script starts.
    for (auto& i : FDatasets)
        if (!i->DataSet()) AddError(Format(frxResourceText("clDSNotExist"), {i->DataSetName()}));
    if (!FErrors.empty()) {
        ShowErrors();
        return false;
    }
    std::unique_ptr<TMemoryStream> restore;
    const AnsiString password = FReportOptions.Password;
    // With DestroyForms the template is copied to memory before the run and loaded again after it,
    // which undoes changes the script or engine made to the objects.
    if (FEngineOptions.DestroyForms) {
        restore = std::make_unique<TMemoryStream>();
        // Left empty while saving, so the copy is written without hashing the password; the value
        // returns right after.
        FReportOptions.Password.clear();
        try {
            SaveToStream(*restore);
        } catch (const std::exception& e) {
            // With no copy there is nothing to restore, and the recorded error also keeps the run
            // below from starting.
            restore.reset();
            AddError(e.what());
        }
        FReportOptions.Password = password;
    }
    bool result = false;
    auto addError = [this](const AnsiString& text) {
        // The evaluation has listed its own errors already.
        if (std::find(FErrors.begin(), FErrors.end(), text) == FErrors.end()) AddError(Utf8ToAnsi(text));
    };
    if (FErrors.empty()) {
        try {
            // A script that returns false or sets Terminated ends the run with a false result,
            // even if no error was listed.
            if (Evaluator()->RunScript() && !Terminated) result = Engine()->RunReport();
        } catch (const Exception& e) {
            addError(e.Message());
        } catch (const std::exception& e) {
            addError(e.what());
        }
    }
    if (restore) {
        // LoadFromStream empties FErrors and may call ShowErrors, so the errors of the run are
        // kept aside and silent mode is set during the reload.
        const std::vector<AnsiString> errors = FErrors;
        const TfrxSilentMode mode = FEngineOptions.NewSilentMode;
        const int splicing = FPrintOptions.SplicingLine;
        FEngineOptions.NewSilentMode = simSilent;
        restore->SetPosition(0);
        LoadFromStream(*restore);
        // The reload made new objects, which may hold only the names of their data sources.
        RelinkDataSets(this);
        FEngineOptions.NewSilentMode = mode;
        FReportOptions.Password = password;
        FPrintOptions.SplicingLine = splicing;
        // Puts back the errors of the run in place of any from the reload.
        FErrors = errors;
    }
    if (!FErrors.empty()) {
        ShowErrors();
        return false;
    }
    return result;
}

// One host object for the whole process, made at the first call. The program fills in its
// callbacks; an empty one means the feature is not offered.
TfrxReportHost& frxReportHost() {
    static TfrxReportHost host;
    return host;
}

void TfrxReport::ShowReport(bool ClearPages) {
    // A host handler takes over the whole job, building included, so BuildReport is not called
    // here. Thread-safe mode goes past the host.
    if (frxReportHost().ShowReport && !FEngineOptions.EnableThreadSafe) {
        frxReportHost().ShowReport(*this, ClearPages);
        return;
    }
    if (!BuildReport(ClearPages)) return;
    ShowBuiltReport();
}

void TfrxReport::ShowBuiltReport() {
    if (frxReportHost().ShowBuiltReport && !FEngineOptions.EnableThreadSafe) {
        frxReportHost().ShowBuiltReport(*this);
        return;
    }
    // Added to the existing errors, whereas OpenDesigner clears the list first.
    AddError(NotAvailable("The preview"));
    ShowErrors();
}

void TfrxReport::OpenDesigner(bool Modal, bool) {
    if (frxReportHost().OpenDesigner) {
        frxReportHost().OpenDesigner(*this, Modal);
        return;
    }
    FErrors.clear();
    AddError(NotAvailable("The designer"));
    ShowErrors();
}

TfrxPreviewPages* TfrxReport::PreviewPages() {
    if (!FPreviewPages) FPreviewPages = std::make_unique<TfrxPreviewPages>(this);
    return FPreviewPages.get();
}

TfrxCustomEngine* TfrxReport::Engine() {
    // PreviewPages is created first if needed, and the engine keeps working with that same object.
    if (!FEngine) FEngine = frxCreateEngine(this, PreviewPages());
    return FEngine.get();
}

Variant TfrxReport::Calc(const AnsiString& Expr) {
    // A handler replaces the evaluator completely; there is no fallback to it.
    if (OnCalc) return OnCalc(Expr);
    return Evaluator()->Calc(Expr);
}

TfrxEvaluator* TfrxReport::Evaluator() {
    if (!FEvaluator) FEvaluator = std::make_unique<TfrxEvaluator>(this);
    return FEvaluator.get();
}

// --- inheritance ---

TPersistent* TfrxReport::InheritedAncestor(const AnsiString& AName) const {
    if (!FParentCopy) return nullptr;
    if (SameText(AName, Name())) return FParentCopy.get();
    return AName.empty() ? nullptr : FParentCopy->FindObject(AName);
}

// Reads the parent's tree into this report, then loads the parent again as a separate copy for
// InheritedAncestor. Failures go to FErrors, and the name is kept even then, so saving does not
// lose the reference.
void TfrxReport::SetParentReport(const AnsiString& Value) {
    FParentReport = Value;
    FParentCopy.reset();
    if (Value.empty()) return;
    namespace fs = std::filesystem;
    std::string name = Value;
    // Templates may carry backslashes: ..\base\main.fr3 is looked up as ../base/main.fr3.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::error_code ec;
    std::string path;
    const bool absolute = (Value.size() > 1 && Value[1] == ':') || Value.rfind("\\\\", 0) == 0 || name[0] == '/';
    if (absolute) {
        path = name;
    } else {
        std::vector<fs::path> folders;
        // The report's own folder comes before the working directory, and the first regular file
        // found wins.
        if (!FFileName.empty()) folders.push_back(fs::path(FFileName).parent_path());
        folders.push_back(fs::current_path(ec));
        for (const fs::path& f : folders) {
            const fs::path p = f / name;
            if (fs::is_regular_file(p, ec)) {
                path = p.string();
                break;
            }
        }
    }
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        AddError(Format(msg::FOpenError, {AnsiToUtf8(Value)}));
        return;
    }
    // Both paths are normalised so that different spellings match: a/../b.fr3 and b.fr3 count as
    // one file.
    std::string canonical = fs::weakly_canonical(path, ec).string();
    const std::string self = FFileName.empty() ? std::string() : fs::weakly_canonical(FFileName, ec).string();
    // Refuses a parent that is this file, one already being read on this thread, or a chain with
    // eight parents open. If A names B and B names A, the list or the comparison with the own file
    // ends the loop.
    if (canonical == self || std::find(tParents.begin(), tParents.end(), canonical) != tParents.end() ||
        tParents.size() >= kMaxParentDepth) {
        AddError("Circular parent report reference: " + Value);
        return;
    }
    tParents.push_back(canonical);
    try {
        TMemoryStream ms(ReadFileBytes(path));
        TfrxXMLSerializer s(&ms);
        s.SetOwner(this);
        TfrxXMLSerializer* saved = FSerializer;
        // ReadCollection picks up FSerializer, so it must point to the parent's serializer during
        // this read. An outer load may have set its own, which comes back on both paths.
        FSerializer = &s;
        try {
            s.ReadTree(this);
        } catch (...) {
            FSerializer = saved;
            throw;
        }
        FSerializer = saved;
        for (const AnsiString& e : s.Errors()) AddError(e);
        // Kept as read, so that saving writes only what this report changed.
        auto copy = std::make_unique<TfrxReport>();
        // The copy's errors are neither shown nor thrown. Its load runs while the path is still in
        // tParents, so a cycle is noticed there too.
        copy->EngineOptions()->NewSilentMode = simSilent;
        copy->LoadFromFile(path);
        // Assigned only once loading has returned, so an exception before this leaves no
        // half-filled copy behind.
        FParentCopy = std::move(copy);
    } catch (const Exception& e) {
        AddError(Utf8ToAnsi(e.Message()));
    }
    tParents.pop_back();
    // The parent's tree can name a parent of its own and overwrite the field; this puts back the
    // direct parent.
    FParentReport = Value;
    // Marks whatever pages exist at this point, so pages of the report's own have to be added
    // after this call to stay unmarked.
    for (TfrxPage* p : Pages()) {
        p->SetIsInherited(true);
        for (TfrxComponent* c : p->AllObjects()) c->SetIsInherited(true);
    }
}
