// Bands printed in parts across pages: memos cut where the page ends,
// objects below moved with them, and splits that cannot progress.
#include <sstream>

#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

// Where one object was printed. Page counts from 0; Top is measured from the object's band and
// BandTop from the page. Text stays empty for objects that are not memos.
struct TPlaced {
    int Page;
    Extended BandTop, Top, Height;
    std::string Class, Text;
};

class SplitTest : public EngineTest {
public:
    // Every object of every prepared page, in order.
    std::vector<TPlaced> Placed() {
        // Goes through pages, then bands, then the objects directly in each band, so the parts of
        // one memo come out in print order.
        std::vector<TPlaced> out;
        for (int i = 0; i < Pages(); ++i) {
            TfrxReportPage* p = R->PreviewPages()->PageAt(i);
            for (TfrxComponent* b : p->Children()) {
                if (!dynamic_cast<TfrxBand*>(b)) continue;
                for (TfrxComponent* o : b->Children()) {
                    TPlaced x{i, b->Top(), o->Top(), o->Height(), o->ClassName(), {}};
                    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o)) x.Text = WideToUtf8(m->Text());
                    out.push_back(x);
                }
            }
        }
        return out;
    }
    // Compares the exact class name, so an object of a derived class with another name is left
    // out.
    std::vector<TPlaced> Of(const std::string& Class) {
        std::vector<TPlaced> out;
        for (auto& x : Placed())
            if (x.Class == Class) out.push_back(x);
        return out;
    }
    // One record of a band with AllowSplit holding a memo of Text.
    TfrxMemoView* SplitBandWith(const std::string& Text, bool AllowSplit = true) {
        // Band and memo start 20 high and both may grow, so the length of Text decides how many
        // pages are needed. The returned memo is the template's: callers change it, or add
        // siblings through its Parent, before Build.
        Numbers("One", 1);
        auto* b = Band<TfrxMasterData>("Data", 0, 20);
        b->SetDataSetName("One");
        b->AllowSplit = AllowSplit;
        b->Stretched = true;
        auto* m = Memo(b, "Long", Text, 0, 20, 0, 200);
        m->StretchMode = smActualHeight;
        return m;
    }
};

// Breaks stand between the lines and not after the last one, which lets a test compare the joined
// parts with this string directly. An N of 0 gives an empty string.
std::string NumberedLines(int N) {
    std::string s;
    for (int i = 1; i <= N; ++i) s += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    return s;
}

// Splitting at any whitespace makes the result independent of where the text was wrapped or cut.
std::vector<std::string> Words(const std::string& S) {
    std::istringstream in(S);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// Sixty lines at 24 a page make parts of 24, 24 and 12. Below starts at 20, the memo's designed
// bottom, so it has to follow the memo's real end to the third page.
TEST_F(SplitTest, MemoTallerThanTwoPagesContinuesAndTheObjectBelowMovesWithIt) {
    TfrxMemoView* m = SplitBandWith(NumberedLines(60));
    Memo(m->Parent(), "Below", "below", 20, 10, 0, 200);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 3);
    std::string joined;
    std::vector<TPlaced> parts;
    TPlaced below{};
    for (const TPlaced& x : Of("TfrxMemoView")) {
        // Both objects are TfrxMemoView, so the text tells them apart. Testing just the start
        // tolerates a line break at the end.
        if (x.Text.rfind("below", 0) == 0) {
            below = x;
            continue;
        }
        parts.push_back(x);
        if (!joined.empty()) joined += "\r\n";
        // Breaks at the end of a part are dropped because the loop puts its own break between
        // parts; a cut could otherwise count twice.
        std::string t = x.Text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        joined += t;
    }
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(joined, NumberedLines(60));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[static_cast<size_t>(i)].Page, i);
        EXPECT_EQ(parts[static_cast<size_t>(i)].BandTop, 0);
    }
    // Whole pages hold 24 lines of 15.28 units; the last part has the rest.
    EXPECT_EQ(Words(parts[0].Text).size(), 48u);
    EXPECT_EQ(parts[2].Text.substr(0, 7), "line 49");
    EXPECT_EQ(below.Page, 2);
    EXPECT_NEAR(static_cast<double>(below.Top), static_cast<double>(parts[2].Top + parts[2].Height), 1.0);
}

