// Splitting a band that does not fit: its objects are printed in parts,
// page after page, each stretchable one drawing the piece that fits.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_draw_text.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

constexpr Extended kEps = 0.0001L;
constexpr const char* kSplitStuck = "Band %s cannot be split: %s does not fit on a page";

struct TPending {
    TfrxReportComponent* Obj = nullptr;
    TfrxStretcheable* Stretch = nullptr;
    TfrxCustomMemoView* Memo = nullptr;
    Extended Full = 0;      // the height still to print
    Extended StartTop = 0;  // its top when the part began
    bool Moved = false;     // moved down already in this part
    TWideStrings Rest;      // a memo's text still to print
    bool RestGoesOn = false;  // the rest starts inside a paragraph
};

// Lays the memo's rest out in its current height, keeps what fits as its
// text and returns the free height below the kept lines (its whole height
// when nothing fits).
Extended DrawMemoPart(TPending& P) {
    TfrxCustomMemoView* m = P.Memo;
    TfrxDrawText& d = frxDrawTextOf(m);
    std::lock_guard<std::mutex> g(d.Lock());
    d.SetFont(m->GetFont());
    d.SetOptions(m->WordWrap, m->AllowHTMLTags, m->Rotation(), m->Wysiwyg, m->Clipped, m->WordBreak, m->RTLReading);
    d.SetGaps(m->ParagraphGap, m->CharSpacing, m->LineSpacing);
    const TfrxRect layout{0, 0, m->Width() - m->InsetX(), m->Height() - m->InsetY()};
    d.SetDimensions(1, 1, 1, TfrxRect{}, layout);
    d.SetUseDefaultCharset(m->UseDefaultCharset);
    const Extended unused = d.UnusedSpace();
    // Nothing left, or not a line's room: nothing drawn.
    if (P.Rest.Count() == 0 || unused <= 0 || layout.Bottom <= 0) {
        m->Memo()->Clear();
        return m->Height();
    }
    bool lastParaBreak = false;
    const bool more = d.CutText(P.Rest, P.RestGoesOn, lastParaBreak);
    m->FirstParaBreak = P.RestGoesOn;
    m->LastParaBreak = more && lastParaBreak;
    m->Memo()->SetText(d.GetInBoundsText());
    P.RestGoesOn = more && lastParaBreak;
    // A memo turned sideways measures its room across: never more than it has.
    return std::min(unused, m->Height());
}

bool Below(const TPending& Upper, const TPending& Lower) {
    const TfrxReportComponent* a = Upper.Obj;
    const TfrxReportComponent* b = Lower.Obj;
    if (b->Top() < a->Top() + a->Height() - kEps) return false;
    const Extended l = std::max(a->Left(), b->Left()), r = std::min(a->Left() + a->Width(), b->Left() + b->Width());
    return r - l > kEps;
}

void MoveBelow(std::vector<TPending>& Pending, size_t Of, Extended By) {
    for (size_t j = 0; j < Pending.size(); ++j) {
        TPending& p = Pending[j];
        if (j == Of || p.Moved || !Below(Pending[Of], p)) continue;
        p.Moved = true;
        p.Obj->SetTop(p.Obj->Top() + By);
    }
}

}  // namespace

