// The report root: settings and option objects, the data source list,
// variables and styles, the error list, and loading and saving templates.
// Preparing runs the script and the engine; showing and designing are entry
// points that the user interface fills in (until then they say so in the
// errors).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/date_time.h"
#include "platform/graphics/picture.h"
#include "platform/string_list.h"
#include "platform/variant.h"
#include "report/model/frx_component.h"
#include "report/model/frx_dataset_link.h"

class TfrxXMLSerializer;
class TBinaryReader;
class TBinaryWriter;
class TfrxXMLItem;
class TfrxDataSet;
class TfrxFrame;
class TfrxReport;
class TfrxPage;
class TfrxDataPage;
class TfrxIniFile;
class TfrxDrawText;
class TfrxEvaluator;
class TfrxCustomEngine;
class TfrxPreviewPages;

enum TfrxSilentMode : uint8_t { simMessageBoxes, simSilent, simReThrow };
enum TfrxZoomMode : uint8_t { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
enum TfrxPrintMode : uint8_t { pmDefault, pmSplit, pmJoin, pmScale };
enum TfrxPrintPages : uint8_t { ppAll, ppOdd, ppEven };
enum TfrxPreviewButton : uint8_t {
    pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit, pbNavigator,
    pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail
};
struct TfrxPreviewButtonSet {};

class TfrxEngineOptions : public TPersistent {
public:
    bool ConvertNulls = true;
    bool DoublePass = false;
    int MaxMemSize = 10;
    bool PrintIfEmpty = true;
    TfrxSilentMode NewSilentMode = simMessageBoxes;
    AnsiString TempDir;
    bool UseFileCache = false;
    bool IgnoreDevByZero = false;
    // Not stored.
    bool UseGlobalDataSetList = true;
    bool EnableThreadSafe = false;
    bool DestroyForms = true;  // restore the report after each preparation

    bool SilentMode() const { return NewSilentMode == simSilent; }
    void SetSilentMode(bool Value) { NewSilentMode = Value ? simSilent : simMessageBoxes; }
    void Clear();
    void Assign(const TfrxEngineOptions& Source);
};

class TfrxPreviewOptions : public TPersistent {
public:
    bool AllowEdit = true;
    int Buttons = 4095;
    bool DoubleBuffered = true;
    bool Maximized = true;
    bool MDIChild = false;
    bool Modal = true;
    bool OutlineExpand = true;
    bool OutlineVisible = false;
    int OutlineWidth = 120;
    int PagesInCache = 50;
    bool ThumbnailVisible = false;
    bool ShowCaptions = false;
    Extended Zoom = 1;
    TfrxZoomMode ZoomMode = zmDefault;
    bool PictureCacheInFile = false;
    void Clear();
    void Assign(const TfrxPreviewOptions& Source);
};

class TfrxPrintOptions : public TPersistent {
public:
    TfrxPrintOptions();
    int Copies = 1;
    bool Collate = true;
    AnsiString PageNumbers;
    AnsiString Printer;
    TfrxPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    TfrxPrintPages PrintPages = ppAll;
    bool Reverse = false;
    bool ShowDialog = true;
    bool SwapPageSize = false;
    // Empty texts are not stored, so an empty printer reads as the default.
    const AnsiString& GetPrinter() const { return Printer; }
    void SetPrinter(const AnsiString& Value);
    int SplicingLine = 3;
    int Duplex = 0;
    void Clear();
};

class TfrxReportOptions : public TPersistent {
public:
    TfrxReportOptions();
    AnsiString Author;
    bool Compressed = false;
    AnsiString ConnectionName;
    TDateTime CreateDate = 0;
    TStringList Description;
    AnsiString InitString;
    AnsiString Name;
    TDateTime LastChange = 0;
    AnsiString Password;
    TPicture Picture;
    AnsiString VersionBuild, VersionMajor, VersionMinor, VersionRelease;
    // A password a host supplies before loading: taken as the answer to the
    // password prompt.
    AnsiString HiddenPassword;

