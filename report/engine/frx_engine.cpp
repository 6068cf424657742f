/*
 * Runs a report: walks its pages over their data, prints bands onto the prepared pages, breaks
 * pages and columns, and exposes the engine to report scripts. RunReport resets the state, checks
 * the data sources, runs the dialogs and makes one or two passes. Control then goes down through
 * RunReportPages, RunPages, RunPage and RunPageOnce, which puts the data bands between StartPage
 * and FinishPage. CurX, CurY and CurColumn are the shared print position; NewPage and NewColumn
 * carry a kept block along with its aggregates, outline items and anchors. SetCurrentPage must run
 * before StartPage, which reads the band slots it fills.
 */
#include "report/engine/frx_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/exception.h"
#include "platform/rtti.h"
#include "report/engine/frx_aggregate.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_dialog_controls.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

// --- the abstract engine ---

TfrxCustomEngine::TfrxCustomEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages)
    : FReport(Report), FPreviewPages(PreviewPages) {}
TfrxCustomEngine::~TfrxCustomEngine() = default;

bool TfrxCustomEngine::DoublePass() const { return FReport->EngineOptions()->DoublePass; }
// Stopping is cooperative: this sets a flag that the data and page loops poll. A page already
// under way still goes through FinishPage, so it gets its footers.
void TfrxCustomEngine::StopReport() { FReport->Terminated = true; }
void TfrxCustomEngine::AddAnchor(const AnsiString& Text) {
    // The preview pages hold their own copy of the print height, so it is refreshed before the
    // anchor is added.
    FPreviewPages->Engine.CurY = CurY;
    FPreviewPages->AddAnchor(Text);
}
int TfrxCustomEngine::GetAnchorPage(const AnsiString& Text) { return FPreviewPages->GetAnchorPage(Text); }

// --- the header list ---

void TfrxHeaderList::AddItem(TfrxBand* Band, Extended Left, bool IsInKeepList) {
    // A null band is ignored, which lets StartPage pass band slots that the current page leaves
    // empty.
    if (Band) FItems.push_back({Band, Left, IsInKeepList});
}

void TfrxHeaderList::RemoveItem(TfrxBand* Band) {
    // Takes out the first entry for the band; a null or absent band changes nothing.
    const int i = IndexOf(Band);
    if (i >= 0) FItems.erase(FItems.begin() + i);
}

int TfrxHeaderList::IndexOf(TfrxBand* Band) const {
    // AddPage blanks the entry of a printed title to null, so a search for null must not find one
    // of those.
    if (!Band) return -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Band == Band) return static_cast<int>(i);
    return -1;
}

// --- registration and script access ---

namespace {

// Describes the engine classes to the property system once per process, even when several threads
// create engines. Both frxCreateEngine and frxDeclareEngine call it, so either may come first. The
// base class is described before the class derived from it.
void RegisterEngineClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        using E = TfrxCustomEngine;
        DescribeClass<TfrxCustomEngine, TPersistent>("TfrxCustomEngine")
            .Property("CurColumn", &E::CurColumn)
            .Property("CurVColumn", &E::CurVColumn)
            .Property("CurX", &E::CurX)
            .Property("CurY", &E::CurY)
            .Property("DoublePass", &E::DoublePass)
            .Property("FinalPass", &E::FinalPass)
            .Property("PageHeight", &E::PageHeight, &E::SetPageHeight)
            .Property("PageWidth", &E::PageWidth)
            .Property("StartDate", &E::StartDate)
            .Property("StartTime", &E::StartTime)
            .Property("TotalPages", &E::TotalPages)
            .Property("SecondScriptCall", &E::SecondScriptCall);
        DescribeClass<TfrxEngine, TfrxCustomEngine>("TfrxEngine");
    });
}

// Gives null for a null object or one of another class, and the script methods below test for
// that.
TfrxCustomEngine* EngineOf(TObject* O) { return dynamic_cast<TfrxCustomEngine*>(O); }

}  // namespace

// Makes the engine available to a script as the object "Engine". The classes are added just when
// the script lacks them, so the methods are not added twice, while the object is declared on each
// call and so refers to the engine passed last.
void frxDeclareEngine(TfsScript& Script, TfrxCustomEngine* Engine) {
    RegisterEngineClasses();
    if (!Script.FindClass("TfrxCustomEngine")) {
        TfsClassVariable* c = Script.DeclareClass(&ClassInfoFor<TfrxCustomEngine>(), "TPersistent");
        using TArgs = Variant::Array;
        c->AddMethod("procedure NewPage", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
            if (auto* e = EngineOf(o)) e->NewPage();
            return Variant::Null();
        });
        c->AddMethod("procedure NewColumn", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
            if (auto* e = EngineOf(o)) e->NewColumn();
            return Variant::Null();
        });
        c->AddMethod("procedure StopReport", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
            if (auto* e = EngineOf(o)) e->StopReport();
            return Variant::Null();
        });
        c->AddMethod("procedure ShowBand(Band: TfrxBand)",
                     [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                         auto* e = EngineOf(o);
                         if (!e || p.empty()) return Variant::Null();
                         // A script may give either the band's name or the band object; a value
                         // that is neither is ignored.
                         if (p[0].IsString()) e->ShowBand(p[0].AsString());
                         else if (auto* b = dynamic_cast<TfrxBand*>(p[0].AsObject())) e->ShowBand(b);
                         return Variant::Null();
                     });
        c->AddMethod("function FreeSpace: Extended", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
            auto* e = EngineOf(o);
            // The script type is a double, hence the cast from Extended.
            return Variant(e ? static_cast<double>(e->FreeSpace()) : 0.0);
        });
        c->AddMethod("procedure AddAnchor(const Text: String)",
                     [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                         if (auto* e = EngineOf(o)) e->AddAnchor(p[0].AsString());
                         return Variant::Null();
                     });
        c->AddMethod("function GetAnchorPage(const Text: String): Integer",
                     [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                         auto* e = EngineOf(o);
                         return Variant(e ? e->GetAnchorPage(p[0].AsString()) : 0);
                     });
    }
    if (!Script.FindClass("TfrxEngine")) Script.DeclareClass(&ClassInfoFor<TfrxEngine>(), "TfrxCustomEngine");
    Script.DeclareObject("Engine", Engine);
}