// All 900 words differ, so a word lost, doubled or swapped at a cut shows up. The page count has
// just a lower bound because it depends on how the words wrap.
TEST_F(SplitTest, LongParagraphJoinsBackWordForWord) {
    std::string text;
    for (int i = 0; i < 900; ++i) text += "word" + std::to_string(i) + " ";
    SplitBandWith(text);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_GE(Pages(), 3);
    std::vector<std::string> all;
    for (const TPlaced& x : Of("TfrxMemoView"))
        for (auto& w : Words(x.Text)) all.push_back(w);
    EXPECT_EQ(all, Words(text));
}

// Forty lines need about 611 units and no page offers more than 377.95, so the band is cut even
// with AllowSplit off: 24 lines, then 16.
TEST_F(SplitTest, BandTallerThanThePageSplitsWithoutAllowSplit) {
    SplitBandWith(NumberedLines(40), false);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const auto parts = Of("TfrxMemoView");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].Text.substr(0, 7), "line 25");
}

// A row of 350 would fit a page of its own, so it is AllowSplit that makes row 2 start in the rest
// of page 1 instead of moving on whole.
TEST_F(SplitTest, ShortBandWithAllowSplitSplitsOnTheCurrentPage) {
    Numbers("Nums", 2);
    auto* b = Band<TfrxMasterData>("Data", 0, 20);
    b->SetDataSetName("Nums");
    b->AllowSplit = true;
    b->Stretched = true;
    auto* m = Memo(b, "M", "[IIF(<Nums.\"n\"> = 1, 'first', 'line 1')]", 0,
                   350, 0, 200);
    m->StretchMode = smDontStretch;
    // Row 1 fills 350 of 377.95; row 2 (350 high) starts in the 27.95 left.
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const V p1 = Dump(0);
    ASSERT_EQ(p1.size(), 2u);
    // Compares name and top alone; how much of row 2's text fits the small rest is left open.
    EXPECT_EQ(p1[1].substr(0, 8), "Data@350");
}

// The shape starts at the top of the page and is taller than it, so waiting for another page would
// not help. It is placed once at its full height of 500 and runs over the page edge.
TEST_F(SplitTest, NonStretchableTallerThanAPageIsCutAndWhatIsBelowFollows) {
    Numbers("One", 1);
    auto* b = Band<TfrxMasterData>("Data", 0, 20);
    b->SetDataSetName("One");
    b->AllowSplit = true;
    b->Stretched = true;
    auto* shape = TfrxComponent::Create<TfrxShapeView>(b);
    shape->SetName("Tall");
    shape->SetBounds(0, 0, 100, 500);
    Memo(b, "After", "after", 500, 10, 0, 100);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const auto shapes = Of("TfrxShapeView");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].Page, 0);
    EXPECT_EQ(shapes[0].Height, 500);
    const auto after = Of("TfrxMemoView");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].Page, 1);
    // The first part used up one page of the band: 500 - 377.953 leaves 122.047 as the top in the
    // second part.
    EXPECT_NEAR(static_cast<double>(after[0].Top), 500 - 100 * 3.77953, 0.01);
}

// The shape spans 300 to 500 and crosses the page end at 377.95, but its height of 200 fits a
// page. It therefore moves whole to the next part and starts at its top.
TEST_F(SplitTest, NonStretchableThatFitsAPageMovesToTheNextPart) {
    Numbers("One", 1);
    auto* b = Band<TfrxMasterData>("Data", 0, 20);
    b->SetDataSetName("One");
    b->AllowSplit = true;
    b->Stretched = true;
    auto* m = Memo(b, "Long", NumberedLines(20), 0, 20, 0, 100);
    m->StretchMode = smActualHeight;
    auto* shape = TfrxComponent::Create<TfrxShapeView>(b);
    shape->SetName("Box");
    shape->SetBounds(200, 300, 100, 200);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const auto shapes = Of("TfrxShapeView");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].Page, 1);
    EXPECT_EQ(shapes[0].Top, 0);
    // The memo fitted the first page whole.
    const auto memos = Of("TfrxMemoView");
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0].Page, 0);
}

