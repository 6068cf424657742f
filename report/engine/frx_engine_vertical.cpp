// Vertical bands: data bands laid out across the page. A horizontal band
// whose objects lie within vertical bands becomes the vertical master band:
// the vertical bands run across it, each copying the master's objects it
// holds into the master at the current X, and the master is then output
// once per page the copies reached.
#include <algorithm>

#include "report/engine/frx_aggregate.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

// --- objects moved into vertical bands ---

void TfrxEngine::MoveVerticalObjects(TfrxReportPage* Page) {
    std::vector<TfrxBand*> vertical, horizontal;
    for (TfrxComponent* c : Page->Children())
        if (auto* b = dynamic_cast<TfrxBand*>(c)) (b->Vertical ? vertical : horizontal).push_back(b);
    if (vertical.empty()) return;
    for (TfrxBand* h : horizontal) {
        // Page headers and footers, column footers and overlays never run
        // vertical bands: their objects stay theirs.
        const int kind = Kind(h);
        if (kind == 2 || kind == 3 || kind == 16 || kind == 17) continue;
        const std::vector<TfrxComponent*> kids = h->Children();
        bool moved = false;
        int index = 0;
        for (TfrxComponent* c : kids) {
            auto* rc = dynamic_cast<TfrxReportComponent*>(c);
            const int at = index++;
            if (!rc) continue;
            const Extended l = rc->AbsLeft(), r = l + rc->Width();
            for (TfrxBand* v : vertical) {
                const Extended vl = v->AbsLeft(), vr = vl + v->Width();
                if (l < vl - 0.0001L || r > vr + 0.0001L) continue;
                FVMoved.push_back({rc, h, at, rc->Left(), rc->ParentFont()});
                const TGraphicFont font = rc->GetFont();
                rc->SetParent(v);
                // It keeps the look it has on its horizontal band.
                if (!rc->GetFont().SameAs(font)) rc->Font()->Assign(font);
                rc->SetLeft(l - vl);
                rc->SetOriginalBand(h);
                FBandInfo.erase(v);
                moved = true;
                break;
            }
        }
        if (!moved) continue;
        h->EditState().HasVObjects = true;
        h->EditState().ShiftListsMade = false;
        MakeShiftLists(h);
        FBandInfo.erase(h);
    }
}

void TfrxEngine::RestoreVerticalObjects() {
    // A failed run leaves no copies in the template.
    if (FVMasterBand) DropAppendedObjects(FVMasterBand);
    for (TfrxBand* b : FAppendedTo) DropAppendedObjects(b);
    FAppendedTo.clear();
    for (auto it = FVMoved.rbegin(); it != FVMoved.rend(); ++it) {
        TfrxReportComponent* c = it->Obj;
        FBandInfo.erase(static_cast<TfrxBand*>(c->Parent()));
        c->SetParent(it->From);
        it->From->SetChildIndex(c, it->Index);
        c->SetLeft(it->Left);
        c->SetOriginalBand(nullptr);
        c->SetParentFont(it->ParentFont);
        it->From->EditState().ShiftListsMade = false;
        FBandInfo.erase(it->From);
    }
    FVMoved.clear();
    FSubreportsOf.clear();
    FSubreportPos.clear();
    FSubreportDepth = 0;
    FVMasterBand = nullptr;
    FVHeaderList.Clear();
    FVPageList.clear();
    FVReprinting = false;
    FVBasePage = FVLastPage = -1;
    FRowKeeping = false;
}

// --- the vertical run ---

void TfrxEngine::RunVerticalBands(TfrxBand* Band) {
    // A vertical band never places a horizontal one, so runs do not nest.
    if (FVMasterBand) return;
    auto* page = dynamic_cast<TfrxReportPage*>(Band->Page());
    if (!page) return;
    TfrxPreviewPages* pp = FPreviewPages;
    FVMasterBand = Band;
    FVMasterAllowSplit = Band->AllowSplit;
    Band->AllowSplit = false;
    Band->EditState().OriginalObjectsCount = static_cast<int>(Band->Children().size());
    FAppendedTo.insert(Band);
    FVHeaderList.Clear();
    FVPageList.assign(1, 0);
    CurVColumn = 0;
    const int savedPage = pp->CurPage;
    const Extended savedX = CurX;
    RunVDataBands(page->VSubBands);
    FVPageList.push_back(static_cast<int>(Band->Children().size()));
    pp->CurPage = savedPage;
    UpdatePageVars();
    CurX = savedX;
    SetLine(Band->State().Line, Band->State().LineThrough);
    pp->AddPageMode = apAppend;
}