std::unique_ptr<TfrxCustomEngine> frxCreateEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages) {
    RegisterEngineClasses();
    return std::make_unique<TfrxEngine>(Report, PreviewPages);
}

// --- the engine: the report run ---

namespace {

// The local time as days with the time of day as the fraction: a value ending in .75 means 18:00.
// The seconds are capped at 59 because tm_sec can be 60 on a leap second.
TDateTime NowDateTime() {
    const std::time_t secs = std::time(nullptr);
    std::tm local{};
    localtime_r(&secs, &local);
    TDateTime d = 0, t = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d);
    TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, t);
    return d + t;
}

bool HasControls(TfrxComponent* Page) {
    for (TfrxComponent* c : Page->Children())
        if (dynamic_cast<TfrxDialogControl*>(c)) return true;
    return false;
}

}  // namespace

// The aggregate list lives as long as the engine; its values are cleared at the start of a run and
// again between two passes.
TfrxEngine::TfrxEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages)
    : TfrxCustomEngine(Report, PreviewPages), FAggregates(std::make_unique<TfrxAggregateList>(Report)) {}

TfrxEngine::~TfrxEngine() = default;

// Returns true when the pages were run, including a run that was stopped on the way, and false
// when a data source check failed or a dialog refused. Exceptions are passed on to the caller
// after the cleanup.
bool TfrxEngine::RunReport() {
    TfrxReport* r = FReport;
    TfrxPreviewPages* pp = FPreviewPages;
    TfrxEvaluator* ev = r->Evaluator();
    FPrevFooterHeight = 0;
    pp->StartPreparation();
    pp->AddPageMode = apAppend;
    const TDateTime now = NowDateTime();
    // The whole part is the date and the fraction the time, so 45000.75 gives a StartDate of 45000
    // and a StartTime of 0.75.
    StartDate = std::floor(now);
    StartTime = now - std::floor(now);
    FRunning = true;
    FKeeping = false;
    FKeepBand = nullptr;
    CurVColumn = 0;
    FOutputTo = nullptr;
    FAggregates->ClearAll();
    FBandInfo.clear();
    FHeaderKeepSerial.clear();
    FHeaderList.Clear();
    FOutlineBands.clear();
    FBandNames.clear();
    FNewPageDepth = 0;
    FCurBand = FLastBandOnPage = FStartNewPageBand = nullptr;
    FCallFromAddPage = FCallFromPFooter = FCallFromPHeader = false;
    // With a single pass the first pass is also the final one.
    FinalPass = !DoublePass();
    TotalPages = 0;
    ev->Engine.StartDate = StartDate;
    ev->Engine.StartTime = StartTime;
    ev->Engine.Running = true;
    ev->Engine.Page = 1;
    ev->Engine.PageIndex = 0;
    ev->Engine.TotalPages = ev->Engine.TotalPagesPhys = 0;
    ev->Engine.Line = ev->Engine.LineThrough = 1;
    // The evaluator belongs to the report and outlives this run, so its handler is saved here and
    // put back at the end. The replacement captures this engine and must not stay behind.
    auto savedAggregate = ev->OnAggregate;
    ev->OnAggregate = [this](const AnsiString& Func, const AnsiString& Expr, const Variant& Band, int Flags) {
        TfrxBand* band = Band.Type() == TVarType::varObject ? dynamic_cast<TfrxBand*>(Band.AsObject()) : nullptr;
        return AggregateValue(Func, Expr, band, Flags);
    };
    if (r->OnProgressStart) r->OnProgressStart();
    pp->Engine.Running = true;
    pp->Engine.DoublePass = DoublePass();
    pp->Engine.FinalPass = FinalPass;
    pp->Engine.TotalPages = 0;

    // Dialog pages are left out here; RunDialogs goes through the report's own page list to find
    // them.
    FPages.clear();
    for (TfrxPage* p : r->Pages())
        if (auto* rp = dynamic_cast<TfrxReportPage*>(p)) FPages.push_back(rp);

    // From here on the cleanup happens on every way out: the early return on errors, a normal end
    // or an exception. It is declared after the handler is replaced, so the saved handler is there
    // to be restored.
    struct TFinally {
        TfrxEngine* E;
        std::function<Variant(const AnsiString&, const AnsiString&, const Variant&, int)> Saved;
        ~TFinally() {
            E->Cleanup();
            E->FReport->Evaluator()->OnAggregate = std::move(Saved);
        }
    } fin{this, std::move(savedAggregate)};

    // The band trees and the same-data-source checks.
    for (TfrxReportPage* page : FPages) {
        BuildBandTree(page, false);
        BuildBandTree(page, true);
    }
    // Nested loops must not share a data source. The inner loop would run the shared cursor to its
    // end, and the outer loop would then stop after its first record. Report against page, report
    // against band and page against band are checked; null sources are not compared as equal.
    TfrxDataSet* rds = r->DataSet();
    for (TfrxReportPage* page : FPages) {
        if (rds && rds == page->DataSet()) {
            r->AddError(msg::frxSameDSReportPage);
            break;
        }
        for (TfrxBand* b : page->SubBands) {
            TfrxDataSet* ds = static_cast<TfrxDataBand*>(b)->DataSet();
            if (rds && ds == rds) {
                r->AddError(msg::frxSameDSReportBand);
                break;
            }
            if (page->DataSet() && ds == page->DataSet()) {
                r->AddError(msg::frxSameDSPageBand);
                break;
            }
        }
    }
    // Errors already in the list stop the run too, before the sources are attached and before the
    // start event, so the stop event is not fired either.
    if (!r->Errors().empty()) return false;

    bool result = false;
    try {
        // The sources are attached before the start event and the dialogs, so that both can work
        // with the data. Cleanup detaches them.
        for (auto& item : r->Datasets())
            if (TfrxDataSet* ds = item->DataSet()) {
                ds->SetReportRef(r);
                ds->AttachSource();
            }
        ev->DoNotifyEvent(r, r->OnStartReport);
        if (RunDialogs()) {
            for (TfrxReportPage* page : FPages) {
                pp->RegisterSourcePage(page);
                FAggregates->CollectPage(page);
            }
            FinalPass = !DoublePass();
            TotalPages = 0;
            pp->Engine.FinalPass = FinalPass;
            pp->StartPass();
            RunReportPages();
            // A stopped first pass keeps its pages rather than dropping them.
            if (DoublePass() && !r->Terminated) {
                // The second pass starts over with the page count known. If the first pass made 12
                // pages, TotalPages is 12 while the real pages are printed; during the first pass
                // it is 0. The first pages and the aggregate values are dropped, or they would be
                // counted twice.
                TotalPages = pp->Count();
                pp->CurPage = TotalPages - 1;
                pp->Engine.TotalPages = TotalPages;
                pp->DropFirstPassPages();
                FAggregates->ClearValues();
                FinalPass = true;
                pp->Engine.FinalPass = true;
                RunReportPages();
            }
            result = true;
        }
    } catch (...) {
        // The stop event fires for a failed run as well. An exception of its own is swallowed, so
        // that the one which ended the run is the one the caller gets.
        try {
            ev->DoNotifyEvent(r, r->OnStopReport);
        } catch (...) {
        }
        throw;
    }
    ev->DoNotifyEvent(r, r->OnStopReport);
    return result;
}

