/*
 * Drives frxObjectAt with mouse positions over prepared pages and checks the result it hands back:
 * the view hit, the cursor, link and hint texts, the jump target, and whether to repaint or
 * prepare again. Each test first builds pages, mostly through MakeLinked, then probes a point
 * inside or below the memo. Hovering and clicking go through the same call and differ only in its
 * flags, so several tests make both calls to show which effects need a click. Other effects show
 * up through hooks, the drill-down name list or a variable of the report's script.
 */
#include "report/engine/frx_object_at.h"
#include "report/model/frx_evaluator.h"
#include "script/runtime/script.h"
#include "tests/report/engine/print_fixture.h"

namespace {

// The 10 mm margin is 37.8 pixels at 96 dpi, so the memo covers about x 38 to 238 and y 38 to 56
// on the page. That puts (60, 45) inside it and (60, 80) below it; moving the memo or the margins
// means choosing these points again.
class ObjectAtTest : public PrintTest {
protected:
    // Pages whose memo has this URL, hint and cursor.
    void MakeLinked(int Count, const AnsiString& URL, const AnsiString& Hint = "", int Cursor = crDefault) {
        MakePages(std::vector<std::pair<double, double>>(Count, {210, 297}), [&](TfrxReportPage* p) {
            for (TfrxComponent* c : p->AllObjects())
                if (auto* m = dynamic_cast<TfrxMemoView*>(c)) {
                    m->URL = URL;
                    m->Hint = Hint;
                    m->ShowHint = !Hint.empty();
                    m->Cursor = Cursor;
                }
        });
    }
    // The memo lies from (0, 0) to (200, 18) inside the 10 mm margins.
    static constexpr int kInX = 60, kInY = 45, kOutY = 80;

    // Fixes the left button, scale 1, no page offset and no double click; tests that need any of
    // these otherwise call frxObjectAt directly.
    TfrxObjectAtResult At(int X, int Y, bool Click, const TfrxObjectAtHooks& H = {}, int Page = 0) {
        return frxObjectAt(*Pages, Page, X, Y, mbLeft, 0, 1, 0, 0, Click, false, crDefault, H);
    }
};

TEST_F(ObjectAtTest, LinkShowsHandAndStatusText) {
    MakeLinked(1, "https://example.com/a");
    TfrxObjectAtResult over = At(kInX, kInY, false);
    EXPECT_EQ(over.Cursor, crHandPoint);
    EXPECT_EQ(over.LinkText, "https://example.com/a");
    ASSERT_NE(over.View, nullptr);
    TfrxObjectAtResult off = At(kInX, kOutY, false);
    EXPECT_EQ(off.Cursor, crDefault);
    EXPECT_EQ(off.View, nullptr);
    // The right and bottom edges are outside.
    EXPECT_EQ(At(38 + 200, kInY, false).View, nullptr);
    EXPECT_NE(At(38 + 199, kInY, false).View, nullptr);
}

TEST_F(ObjectAtTest, ZoomAndPageOffsetMoveTheHitArea) {
    MakeLinked(1, "x");
    // The point is undone as (220 - 100) / 2 = 60 and (140 - 50) / 2 = 45, which is the usual
    // inside point.
    const auto r = frxObjectAt(*Pages, 0, 100 + 2 * 60, 50 + 2 * 45, mbLeft, 0, 2, 100, 50, false, false, 0);
    EXPECT_NE(r.View, nullptr);
    // The same unscaled point now maps to (-20, -2.5), left of and above the page.
    const auto miss = frxObjectAt(*Pages, 0, 60, 45, mbLeft, 0, 2, 100, 50, false, false, 0);
    EXPECT_EQ(miss.View, nullptr);
}

TEST_F(ObjectAtTest, ClickOpensOutsideLinksThroughTheHost) {
    MakeLinked(1, "https://example.com/a");
    std::vector<std::string> opened;
    TfrxObjectAtHooks h;
    h.OpenURL = [&](const std::string& u) { opened.push_back(u); };
    // The hook must stay silent on a mere hover; only the click below may add to the list.
    At(kInX, kInY, false, h);
    EXPECT_TRUE(opened.empty());
    At(kInX, kInY, true, h);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));
}

