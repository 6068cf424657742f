// The engine's band work: the band tree of a page, shift lists, data band
// runs with groups, and showing, placing, computing and releasing a band.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/exception.h"
#include "report/engine/frx_aggregate.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Positions as a sorted string list orders them: two decimals, right-aligned.
std::string PositionKey(Extended v) {
    // Padding to nine characters makes text order match number order: 9.5 becomes "     9.50" and
    // sorts before "    10.00", because a space sorts before a digit. Positions that round to the
    // same two decimals get equal keys, which BuildBandTree treats as one position.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%9.2f", static_cast<double>(v));
    return buf;
}

// Ranges that only touch do not overlap, and the tolerance absorbs rounding: 0 to 10 and 10 to 20
// give false, because 10 is not below 9.9999.
bool Overlap(Extended s1, Extended e1, Extended s2, Extended e2) {
    return s2 < e1 - 0.0001L && e2 > s1 + 0.0001L;
}

// A value read once as an integer and once as a float is the same group.
bool SameGroupValue(const Variant& a, const Variant& b) {
    // Only two scalars of different types reach the converting comparison.
    if (a.Type() == b.Type() || a.IsArray() || b.IsArray()) return a == b;
    try {
        return VarSameValue(a, b);
    } catch (const std::exception&) {
        // Values that cannot be converted to each other count as different, so the group changes
        // instead of the run failing.
        return false;
    }
}

// The absolute edges of an object while shift lists are built. Obj is null for the box that stands
// for the band itself.
struct TBox {
    TfrxReportComponent* Obj;
    Extended L, T, R, B;
};

}  // namespace

// Fills the band's entry on first use and returns the stored one afterwards, so objects added to
// the band later are not in Objects. The reference stays valid while entries for other bands are
// added, because unordered_map does not move its elements; PlaceBand relies on this while it shows
// further bands.
TfrxEngine::TBandInfo& TfrxEngine::Info(TfrxBand* Band) {
    auto it = FBandInfo.find(Band);
    if (it != FBandInfo.end()) return it->second;
    TBandInfo& bi = FBandInfo[Band];
    bi.Kind = Band->BandNumber();
    bi.IsData = dynamic_cast<TfrxDataBand*>(Band) != nullptr;
    bi.IsNull = dynamic_cast<TfrxNullBand*>(Band) != nullptr;
    for (TfrxComponent* c : Band->Children()) {
        auto* rc = dynamic_cast<TfrxReportComponent*>(c);
        if (!rc) continue;
        TObjectInfo oi{rc, dynamic_cast<TfrxView*>(rc), dynamic_cast<TfrxStretcheable*>(rc),
                       dynamic_cast<TfrxCustomMemoView*>(rc)};
        // Lets ResetSuppressed and RestoreSuppressed return at once for bands without such memos.
        if (oi.Memo && oi.Memo->SuppressRepeated) bi.HasSuppressed = true;
        bi.IndexOf[rc] = bi.Objects.size();
        bi.Objects.push_back(oi);
    }
    return bi;
}

// --- the band tree ---