// Runs from the destructor in RunReport and puts the engine, the preview pages and the evaluator
// back into the not running state. It also drops the pointers to bands and pages, which need not
// stay valid between two runs.
void TfrxEngine::Cleanup() {
    TfrxReport* r = FReport;
    for (auto& item : r->Datasets())
        if (TfrxDataSet* ds = item->DataSet()) {
            // One source that fails to detach must not keep the rest attached. An exception
            // leaving this method would also escape a destructor and end the program.
            try {
                ds->DetachSource();
            } catch (...) {
            }
        }
    // The hidden sources of RowCount bands are made anew by each preparation.
    for (TfrxDataBand* b : FVirtualBands) {
        // The band lets go of its hidden source before that source is destroyed, or it would keep
        // a dangling pointer. A band that was given another source meanwhile keeps it.
        if (b->DataSet() == b->VirtualDataSet.get()) b->SetDataSet(nullptr);
        b->VirtualDataSet.reset();
    }
    FVirtualBands.clear();
    RestoreVerticalObjects();
    FPreviewPages->EndPreparation();
    FPreviewPages->Engine.Running = false;
    FRunning = false;
    r->Evaluator()->Engine.Running = false;
    if (r->OnProgressStop) r->OnProgressStop();
    FBandInfo.clear();
    FHeaderKeepSerial.clear();
    FHeaderList.Clear();
    FKeeping = false;
    FKeepBand = nullptr;
    FCurBand = FLastBandOnPage = FStartNewPageBand = nullptr;
    FPage = nullptr;
}

// Decides whether the report may run. A script handler, when one is set, takes over completely;
// otherwise the visible dialog pages that hold controls are shown in page order, and the first
// refusal ends the run.
bool TfrxEngine::RunDialogs() {
    TfrxReport* r = FReport;
    AnsiString proc = r->OnRunDialogs;
    while (!proc.empty() && static_cast<unsigned char>(proc.back()) <= 32) proc.pop_back();
    while (!proc.empty() && static_cast<unsigned char>(proc.front()) <= 32) proc.erase(0, 1);
    if (!proc.empty()) {
        // The handler gets one argument that starts as true, so a handler that leaves it alone
        // lets the report run. Setting it to false cancels.
        Variant::Array args{Variant(true)};
        r->Evaluator()->DoParamEvent(proc, args);
        return !args.empty() && args[0].AsBoolean();
    }
    for (TfrxPage* p : r->Pages()) {
        auto* d = dynamic_cast<TfrxDialogPage*>(p);
        if (!d || !d->Visible() || !HasControls(d)) continue;
        // The engine's own callback goes before the registered runner. With neither of them the
        // dialog is passed over and counts as accepted.
        if (OnRunDialog) {
            if (!OnRunDialog(d)) return false;
        } else if (TfrxDialogPageRunner run = frxDialogPageRunner()) {
            if (!run(d)) return false;
        }
    }
    return true;
}

// One pass over the report. With a report data source the whole set of pages is printed once per
// record, so 3 records and 2 pages give 6 page runs, and an empty source gives none. Keeping is
// cancelled first because the previous pass may have ended with a block still open.
void TfrxEngine::RunReportPages() {
    FFirstReportPage = true;
    CancelKeeping();
    FKeepFooter = false;
    if (TfrxDataSet* ds = FReport->DataSet()) {
        ds->First();
        while (!ds->Eof() && !FReport->Terminated) {
            RunPages();
            ds->Next();
        }
    } else {
        RunPages();
    }
}

void TfrxEngine::RunPages() {
    for (TfrxReportPage* page : FPages) {
        // Subreport pages are not printed on their own here.
        if (!page->Visible() || page->Subreport) continue;
        RunPage(page);
        FFirstReportPage = false;
        if (FReport->Terminated) break;
    }
}

// Fills the band slots for the page. The slots are emptied first, so a band of the previous page
// cannot be printed on this one, and where a page has several bands of a kind the first child
// counts.
void TfrxEngine::SetCurrentPage(TfrxReportPage* Page) {
    FPage = Page;
    FPB = TPageBands{};
    if (!Page) return;
    auto first = [&](TfrxBand*& slot, int kind) {
        for (TfrxComponent* c : Page->Children()) {
            auto* b = dynamic_cast<TfrxBand*>(c);
            if (b && Kind(b) == kind) {
                slot = b;
                return;
            }
        }
    };
    first(FPB.Title, 0);
    first(FPB.Summary, 1);
    first(FPB.PageHeader, 2);
    first(FPB.PageFooter, 3);
    first(FPB.ColumnHeader, 15);
    first(FPB.ColumnFooter, 16);
    first(FPB.Overlay, 17);
}