void TfrxEngine::RunVDataBands(const std::vector<TfrxBand*>& Bands) {
    TfrxReport* r = FReport;
    if (r->Terminated) return;
    for (TfrxBand* band : Bands) {
        auto* b = static_cast<TfrxDataBand*>(band);
        TfrxDataSet* ds = b->DataSet();
        if (!ds) continue;
        ds->First();
        b->EditState().Line = 1;
        b->EditState().LineThrough = 1;
        SetLine(1, 1);
        ResetSuppressed(b);
        bool first = true;
        while (!ds->Eof()) {
            if (first && b->State().Header) {
                ShowBand(b->State().Header);
                if (b->State().Header->ReprintOnNewPage) FVHeaderList.AddItem(b->State().Header, 0, false);
            }
            if (b->State().Group) {
                if (first) ShowGroupHeaders(b, 0, true, true);
                else CheckGroupChange(b, true);
            }
            SetLine(b->State().Line, b->State().LineThrough);
            ShowBand(b);
            ++b->EditState().Line;
            ++b->EditState().LineThrough;
            RunVDataBands(b->State().SubBands);
            if (b->FooterAfterEach) ShowBand(b->State().Footer);
            first = false;
            ds->Next();
            if ((b->RowCount() > 0 && b->RowCount() < b->State().Line) || r->Terminated) break;
        }
        // Footers close only what was opened: no record, no group footer.
        if (!first) {
            if (b->State().Group) ShowGroupFooters(b, 0, true);
            FVHeaderList.RemoveItem(b->State().Header);
            if (!b->FooterAfterEach) ShowBand(b->State().Footer);
        }
        if (r->Terminated) break;
    }
}

// --- placing a vertical band ---

void TfrxEngine::PlaceVerticalBand(TfrxBand* Band) {
    TfrxReport* r = FReport;
    TfrxEvaluator* ev = r->Evaluator();
    TfrxBand* master = FVMasterBand;
    if (!master) return;
    TBandInfo& bi = Info(Band);
    const bool footer = bi.Kind == 5 || bi.Kind == 13;
    if (bi.IsData) ++CurVColumn;
    FCurBand = footer ? Band : master;
    r->CurObject = Band->Name();
    Band->BeforePrint();
    try {
        ev->DoBeforePrint(Band);
        if (Band->Visible()) {
            const Extended w = Band->Width();
            if (CurX + w > PageWidth + 0.0001L) {
                if (FPage->EndlessWidth) {
                    PageWidth = CurX + w;
                } else if (!FVReprinting && CurX > 0.0001L) {
                    // A band wider than the page goes at the left of the next one and is cut there.
                    // Pages are added only when the master band is output: it
                    // may still move to the next page and leave them empty.
                    TfrxPreviewPages* pp = FPreviewPages;
                    if (pp->CurPage + 1 < pp->Count()) {
                        ++pp->CurPage;
                        UpdatePageVars();
                    } else {
                        TfrxEngineState& s = r->Evaluator()->Engine;
                        ++s.Page;
                        ++s.PageIndex;
                    }
                    CurX = 0;
                    FVPageList.push_back(static_cast<int>(master->Children().size()));
                    FVReprinting = true;
                    struct TFlag {
                        bool& F;
                        ~TFlag() { F = false; }
                    } flag{FVReprinting};
                    const int vcolumn = CurVColumn;
                    for (int i = 0; i < FVHeaderList.Count(); ++i) ShowBand(FVHeaderList.Items(i).Band);
                    CurVColumn = vcolumn;
                    FCurBand = footer ? Band : master;
                }
            }
            // A vertical footer totals across the columns of its run; its
            // objects from a horizontal footer read that footer's totals.
            struct TColumn {
                int& C;
                int Saved;
                ~TColumn() { C = Saved; }
            } column{CurVColumn, CurVColumn};
            const bool masterTotals = dynamic_cast<TfrxReportSummary*>(master) ||
                                      dynamic_cast<TfrxPageFooter*>(master) || dynamic_cast<TfrxFooter*>(master) ||
                                      dynamic_cast<TfrxGroupFooter*>(master);
            if (footer) {
                CurVColumn = -1;
                FCurBand = masterTotals ? master : Band;
            }
            for (TObjectInfo& oi : bi.Objects) {
                TfrxReportComponent* c = oi.Obj;
                if (c->OriginalBand() != master) continue;
                r->CurObject = c->Name();
                c->BeforePrint();
                struct TRestore {
                    TfrxReportComponent* C;
                    ~TRestore() { C->AfterPrint(); }
                } restore{c};
                ev->DoBeforePrint(c);
                if (!c->Visible()) continue;
                c->GetData();
                if (oi.View) ev->DoNotifyEvent(c, oi.View->OnAfterData);
                if (TfrxComponent* copy = CopyView(c, master)) copy->SetLeft(c->Left() + CurX);
            }
            CurX += w;
        }
        r->CurObject = Band->Name();
        ev->DoAfterPrint(Band);
    } catch (...) {
        Band->AfterPrint();
        throw;
    }
    Band->AfterPrint();
    if (footer) FAggregates->ResetBand(Band);
}

