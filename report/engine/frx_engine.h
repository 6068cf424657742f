// The preparation engine: turns a report's pages, bands and objects into
// prepared pages over its data sources.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/component.h"
#include "platform/date_time.h"
#include "platform/strings.h"
#include "platform/variant.h"
#include "report/model/frx_component.h"

class TfrxReport;
class TfrxBand;
class TfrxDataBand;
class TfrxGroupHeader;
class TfrxReportPage;
class TfrxDialogPage;
class TfrxReportComponent;
class TfrxStretcheable;
class TfrxView;
class TfrxCustomMemoView;
class TfrxNullBand;
class TfrxSubreport;
class TfrxPreviewPages;
class TfrxAggregateList;
class TfrxXMLItem;
class TfsScript;

// Published to scripts as the report's "Engine".
class TfrxCustomEngine : public TPersistent {
public:
    TfrxCustomEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages);
    ~TfrxCustomEngine() override;
    TfrxCustomEngine(const TfrxCustomEngine&) = delete;
    TfrxCustomEngine& operator=(const TfrxCustomEngine&) = delete;
    const char* ClassName() const override { return "TfrxCustomEngine"; }

    TfrxReport* Report() const { return FReport; }
    TfrxPreviewPages* PreviewPages() const { return FPreviewPages; }

    // --- published ---
    int CurColumn = 1;
    int CurVColumn = 0;
    Extended CurX = 0, CurY = 0;
    bool DoublePass() const;
    bool FinalPass = true;
    virtual Extended PageHeight() const { return FPageHeight; }
    void SetPageHeight(Extended Value) { FPageHeight = Value; }
    Extended PageWidth = 0;
    TDateTime StartDate = 0, StartTime = 0;
    int TotalPages = 0;
    bool SecondScriptCall = false;
    bool Running() const { return FRunning; }

    virtual void FinishPage() = 0;
    virtual void CancelKeeping() = 0;
    virtual void NewColumn() = 0;
    virtual void NewPage() = 0;
    virtual void ShowBand(TfrxBand* Band) = 0;
    // The first band of the class (its ClassName) on the current page.
    virtual void ShowBand(const AnsiString& BandClass) = 0;
    virtual Extended HeadersHeight() = 0;
    virtual Extended FootersHeight() = 0;
    virtual Extended FreeSpace() = 0;
    virtual Variant AggregateValue(const AnsiString& Name, const AnsiString& Expression, TfrxBand* Band,
                                   int Flags) = 0;
    // False when the checks fail or the dialogs are cancelled.
    virtual bool RunReport() = 0;
    void StopReport();
    void AddAnchor(const AnsiString& Text);
    int GetAnchorPage(const AnsiString& Text);

    // Told when preparation starts, for each new page and when it ends
    // (the texts "First pass: page %d" and "Preparing page %d").
    std::function<void(const AnsiString& Text)> OnProgress;

protected:
    TfrxReport* FReport;
    TfrxPreviewPages* FPreviewPages;
    Extended FPageHeight = 0;
    bool FRunning = false;
};

struct TfrxHeaderListItem {
    TfrxBand* Band = nullptr;
    Extended Left = 0;
    bool IsInKeepList = false;
};

// Bands reprinted at the top of every new page or column, in order.
class TfrxHeaderList {
public:
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TfrxHeaderListItem& Items(int Index) { return FItems[static_cast<size_t>(Index)]; }
    void AddItem(TfrxBand* Band, Extended Left, bool IsInKeepList);
    // The band's first entry leaves the list.
    void RemoveItem(TfrxBand* Band);
    int IndexOf(TfrxBand* Band) const;
    // Once kept bands have their place, their headers reprint like any other.
    void ClearKeepMarks() {
        for (TfrxHeaderListItem& item : FItems) item.IsInKeepList = false;
    }

private:
    std::vector<TfrxHeaderListItem> FItems;
};