// Prints one report page design: once per record when the page has its own data source, otherwise
// PageCount times. The before and after events surround the whole series, not the single
// printings.
void TfrxEngine::RunPage(TfrxReportPage* Page) {
    SetCurrentPage(Page);
    FIsFirstBand = true;
    FTitlePrinted = false;
    FReport->Evaluator()->DoNotifyEvent(Page, Page->OnBeforePrint);
    if (TfrxDataSet* ds = Page->DataSet()) {
        ds->First();
        while (!ds->Eof() && !FReport->Terminated) {
            RunPageOnce();
            ds->Next();
        }
    } else {
        for (int i = 0; i < Page->PageCount() && !FReport->Terminated; ++i) RunPageOnce();
    }
    FReport->Evaluator()->DoNotifyEvent(Page, Page->OnAfterPrint);
}

// Prints the page design once, with as many prepared pages as the data need. When there is nothing
// to print it returns before StartPage, so no empty page is added.
void TfrxEngine::RunPageOnce() {
    TfrxReportPage* page = FPage;
    if (!HasPrintableData(page->SubBands, true, FReport->EngineOptions()->PrintIfEmpty)) return;
    StartPage();
    ShowObjectsOutsideBands();
    // The callback replaces the script handler, and either of them replaces the normal run of the
    // data bands.
    if (OnManualBuild) OnManualBuild(page);
    else if (!page->OnManualBuild.empty()) FReport->Evaluator()->DoNotifyEvent(page, page->OnManualBuild);
    else RunDataBands(page->SubBands);
    // Set before FinishPage, which prints the summary and applies PrintOnLastPage by this flag.
    // Page breaks during the data bands see it as false.
    FIsLastPage = true;
    if (page->EndlessHeight || page->EndlessWidth) {
        const Extended width = page->EndlessWidth ? page->LeftMargin * frMM + PageWidth + page->RightMargin * frMM
                                                  : page->PaperWidth() * frMM;
        // The paper is fitted to what was printed. With CurY at 500 and footers of 60 the page
        // height becomes 560, and the margins are added to that for the paper.
        FPageHeight = FootersHeight() + CurY;
        const Extended height = page->EndlessHeight ? FPageHeight + (page->TopMargin + page->BottomMargin) * frMM
                                                    : page->PaperHeight() * frMM;
        FPreviewPages->ResizePage(page, height, width);
    }
    FinishPage();
    FIsLastPage = false;
}

// Looks for a record worth printing. Flag forces a yes. Without bands the answer depends on the
// level: a page without data bands has no data, while a record without detail bands counts by
// itself. A master with two records, of which the second has details, is accepted at the second.
// The search moves the cursors and fires OnMasterDetail, so the sources must be rewound before
// printing.
bool TfrxEngine::HasPrintableData(const std::vector<TfrxBand*>& Bands, bool IsPage, bool Flag) {
    if (Flag) return true;
    if (Bands.empty()) return !IsPage;
    bool result = false;
    for (TfrxBand* b : Bands) {
        auto* db = static_cast<TfrxDataBand*>(b);
        TfrxDataSet* ds = db->DataSet();
        if (!ds) continue;
        FReport->Evaluator()->DoNotifyEvent(db, db->OnMasterDetail);
        ds->First();
        while (!ds->Eof() && !FReport->Terminated) {
            if (HasPrintableData(db->State().SubBands, false, db->PrintIfDetailEmpty)) {
                result = true;
                // This leaves the record loop of one band; the remaining bands are still visited.
                break;
            }
            ds->Next();
        }
    }
    return result;
}

// Views placed directly on the page are printed through a temporary band that covers the page
// area. They are listed first and moved afterwards, because changing the parent changes the child
// list being walked.
void TfrxEngine::ShowObjectsOutsideBands() {
    TfrxReportPage* page = FPage;
    std::vector<std::pair<TfrxComponent*, int>> moved;
    const auto& kids = page->Children();
    for (size_t i = 0; i < kids.size(); ++i)
        if (!dynamic_cast<TfrxBand*>(kids[i]) && dynamic_cast<TfrxView*>(kids[i]))
            moved.emplace_back(kids[i], static_cast<int>(i));
    if (moved.empty()) return;
    TfrxNullBand band;
    band.SetBounds(0, 0, PageWidth, FPageHeight);
    for (auto& m : moved) m.first->SetParent(&band);
    const Extended savedY = CurY;
    // Also runs when printing throws. The views go back in rising index order, so each lands in
    // its old place among the children. The band info entry is keyed by the address of a local
    // band and must go before that band does.
    struct TRestore {
        std::vector<std::pair<TfrxComponent*, int>>& Moved;
        TfrxReportPage* Page;
        TfrxEngine* E;
        TfrxNullBand* Band;
        ~TRestore() {
            for (auto& m : Moved) {
                m.first->SetParent(Page);
                Page->SetChildIndex(m.first, m.second);
            }
            E->FBandInfo.erase(Band);
        }
    } restore{moved, page, this, &band};
    ShowBand(&band);
    // These views lie behind or beside the bands and take no height from them.
    CurY = savedY;
}

// --- pages ---