void TfrxEngine::SplitBand(TfrxBand* Band) {
    TfrxReport* r = FReport;
    TBandInfo& bi = Info(Band);
    std::vector<TPending> pending;
    std::vector<TfrxReportComponent*> shown;
    struct TParaBreaks {
        TfrxCustomMemoView* Memo;
        bool First, Last;
    };
    std::vector<TParaBreaks> breaks;
    for (TObjectInfo& oi : bi.Objects) {
        if (!oi.Obj->Visible()) continue;
        shown.push_back(oi.Obj);
        if (dynamic_cast<TfrxSubreport*>(oi.Obj)) continue;
        TPending p;
        p.Obj = oi.Obj;
        p.Stretch = oi.Stretch;
        p.Memo = oi.Memo;
        p.Full = oi.Obj->Height();
        if (oi.Memo) {
            breaks.push_back({oi.Memo, oi.Memo->FirstParaBreak, oi.Memo->LastParaBreak});
            p.Rest = *oi.Memo->Memo();
            oi.Memo->FirstParaBreak = oi.Memo->LastParaBreak = false;
        }
        pending.push_back(std::move(p));
    }
    // The band's object list per part: the objects of other parts are hidden.
    for (TfrxReportComponent* c : shown) c->SetVisible(false);
    struct TRestore {
        std::vector<TfrxReportComponent*>& Shown;
        std::vector<TParaBreaks>& Breaks;
        ~TRestore() {
            for (TfrxReportComponent* c : Shown) c->SetVisible(true);
            for (auto& b : Breaks) {
                b.Memo->FirstParaBreak = b.First;
                b.Memo->LastParaBreak = b.Last;
            }
        }
    } restore{shown, breaks};

    FSplitPlace = TSplitPlace{};
    int idle = 0;
    while (!pending.empty()) {
        if (r->OnProcessMessages && !r->EngineOptions()->EnableThreadSafe) r->OnProcessMessages();
        if (r->Terminated) break;
        const Extended S = FreeSpace();
        const Extended emptyPage = PageHeight() - FootersHeight();
        // Twice without progress: what does not fit is cut at the page edge.
        const bool forceCut = idle > 0;
        bool drewPartly = false, left = false;
        std::vector<TfrxReportComponent*> part;
        for (TPending& p : pending) {
            p.StartTop = p.Obj->Top();
            p.Moved = false;
        }
        for (size_t i = 0; i < pending.size();) {
            TPending& p = pending[i];
            const Extended top = p.Obj->Top();
            // A memo with all its text printed goes on as a plain box.
            const bool stretch = p.Stretch && !(p.Memo && p.Rest.Count() == 0);
            if (p.Stretch && !stretch) p.Memo->Memo()->Clear();
            Extended needed = p.Obj->Height(), rest = 0;
            bool more = false;
            if (stretch) {
                p.Obj->SetHeight(S - top);
                if (top < S) rest = p.Memo ? DrawMemoPart(p) : 0;
                more = p.Memo && p.Rest.Count() > 0;
                needed = p.Full;
                // The rounding of the measured height is no reason for another part.
                if (p.Memo && !more && top < S && needed > S - top && needed - (S - top) < 1) needed = S - top;
            }
            if (top + needed <= S + kEps && !more) {
                if (stretch) p.Obj->SetHeight(std::max<Extended>(needed, 0));
                part.push_back(p.Obj);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                left = true;
                continue;
            }
            if (stretch) {
                if (top < S) {
                    MoveBelow(pending, i, rest);
                    if (std::fabs(rest - p.Obj->Height()) < kEps) {
                        p.Obj->SetTop(S);
                    } else {
                        part.push_back(p.Obj);
                        p.Full = p.Full - p.Obj->Height() + rest;
                        drewPartly = true;
                    }
                }
                ++i;
                continue;
            }
            if (top >= S) {
                ++i;
                continue;
            }
            if (p.Obj->Height() <= emptyPage && !forceCut) {
                MoveBelow(pending, i, S - top);
                p.Obj->SetTop(S);
                ++i;
                continue;
            }
            // Taller than a page (or stuck): cut at the page edge.
            part.push_back(p.Obj);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            left = true;
        }

        Extended height = 0;
        for (TfrxReportComponent* c : part) {
            c->SetVisible(true);
            height = std::max(height, c->Top() + c->Height());
        }
        if (pending.empty())
            for (TfrxReportComponent* c : part) {
                auto* v = dynamic_cast<TfrxView*>(c);
                if (v && v->Align == baBottom) c->SetTop(height - c->Height());
                auto* st = dynamic_cast<TfrxStretcheable*>(c);
                if (st && st->StretchMode == smMaxHeight) c->SetHeight(height - c->Top());
            }
        Band->SetHeight(height);
        if (!FSplitPlace.Band) {
            FSplitPlace.Band = Band;
            FSplitPlace.Page = FPreviewPages->CurPage;
            FSplitPlace.Column = CurColumn;
            FSplitPlace.X = CurX;
            FSplitPlace.Top = CurY;
        }
        OutputBand(Band);
        for (TfrxReportComponent* c : part) c->SetVisible(false);
        FCurBand = Band;
        if (pending.empty()) break;
        NewColumn();

        bool moved = false;
        for (TPending& p : pending) {
            Extended t = p.Obj->Top() - S;
            // Nothing printed: an object in reach starts the next part where it stood.
            if (p.Stretch && !drewPartly && !left && p.StartTop < S) t = p.StartTop;
            if (t < 0) t = 0;
            if (t < p.StartTop - kEps) moved = true;
            p.Obj->SetTop(t);
            if (p.Stretch) p.Obj->SetHeight(p.Full);
        }
        // Less than a unit of room moves nothing on in earnest.
        const bool room = S >= 1;
        idle = left || (room && (drewPartly || moved)) ? 0 : idle + 1;
        if (idle >= 2) {
            r->AddError(Format(kSplitStuck, {std::string_view(Band->Name()), std::string_view(pending[0].Obj->Name())}));
            r->Terminated = true;
            break;
        }
    }
    FSplitPlace.EndPage = FPreviewPages->CurPage;
    FSplitPlace.EndPosition = FPreviewPages->CurrentPosition();
}