struct JumpCase {
    const char* URL;
    int Page;  // -1: none
};

TEST_F(ObjectAtTest, PageLinksJumpWithinTheReport) {
    // Page links count from 1 and JumpPage from 0. With two pages, "@3" is held to the last page
    // (1) and "@0" to the first (0), while a number that can't be read or an unknown anchor gives
    // -1.
    for (const JumpCase& c : {JumpCase{"@3", 1}, JumpCase{"@2", 1}, JumpCase{"@1", 0}, JumpCase{"@0", 0},
                              JumpCase{"@x", -1}, JumpCase{"#nowhere", -1}}) {
        MakeLinked(2, c.URL);
        EXPECT_EQ(At(kInX, kInY, true).JumpPage, c.Page) << c.URL;
        // Each round builds its pages in the same report, so the previous round's objects have to
        // go first.
        Report.Clear();
    }
}

TEST_F(ObjectAtTest, AnchorLinkJumpsToItsPageAndTop) {
    MakeLinked(2, "#Totals");
    // AddAnchor takes its position from CurPage and Engine.CurY, so both are set before the call.
    // The link says "Totals" and the anchor "totals", so the match must ignore case.
    Pages->CurPage = 1;
    Pages->Engine.CurY = 120;
    Pages->AddAnchor("totals");
    const auto r = At(kInX, kInY, true);
    EXPECT_EQ(r.JumpPage, 1);
    EXPECT_EQ(r.JumpTop, 120);
}

TEST_F(ObjectAtTest, HintSplitsIntoToolTipAndStatusText) {
    // The bar divides the hint: the part before it is the tool tip, the part after it the status
    // text. With no link on the memo, its own cursor 5 comes back instead of the hand.
    MakeLinked(1, "", "Total|The grand total of the year", 5);
    const auto r = At(kInX, kInY, false);
    EXPECT_TRUE(r.ShowHint);
    EXPECT_EQ(r.Hint, "Total");
    EXPECT_EQ(r.HintText, "The grand total of the year");
    EXPECT_EQ(r.Cursor, 5);
    TfrxObjectAtHooks noHints;
    noHints.UseReportHints = false;
    EXPECT_FALSE(At(kInX, kInY, false, noHints).ShowHint);
    EXPECT_TRUE(At(kInX, kOutY, false).HideHint);
}

TEST_F(ObjectAtTest, ClickEventsAndWritingBack) {
    MakeLinked(1, "");
    int over = 0, clicks = 0, doubles = 0;
    TfrxObjectAtHooks h;
    h.OnMouseOverObject = [&](TfrxView*) { ++over; };
    h.OnClickObject = [&](TfrxView* v, TfrxMouseButton, int, bool& Modified) {
        ++clicks;
        // The colour change is what the last lines look for in the store; Modified is what asks
        // for the write-back and the repaint.
        v->Color = TColor(0x0000FF);
        Modified = true;
    };
    h.OnDblClickObject = [&](TfrxView*, TfrxMouseButton, int, bool&) { ++doubles; };
    EXPECT_FALSE(At(kInX, kInY, false, h).Repaint);
    EXPECT_TRUE(At(kInX, kInY, true, h).Repaint);
    // Both the click and the double flag are set here, yet only the double-click hook may run,
    // which is why clicks stays at 1.
    frxObjectAt(*Pages, 0, kInX, kInY, mbLeft, 0, 1, 0, 0, true, true, 0, h);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
    // Written back into the store: a page built again has the change.
    const auto r = At(kInX, kInY, false);
    ASSERT_NE(r.View, nullptr);
    EXPECT_EQ(r.View->Color, TColor(0x0000FF));
}