    TStringList* GetDescription() { return &Description; }
    TPicture* GetPicture() { return &Picture; }
    void Clear();
};

class TfrxDataSetItem : public TPersistent, public TfrxKeptReferences {
public:
    explicit TfrxDataSetItem(TfrxReport* Report = nullptr) : FReport(Report) {}
    TfrxDataSet* DataSet() const { return FLink.DataSet(); }
    void SetDataSet(TfrxDataSet* Value);
    AnsiString DataSetName() const { return FLink.Name(); }
    void SetDataSetName(const AnsiString& Value);

private:
    friend class TfrxReport;
    TfrxReport* FReport;
    TfrxDataSetLink FLink;
};

class TfrxVariable : public TPersistent {
public:
    AnsiString Name;
    Variant Value;
};

class TfrxStyleItem : public TPersistent {
public:
    TfrxStyleItem();
    ~TfrxStyleItem() override;
    const AnsiString& Name() const { return FName; }
    // "Duplicate name" when another item of the collection has it.
    void SetName(const AnsiString& Value);
    TColor Color = clNone;
    TGraphicFont Font;
    std::unique_ptr<TfrxFrame> Frame;
    TGraphicFont* GetFont() { return &Font; }
    TfrxFrame* GetFrame() { return Frame.get(); }
    void Assign(const TfrxStyleItem& Source);

private:
    friend class TfrxStyles;
    friend class TfrxReport;
    class TfrxStyles* FCollection = nullptr;
    AnsiString FName;
};

class TfrxStyles : public TPersistent {
public:
    explicit TfrxStyles(TfrxReport* Report = nullptr) : FReport(Report) {}
    AnsiString Name;
    int Count() const { return static_cast<int>(FItems.size()); }
    TfrxStyleItem* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
    // A new item named Style1, Style2, ... (first free number).
    TfrxStyleItem* Add();
    TfrxStyleItem* Find(std::string_view AName) const;
    std::vector<AnsiString> GetList() const;
    // Memos whose Style names an item take its colour, font and frame; the
    // others get an empty Style.
    void Apply();
    void Clear();
    void Assign(const TfrxStyles& Source);
    // Style files: root "style" with Name, one "item" per style.
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);
    void LoadFromXMLItem(TfrxXMLItem& Item, bool OldFormat = true);
    void SaveToXMLItem(TfrxXMLItem& Item);
    TfrxReport* Report() const { return FReport; }

private:
    friend class TfrxReport;
    TfrxReport* FReport;
    std::vector<std::unique_ptr<TfrxStyleItem>> FItems;
};

// Several style collections in one file: root "stylesheet", one "style"
// element per collection.
class TfrxStyleSheet {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TfrxStyles* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
    TfrxStyles* Add();
    TfrxStyles* Find(std::string_view Name) const;
    void Clear() { FItems.clear(); }
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);

private:
    std::vector<std::unique_ptr<TfrxStyles>> FItems;
};

class TfrxReport : public TfrxComponent {
public:
    TfrxReport();
    ~TfrxReport() override;
    const char* ClassName() const override { return "TfrxReport"; }
    bool IsReport() const override { return true; }
    AnsiString GetDescription() const override;

    // --- published ---
    AnsiString Version() const { return "4.12"; }
    void SetVersion(const AnsiString&) {}
    const AnsiString& ParentReport() const { return FParentReport; }
    // Loads the parent template and marks its objects as inherited.
    void SetParentReport(const AnsiString& Value);
    // What saving compares an object with: the object of that name in a
    // private copy of the parent template, or the copy itself for the
    // report's own name; none without a parent template.
    TPersistent* InheritedAncestor(const AnsiString& AName) const;
    bool HasParentCopy() const { return FParentCopy != nullptr; }
    TfrxDataSet* DataSet() const { return FDataSetLink.DataSet(); }
    void SetDataSet(TfrxDataSet* Value) { FDataSetLink.Set(this, this, Value); }
    AnsiString DataSetName() const { return FDataSetLink.Name(); }
    void SetDataSetName(const AnsiString& Value) { FDataSetLink.SetName(this, this, this, IsLoading(), Value); }
    bool DotMatrixReport = false;
    TfrxEngineOptions* EngineOptions() { return &FEngineOptions; }
    AnsiString IniFile = "\\Software\\QRep";
    bool OldStyleProgress = false;
    TfrxPreviewOptions* PreviewOptions() { return &FPreviewOptions; }
    TfrxPrintOptions* PrintOptions() { return &FPrintOptions; }
    TfrxReportOptions* ReportOptions() { return &FReportOptions; }
    AnsiString ScriptLanguage = "RiroreVazuru";
    const AnsiString& GetScriptLanguage() const { return ScriptLanguage; }
    // Empty: the default language (an empty text is not stored).
    void SetScriptLanguage(const AnsiString& Value) { ScriptLanguage = Value.empty() ? "RiroreVazuru" : Value; }
    TStringList* ScriptText() { return &FScriptText; }
    bool ShowProgress = true;
    bool StoreInDFM = true;
    AnsiString OnRunDialogs, OnStartReport, OnStopReport;

    // --- collections and state ---
    std::vector<std::unique_ptr<TfrxDataSetItem>>& Datasets() { return FDatasets; }
    TfrxDataSetItem* AddDataset(TfrxDataSet* DataSet);
    std::vector<std::unique_ptr<TfrxDataSetItem>>& EnabledDataSets() { return FEnabledDataSets; }
    std::vector<std::unique_ptr<TfrxVariable>>& Variables() { return FVariables; }
    TfrxStyles* Styles() { return &FStyles; }
    // Copies and applies the styles; none clears them.
    void SetStyles(const TfrxStyles* Value);
    const std::vector<AnsiString>& Errors() const { return FErrors; }
    // Each text once.
    void AddError(const AnsiString& Text);
    void ClearErrors() { FErrors.clear(); }
    const std::vector<AnsiString>& SysVariables() const { return FSysVariables; }
    bool Terminated = false;
    // The name of the object being processed; error texts begin with it.
    AnsiString CurObject;
    const std::string& FileName() const { return FFileName; }
    TfrxXMLSerializer* Serializer() const { return FSerializer; }
    void SetSerializer(TfrxXMLSerializer* Value) { FSerializer = Value; }
    std::vector<TfrxPage*> Pages() const;
    TfrxDataPage* DataPage() const;
    // The data source of the first list entry whose user name is Alias.
    TfrxDataSet* GetDataset(std::string_view Alias) const;