void TfrxEngine::StartPage() {
    TfrxReportPage* page = FPage;
    TfrxPreviewPages* pp = FPreviewPages;
    FHeaderList.Clear();
    // AddPage prints the header list from front to back, so the order of adding decides whether
    // the title stands above or below the page header.
    if (page->TitleBeforeHeader) {
        FHeaderList.AddItem(FPB.Title, 0, false);
        FHeaderList.AddItem(FPB.PageHeader, 0, false);
    } else {
        FHeaderList.AddItem(FPB.PageHeader, 0, false);
        FHeaderList.AddItem(FPB.Title, 0, false);
    }
    FPageHeight = (page->PaperHeight() - page->TopMargin - page->BottomMargin) * frMM;
    PageWidth = (page->PaperWidth() - page->LeftMargin - page->RightMargin) * frMM;
    CurX = 0;
    CurY = 0;
    CurColumn = 1;
    FPageCurX = 0;
    FIsFirstPage = true;
    FIsLastPage = false;
    pp->Outline()->LevelRoot();
    FOutlineBands.clear();
    if (page->ResetPageNumbers) pp->RestartPageNumbers();
    // Continues below the last prepared page instead of adding one. The title is shown directly
    // and the page header is not printed here, but the header stays in the list for the pages that
    // follow.
    if (pp->Count() > 0 && page->PrintOnPreviousPage) {
        pp->CurPage = pp->Count() - 1;
        UpdatePageVars();
        CurY = pp->LastY();
        FHeaderList.RemoveItem(FPB.Title);
        ShowBand(FPB.Title);
    } else {
        AddPage();
    }
    // Taken after the title and page header and before the column header, because AdvanceColumn
    // starts further columns at this height and prints the column header there again.
    FFirstColumnY = CurY;
    if (FPB.ColumnHeader) {
        ShowBand(FPB.ColumnHeader);
        // Added after the first printing: from now on AddPage and AdvanceColumn repeat it, and
        // adding it before AddPage would print it twice.
        FHeaderList.AddItem(FPB.ColumnHeader, 0, false);
    }
    // The title belongs to the first page and must not be repeated by later page breaks.
    FHeaderList.RemoveItem(FPB.Title);
    AddPageOutline();
}

void TfrxEngine::AddPage() {
    TfrxPreviewPages* pp = FPreviewPages;
    FPrevFooterHeight = 0;
    pp->NewPreparedPage(FPage);
    UpdatePageVars();
    Progress();
    CurY = 0;
    // Columns of a page without a page header start at its top.
    FFirstColumnY = 0;
    // A vertical page already holding the overlay does not get it again.
    if (FPB.Overlay && !FPB.Overlay->PrintOnTop && !(FVMoving && pp->HasBandOnPage(FPB.Overlay))) {
        // The overlay is a background, so the print position goes back to the top after it.
        ShowBand(FPB.Overlay);
        CurY = 0;
        FFirstColumnY = 0;
    }
    const Extended savedX = CurX;
    // The count is read afresh on each turn and the item is copied, because showing a band may
    // change the list.
    for (int i = 0; i < FHeaderList.Count(); ++i) {
        TfrxHeaderListItem item = FHeaderList.Items(i);
        TfrxBand* band = item.Band;
        if (!band || band == FStartNewPageBand) continue;
        const int kind = Kind(band);
        if (kind == 2 && FIsFirstPage && !band->PrintOnFirstPage) {
            if (band->PrintChildIfInvisible) ShowBand(band->Child());
            continue;
        }
        // A header marked as part of a kept block stays out, since it moves to the new page with
        // that block. NewPage clears the marks when it abandons the block, and then the header is
        // printed again here.
        if ((item.IsInKeepList || (kind == 4 && FKeepHeader)) && !FKeepFooter) continue;
        if ((kind == 4 || kind == 12) && FDontShowHeaders) continue;
        if (kind == 4 && band == FLastBandOnPage) continue;
        CurX = item.Left;
        const bool savedReprint = band->State().IsReprinting;
        const int savedLine = FCurLine, savedLineThrough = FCurLineThrough;
        const bool savedAdd = FCallFromAddPage, savedPH = FCallFromPHeader;
        band->EditState().IsReprinting = true;
        // A repeated header shows the line numbers stored with it rather than those of the band
        // that caused the break. The numbers of that band come back afterwards.
        SetLine(band->State().Line, band->State().LineThrough);
        FCallFromAddPage = true;
        FCallFromPHeader = kind == 2;
        // Blanking the entry keeps the title from printing again, and unlike removing it leaves
        // the indexes of this loop valid.
        if (kind == 0) FHeaderList.Items(i).Band = nullptr;
        struct TRestore {
            TfrxEngine* E;
            TfrxBand* Band;
            bool Reprint, Add, PH;
            int Line, LineThrough;
            ~TRestore() {
                Band->EditState().IsReprinting = Reprint;
                E->FCallFromAddPage = Add;
                E->FCallFromPHeader = PH;
                E->SetLine(Line, LineThrough);
            }
        } restore{this, band, savedReprint, savedAdd, savedPH, savedLine, savedLineThrough};
        ShowBand(band);
        // Columns start below the page header and its child.
        if (kind == 2) FFirstColumnY = CurY;
        if (kind == 0 && FIsFirstBand) FTitlePrinted = true;
    }
    CurX = savedX;
}

// Closes the current page in a fixed order: column footer, summary on the last page, then page
// footer and the overlay on top.
void TfrxEngine::FinishPage() {
    TfrxReportPage* page = FPage;
    if (!page) return;
    TfrxPreviewPages* pp = FPreviewPages;
    const int base = pp->CurPage;
    // The vertical pages of this page get their footers with it, once, at
    // their bottom; totals are reset only after the last of them.
    auto each = [&](auto&& Fn) {
        // With base page 3 and last vertical page 5, pages 4 and 5 are done first without a reset
        // and page 3 last with one. Each starts from the same CurX and CurY, and CurPage ends up
        // on the base page again.
        const int last = FVBasePage == base ? FVLastPage : base;
        if (last > base) {
            const Extended x = CurX, y = CurY;
            for (int p = base + 1; p <= last && p < pp->Count(); ++p) {
                pp->CurPage = p;
                UpdatePageVars();
                Fn(false);
                CurX = x;
                CurY = y;
            }
            pp->CurPage = base;
            UpdatePageVars();
        }
        Fn(true);
    };
    if (!FCallFromPFooter) each([&](bool Reset) { ShowColumnFooter(Reset); });
    if (!FIsLastPage) {
        CurX = FPageCurX;
        CurColumn = 1;
    }
    if (FIsLastPage && !FCallFromPFooter && FPB.Summary) {
        // Marks that the summary is being printed. If that breaks the page and leads back here,
        // the column footer and the summary are not started a second time.
        FCallFromPFooter = true;
        struct TRestore {
            bool& Flag;
            ~TRestore() { Flag = false; }
        } restore{FCallFromPFooter};
        ShowBand(FPB.Summary);
        if (page->EndlessHeight) {
            // RunPageOnce fitted the endless page before the summary was printed, so the height is
            // extended and the page resized again.
            FPageHeight += FPB.Summary->Height();
            const Extended width = page->EndlessWidth
                                       ? page->LeftMargin * frMM + PageWidth + page->RightMargin * frMM
                                       : page->PaperWidth() * frMM;
            FPreviewPages->ResizePage(page, FPageHeight + (page->TopMargin + page->BottomMargin) * frMM, width);
        }
    }
    each([&](bool Reset) { FinishPageFooters(Reset); });
    if (FVBasePage == base) FVBasePage = FVLastPage = -1;
    FIsFirstPage = false;
}

