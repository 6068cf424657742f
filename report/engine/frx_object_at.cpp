/*
 * Finds what the mouse points at on a prepared page and turns a hover or a click into a result
 * that the caller carries out. frxObjectAt scales each object's edges to preview pixels and walks
 * the page from its last object to its first, stopping at the first view hit. A click on a view
 * follows its link through Follow, which looks anchors up with frxFindAnchor, and then runs the
 * script event and the hook. Drill-down headers are settled after the walk, because a header
 * counts whether the band itself or a view on it was hit.
 */
#include "report/engine/frx_object_at.h"

#include <algorithm>
#include <cmath>

#include "platform/number_format.h"
#include "platform/variant.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "report/storage/xml_document.h"

namespace {

int RoundPx(Extended V) { return static_cast<int>(std::lround(static_cast<double>(V))); }

// Null for a group header that does not drill down as well as for any other component, so callers
// test one pointer.
TfrxGroupHeader* DrillHeader(TfrxComponent* C) {
    auto* g = dynamic_cast<TfrxGroupHeader*>(C);
    return g && g->DrillDown ? g : nullptr;
}

// "Hint|long text": the short part for the tool tip, the long one for the
// status line.
void SplitHint(const AnsiString& Hint, AnsiString& Short, AnsiString& Long) {
    // Without a bar, find gives npos and both parts take the whole hint. "Open|Opens the file"
    // gives "Open" and "Opens the file".
    const size_t bar = Hint.find('|');
    Short = Hint.substr(0, bar);
    Long = bar == AnsiString::npos ? Hint : Hint.substr(bar + 1);
}

}  // namespace

bool frxFindAnchor(TfrxPreviewPages& Pages, const AnsiString& Name, int& Page, int& Top) {
    TfrxXMLItem* anchors = Pages.Document()->Root()->FindItem("anchors");
    // Without an anchors element the loop starts at -1 and does not run.
    for (int i = anchors ? anchors->Count() - 1 : -1; i >= 0; --i) {
        TfrxXMLItem* a = anchors->Items(i);
        if (!SameText(a->Prop("text"), Name)) continue;
        int32_t p = 0, t = 0;
        // A matching anchor with a malformed number ends the search; an earlier one of the same
        // name is not tried. Page and Top stay untouched then.
        if (!TryStrToInt(a->Prop("page"), p) || !TryStrToInt(a->Prop("top"), t)) return false;
        Page = p;
        Top = t;
        return true;
    }
    return false;
}

namespace {

void Follow(TfrxPreviewPages& Pages, const AnsiString& URL, TfrxObjectAtResult& R, const TfrxObjectAtHooks& H) {
    if (URL.empty()) return;
    if (URL[0] == '@') {
        int32_t n = 0;
        if (!TryStrToInt(URL.substr(1), n)) return;
        // With 5 pages "@0" gives index 0 and "@99" index 4. The inner max keeps the bounds in
        // order when there are no pages.
        R.JumpPage = std::clamp(n, 1, std::max(1, Pages.Count())) - 1;
        R.JumpTop = 0;
    } else if (URL[0] == '#') {
        int page = 0, top = 0;
        if (frxFindAnchor(Pages, URL.substr(1), page, top) && page >= 0 && page < Pages.Count()) {
            R.JumpPage = page;
            R.JumpTop = top;
        }
    } else if (H.OpenURL) {
        H.OpenURL(AnsiToUtf8(URL));
    }
}

}  // namespace