void TfrxEngine::BuildBandTree(TfrxReportPage* Page, bool Vertical) {
    // Works in passes over the bands sorted by position: groups are linked and taken out, then
    // headers and footers are tied to their data bands, and what remains is nested by level. Each
    // pass relies on the earlier ones having removed their bands from the list.
    TfrxReport* r = FReport;
    // Alignment can move bands, so it has to come before their positions are read.
    Page->AlignChildren();
    std::vector<TfrxBand*>& top = Vertical ? Page->VSubBands : Page->SubBands;
    top.clear();
    std::vector<std::pair<std::string, TfrxBand*>> keyed;
    for (TfrxComponent* c : Page->Children()) {
        auto* b = dynamic_cast<TfrxBand*>(c);
        if (!b || b->Vertical != Vertical) continue;
        MakeShiftLists(b);
        TfrxBand::TBandState& state = b->EditState();
        state.SubBands.clear();
        state.Header = state.Footer = state.Group = nullptr;
        state.HasVObjects = false;
        // A data band with a row count but no data set gets a counting data set of its own. A
        // RowCount of 5 then runs through the same loop in RunDataBands as real data, and the
        // hasData test below accepts the band.
        if (auto* db = dynamic_cast<TfrxDataBand*>(b); db && !db->DataSet() && db->RowCount() > 0) {
            auto ds = std::make_unique<TfrxUserDataSet>();
            ds->RangeEnd = reCount;
            ds->RangeEndCount = db->RowCount();
            ds->SetReportRef(r);
            db->VirtualDataSet = std::move(ds);
            db->SetDataSet(db->VirtualDataSet.get());
            db->VirtualDataSet->AttachSource();
            FVirtualBands.push_back(db);
        }
        const int kind = Kind(b);
        // Only the kinds linked below take part: 4 and 5 are headers and footers, 6 to 11 data
        // levels, 12 and 13 group headers and footers. Vertical bands are ordered from left to
        // right instead of from top to bottom.
        if (kind >= 4 && kind <= 13) keyed.emplace_back(PositionKey(Vertical ? b->Left() : b->Top()), b);
    }
    if (!Vertical) {
        MoveVerticalObjects(Page);
        CheckSubreports(Page);
    }
    // Of two bands at one position only the first takes part.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The sort is stable, so among equal keys the band that comes first among the page's children
    // is kept.
    std::vector<TfrxBand*> list;
    for (size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i].first != keyed[i - 1].first) list.push_back(keyed[i].second);

    auto kindAt = [&](size_t i) { return Kind(list[i]); };
    auto isData = [&](size_t i) { return kindAt(i) >= 6 && kindAt(i) <= 11; };
    const size_t n = list.size();
    std::vector<bool> gone(n, false);

    // Groups: chains of headers and the data band after them.
    for (size_t i = 0; i < n;) {
        if (kindAt(i) != 12) {
            ++i;
            continue;
        }
        // The first header of a chain holds the whole chain, itself included. For headers G1, G2
        // and data band D, G1.SubBands becomes G1, G2 and D.Group becomes G1. Other bands between
        // the chain and its data band are passed over.
        TfrxBand* first = list[i];
        size_t j = i;
        while (j < n && kindAt(j) == 12) first->EditState().SubBands.push_back(list[j++]);
        size_t k = j;
        while (k < n && !isData(k)) ++k;
        if (k < n) list[k]->EditState().Group = first;
        else r->AddError(AnsiString(msg::frxNoDataBandForGroup) + " " + first->Name());
        i = j;
    }
    // A group footer takes the nearest header above it that has no footer yet. With G1, G2, D, F2,
    // F1, the footer F2 takes G2, then F1 finds G2 paired and takes G1.
    std::vector<bool> paired(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (kindAt(i) != 13) continue;
        for (size_t j = i; j-- > 0;)
            if (kindAt(j) == 12 && !paired[j]) {
                paired[j] = true;
                list[j]->EditState().Footer = list[i];
                gone[i] = gone[j] = true;
                break;
            }
    }
    // A group header may do without a footer and leaves the list quietly; a footer without a
    // header is an error.
    for (size_t i = 0; i < n; ++i) {
        if (gone[i]) continue;
        if (kindAt(i) == 12) gone[i] = true;
        else if (kindAt(i) == 13) {
            gone[i] = true;
            r->AddError(AnsiString(msg::frxNoGroupHeader) + " " + list[i]->Name());
        }
    }
    // With the group bands gone, a data header and its data band become neighbours even when group
    // headers stood between them. Header, group header, data, group footer, footer shrinks to
    // header, data, footer.
    std::vector<TfrxBand*> rest;
    for (size_t i = 0; i < n; ++i)
        if (!gone[i]) rest.push_back(list[i]);

    // Headers and footers next to their data bands.
    const size_t m = rest.size();
    std::vector<bool> used(m, false);
    auto kindOf = [&](size_t i) { return Kind(rest[i]); };
    // Only direct neighbours are tied, so of two headers in a row above a data band the upper one
    // stays unused and is reported below.
    for (size_t i = 0; i < m; ++i) {
        const int k = kindOf(i);
        if (k < 6 || k > 11) continue;
        if (i > 0 && kindOf(i - 1) == 4) {
            rest[i]->EditState().Header = rest[i - 1];
            used[i - 1] = true;
        }
        if (i + 1 < m && kindOf(i + 1) == 5) {
            rest[i]->EditState().Footer = rest[i + 1];
            used[i + 1] = true;
        }
    }
    std::vector<TfrxBand*> data;
    for (size_t i = 0; i < m; ++i) {
        const int k = kindOf(i);
        if (k == 4 || k == 5) {
            if (!used[i]) r->AddError(AnsiString(msg::frxUnconnectedBand) + " " + rest[i]->Name());
        } else {
            data.push_back(rest[i]);
        }
    }

    // Masters collect their details, details their sub-details.
    std::vector<bool> taken(data.size(), false);
    // The cast holds because data contains only kinds 6 to 11 by now.
    auto hasData = [](TfrxBand* b) { return static_cast<TfrxDataBand*>(b)->DataSet() != nullptr; };
    // Takes the bands one level below the collector and lets each gather its own details first.
    // The position p is shared by all levels of the recursion. For kinds 6, 7, 8, 7 the master
    // takes the first 7, that one takes the 8 and returns at the second 7, which the master then
    // takes.
    std::function<void(TfrxBand*, size_t&)> collect = [&](TfrxBand* collector, size_t& p) {
        const int own = Kind(collector);
        while (p < data.size()) {
            TfrxBand* c = data[p];
            const int k = Kind(c);
            if (k <= own) return;
            // A band that skips a level, such as kind 8 directly under 6, is passed over here and
            // stays untaken, so it is reported at the end.
            if (k != own + 1) {
                ++p;
                continue;
            }
            taken[p] = true;
            ++p;
            // Without a data set the band counts as correctly placed but is not linked to its
            // collector, so neither it nor the details gathered under it will run.
            if (hasData(c)) collector->EditState().SubBands.push_back(c);
            if (k != 11) collect(c, p);
        }
    };
    for (size_t p = 0; p < data.size();) {
        if (Kind(data[p]) != 6) {
            ++p;
            continue;
        }
        TfrxBand* master = data[p];
        taken[p] = true;
        ++p;
        if (hasData(master)) top.push_back(master);
        collect(master, p);
    }
    // What is left untaken has no band of the next higher level above it. Bands without a data set
    // are left out without an error.
    for (size_t i = 0; i < data.size(); ++i)
        if (!taken[i] && hasData(data[i]))
            r->AddError(AnsiString(msg::frxIncorrectBandPosition) + " " + data[i]->Name());
}