void TfrxEngine::FinishPageFooters(bool Reset) {
    if (TfrxBand* pf = FPB.PageFooter) {
        // An endless page ends with its footers: the page footer follows
        // the column footer already placed.
        if (!FPage->EndlessHeight) CurY = PageHeight() - pf->Height();
        // Remembered for a following page that continues on this one. FreeSpace then subtracts the
        // footer already printed there; AddPage clears the value for a new page.
        FPrevFooterHeight = FIsLastPage && pf->PrintOnLastPage && !FCallFromPFooter ? pf->Height() : 0;
        ComputeBand(pf);
        // Tells the handler below whether the footer was already released, so that an exception
        // from a later step does not release it twice.
        bool released = false;
        try {
            if (pf->Visible()) {
                const bool hidden = (FIsFirstPage && !pf->PrintOnFirstPage) ||
                                    (FIsLastPage && !pf->PrintOnLastPage && !FCallFromPFooter);
                if (hidden) {
                    // A footer suppressed by the first or last page setting keeps its aggregate
                    // values, unlike one that is printed or invisible.
                    released = true;
                    ReleaseBand(pf);
                } else {
                    // A page that already holds the footer does not get a second copy, though CurY
                    // still moves past it.
                    if (!FPreviewPages->HasBandOnPage(pf)) {
                        pf->SetLeft(0);
                        pf->SetTop(CurY);
                        FPreviewPages->AddBand(pf);
                    }
                    CurY += pf->Height();
                    released = true;
                    ReleaseBand(pf);
                    if (Reset) FAggregates->ResetBand(pf);
                }
            } else {
                released = true;
                ReleaseBand(pf);
                if (Reset) FAggregates->ResetBand(pf);
            }
        } catch (...) {
            if (!released) ReleaseBand(pf);
            throw;
        }
    }
    // Printed last so that it covers the rest of the page, and CurY is put back because it takes
    // no room.
    if (TfrxBand* ov = FPB.Overlay; ov && ov->PrintOnTop) {
        const Extended savedY = CurY;
        CurY = 0;
        ComputeBand(ov);
        try {
            if (ov->Visible()) {
                ov->SetLeft(0);
                ov->SetTop(0);
                FPreviewPages->AddBand(ov);
            }
        } catch (...) {
            ReleaseBand(ov);
            throw;
        }
        ReleaseBand(ov);
        CurY = savedY;
    }
}

void TfrxEngine::ShowColumnFooter(bool Reset) {
    TfrxBand* cf = FPB.ColumnFooter;
    if (!cf) return;
    ComputeBand(cf);
    try {
        if (cf->Visible()) {
            // The offset of the current column within the page, without the page's own start
            // position.
            cf->SetLeft(CurX - FPageCurX);
            cf->SetTop(CurY);
            FPreviewPages->AddBand(cf);
            CurY += cf->Height();
        }
    } catch (...) {
        ReleaseBand(cf);
        throw;
    }
    ReleaseBand(cf);
    if (Reset) FAggregates->ResetBand(cf);
}

// Ends the current page and starts the next. A kept block is cut out first, so that the footers
// close the page without it, and is pasted below the headers of the new page.
void TfrxEngine::NewPage() {
    TfrxPreviewPages* pp = FPreviewPages;
    TfrxReportPage* page = FPage;
    // Scripts can call this while no page is being printed.
    if (!page) return;
    // A band whose own printing breaks the page again (a script calling
    // NewPage from a page header) would recurse without end.
    if (FNewPageDepth > 16)
        throw Exception(Format(msg::frxPageBreakLoop, {FCurBand ? std::string_view(FCurBand->Name()) : "?"}));
    // Counts nested calls; 17 may be open at once and the next one throws. The guard counts down
    // on exceptions too.
    ++FNewPageDepth;
    struct TDepth {
        int& N;
        ~TDepth() { --N; }
    } depth{FNewPageDepth};

    // A block too tall for a fresh page would break again and again, so keeping is given up. With
    // 700 already printed, a band of 150, a page of 1000 and footers of 200, 850 exceeds 800 and
    // the block stays where it is.
    if (FKeeping && FKeepBand && CurY - FKeepCurY + FKeepBand->Height() > PageHeight() - FootersHeight()) {
        FKeeping = false;
        FAggregates->EndKeeping();
        // Nothing moves along: the headers of the abandoned block reprint.
        FHeaderList.ClearKeepMarks();
    }
    TfrxHeaderListItem removed;
    if (FKeeping) {
        // The values of the band are taken back before the footers are printed, so the totals of
        // the old page leave it out, and are added again after the move.
        if (FKeepFooter) FAggregates->UndoLastValues(FKeepBand);
        pp->CutFrom(FKeepPosition);
        removed = DropMovingHeader();
    }
    // AddPage leaves out a header that is itself the current band, which would otherwise appear
    // twice on the new page.
    FLastBandOnPage = FCurBand;
    FinishPage();
    if (page->EndlessHeight) {
        const Extended w = PageWidth + (page->LeftMargin + page->RightMargin) * frMM;
        const Extended h = FootersHeight() + CurY + (page->TopMargin + page->BottomMargin) * frMM;
        pp->ResizePage(page, h, w);
    }
    AddPage();
    FLastBandOnPage = nullptr;
    if (FKeeping) {
        FAggregates->EndKeeping();
        pp->PasteAt(0, CurY);
        // Outline items and anchors store whole numbers, so the new top is rounded.
        const int top = static_cast<int>(std::lround(static_cast<double>(CurY)));
        ShiftKeptOutline(top, true);
        pp->ShiftAnchorsFrom(FKeepAnchor, top);
        CurY = pp->LastY();
        if (FKeepFooter) FAggregates->AddValues(FKeepBand, CurVColumn);
        if (removed.Band) FHeaderList.AddItem(removed.Band, removed.Left, removed.IsInKeepList);
    }
    // FKeepBand stays set, so a later EndKeep for that band still clears the rest, but without
    // ending the aggregate keeping a second time.
    FKeeping = false;
    FKeepHeader = false;
    FKeepCurY = 0;
    FHeaderList.ClearKeepMarks();
    AddPageOutline();
}