TfrxObjectAtResult frxObjectAt(TfrxPreviewPages& Pages, int PageIndex, int X, int Y, TfrxMouseButton Button,
                               int Shift, Extended Scale, Extended OffsetX, Extended OffsetY, bool Click,
                               bool DblClick, int Cursor, const TfrxObjectAtHooks& Hooks) {
    TfrxObjectAtResult r;
    r.Cursor = Cursor;
    if (PageIndex < 0 || PageIndex >= Pages.Count() || Pages.Engine.Running) return r;
    TfrxReportPage* page = Pages.PageAt(PageIndex);
    if (!page) return r;
    // The index is 0-based, so odd indexes are the second, fourth and following even pages, whose
    // left and right margins change places.
    const bool mirror = page->MirrorMargins && PageIndex % 2 == 1;
    OffsetX += (mirror ? page->RightMargin : page->LeftMargin) * fr01cm * Scale;
    OffsetY += page->TopMargin * fr01cm * Scale;
    const int ox = RoundPx(OffsetX), oy = RoundPx(OffsetY);

    TfrxGroupHeader* drill = nullptr;
    const std::vector<TfrxComponent*> all = page->AllObjects();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TfrxComponent* c = *it;
        auto* v = dynamic_cast<TfrxView*>(c);
        const int x1 = RoundPx(c->AbsLeft() * Scale) + ox, y1 = RoundPx(c->AbsTop() * Scale) + oy;
        // The far edge is rounded from its own position, not from a rounded width, so objects that
        // touch share one edge pixel. The half-open test then gives that pixel to just one of
        // them.
        const int x2 = RoundPx((c->AbsLeft() + c->Width()) * Scale) + ox;
        const int y2 = RoundPx((c->AbsTop() + c->Height()) * Scale) + oy;
        const bool hit = X >= x1 && X < x2 && Y >= y1 && Y < y2;
        if (hit && DrillHeader(c)) drill = DrillHeader(c);
        if (!v || !hit) {
            // Views passed over ask for the hint to be hidden; a hit view with a hint of its own
            // takes that back below.
            if (v && v->ShowHint && Hooks.UseReportHints) r.HideHint = true;
            continue;
        }
        r.View = v;
        if (TfrxGroupHeader* g = DrillHeader(v->Parent())) drill = g;
        if (v->Cursor != crDefault) r.Cursor = v->Cursor;
        if (!v->URL.empty()) {
            r.LinkText = v->URL;
            if (v->Cursor == crDefault) r.Cursor = crHandPoint;
        }
        if (!v->Hint.empty() && v->ShowHint && Hooks.UseReportHints) {
            SplitHint(v->Hint, r.Hint, r.HintText);
            r.ShowHint = true;
            r.HideHint = false;
        }
        // A click on a drill-down header comes this way too, so neither the view's link nor its
        // click events run; the toggle after the loop is what the click does.
        if (!Click || drill) {
            if (Hooks.OnMouseOverObject) Hooks.OnMouseOverObject(v);
        } else {
            Follow(Pages, v->URL, r, Hooks);
            bool modified = false;
            if (TfrxReport* report = Pages.Report()) {
                const AnsiString& routine = DblClick ? v->OnPreviewDblClick : v->OnPreviewClick;
                if (!routine.empty()) {
                    Variant::Array params{Variant(static_cast<TObject*>(v)), Variant(static_cast<int32_t>(Button)),
                                          Variant(static_cast<int32_t>(Shift)), Variant(false)};
                    report->Evaluator()->DoParamEvent(routine, params, true);
                    // The fourth argument goes in as false and is read back after the call, which
                    // is how the script reports a change to the view.
                    if (params.size() > 3) modified = params[3].AsBoolean();
                }
            }
            const auto& hook = DblClick ? Hooks.OnDblClickObject : Hooks.OnClickObject;
            if (hook) hook(v, Button, Shift, modified);
            if (modified) {
                Pages.ReplacePage(PageIndex, page);
                r.Repaint = true;
            }
        }
        break;
    }
    if (drill) {
        r.Cursor = crHandPoint;
        if (Click && Button == mbLeft) {
            if (Hooks.DrillDown) {
                auto& list = *Hooks.DrillDown;
                // Toggles the name: a listed one is taken out, an unlisted one is added. The
                // report is asked for again in either case.
                auto at = std::find(list.begin(), list.end(), drill->DrillName);
                if (at == list.end()) list.push_back(drill->DrillName);
                else list.erase(at);
            }
            r.Reprepare = true;
        }
    }
    return r;
}
