// Subreports: the data bands of another report page run inside a band,
// either after the band (continuing from the furthest point they reach)
// or printed on the band itself through an output band.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>

#include "platform/rtti.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Runs the data bands of other report pages as part of a band, in one of two ways. CheckSubreports
// first maps bands to their subreports and reports pages that lead back to themselves;
// RunSubreports then uses that map. The on-parent pass collects the printed views as extra
// children of the band, so it must come before the band is output, and DropAppendedObjects takes
// them off again. The other pass prints directly to the preview pages once the band is out and
// leaves the engine at the furthest point reached. Both move the engine's current position and put
// back what the caller relies on.
constexpr const char* kSubreportOwnPage = "Subreport %s runs the page it lies on";
constexpr const char* kSubreportCycle = "Subreport %s runs page %s, which leads back to the page it lies on";
// Nesting deeper than this is taken as a loop the checks did not see.
constexpr int kMaxSubreportDepth = 32;

// Subreports without a page are left out, so callers can use Page() unchecked.
std::vector<TfrxSubreport*> SubreportsOn(const TfrxComponent* Page) {
    std::vector<TfrxSubreport*> out;
    for (TfrxComponent* c : Page->AllObjects())
        if (auto* s = dynamic_cast<TfrxSubreport*>(c); s && s->Page()) out.push_back(s);
    return out;
}

// Whether From reaches To through the pages subreports run.
bool Reaches(TfrxReportPage* From, TfrxReportPage* To) {
    std::unordered_set<TfrxReportPage*> seen;
    std::vector<TfrxReportPage*> stack{From};
    while (!stack.empty()) {
        TfrxReportPage* p = stack.back();
        stack.pop_back();
        if (p == To) return true;
        // A loop that does not pass through To would keep the walk going forever: with B running C
        // and C running B, the second visit to B stops here.
        if (!seen.insert(p).second) continue;
        for (TfrxSubreport* s : SubreportsOn(p)) stack.push_back(s->Page());
    }
    return false;
}

}  // namespace

// Only subreports lying directly on a band of the page enter the map, while the loop check looks
// at all objects of the page. Errors are only added to the report; the map keeps the offending
// entries.
void TfrxEngine::CheckSubreports(TfrxReportPage* Page) {
    for (TfrxComponent* c : Page->Children()) {
        auto* b = dynamic_cast<TfrxBand*>(c);
        if (!b) continue;
        for (TfrxComponent* o : b->Children())
            if (auto* s = dynamic_cast<TfrxSubreport*>(o); s && s->Page()) FSubreportsOf[b].push_back(s);
    }
    for (TfrxSubreport* s : SubreportsOn(Page)) {
        // Tested first because Reaches also answers true when both pages are the same.
        if (s->Page() == Page) FReport->AddError(Format(kSubreportOwnPage, {std::string_view(s->Name())}));
        else if (Reaches(s->Page(), Page))
            FReport->AddError(
                Format(kSubreportCycle, {std::string_view(s->Name()), std::string_view(s->Page()->Name())}));
    }
}

Extended TfrxEngine::ColumnX(int Column) const {
    TStringList* pos = FPage ? FPage->ColumnPositions() : nullptr;
    if (!pos || Column < 1 || Column > pos->Count()) return 0;
    // Written with either separator; read the same under any C locale.
    AnsiString text = pos->Strings(Column - 1);
    std::replace(text.begin(), text.end(), ',', '.');
    // from_chars does not skip leading blanks, so they are stepped over here. Text that is no
    // number leaves mm at 0; "95,5" gives 95.5 mm.
    const size_t start = text.find_first_not_of(' ');
    double mm = 0;
    if (start != AnsiString::npos) std::from_chars(text.data() + start, text.data() + text.size(), mm);
    return mm * frMM;
}