// --- output across the vertical pages ---

void TfrxEngine::OutputVerticalMaster(TfrxBand* Band) {
    TfrxPreviewPages* pp = FPreviewPages;
    if (FVPageList.size() < 2 || Band != FVMasterBand) {
        pp->AddBand(Band);
        return;
    }
    const int savedPage = pp->CurPage, savedColumn = CurColumn;
    const Extended savedX = CurX, savedY = CurY, savedPrevFooter = FPrevFooterHeight;
    const bool savedFirstPage = FIsFirstPage, savedKeeping = FKeeping;
    const std::vector<TfrxComponent*> all = Band->Children();
    std::vector<int> bounds = FVPageList;
    for (int& b : bounds) b = std::clamp(b, 0, static_cast<int>(all.size()));
    struct TRestore {
        TfrxEngine* E;
        TfrxBand* Band;
        const std::vector<TfrxComponent*>& All;
        int Page, Column;
        Extended X, Y, PrevFooter;
        bool FirstPage, Keeping;
        ~TRestore() {
            for (TfrxComponent* c : All)
                if (c->Parent() != Band) c->SetParent(Band);
            // The band holds its objects in their first order again.
            for (size_t i = 0; i < All.size(); ++i) Band->SetChildIndex(All[i], static_cast<int>(i));
            TfrxPreviewPages* p = E->FPreviewPages;
            E->FDontShowHeaders = false;
            E->FVMoving = false;
            if (p->CurPage != Page) {
                p->CurPage = Page;
                E->UpdatePageVars();
            }
            p->AddPageMode = apAppend;
            E->CurColumn = Column;
            E->CurX = X;
            E->CurY = Y;
            E->FPrevFooterHeight = PrevFooter;
            E->FIsFirstPage = FirstPage;
            E->FKeeping = Keeping;
        }
    } restore{this, Band, all, savedPage, savedColumn, savedX, savedY, savedPrevFooter, savedFirstPage, savedKeeping};
    // Kept bands stay where they are: the vertical pages are not a break.
    FKeeping = false;
    pp->AddPageMode = apWriteOver;
    for (TfrxComponent* c : all) c->SetParent(nullptr);
    const size_t segments = bounds.size() - 1;
    for (size_t s = 0; s < segments; ++s) {
        for (int i = bounds[s]; i < bounds[s + 1]; ++i) all[static_cast<size_t>(i)]->SetParent(Band);
        pp->AddBand(Band);
        for (int i = bounds[s]; i < bounds[s + 1]; ++i) all[static_cast<size_t>(i)]->SetParent(nullptr);
        if (s + 1 < segments) NextVerticalPage();
    }
    // The page's footers come when it is finished, after all its rows.
    if (FVBasePage != savedPage) FVBasePage = FVLastPage = savedPage;
    FVLastPage = std::max(FVLastPage, pp->CurPage);
    if (FPage->EndlessWidth) {
        const Extended width = FPage->LeftMargin * frMM + PageWidth + FPage->RightMargin * frMM;
        const Extended height = FPage->EndlessHeight
                                    ? FootersHeight() + savedY + (FPage->TopMargin + FPage->BottomMargin) * frMM
                                    : FPage->PaperHeight() * frMM;
        pp->ResizePage(FPage, height, width);
    }
}

void TfrxEngine::NextVerticalPage() {
    // Not a page break: the page stays open, only its headers are shown once.
    FDontShowHeaders = true;
    FVMoving = true;
    AddPage();
    FDontShowHeaders = false;
    FVMoving = false;
}