// The current data band's header leaves the header list while the kept
// bands it belongs to move, so that it is not printed over them again.
TfrxHeaderListItem TfrxEngine::DropMovingHeader() {
    TfrxHeaderListItem removed;
    // If the page still ends at CurY after the cut, nothing was cut out and no header moves.
    if (std::fabs(FPreviewPages->LastY() - CurY) < 0.0001 || !IsDataBand(FCurBand)) return removed;
    TfrxBand* header = FCurBand->State().Header;
    auto shown = FHeaderKeepSerial.find(header);
    // The serial tells whether the header was printed within the present kept block. One from an
    // earlier block stays on its page and has to be repeated on the next.
    if (shown == FHeaderKeepSerial.end() || shown->second != FKeepSerial) return removed;
    const int i = FHeaderList.IndexOf(header);
    if (i >= 0) {
        removed = FHeaderList.Items(i);
        FHeaderList.RemoveItem(header);
    }
    return removed;
}

// Moves to the next column, or to a new page after the last one: with 3 columns a call in column 3
// breaks the page. A kept block is cut and pasted as in NewPage, but its outline items keep their
// page number.
void TfrxEngine::NewColumn() {
    TfrxReportPage* page = FPage;
    if (!page) return;
    if (CurColumn >= page->Columns() || !NextPageColumnOnPage()) {
        NewPage();
        return;
    }
    TfrxPreviewPages* pp = FPreviewPages;
    TfrxHeaderListItem removed;
    if (FKeeping) {
        if (FKeepFooter) FAggregates->UndoLastValues(FKeepBand);
        pp->CutFrom(FKeepPosition);
        removed = DropMovingHeader();
        // The column footer must follow what is left in the column, not the place where the moved
        // block ended.
        CurY = pp->LastY();
    }
    FLastBandOnPage = FCurBand;
    ShowColumnFooter();
    AdvanceColumn();
    FLastBandOnPage = nullptr;
    if (FKeeping) {
        FAggregates->EndKeeping();
        pp->PasteAt(CurX, CurY);
        const int top = static_cast<int>(std::lround(static_cast<double>(CurY)));
        ShiftKeptOutline(top, false);
        pp->ShiftAnchorsFrom(FKeepAnchor, top);
        CurY = pp->LastY(CurX);
        if (FKeepFooter) FAggregates->AddValues(FKeepBand, CurVColumn);
        if (removed.Band) FHeaderList.AddItem(removed.Band, removed.Left, removed.IsInKeepList);
    }
    FKeeping = false;
    FKeepHeader = false;
    FHeaderList.ClearKeepMarks();
}

// Returns to the height where the columns begin and repeats the headers there. The page header is
// left out because it was printed with the page, and so are headers that travel with a kept block.
void TfrxEngine::AdvanceColumn() {
    ++CurColumn;
    const Extended colX = ColumnX(CurColumn);
    CurY = FFirstColumnY;
    if (!FKeepHeader) {
        for (int i = 0; i < FHeaderList.Count(); ++i) {
            const TfrxHeaderListItem item = FHeaderList.Items(i);
            if (!item.Band || Kind(item.Band) == 2 || item.Band == FLastBandOnPage || item.IsInKeepList) continue;
            ShowBandChain(item.Band, item.Left + colX);
        }
    }
    CurX = FPageCurX + colX;
}

// Prints a band and its chain of children straight onto the page, without a check for free space.
// An invisible band ends the chain unless PrintChildIfInvisible is set. The limit of 1000 ends a
// chain that loops back on itself.
void TfrxEngine::ShowBandChain(TfrxBand* Band, Extended X) {
    for (int guard = 0; Band && guard < 1000; ++guard) {
        ComputeBand(Band);
        const bool visible = Band->Visible();
        try {
            if (visible) {
                Band->SetLeft(X);
                Band->SetTop(CurY);
                FPreviewPages->AddBand(Band);
                CurY += Band->Height();
            }
        } catch (...) {
            ReleaseBand(Band);
            throw;
        }
        ReleaseBand(Band);
        if (!visible && !Band->PrintChildIfInvisible) break;
        Band = Band->Child();
    }
}

// --- heights ---

Extended TfrxEngine::PageHeight() const {
    // An endless page is as high as its content so far plus the footers, so the value grows with
    // CurY. The cast is needed because FootersHeight is not const, though it changes nothing.
    if (FPage && FPage->EndlessHeight) return const_cast<TfrxEngine*>(this)->FootersHeight() + CurY;
    return FPageHeight;
}

Extended TfrxEngine::HeadersHeight() {
    Extended h = 0;
    // The children count too, since they are printed below their header.
    for (TfrxBand* b : {FPB.ColumnHeader, FPB.PageHeader})
        for (int guard = 0; b && guard < 1000; ++guard, b = b->Child()) h += b->Height();
    return h;
}

Extended TfrxEngine::FootersHeight() {
    Extended h = 0;
    if (FPB.ColumnFooter) h += FPB.ColumnFooter->Height();
    if (FPB.PageFooter) h += FPB.PageFooter->Height();
    return h;
}

Extended TfrxEngine::FreeSpace() {
    // The formula below would give 0 at any height of an endless page, because its page height
    // follows CurY.
    if (FPage && FPage->EndlessHeight) return 1000000;
    if (FPrevFooterHeight != 0) return PageHeight() - FPrevFooterHeight - CurY;
    return PageHeight() - FootersHeight() - CurY;
}