// Works for one band and one kind of subreport per call. The call with OnParent true also notes
// the positions that the later call with false starts from, so it has to come first.
void TfrxEngine::RunSubreports(TfrxBand* Band, bool OnParent) {
    if (FSubreportsOf.empty()) return;
    auto it = FSubreportsOf.find(Band);
    if (it == FSubreportsOf.end()) return;
    std::vector<TfrxSubreport*> subs;
    for (TfrxSubreport* s : it->second) {
        // Those printed after the band run from where the band's computing left them.
        if (OnParent && !s->PrintOnParent) FSubreportPos[s] = {s->Left(), s->Top()};
        if (s->Visible() && s->PrintOnParent == OnParent && s->Page()) subs.push_back(s);
    }
    if (subs.empty()) return;
    if (FSubreportDepth >= kMaxSubreportDepth) {
        FReport->AddError(Format(kSubreportOwnPage, {std::string_view(subs.front()->Name())}));
        return;
    }
    ++FSubreportDepth;
    // Counts the depth down on every way out, exceptions included.
    struct TDepth {
        int& N;
        ~TDepth() { --N; }
    } depth{FSubreportDepth};
    if (OnParent) RunSubreportsOnParent(Band, subs);
    else RunSubreportsAfter(Band, subs);
}

void TfrxEngine::RunSubreportsAfter(TfrxBand* Band, const std::vector<TfrxSubreport*>& Subs) {
    TfrxPreviewPages* pp = FPreviewPages;
    // A band printed in parts: its subreports start at its first part. The
    // engine never goes back above the band's end, even after a short
    // subreport high in a tall band.
    const TSplitPlace& sp = FSplitPlace;
    // The split place holds for this band only while the preview still stands where SplitBand
    // ended; otherwise it belongs to an earlier output.
    const bool split = sp.Band == Band && sp.EndPage == pp->CurPage && sp.EndPosition == pp->CurrentPosition();
    const int page0 = split ? sp.Page : pp->CurPage, column0 = split ? sp.Column : CurColumn;
    const Extended x0 = split ? sp.X : CurX, pageX0 = FPageCurX;
    // Top of the printed band: with CurY at 300 and a printed height of 80 it is 220, so a
    // subreport 20 down starts at 240.
    const Extended top0 = split ? sp.Top : CurY - Band->State().PrintedHeight;
    const TfrxAddPageMode mode0 = pp->AddPageMode;
    // The band's own end is the first candidate, so the result can't lie above it.
    int bestPage = pp->CurPage, bestColumn = CurColumn;
    Extended bestY = CurY;
    for (TfrxSubreport* s : Subs) {
        auto pos = FSubreportPos.find(s);
        const Extended left = pos == FSubreportPos.end() ? s->Left() : pos->second.first;
        const Extended top = pos == FSubreportPos.end() ? s->Top() : pos->second.second;
        if (pp->CurPage != page0) {
            pp->CurPage = page0;
            UpdatePageVars();
        }
        // A later subreport goes over the pages an earlier one made.
        pp->AddPageMode = apWriteOver;
        CurColumn = column0;
        FPageCurX = pageX0 + left;
        CurX = x0 + left;
        CurY = top0 + top;
        RunDataBands(s->Page()->SubBands);
        // Compares page first, then column, then height: column 2 at 50 is further than column 1
        // at 900.
        if (pp->CurPage > bestPage || (pp->CurPage == bestPage && (CurColumn > bestColumn ||
                                                                   (CurColumn == bestColumn && CurY > bestY)))) {
            bestPage = pp->CurPage;
            bestColumn = CurColumn;
            bestY = CurY;
        }
        if (FReport->Terminated) break;
    }
    if (pp->CurPage != bestPage) {
        pp->CurPage = bestPage;
        UpdatePageVars();
    }
    // Reached after a terminated run too, so the add mode and page offset are always put back.
    pp->AddPageMode = mode0;
    CurColumn = bestColumn;
    CurY = bestY;
    FPageCurX = pageX0;
    CurX = bestColumn == column0 ? x0 : pageX0 + ColumnX(bestColumn);
}