class TfrxEngine : public TfrxCustomEngine {
public:
    TfrxEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages);
    ~TfrxEngine() override;
    const char* ClassName() const override { return "TfrxEngine"; }

    Extended PageHeight() const override;
    void FinishPage() override;
    void CancelKeeping() override;
    void NewColumn() override;
    void NewPage() override;
    void ShowBand(TfrxBand* Band) override;
    void ShowBand(const AnsiString& BandClass) override;
    Extended HeadersHeight() override;
    Extended FootersHeight() override;
    Extended FreeSpace() override;
    Variant AggregateValue(const AnsiString& Name, const AnsiString& Expression, TfrxBand* Band,
                           int Flags) override;
    bool RunReport() override;

    TfrxAggregateList* Aggregates() { return FAggregates.get(); }
    TfrxHeaderList* HeaderList() { return &FHeaderList; }

    // Host hooks: a visible dialog page with controls is shown through
    // OnRunDialog (false: cancelled; unset: the process-wide runner of
    // frx_dialog_controls.h, and without one taken as OK); OnManualBuild
    // builds a page in place of its data bands.
    std::function<bool(TfrxDialogPage* Page)> OnRunDialog;
    std::function<void(TfrxReportPage* Page)> OnManualBuild;
    // Drill-down names of the groups the preview has toggled.
    std::vector<AnsiString> DrillDownList;