// Gives each object the list of objects right below it that it pushes down when it grows, and
// gives the band the topmost ones as starting points for ApplyShifts. The lists are built once per
// band, from the positions in the template.
void TfrxEngine::MakeShiftLists(TfrxBand* Band) {
    if (Band->State().ShiftListsMade) return;
    Band->EditState().ShiftListsMade = true;
    Band->ClearShift();
    std::vector<std::pair<std::string, TBox>> keyed;
    for (TfrxComponent* c : Band->Children()) {
        auto* rc = dynamic_cast<TfrxReportComponent*>(c);
        if (!rc) continue;
        rc->ClearShift();
        const Extended l = rc->AbsLeft(), t = rc->AbsTop();
        keyed.push_back({PositionKey(rc->Top()), TBox{rc, l, t, l + rc->Width(), t + rc->Height()}});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TBox> boxes;
    // The band's own box is a strip that ends one unit above the band's top, so an object at Top 0
    // still lies fully below it and can become a starting point.
    const Extended bt = Band->AbsTop() - 2, bl = Band->AbsLeft() - Band->Left();
    boxes.push_back(TBox{nullptr, bl, bt, bl + Band->Width(), bt + 1});
    for (auto& k : keyed) boxes.push_back(k.second);
    for (size_t a = 0; a < boxes.size(); ++a) {
        const TBox& A = boxes[a];
        for (size_t b = a + 1; b < boxes.size(); ++b) {
            const TBox& B = boxes[b];
            // A can push B only if B starts lower, the two do not overlap vertically and they
            // share some width.
            if (Overlap(A.T, A.B, B.T, B.B) || !(A.T < B.T) || !Overlap(A.L, A.R, B.L, B.R)) continue;
            const Extended cl = std::max(A.L, B.L), cr = std::min(A.R, B.R);
            bool blocked = false;
            // An object lying between A and B in their shared width takes over the push. With A at
            // 0 to 10, C at 20 to 30 and B at 40 to 50 in the same columns, A lists C and C lists
            // B, but A does not list B, so the growth reaches B through C.
            for (size_t c = a + 1; c < b && !blocked; ++c) {
                const TBox& C = boxes[c];
                blocked = !Overlap(C.T, C.B, A.T, A.B) && !Overlap(C.T, C.B, B.T, B.B) && Overlap(cl, cr, C.L, C.R);
            }
            if (blocked) continue;
            (A.Obj ? A.Obj : Band)->AddShiftChild(B.Obj);
        }
    }
}

void TfrxEngine::ApplyShifts(TfrxBand* Band, TBandInfo& BI) {
    // The tops are noted before anything moves, since new tops are worked out from them and not
    // from positions that have already shifted.
    for (TObjectInfo& oi : BI.Objects) {
        oi.OrigTop = oi.Obj->Top();
        oi.Moved = oi.Passed = 0;
        oi.Visited = false;
    }
    ApplyShiftsFrom(BI, Band->ShiftChildren(), nullptr, 0);
    // The growth has been handed down, so it is cleared and cannot be counted again on the next
    // row.
    for (TObjectInfo& oi : BI.Objects) oi.Obj->SetShiftAmount(0);
}

// An object below two that grew moves once, by the larger push.
void TfrxEngine::ApplyShiftsFrom(TBandInfo& BI, const std::vector<TfrxReportComponent*>& Children,
                                 TfrxReportComponent* Parent, Extended S) {
    // S is the push arriving from above. Each object works out how far it moves itself and how
    // much it passes to the objects below, which includes its own growth.
    for (TfrxReportComponent* c : Children) {
        auto it = BI.IndexOf.find(c);
        if (it == BI.IndexOf.end()) continue;
        TObjectInfo& oi = BI.Objects[it->second];
        const TfrxShiftMode mode = oi.View ? oi.View->ShiftMode : smAlways;
        Extended moved = 0, pass = 0;
        switch (mode) {
        // If an object grew by 10 and the one below it by 5, the lower one moves by 10 and passes
        // 15 on.
        case smAlways:
            moved = S;
            pass = S + c->ShiftAmount();
            break;
        // The object stays where it is, but those below it still receive the push.
        case smDontShift:
            pass = S + c->ShiftAmount();
            break;
        case smWhenOverlapped:
            if (!Parent) {
                pass = c->ShiftAmount();
            } else {
                // The parent's current bottom is compared with this object's original top. With
                // the parent now ending at 30, an object at 20 moves by 10, while one at 40 stays
                // and passes on only its own growth.
                const Extended bottom = Parent->Top() + Parent->Height();
                if (oi.OrigTop >= bottom) {
                    pass = c->ShiftAmount();
                } else {
                    moved = bottom - oi.OrigTop;
                    pass = moved + c->ShiftAmount();
                }
            }
            break;
        }
        // Another path into the same object matters only if it brings a larger push; otherwise the
        // objects below have already had theirs.
        if (oi.Visited && moved <= oi.Moved && pass <= oi.Passed) continue;
        oi.Visited = true;
        oi.Moved = std::max(oi.Moved, moved);
        oi.Passed = std::max(oi.Passed, pass);
        // Setting the top from OrigTop keeps repeated visits from adding up.
        c->SetTop(oi.OrigTop + oi.Moved);
        ApplyShiftsFrom(BI, c->ShiftChildren(), c, oi.Passed);
    }
}

// --- data bands ---

void TfrxEngine::RunDataBands(const std::vector<TfrxBand*>& Bands) {
    // Runs each band over its data set and calls itself for the detail bands of each printed row,
    // so a detail's data set starts again from its first record under each master row.
    if (Bands.empty()) return;
    TfrxReport* r = FReport;
    if (r->OnProcessMessages && !r->EngineOptions()->EnableThreadSafe) r->OnProcessMessages();
    if (r->Terminated) return;
    Extended rowStartY = CurY;
    int footerStart = 0, keepFooterPos = 0;
    for (TfrxBand* band : Bands) {
        auto* b = static_cast<TfrxDataBand*>(band);
        TfrxDataSet* ds = b->DataSet();
        if (!ds) continue;
        ds->First();
        b->EditState().Line = 1;
        b->EditState().LineThrough = 1;
        if (b->Columns > 1) StartBandColumns(b);
        ResetSuppressed(b);
        bool first = true;
        while (!ds->Eof()) {
            // A row that fails this test prints nothing, does not raise the line numbers and
            // leaves first set. The header therefore comes with the first row that prints, and a
            // run without one shows neither header nor footer.
            if (HasPrintableData(b->State().SubBands, false, b->PrintIfDetailEmpty)) {
                if (first) {
                    // Keeping starts before the header and ends after the first row is shown, so
                    // the two move to a new page together.
                    if (b->KeepHeader && b->State().Header) {
                        if (FIsFirstBand) FIsFirstBand = !FTitlePrinted;
                        FKeepHeader = !FIsFirstBand;
                        StartKeep(b);
                    }
                    if (b->State().Header) {
                        // A data header is never marked as kept: keep header decides for it.
                        if (b->State().Header->ReprintOnNewPage)
                            FHeaderList.AddItem(b->State().Header, FPageCurX, false);
                        FHeaderKeepSerial[b->State().Header] = FKeeping ? FKeepSerial : -1;
                        ShowBand(b->State().Header);
                    }
                    if (b->KeepTogether) StartKeep(b);
                } else if (!b->State().Group && b->KeepTogether) {
                    // Without a group, each row is kept together with its details and released at
                    // the end of the loop pass. With a group, keeping begins at the first row and
                    // lasts until after the footers.
                    StartKeep(b);
                }
                if (b->State().Group) {
                    if (first) ShowGroupHeaders(b, 0, true);
                    else CheckGroupChange(b);
                }
                // Remembers where the latest row began, so that once the rows are done the footer
                // can be kept together with the last of them.
                if (b->KeepFooter) keepFooterPos = FPreviewPages->CurrentPosition();
                if (b->Columns > 1 && b->CurColumn() == 1) {
                    footerStart = FPreviewPages->CurrentPosition();
                    if (!FKeeping && !FRowKeeping) {
                        FAggregates->StartKeeping();
                        FRowKeeping = true;
                    }
                }
                rowStartY = CurY;
                SetLine(b->State().Line, b->State().LineThrough);
                ShowBand(b);
                FKeepHeader = false;
                if (first && b->KeepHeader && b->State().Header) EndKeep(b);
                // Added after the band is shown and removed after its details, so only the groups
                // of detail bands carry this row in their drill-down names. It holds the row's
                // number before the counters go up.
                FBandNames.emplace_back(b, b->State().LineThrough);
                ++b->EditState().Line;
                ++b->EditState().LineThrough;
                BandColumnStep(b, footerStart, rowStartY);
                const bool outlined = AddBandOutline(b);
                RunDataBands(b->State().SubBands);
                FBandNames.pop_back();
                if (outlined) OutlineUp(b);
                FIsFirstBand = false;
                if (b->FooterAfterEach) ShowBand(b->State().Footer);
                first = false;
            }
            if (!b->State().Group && b->KeepTogether) EndKeep(b);
            ds->Next();
            // Line already points at the next row: with a RowCount of 3 and no groups it is 4
            // after the third row, which ends the loop.
            if ((b->RowCount() > 0 && b->RowCount() < b->State().Line) || r->Terminated) break;
        }
        if (b->Columns > 1) {
            // Pretending to stand in the last column makes the step complete a row of columns that
            // was only partly filled.
            b->SetCurColumn(b->Columns);
            BandColumnStep(b, footerStart, rowStartY);
        }
        if (!first) {
            if (b->State().Group) ShowGroupFooters(b, 0);
            // While bands are still kept, the header leaves the list before the footer is shown,
            // so a break caused by the footer does not find it there.
            if (FKeeping) FHeaderList.RemoveItem(b->State().Header);
            if (!b->FooterAfterEach) {
                if (b->KeepFooter) StartKeep(b, keepFooterPos);
                FKeepFooter = true;
                // The flag is cleared even when showing the footer throws.
                struct TRestore {
                    bool& Flag;
                    ~TRestore() { Flag = false; }
                } restore{FKeepFooter};
                ShowBand(b->State().Footer);
                if (b->KeepFooter) EndKeep(b);
            }
            // Removed only after the footer, so that a page break at the footer can still reprint
            // the header.
            FHeaderList.RemoveItem(b->State().Header);
            if (b->State().Group && b->KeepTogether) EndKeep(b);
        }
        if (r->Terminated) break;
        FIsFirstBand = false;
    }
}

Variant TfrxEngine::GroupCondition(TfrxGroupHeader* Header) {
    // A condition that is empty or only spaces gives Null and is not evaluated.
    if (Header->Condition.find_first_not_of(' ') == AnsiString::npos) return Variant::Null();
    FReport->CurObject = Header->Name();
    return FReport->Calc(Header->Condition);
}

// Vertical runs keep their own header list and have no outline, keeping or
// band columns; otherwise the group rules are the same.
void TfrxEngine::ShowGroupHeaders(TfrxDataBand* Band, int Level, bool Reset, bool Vertical) {
    // A copy of the chain, so the loops do not depend on the header's SubBands staying unchanged
    // while bands are shown.
    const std::vector<TfrxBand*> chain = Band->State().Group->State().SubBands;
    const int n = static_cast<int>(chain.size());
    for (int i = Level; i < n; ++i) {
        TfrxBand* g = chain[static_cast<size_t>(i)];
        if (Reset) {
            g->EditState().Line = 1;
            g->EditState().LineThrough = 1;
            ResetSuppressed(g);
        } else {
            // The changed level counts up and the next inner one is set to 0, which its own turn
            // raises to 1. With G1 at 2 and G2 at 4, a change at level 0 gives 3 and 1.
            // LineThrough keeps counting across the outer groups.
            ++g->EditState().Line;
            if (i + 1 < n) chain[static_cast<size_t>(i + 1)]->EditState().Line = 0;
            ++g->EditState().LineThrough;
        }
    }
    // Has to follow the numbering, since drill-down names contain LineThrough, and come before the
    // bands are shown, since it sets their visibility.
    ApplyDrillDown(Band);
    for (int i = Level; i < n; ++i) {
        auto* g = static_cast<TfrxGroupHeader*>(chain[static_cast<size_t>(i)]);
        SetLine(g->State().Line, g->State().LineThrough);
        // The value of the record that opens the group; CheckGroupChange compares later rows with
        // it.
        g->EditState().LastValue = GroupCondition(g);
        if (Vertical) {
            ShowBand(g);
            if (g->ReprintOnNewPage) FVHeaderList.AddItem(g, 0, false);
            continue;
        }
        if (g->KeepTogether) StartKeep(g);
        ShowBand(g);
        AddBandOutline(g);
        // Listed only after it has been shown, so a page break made while placing the header does
        // not also reprint it from the list.
        if (g->ReprintOnNewPage) FHeaderList.AddItem(g, FPageCurX, FKeeping);
    }
}

void TfrxEngine::CheckGroupChange(TfrxDataBand* Band, bool Vertical) {
    ApplyDrillDown(Band);
    const std::vector<TfrxBand*>& chain = Band->State().Group->State().SubBands;
    int level = -1;
    // The outermost changed level decides, and the levels inside it restart with it. For country
    // and city, a new country closes both groups, a new city only the inner one.
    for (size_t i = 0; i < chain.size(); ++i) {
        auto* g = static_cast<TfrxGroupHeader*>(chain[i]);
        if (!SameGroupValue(GroupCondition(g), g->State().LastValue)) {
            level = static_cast<int>(i);
            break;
        }
    }
    if (level < 0) return;
    // The unfinished row of columns is completed before the footers, which would otherwise be
    // placed beside it.
    if (!Vertical && Band->Columns > 1) {
        Band->SetCurColumn(Band->Columns);
        BandColumnStep(Band, -1, CurY);
    }
    TfrxDataSet* ds = Band->DataSet();
    bool prior = true;
    // The data set already stands on the first record of the new group. Stepping back lets the
    // footers see the last record of the old one, and Next returns before the new headers are
    // shown. If stepping back throws, the footers use the current record and Next is skipped.
    try {
        ds->Prior();
    } catch (const std::exception&) {
        prior = false;
    }
    ShowGroupFooters(Band, level, Vertical);
    if (prior) ds->Next();
    ShowGroupHeaders(Band, level, false, Vertical);
    // Line restarts within the new group while LineThrough continues.
    Band->EditState().Line = 1;
    ResetSuppressed(Band);
}

void TfrxEngine::ShowGroupFooters(TfrxDataBand* Band, int Level, bool Vertical) {
    const std::vector<TfrxBand*> chain = Band->State().Group->State().SubBands;
    // Footers run from the innermost group outwards, the reverse of the headers.
    for (int i = static_cast<int>(chain.size()) - 1; i >= Level; --i) {
        TfrxBand* g = chain[static_cast<size_t>(i)];
        if (auto* f = static_cast<TfrxGroupFooter*>(g->State().Footer)) {
            // Line is the number of the next row, so it is 2 after a single record and 3 after
            // two. A hidden footer never reaches PlaceBand, which would clear its totals, so they
            // are cleared here and do not run on into the next group.
            if (f->HideIfSingleDataRecord && Band->State().Line < 3) FAggregates->ResetBand(f);
            else ShowBand(f);
        }
        if (Vertical) {
            FVHeaderList.RemoveItem(g);
            continue;
        }
        OutlineUp(g);
        FHeaderList.RemoveItem(g);
        if (g->KeepTogether) EndKeep(g);
    }
}

void TfrxEngine::ApplyDrillDown(TfrxDataBand* Band) {
    const std::vector<TfrxBand*>& chain = Band->State().Group->State().SubBands;
    if (chain.empty()) return;
    auto* first = static_cast<TfrxGroupHeader*>(chain[0]);
    for (size_t i = 0; i < chain.size(); ++i) {
        auto* g = static_cast<TfrxGroupHeader*>(chain[i]);
        if (!g->DrillDown) continue;
        // The name is made of the outer rows and the group's own number: under row 2 of Master1,
        // the third GH1 is called "Master1.2.GH1.3".
        AnsiString name;
        for (const auto& [band, row] : FBandNames) name += band->Name() + "." + IntToStr(row) + ".";
        name += g->Name() + "." + IntToStr(g->State().LineThrough);
        g->DrillName = name;
        const bool listed = std::find(DrillDownList.begin(), DrillDownList.end(), name) != DrillDownList.end();
        // A listed name reverses the default: a group that starts collapsed opens when listed, and
        // one that starts expanded closes.
        const bool expanded = listed != g->ExpandDrillDown;
        if (g->Child() && !first->ShowChildIfDrillDown) g->Child()->SetVisible(expanded);
        for (size_t j = i + 1; j < chain.size(); ++j) {
            chain[j]->SetVisible(expanded);
            if (chain[j]->State().Footer) chain[j]->State().Footer->SetVisible(expanded);
        }
        Band->SetVisible(expanded);
        if (g->State().Footer && !g->ShowFooterIfDrillDown) g->State().Footer->SetVisible(expanded);
        // A collapsed group hides what lies inside it. Going on to an inner group that is expanded
        // would make the data band visible again.
        if (!expanded) break;
    }
}

// --- showing a band ---

void TfrxEngine::ShowBand(const AnsiString& BandClass) {
    if (!FPage) return;
    for (TfrxComponent* c : FPage->Children())
        if (auto* b = dynamic_cast<TfrxBand*>(c); b && SameText(b->ClassName(), BandClass)) {
            ShowBand(b);
            return;
        }
}

void TfrxEngine::ShowBand(TfrxBand* Band) {
    // Null is allowed, so callers can pass a header or footer that the band may not have.
    if (!Band) return;
    const bool keepChild = Band->KeepChild;
    if (keepChild) StartKeep(Band);
    PlaceBand(Band);
    const bool isData = IsDataBand(Band);
    TfrxBand* child = Band->Child();
    // For a data band in columns, the child is left out while the band stands beyond its first
    // column. Since the child goes through ShowBand as well, its own child follows in turn.
    if (child && (Band->Visible() || Band->PrintChildIfInvisible) &&
        !(isData && static_cast<TfrxDataBand*>(Band)->CurColumn() > 1))
        ShowBand(child);
    // The row's values are added below only once the band has its place, so a page that ends while
    // placing it closes without them.
    if (keepChild) EndKeep(Band);
    // A vertical column totals the data rows that cross it, not the headers or footers.
    if (isData && !(Band->Vertical && !IsDataBand(FVMasterBand))) FAggregates->AddValues(Band, CurVColumn);
}

void TfrxEngine::PlaceBand(TfrxBand* Band) {
    TBandInfo& bi = Info(Band);
    const int kind = bi.Kind;
    if (Band->State().HasVObjects && kind != 2) RunVerticalBands(Band);
    if (Band->Vertical) {
        PlaceVerticalBand(Band);
        return;
    }
    const bool isNull = bi.IsNull;
    // Data bands and group headers skip the page break on their first line, so a run does not open
    // with an empty page. Other bands break each time. There is no break while a page is being
    // opened or while output goes into another band.
    if (!FCallFromAddPage && Band->Visible() && Band->StartNewPage && !FOutputTo &&
        (!(bi.IsData || kind == 12) || Band->State().Line != 1)) {
        FStartNewPageBand = Band;
        if (kind == 12 && Band->ResetPageNumbers) FPreviewPages->RestartPageNumbers();
        struct TClear {
            TfrxBand*& Slot;
            ~TClear() { Slot = nullptr; }
        } clear{FStartNewPageBand};
        NewPage();
    }
    // The height is known only after the data is read and stretched, so this has to come before
    // the test for free space.
    ComputeBand(Band);
    // Set just before the release, so an exception thrown by ReleaseBand itself does not lead to a
    // second release.
    bool released = false;
    try {
        Band->EditState().PrintedHeight = Band->Height();
        bool output = true;
        // Rows of columns move whole, in the band column step.
        const bool multiColumn = bi.IsData && static_cast<TfrxDataBand*>(Band)->Columns > 1;
        // Page opening never breaks the page again: a header that does not
        // fit is placed where it is.
        if (Band->Visible() && !multiColumn && kind != 17 && !isNull && !FOutputTo && !FCallFromAddPage &&
            FreeSpace() < Band->Height()) {
            // A band too high even for an empty page is split although it does not allow it, since
            // moving it would not help. With a page height of 1000 and footers of 100, a band of
            // 950 is split, while one of 850 moves on whole.
            if ((Band->AllowSplit && !FKeeping) ||
                (Band->Height() > PageHeight() - FootersHeight() && !Band->State().HasVObjects)) {
                // A band split against its setting at least starts at the top of a new column,
                // unless it is the first row.
                if (!Band->AllowSplit && Band->State().LineThrough > 1 && !Band->StartNewPage) {
                    FCurBand = Band;
                    NewColumn();
                }
                if (FKeeping) EndKeep(Band);
                SplitBand(Band);
                output = false;
            } else {
                // The moved band will stand at the top of a new column, where a value left out as
                // a repeat would have nothing above it to refer to.
                if (!FKeeping) RestoreSuppressed(Band);
                if (!(kind == 14 && FCallFromPHeader)) {
                    FCurBand = Band;
                    NewColumn();
                }
            }
        }
        if (output) OutputBand(Band);
        released = true;
        ReleaseBand(Band);
    } catch (...) {
        // The template values go back before the exception travels on; a second failure during
        // that release is dropped so that the first one is reported.
        if (!released) {
            try {
                ReleaseBand(Band);
            } catch (...) {
            }
        }
        throw;
    }
    // The totals shown by this band start again from here.
    FAggregates->ResetBand(Band);
    if (Band->Visible()) RunSubreports(Band, false);
}

void TfrxEngine::OutputBand(TfrxBand* Band) {
    if (!Band->Visible()) return;
    TBandInfo& bi = Info(Band);
    if (!bi.IsNull) {
        auto* db = bi.IsData ? static_cast<TfrxDataBand*>(Band) : nullptr;
        // With several columns, Left already holds the column's offset within the row, so CurX is
        // added to it instead of replacing it.
        if (db && db->Columns > 1) Band->SetLeft(Band->Left() + CurX);
        else Band->SetLeft(CurX);
        Band->SetTop(CurY);
    }
    if (FOutputTo) {
        CopyToOutputBand(Band);
    } else if (!Band->State().HasVObjects || bi.Kind == 2) {
        // While a page is being opened, a band already on it is not added twice, yet CurY still
        // moves down by its height.
        if (!FCallFromAddPage || !FPreviewPages->HasBandOnPage(Band)) FPreviewPages->AddBand(Band);
    } else {
        OutputVerticalMaster(Band);
    }
    CurY += Band->Height();
}

void TfrxEngine::ComputeBand(TfrxBand* Band) {
    TfrxReport* r = FReport;
    TfrxEvaluator* ev = r->Evaluator();
    FCurBand = Band;
    MakeShiftLists(Band);
    TBandInfo& bi = Info(Band);
    const bool hosted = static_cast<bool>(ev->OnBeforePrint);
    r->CurObject = Band->Name();
    Band->BeforePrint();
    // Counts the objects whose state was saved, so a failure restores exactly those.
    size_t saved = 0;
    try {
        if (hosted || !Band->OnBeforePrint.empty()) ev->DoBeforePrint(Band);
        for (TObjectInfo& oi : bi.Objects) {
            TfrxReportComponent* c = oi.Obj;
            r->CurObject = c->Name();
            c->BeforePrint();
            ++saved;
            // Objects of a hidden band are still saved, because ReleaseBand restores them all, but
            // they get neither events nor data.
            if (!Band->Visible()) continue;
            // Objects without a handler skip the look-up of their event by name.
            if (hosted || !oi.View || !oi.View->OnBeforePrint.empty()) ev->DoBeforePrint(c);
            if (c->Visible()) {
                c->GetData();
                if (oi.View) ev->DoNotifyEvent(c, oi.View->OnAfterData);
            }
        }
        if (!Band->Visible()) return;
        bool grew = false;
        for (TObjectInfo& oi : bi.Objects) {
            if (!oi.Stretch || !oi.Obj->Visible() || oi.Stretch->StretchMode == smDontStretch) continue;
            const Extended h = oi.Memo ? oi.Memo->CalcHeight() : oi.Obj->Height();
            // Objects only grow here. One of height 20 that needs 35 gets a shift amount of 15,
            // which ApplyShifts hands to those below; one that needs less keeps its height.
            if (h > oi.Obj->Height()) {
                oi.Obj->SetShiftAmount(h - oi.Obj->Height());
                oi.Obj->SetHeight(h);
                grew = true;
            } else {
                oi.Obj->SetShiftAmount(0);
            }
        }
        if (grew) ApplyShifts(Band, bi);
        // Runs after the shifts, so the subreports find the objects at their final tops, and
        // before the height is measured.
        RunSubreports(Band, true);
        // Objects appended by subreports printed on the band count too.
        Extended bottom = 0;
        for (TfrxComponent* c : Band->Children()) bottom = std::max(bottom, c->Top() + c->Height());
        if (Band->Stretched) Band->SetHeight(bottom);
        // The loops above left the name of the last object here.
        r->CurObject = Band->Name();
        ev->DoNotifyEvent(Band, Band->OnAfterCalcHeight);
        // Can be done only now, because the lowest edge is not known until the other objects have
        // stretched and shifted.
        for (TObjectInfo& oi : bi.Objects)
            if (oi.Stretch && oi.Stretch->StretchMode == smMaxHeight) oi.Obj->SetHeight(bottom - oi.Obj->Top());
    } catch (...) {
        // What was saved goes back, so a failed row leaves the template as it was.
        for (size_t i = 0; i < saved; ++i) bi.Objects[i].Obj->AfterPrint();
        Band->AfterPrint();
        throw;
    }
}

void TfrxEngine::ReleaseBand(TfrxBand* Band) {
    TfrxReport* r = FReport;
    TfrxEvaluator* ev = r->Evaluator();
    TBandInfo& bi = Info(Band);
    const bool hosted = static_cast<bool>(ev->OnAfterPrint);
    if (Band->Visible())
        for (TObjectInfo& oi : bi.Objects) {
            if (!hosted && oi.View && oi.View->OnAfterPrint.empty()) continue;
            r->CurObject = oi.Obj->Name();
            ev->DoAfterPrint(oi.Obj);
        }
    // Restores the template values after the object events, so those handlers still see what was
    // printed. Hidden bands are restored too, since ComputeBand saved them.
    for (TObjectInfo& oi : bi.Objects) oi.Obj->AfterPrint();
    r->CurObject = Band->Name();
    if (hosted || !Band->OnAfterPrint.empty()) ev->DoAfterPrint(Band);
    Band->AfterPrint();
    DropAppendedObjects(Band);
}

// A band moved on by a break shows its suppressed repeated values again.
void TfrxEngine::RestoreSuppressed(TfrxBand* Band) {
    TBandInfo& bi = Info(Band);
    if (!bi.HasSuppressed) return;
    for (TObjectInfo& oi : bi.Objects)
        if (oi.Memo && oi.Memo->SuppressRepeated) oi.Memo->ResetSuppressed();
    if (Band->State().HasVObjects) return;
    // The first computation is undone before the second. Otherwise BeforePrint would save the
    // printed values and sizes as if they were the template's.
    ReleaseBand(Band);
    const int savedLine = FCurLine, savedLineThrough = FCurLineThrough;
    SetLine(Band->State().Line, Band->State().LineThrough);
    // Tells scripts that their handlers are running a second time for the same row.
    SecondScriptCall = true;
    struct TRestore {
        TfrxEngine* E;
        int Line, LineThrough;
        ~TRestore() {
            E->SecondScriptCall = false;
            E->SetLine(Line, LineThrough);
        }
    } restore{this, savedLine, savedLineThrough};
    ComputeBand(Band);
    // Values that reappear can make the band higher than it was at first.
    Band->EditState().PrintedHeight = Band->Height();
}

// Unlike RestoreSuppressed, this computes nothing again; it prepares the memos before the next row
// of a new run or group is computed.
void TfrxEngine::ResetSuppressed(TfrxBand* Band) {
    TBandInfo& bi = Info(Band);
    if (!bi.HasSuppressed) return;
    for (TObjectInfo& oi : bi.Objects)
        if (oi.Memo && oi.Memo->SuppressRepeated) oi.Memo->ResetSuppressed();
}