Variant TfrxEngine::AggregateValue(const AnsiString& Name, const AnsiString& Expression, TfrxBand* Band, int Flags) {
    // Looks the value up for the band being printed now, which may differ from the band named in
    // the expression.
    return FAggregates->FindValue(FCurBand, CurVColumn, Name, Expression, Band, Flags);
}

// --- keeping together ---

void TfrxEngine::StartKeep(TfrxBand* Band, int Position) {
    // Opens a block that must not be split and records where it starts in the page, the outline
    // and the anchors. A block already open wins over a nested one, and before the first band
    // there is nothing above that a break could leave behind.
    if (FKeeping || FIsFirstBand) return;
    FKeeping = true;
    ++FKeepSerial;
    FKeepCurY = CurY;
    FKeepBand = Band;
    // A negative position means the block starts here; otherwise the caller names an earlier
    // start.
    FKeepPosition = Position >= 0 ? Position : FPreviewPages->CurrentPosition();
    FKeepOutline = FPreviewPages->Outline()->CurrentItemPosition();
    FKeepOutlineParent = FPreviewPages->Outline()->CurItem();
    FKeepAnchor = FPreviewPages->AnchorPosition();
    FAggregates->StartKeeping();
}

void TfrxEngine::EndKeep(TfrxBand* Band) {
    // A nested band that did not open the block cannot close it.
    if (FKeepBand != Band) return;
    if (FKeeping) FAggregates->EndKeeping();
    CancelKeeping();
}

void TfrxEngine::CancelKeeping() {
    FKeeping = false;
    FKeepBand = nullptr;
    FKeepCurY = 0;
    FKeepPosition = 0;
    FKeepOutline = nullptr;
    FKeepOutlineParent = nullptr;
    FKeepAnchor = 0;
    FKeepHeader = false;
    FHeaderList.ClearKeepMarks();
}

// Moves the outline items added since StartKeep, and their children, to the new place of the
// block. With the first item at 700 and a new top of 40 the shift is -660, so an item at 750 goes
// to 90 and the distances stay the same.
void TfrxEngine::ShiftKeptOutline(int NewTop, bool NextPage) {
    TfrxXMLItem* parent = FKeepOutlineParent;
    if (!parent) return;
    int from = 0;
    if (FKeepOutline) {
        // The moved items are those after the one that was current when the block opened. Without
        // such an item they start at the first child.
        const int i = parent->IndexOf(FKeepOutline);
        if (i < 0) return;
        from = i + 1;
    }
    if (from >= parent->Count()) return;
    auto num = [](TfrxXMLItem* it, const char* name) { return std::atoi(it->Prop(name).c_str()); };
    const int delta = NewTop - num(parent->Items(from), "top");
    std::vector<TfrxXMLItem*> stack;
    for (int i = from; i < parent->Count(); ++i) stack.push_back(parent->Items(i));
    while (!stack.empty()) {
        TfrxXMLItem* it = stack.back();
        stack.pop_back();
        // Just a page break changes the page number; a move to the next column leaves it.
        if (NextPage) it->SetProp("page", IntToStr(num(it, "page") + 1));
        it->SetProp("top", IntToStr(num(it, "top") + delta));
        for (int k = 0; k < it->Count(); ++k) stack.push_back(it->Items(k));
    }
}

// --- outline, system variables, progress ---

bool TfrxEngine::AddBandOutline(TfrxBand* Band) {
    if (Band->OutlineText.empty() || !Band->Visible()) return false;
    FReport->CurObject = Band->Name();
    const AnsiString text = FReport->Calc(Band->OutlineText).AsString();
    // Called with the band already printed, so the entry points to the top of the band: CurY of
    // 300 less a height of 40 gives 260. A stretched band uses its printed height.
    const Extended h = Band->Stretched ? Band->State().PrintedHeight : Band->Height();
    FPreviewPages->Outline()->AddItem(text, static_cast<int>(std::lround(static_cast<double>(CurY - h))));
    FOutlineBands.push_back(Band);
    return true;
}

void TfrxEngine::OutlineUp(TfrxBand* Band) {
    // Goes up a level just for the band that opened the last one, so a band that added no entry
    // may call this too.
    if (FOutlineBands.empty() || FOutlineBands.back() != Band) return;
    FOutlineBands.pop_back();
    FPreviewPages->Outline()->LevelUp();
}

void TfrxEngine::AddPageOutline() {
    if (!FPage || FPage->OutlineText.empty()) return;
    FReport->CurObject = FPage->Name();
    const AnsiString text = FReport->Calc(FPage->OutlineText).AsString();
    FPreviewPages->Outline()->LevelRoot();
    // The levels opened by bands are gone once the outline is back at its root. Emptying the list
    // keeps a later OutlineUp from climbing above the page entry.
    FOutlineBands.clear();
    FPreviewPages->Outline()->AddItem(text, 0);
}

// The engine's line counters and those seen by expressions are set together so that they cannot
// drift apart.
void TfrxEngine::SetLine(int Line, int LineThrough) {
    FCurLine = Line;
    FCurLineThrough = LineThrough;
    TfrxEngineState& s = FReport->Evaluator()->Engine;
    s.Line = Line;
    s.LineThrough = LineThrough;
}

// Must follow each change of CurPage, since expressions read these copies. Page is the logical
// number, which ResetPageNumbers can restart, while PageIndex counts from 0 through the prepared
// pages.
void TfrxEngine::UpdatePageVars() {
    TfrxPreviewPages* pp = FPreviewPages;
    TfrxEngineState& s = FReport->Evaluator()->Engine;
    s.Page = pp->LogicalPageNo();
    s.PageIndex = pp->CurPage;
    s.TotalPages = pp->LogicalTotalPages();
    s.TotalPagesPhys = TotalPages;
}

void TfrxEngine::Progress() {
    const AnsiString n = IntToStr(FPreviewPages->CurPage + 1);
    const AnsiString text = Format(FinalPass ? msg::frxPreparingPage : msg::frxFirstPass, {n});
    // The engine's listener and the report's listener are independent, and both are told.
    if (OnProgress) OnProgress(text);
    if (FReport->OnProgress) FReport->OnProgress(text);
}