// The line is designed 20 high and must be stretched anew for each part, not once for the whole
// band.
TEST_F(SplitTest, MaxHeightLineReachesEachPartsBottom) {
    TfrxMemoView* m = SplitBandWith(NumberedLines(40));
    auto* line = TfrxComponent::Create<TfrxLineView>(m->Parent());
    line->SetName("Rule");
    line->SetBounds(250, 0, 0, 20);
    line->StretchMode = smMaxHeight;
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const auto lines = Of("TfrxLineView"), memos = Of("TfrxMemoView");
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(memos.size(), 2u);
    // The first part reaches the page end at 377.953, a little below the memo's 24 lines, which
    // end near 367.
    EXPECT_NEAR(static_cast<double>(lines[0].Height), 100 * 3.77953, 0.01);
    EXPECT_NEAR(static_cast<double>(lines[1].Height), static_cast<double>(memos[1].Height), 1.0);
}

// The 120 lines would make five parts. The third call comes before the second part is placed, so
// one memo remains.
TEST_F(SplitTest, TerminatedEndsTheSplitBetweenParts) {
    SplitBandWith(NumberedLines(120));
    int calls = 0;
    // The data run asks first, then each part.
    R->OnProcessMessages = [&] {
        if (++calls == 3) R->Terminated = true;
    };
    Build();
    EXPECT_EQ(Of("TfrxMemoView").size(), 1u);
}

// At this font size a single line is higher than a page, so no cut can make progress. The page
// limit catches a run that goes on adding pages.
TEST_F(SplitTest, LineTallerThanAPageStopsWithAnError) {
    TfrxMemoView* m = SplitBandWith("huge");
    m->Font()->SetSize(400);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("cannot be split")) << Errors();
    EXPECT_LE(Pages(), 3);
}

// Holds two cases. The first asserts just that the run ends in a bounded number of pages; the
// second also expects the error.
TEST_F(SplitTest, SidewaysMemoAndPageFullOfHeaderEndTheSplit) {
    // Turned text measures its room across the memo; a page header that
    // leaves no room gives no part any progress.
    TfrxMemoView* m = SplitBandWith(NumberedLines(200));
    m->SetRotation(90);
    m->SetHeight(500);
    m->StretchMode = smDontStretch;
    Build();
    EXPECT_LT(Pages(), 40);
    // Sets the fixture up again by hand for the second case. Pointers into the first report, such
    // as m, must not be used from here on.
    R.reset();
    Data.clear();
    SetUp();
    SplitBandWith(NumberedLines(60));
    // A header of 377 leaves 0.95 of the page, less than one line of 15.28.
    Band<TfrxPageHeader>("PH", 500, 377);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("cannot be split")) << Errors();
    EXPECT_LT(Pages(), 5);
}

// The shape starts at 400, past the first page's end, so although it is taller than a page it must
// not be placed there. On page 2 its top is 400 - 377.953 = 22.047.
TEST_F(SplitTest, TallObjectBelowThePageWaitsForItsPart) {
    Numbers("One", 1);
    auto* b = Band<TfrxMasterData>("Data", 0, 20);
    b->SetDataSetName("One");
    b->AllowSplit = true;
    b->Stretched = true;
    auto* shape = TfrxComponent::Create<TfrxShapeView>(b);
    shape->SetName("Tall");
    shape->SetBounds(0, 400, 100, 500);
    ASSERT_TRUE(Build()) << Errors();
    const auto shapes = Of("TfrxShapeView");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].Page, 1);
    EXPECT_NEAR(static_cast<double>(shapes[0].Top), 400 - 100 * 3.77953, 0.01);
}

}  // namespace