private:
    // What the engine knows of a band's objects, found once per band.
    struct TObjectInfo {
        TfrxReportComponent* Obj;
        TfrxView* View;              // none when not a view
        TfrxStretcheable* Stretch;   // none when not stretchable
        TfrxCustomMemoView* Memo;    // none when not a memo
        Extended OrigTop = 0, Moved = 0, Passed = 0;
        bool Visited = false;
    };
    struct TBandInfo {
        int Kind = -1;
        bool IsData = false;
        bool IsNull = false;
        std::vector<TObjectInfo> Objects;
        std::unordered_map<const TfrxReportComponent*, size_t> IndexOf;
        bool HasSuppressed = false;
    };
    // The special bands of the current page (the first of each class).
    struct TPageBands {
        TfrxBand* Title = nullptr;
        TfrxBand* Summary = nullptr;
        TfrxBand* PageHeader = nullptr;
        TfrxBand* PageFooter = nullptr;
        TfrxBand* ColumnHeader = nullptr;
        TfrxBand* ColumnFooter = nullptr;
        TfrxBand* Overlay = nullptr;
    };

    TBandInfo& Info(TfrxBand* Band);
    int Kind(TfrxBand* Band) { return Info(Band).Kind; }
    bool IsDataBand(TfrxBand* Band) { return Band && Info(Band).IsData; }

    // Preparing.
    void Cleanup();
    bool RunDialogs();
    void RunReportPages();
    void RunPages();
    void RunPage(TfrxReportPage* Page);
    void RunPageOnce();
    void SetCurrentPage(TfrxReportPage* Page);
    bool HasPrintableData(const std::vector<TfrxBand*>& Bands, bool IsPage, bool Flag);
    void ShowObjectsOutsideBands();
    void StartPage();
    void AddPage();
    void ShowColumnFooter(bool Reset = true);
    // The footers and top overlay of the current prepared page.
    void FinishPageFooters(bool Reset);
    void AdvanceColumn();
    void ShowBandChain(TfrxBand* Band, Extended X);
    void ResizeEndlessPage();

    // The band tree.
    void BuildBandTree(TfrxReportPage* Page, bool Vertical);
    void MakeShiftLists(TfrxBand* Band);
    void ApplyShifts(TfrxBand* Band, TBandInfo& BI);
    void ApplyShiftsFrom(TBandInfo& BI, const std::vector<TfrxReportComponent*>& Children, TfrxReportComponent* Parent,
                         Extended S);

    // Data bands and groups.
    void RunDataBands(const std::vector<TfrxBand*>& Bands);
    // Vertical: a run of vertical data bands (its own header list).
    void ShowGroupHeaders(TfrxDataBand* Band, int Level, bool Reset, bool Vertical = false);
    void CheckGroupChange(TfrxDataBand* Band, bool Vertical = false);
    void ShowGroupFooters(TfrxDataBand* Band, int Level, bool Vertical = false);
    void ApplyDrillDown(TfrxDataBand* Band);
    Variant GroupCondition(TfrxGroupHeader* Header);

    // One band.
    void PlaceBand(TfrxBand* Band);
    void ComputeBand(TfrxBand* Band);
    void ReleaseBand(TfrxBand* Band);
    void OutputBand(TfrxBand* Band);
    void RestoreSuppressed(TfrxBand* Band);
    void ResetSuppressed(TfrxBand* Band);

    // Keeping together.
    void StartKeep(TfrxBand* Band, int Position = -1);
    void EndKeep(TfrxBand* Band);
    // The outline items made since keeping started follow the kept bands.
    void ShiftKeptOutline(int NewTop, bool NextPage);
    TfrxHeaderListItem DropMovingHeader();

    // Outline and system variables.
    bool AddBandOutline(TfrxBand* Band);
    void OutlineUp(TfrxBand* Band);
    void AddPageOutline();
    void SetLine(int Line, int LineThrough);
    void UpdatePageVars();
    void Progress();

    // Hooks for band splitting, columns, subreports and vertical bands.
    // Multi-column data bands: moves a printed row to its next column (single column: nothing).
    // A FooterStartPosition below 0 finishes the row begun last from where it began.
    void BandColumnStep(TfrxDataBand* Band, int FooterStartPosition, Extended RowStartY);
    // A band that does not fit: printed in parts, page after page.
    void SplitBand(TfrxBand* Band);
    // --- subreports and vertical bands ---
    // Subreports of a band: those printed on it while it is computed
    // (OnParent), the others after it is placed.
    void RunSubreports(TfrxBand* Band, bool OnParent);
    void RunSubreportsAfter(TfrxBand* Band, const std::vector<TfrxSubreport*>& Subs);
    void RunSubreportsOnParent(TfrxBand* Band, const std::vector<TfrxSubreport*>& Subs);
    // Notes the subreports of the page's bands; one that leads back to its
    // own page is an error.
    void CheckSubreports(TfrxReportPage* Page);
    // A band shown while an output band is active: copied into it.
    void CopyToOutputBand(TfrxBand* Band);
    // Where page column Column (from 1) starts; 0 past the positions given.
    Extended ColumnX(int Column) const;
    // Objects of horizontal bands within a vertical band move into it
    // (put back when the preparation ends).
    void MoveVerticalObjects(TfrxReportPage* Page);
    void RestoreVerticalObjects();
    // The band becomes the vertical master band and the vertical bands run
    // across it, their objects copied into it.
    void RunVerticalBands(TfrxBand* Band);
    void RunVDataBands(const std::vector<TfrxBand*>& Bands);
    void PlaceVerticalBand(TfrxBand* Band);
    // The master band output once per vertical page.
    void OutputVerticalMaster(TfrxBand* Band);
    // Objects appended to a band for vertical bands or subreports go.
    void DropAppendedObjects(TfrxBand* Band);
    // A copy of a view under Parent, with its own font and its shown text.
    static TfrxComponent* CopyView(TfrxComponent* Source, TfrxComponent* Parent);

    struct TMovedObject {
        TfrxReportComponent* Obj;
        TfrxBand* From;
        int Index;
        Extended Left;
        bool ParentFont;
    };
    std::vector<TMovedObject> FVMoved;
    std::unordered_map<const TfrxBand*, std::vector<TfrxSubreport*>> FSubreportsOf;
    // Where each subreport printed after its band stood when the band was computed.
    std::unordered_map<const TfrxSubreport*, std::pair<Extended, Extended>> FSubreportPos;
    int FSubreportDepth = 0;
    // Where a split band's first part went and where its last part ended,
    // so that its subreports run from its top and not above its last part.
    struct TSplitPlace {
        const TfrxBand* Band = nullptr;
        int Page = 0, Column = 0, EndPage = 0, EndPosition = 0;
        Extended X = 0, Top = 0;
    };
    TSplitPlace FSplitPlace;
    TfrxBand* FVMasterBand = nullptr;
    bool FVMasterAllowSplit = false;
    TfrxHeaderList FVHeaderList;
    std::vector<int> FVPageList;
    bool FVReprinting = false;
    // The pages a page's rows continued on across, finished with it.
    int FVBasePage = -1, FVLastPage = -1;
    bool FVMoving = false;
    // Moves the master band's output on to the next vertical page.
    void NextVerticalPage();
    // Bands that got appended objects, emptied again even when a run fails.
    std::unordered_set<TfrxBand*> FAppendedTo;
    // --- end subreports and vertical bands ---

    // --- splitting and columns ---
    // A data band's column width (its own, or its width shared among its
    // columns when it gives none) and the columns that fit the page.
    Extended BandColumnWidth(TfrxDataBand* Band) const;
    int BandColumns(TfrxDataBand* Band) const;
    // Moves the band to its column (1 past the last), resetting the row's bottom at 1.
    void SetBandColumn(TfrxDataBand* Band, int Column);
    // A run of the band begins in its first column.
    void StartBandColumns(TfrxDataBand* Band);
    // False when the next page column would start beyond the page's right edge.
    bool NextPageColumnOnPage() const;
    // Where each band's last row of columns was completed (page, position).
    std::unordered_map<const TfrxDataBand*, std::pair<int, int>> FColumnRowDone;
    // Where each band's row being filled began (position, Y).
    std::unordered_map<const TfrxDataBand*, std::pair<int, Extended>> FColumnRowStart;
    // The page totals of a row of columns are kept apart until the row has its page.
    bool FRowKeeping = false;
    // --- end splitting and columns ---

    std::unique_ptr<TfrxAggregateList> FAggregates;
    std::unordered_map<const TfrxBand*, TBandInfo> FBandInfo;
    std::vector<TfrxReportPage*> FPages;
    TfrxReportPage* FPage = nullptr;
    TPageBands FPB;
    TfrxHeaderList FHeaderList;

    int FCurLine = 1, FCurLineThrough = 1;
    bool FFirstReportPage = false;
    bool FIsFirstBand = false;
    bool FIsFirstPage = false, FIsLastPage = false;
    bool FTitlePrinted = false;
    TfrxBand* FCurBand = nullptr;
    TfrxBand* FLastBandOnPage = nullptr;
    TfrxBand* FStartNewPageBand = nullptr;
    bool FCallFromAddPage = false, FCallFromPFooter = false, FCallFromPHeader = false;
    bool FDontShowHeaders = false;

    bool FKeeping = false;
    TfrxBand* FKeepBand = nullptr;
    Extended FKeepCurY = 0;
    int FKeepPosition = 0;
    TfrxXMLItem* FKeepOutline = nullptr;
    TfrxXMLItem* FKeepOutlineParent = nullptr;
    int FKeepAnchor = 0;
    bool FKeepHeader = false, FKeepFooter = false;
    // Each keeping that starts has its own number; a data header shown
    // while keeping remembers it, so a break leaves out only a header that
    // moves along with the kept bands.
    int FKeepSerial = 0;
    std::unordered_map<const TfrxBand*, int> FHeaderKeepSerial;

    Extended FPrevFooterHeight = 0;
    Extended FFirstColumnY = 0;
    Extended FPageCurX = 0;
    TfrxNullBand* FOutputTo = nullptr;
    // Band names with their row numbers, for drill-down names.
    std::vector<std::pair<TfrxBand*, int>> FBandNames;
    // Bands whose outline item is the current level, innermost last.
    std::vector<TfrxBand*> FOutlineBands;
    int FNewPageDepth = 0;
    std::vector<TfrxDataBand*> FVirtualBands;
};

// The engine every report gets.
std::unique_ptr<TfrxCustomEngine> frxCreateEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages);
// Declares the engine to a report's script as "Engine".
void frxDeclareEngine(TfsScript& Script, TfrxCustomEngine* Engine);

namespace msg {
inline constexpr const char* frxNoDataBandForGroup = "No data band for the group";
inline constexpr const char* frxNoGroupHeader = "No group header for";
inline constexpr const char* frxUnconnectedBand = "Unconnected header/footer";
inline constexpr const char* frxIncorrectBandPosition = "Incorrect band position:";
inline constexpr const char* frxSameDSReportPage = "Cannot use the same dataset for Report.DataSet and Page.DataSet";
inline constexpr const char* frxSameDSReportBand = "Cannot use the same dataset for Report.DataSet and Band.DataSet";
inline constexpr const char* frxSameDSPageBand = "Cannot use the same dataset for Page.DataSet and Band.DataSet";
inline constexpr const char* frxFirstPass = "First pass: page %d";
inline constexpr const char* frxPreparingPage = "Preparing page %d";
inline constexpr const char* frxPageBreakLoop = "Page breaks do not end at band %s";
}  // namespace msg