TEST_F(ObjectAtTest, OutsideThePagesNothingHappens) {
    MakeLinked(1, "@1");
    // One page was made, so index 1 is just past the end and -1 just before the start.
    EXPECT_EQ(At(kInX, kInY, true, {}, 1).View, nullptr);
    EXPECT_EQ(At(kInX, kInY, true, {}, -1).View, nullptr);
    // While the engine runs, even a point that would hit the memo finds nothing.
    Pages->Engine.Running = true;
    EXPECT_EQ(At(kInX, kInY, true).View, nullptr);
}

TEST_F(ObjectAtTest, DrillDownHeaderTogglesItsName) {
    // This test needs a group header, so it prepares its page by hand instead of through
    // MakePages.
    Pages = std::make_unique<TfrxPreviewPages>(&Report);
    auto* page = Add<TfrxReportPage>(&Report, "PageD");
    page->SetDefaults();
    auto* header = Add<TfrxGroupHeader>(page, "GroupHeader1");
    header->SetBounds(0, 0, 718, 20);
    header->DrillDown = true;
    header->DrillName = "g1";
    auto* memo = Add<TfrxMemoView>(header, "GroupName");
    memo->SetBounds(0, 0, 200, 18);
    Pages->StartPreparation();
    Pages->RegisterSourcePage(page);
    Pages->StartPass();
    Pages->NewPreparedPage(page);
    Pages->AddBand(header);
    Pages->EndPreparation();
    std::vector<AnsiString> drill;
    TfrxObjectAtHooks h;
    h.DrillDown = &drill;
    EXPECT_EQ(At(kInX, kInY, false, h).Cursor, crHandPoint);
    EXPECT_TRUE(At(kInX, kInY, true, h).Reprepare);
    EXPECT_EQ(drill, (std::vector<AnsiString>{"g1"}));
    // A second click on the same header takes "g1" out of the list again, so the list holds the
    // names toggled an odd number of times.
    At(kInX, kInY, true, h);
    EXPECT_TRUE(drill.empty());
}

}  // namespace

namespace {

TEST_F(ObjectAtTest, ScriptClickRoutinesRunAndMayModify) {
    MakePages({{210, 297}}, [](TfrxReportPage* p) {
        for (TfrxComponent* c : p->AllObjects())
            if (auto* m = dynamic_cast<TfrxMemoView*>(c)) {
                m->OnPreviewClick = "Clicked";
                m->OnPreviewDblClick = "Twice";
            }
    });
    Report.ScriptText()->Clear();
    for (const char* l :
         {"var Log: String;",
          "procedure Clicked(Sender: TfrxComponent; Button: Integer; Shift: Integer; var Modified: Boolean);",
          "begin Log := Log + 'c' + IntToStr(Button); Modified := True; end;",
          "procedure Twice(Sender: TfrxComponent; Button: Integer; Shift: Integer; var Modified: Boolean);",
          "begin Log := Log + 'd'; end;", "begin Log := ''; end."})
        Report.ScriptText()->Add(l);
    // The script's main body sets Log to an empty string, so it has to run before the clicks that
    // append to it.
    ASSERT_TRUE(Report.Evaluator()->RunScript()) << (Report.Errors().empty() ? "" : Report.Errors()[0]);
    EXPECT_TRUE(frxObjectAt(*Pages, 0, kInX, kInY, mbRight, 0, 1, 0, 0, true, false, 0).Repaint);
    // Twice leaves Modified alone, so no repaint is asked for.
    EXPECT_FALSE(frxObjectAt(*Pages, 0, kInX, kInY, mbLeft, 0, 1, 0, 0, true, true, 0).Repaint);
    // The right button reaches the script as 1, giving "c1"; the double click adds just "d", so
    // Clicked did not run a second time.
    EXPECT_EQ(Report.Evaluator()->Script()->GetVariableValue("Log").AsString(), "c1d");
}

}  // namespace
