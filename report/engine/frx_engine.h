// The preparation engine: turns a report's pages, bands and objects into
// prepared pages over its data sources.
#pragma once

#include <functional>
#include <memory>

#include "platform/date_time.h"
#include "platform/strings.h"
#include "platform/variant.h"
#include "report/model/frx_component.h"

class TfrxReport;
class TfrxBand;
class TfrxPreviewPages;
class TfrxAggregateList;

class TfrxCustomEngine {
public:
    TfrxCustomEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages);
    virtual ~TfrxCustomEngine();
    TfrxCustomEngine(const TfrxCustomEngine&) = delete;
    TfrxCustomEngine& operator=(const TfrxCustomEngine&) = delete;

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

// The engine every report gets.
std::unique_ptr<TfrxCustomEngine> frxCreateEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages);