    // --- operations ---
    void Clear() override;
    // False when the file does not exist (and MustExist is false).
    bool LoadFromFile(const std::string& AFileName, bool MustExist = false);
    void SaveToFile(const std::string& AFileName);
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream, bool SaveChildren = true, bool ForceClassNames = false,
                      bool WriteDefaults = false) override;
    // Prepares the report into its prepared pages; false (and the errors
    // shown as NewSilentMode says) when anything went wrong. With the
    // restore switch on, the report's objects are new objects afterwards.
    bool BuildReport(bool ClearPages = true);
    // Through the report host when the program has one (the window
    // program); otherwise the errors say the preview is not available.
    void ShowReport(bool ClearPages = true);
    void ShowBuiltReport();
    void OpenDesigner(bool Modal = true, bool MDIChild = false);
    // Creates the data page when there is none and moves the non-visual
    // data components onto it.
    void CheckDataPage();
    // The preview and designer settings named by IniFile.
    std::unique_ptr<TfrxIniFile> GetIniFile() const;
    // Shows the collected errors as NewSilentMode says.
    void ShowErrors();

    // The value of an expression; raises when it cannot be evaluated.
    Variant Calc(const AnsiString& Expr);
    // A host's own evaluation, used in place of the report's when set.
    std::function<Variant(const AnsiString& Expr)> OnCalc;
    // The report's script, expression cache and name resolution (made on
    // first use).
    TfrxEvaluator* Evaluator();

    // Host hooks. The prompt returns false when cancelled.
    std::function<bool(AnsiString& Answer)> OnGetPassword;
    std::function<void(const AnsiString& Text)> OnShowMessage;
    // Preparation progress: once at the start, a text for every new page
    // ("Preparing page %d", "First pass: page %d"), once at the end.
    std::function<void()> OnProgressStart, OnProgressStop;
    std::function<void(const AnsiString& Text)> OnProgress;
    // Asked at the start of every data band run (unless EnableThreadSafe),
    // so that a window can process its messages and a cancel can set
    // Terminated.
    std::function<void()> OnProcessMessages;

    void DefineProperties(TFiler& Filer) override;
    // The report's prepared pages and the engine that fills them (made on
    // first use).
    TfrxPreviewPages* PreviewPages();
    TfrxCustomEngine* Engine();

    // The report's own text drawer, so reports on two threads never wait
    // for each other (frx_draw_text.cpp).
    TfrxDrawText& DrawText();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void DefineCollection(TFiler& Filer, const char* Name, int Which);
    void ReadCollection(TBinaryReader& R, int Which);
    void WriteCollection(TBinaryWriter& W, int Which);
    bool CheckPassword();

    AnsiString FParentReport;
    std::unique_ptr<TfrxReport> FParentCopy;
    TfrxDataSetLink FDataSetLink;
    TfrxEngineOptions FEngineOptions;
    TfrxPreviewOptions FPreviewOptions;
    TfrxPrintOptions FPrintOptions;
    TfrxReportOptions FReportOptions;
    TStringList FScriptText;
    std::vector<std::unique_ptr<TfrxDataSetItem>> FDatasets;
    std::vector<std::unique_ptr<TfrxDataSetItem>> FEnabledDataSets;
    std::vector<std::unique_ptr<TfrxVariable>> FVariables;
    TfrxStyles FStyles;
    std::vector<AnsiString> FErrors;
    std::vector<AnsiString> FSysVariables;
    std::string FFileName;
    TfrxXMLSerializer* FSerializer = nullptr;
    AnsiString FPasswordAccepted;
    // The stored form last made for a typed password, so that saving the
    // same report twice writes the same bytes.
    AnsiString FPasswordPlain, FPasswordStored;
    std::shared_ptr<TfrxDrawText> FDrawText;
    std::unique_ptr<TfrxEvaluator> FEvaluator;
    std::unique_ptr<TfrxPreviewPages> FPreviewPages;
    std::unique_ptr<TfrxCustomEngine> FEngine;
};

// What a program with a user interface does for ShowReport, ShowBuiltReport
// and OpenDesigner; programs without one leave these unset.
struct TfrxReportHost {
    std::function<void(TfrxReport& Report, bool ClearPages)> ShowReport;
    std::function<void(TfrxReport& Report)> ShowBuiltReport;
    std::function<void(TfrxReport& Report, bool Modal)> OpenDesigner;
};
// Set once by the program at start, on the user-interface thread.
TfrxReportHost& frxReportHost();