void TfrxEngine::RunSubreportsOnParent(TfrxBand* Band, const std::vector<TfrxSubreport*>& Subs) {
    for (TfrxSubreport* s : Subs) {
        const Extended savedX = CurX, savedY = CurY, savedPageX = FPageCurX;
        TfrxNullBand* savedOut = FOutputTo;
        // Counted before the output band below becomes a child as well. A negative count means
        // none is recorded, so a second subreport keeps the first count and its views are dropped
        // too.
        if (Band->State().OriginalObjectsCount < 0) {
            Band->EditState().OriginalObjectsCount = static_cast<int>(Band->Children().size());
            FAppendedTo.insert(Band);
        }
        auto* out = TfrxComponent::Create<TfrxNullBand>(Band);
        struct TRestore {
            TfrxEngine* E;
            TfrxNullBand* Out;
            TfrxNullBand* SavedOut;
            Extended X, Y, PageX;
            ~TRestore() {
                E->CurX = X;
                E->CurY = Y;
                E->FPageCurX = PageX;
                E->FOutputTo = SavedOut;
                // The entry is keyed by the band's pointer and must go before the band is freed.
                E->FBandInfo.erase(Out);
                Out->Free();
            }
        } restore{this, out, savedOut, savedX, savedY, savedPageX};
        FOutputTo = out;
        // From here positions are relative to the band, not the page.
        CurX = s->Left();
        CurY = s->Top();
        FPageCurX = s->Left();
        RunDataBands(s->Page()->SubBands);
        // The copies already stand where they print on the band.
        const std::vector<TfrxComponent*> views = out->Children();
        // Walks a copy of the list, since SetParent changes the children of the output band.
        for (TfrxComponent* c : views) {
            if (dynamic_cast<TfrxSubreport*>(c) || !dynamic_cast<TfrxView*>(c)) continue;
            c->SetParent(Band);
            // Keeps the computed height; SplitBand, for one, would otherwise stretch an
            // smMaxHeight view to the part's height.
            if (auto* st = dynamic_cast<TfrxStretcheable*>(c)) st->StretchMode = smDontStretch;
        }
        if (FReport->Terminated) break;
    }
}

// Creates an object of the source's run-time class; returns null when the class is not known or
// can't be created, which callers must check.
TfrxComponent* TfrxEngine::CopyView(TfrxComponent* Source, TfrxComponent* Parent) {
    const TClassInfo* cls = ClassInfoOf(*Source);
    TfrxComponent* copy = cls ? TfrxComponent::CreateByClass(*cls, Parent) : nullptr;
    if (!copy) return nullptr;
    copy->Assign(Source);
    copy->SetFont(Source->Font());
    if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(copy)) {
        // The copy shows the text as computed, not the field again.
        memo->DataField.clear();
        memo->SetDataSet(nullptr);
        memo->ForgetReference("DataSet");
        memo->SetText(static_cast<TfrxCustomMemoView*>(Source)->Text());
    }
    return copy;
}

void TfrxEngine::CopyToOutputBand(TfrxBand* Band) {
    const Extended x = Band->Left(), y = Band->Top();
    for (TfrxComponent* c : Band->Children()) {
        if (!c->Visible() || dynamic_cast<TfrxSubreport*>(c) || !dynamic_cast<TfrxView*>(c)) continue;
        if (TfrxComponent* copy = CopyView(c, FOutputTo)) {
            // The band's offset is added in: an object at 10 on a band at 50 lands at 60.
            copy->SetLeft(x + c->Left());
            copy->SetTop(y + c->Top());
        }
    }
}

// Appended views stand behind the band's own objects, so cutting the list back to the recorded
// count removes just them: with 5 of 8 its own, the last three are freed from the end.
void TfrxEngine::DropAppendedObjects(TfrxBand* Band) {
    if (Band == FVMasterBand) {
        FVMasterBand = nullptr;
        Band->AllowSplit = FVMasterAllowSplit;
    }
    if (Band->State().OriginalObjectsCount < 0) return;
    const auto own = static_cast<size_t>(Band->State().OriginalObjectsCount);
    // Reset so that the next on-parent run counts afresh.
    Band->EditState().OriginalObjectsCount = -1;
    while (Band->Children().size() > own) Band->Children().back()->Free();
}
