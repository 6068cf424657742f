// The prepared pages store, filled by hand as the engine would fill it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/graphics/canvas.h"
#include "platform/number_format.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

// Plays the engine's part: a page with one band and one memo goes through StartPreparation,
// RegisterSourcePage and StartPass in that order, after which a test adds prepared pages and
// places bands on them. The store keeps a copy of each object from registration and writes placed
// objects as differences from it, which is why tests change Band and Memo freely between
// placements.
class PreviewPagesTest : public ModelTest {
protected:
    TfrxReport Report;
    TfrxReportPage* Page = nullptr;
    TfrxMasterData* Band = nullptr;
    TfrxMemoView* Memo = nullptr;
    // Declared after Report, so the store is destroyed while the report it was made for still
    // exists.
    std::unique_ptr<TfrxPreviewPages> Pages;

    void SetUp() override {
        ModelTest::SetUp();
        Page = Add<TfrxReportPage>(&Report, "Page1");
        Page->SetDefaults();
        Band = Add<TfrxMasterData>(Page, "MasterData1");
        Band->SetBounds(0, 0, 718, 20);
        Memo = Add<TfrxMemoView>(Band, "Memo1");
        Memo->SetBounds(10, 2, 100, 16);
        Memo->SetText(u"Text");
        // Set only so that a test can see it missing from the source copy.
        Memo->DataField = "Name";
        Pages = std::make_unique<TfrxPreviewPages>(&Report);
        Pages->StartPreparation();
        Pages->RegisterSourcePage(Page);
        Pages->StartPass();
    }
    // The band placed at Top with the memo showing Text.
    void Place(Extended Top, const char16_t* Text = u"Text") {
        // Changes the original objects, so every call overwrites what the last one showed; the
        // store must have written its own record of the earlier placement by then.
        Band->SetTop(Top);
        Memo->SetText(Text);
        Pages->AddBand(Band);
    }
    // Prepared pages are the children of the previewpages element, in page order, and i counts
    // from 0. Tests look here to see what was really written, without building the page.
    TfrxXMLItem* PageItem(int i) { return Pages->Document()->Root()->FindItem("previewpages")->Items(i); }
    // The element written for the last placed band's first object.
    TfrxXMLItem* LastMemoItem() {
        TfrxXMLItem* page = PageItem(Pages->CurPage);
        return page->Items(page->Count() - 1)->Items(0);
    }
    // Page i drawn at 96 dpi, as PNG bytes.
    std::string Png(TfrxPreviewPages& p, int i) {
        // Sizing the bitmap from PageSize makes a wrong page size show up as different bytes too.
        auto [w, h] = p.PageSize(i);
        TBitmap b(w, h);
        p.DrawPageTo(i, b.Canvas(), 1, 1, 0, 0);
        const std::string name = TempName(".png");
        b.SaveToFile(name);
        std::string bytes = ReadFileBytes(name);
        std::remove(name.c_str());
        return bytes;
    }
    // The process id keeps parallel runs apart and the counter keeps names within one run apart.
    // Nothing is created here; the caller makes the file and removes it.
    static std::string TempName(const char* ext) {
        static int n = 0;
        return (std::filesystem::temp_directory_path() /
                ("qrep_pp_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ext))
            .string();
    }
};

TEST_F(PreviewPagesTest, RegisteringGivesKeysAndSourceNames) {
    EXPECT_EQ(Pages->KeyOf(Band), "b1");
    EXPECT_EQ(Pages->KeyOf(Memo), "m1");
    // A source name joins the number of the source page, from 0, with the object's own name.
    EXPECT_EQ(Pages->Dictionary()->GetSourceName("m1"), "Page0.Memo1");
    EXPECT_EQ(Pages->Dictionary()->GetSourceName("b1"), "Page0.MasterData1");
    auto* copy = dynamic_cast<TfrxMemoView*>(Pages->SourceOf(Memo));
    ASSERT_NE(copy, nullptr);
    // Must be a separate object: differences measured against the memo itself would always be
    // empty. The copy keeps the text but loses the data field.
    EXPECT_NE(copy, Memo);
    EXPECT_EQ(copy->Name(), "Memo1");
    EXPECT_TRUE(copy->DataField.empty());
    EXPECT_EQ(copy->Text(), Memo->Text());
}

TEST_F(PreviewPagesTest, NextKeyCountsOnFromTheHighestProbe) {
    // The new key is one past the highest number found for its prefix. Gaps are not filled and
    // other prefixes do not count: with b1 alone, the first memo key is still m1.
    struct Case {
        std::vector<const char*> Keys;
        const char* Next;
    } cases[] = {
        {{}, "m1"},
        {{"m1", "m2", "m3"}, "m4"},
        {{"m2"}, "m3"},          // the probe finds m2 first, so m1 stays free
        {{"m5000"}, "m5001"},
        {{"m10000", "m10001"}, "m10002"},
        {{"b1"}, "m1"},
    };
    for (const Case& c : cases) {
        TfrxDictionary d;
        for (const char* k : c.Keys) d.Add(k, "Page0.X", nullptr);
        EXPECT_EQ(d.CreateUniqueName("m"), c.Next) << c.Keys.size();
    }
    TfrxDictionary d;
    // Twenty keys run from one digit into two, so the answer must follow the number 20 and not m9,
    // which would come last if sorted as text.
    for (int i = 1; i <= 20; ++i) d.Add("m" + IntToStr(i), "Page0.X", nullptr);
    EXPECT_EQ(d.CreateUniqueName("m"), "m21");
}

TEST_F(PreviewPagesTest, DifferencesAgainstTheSourceCopy) {
    // Left is 10 in the source copy. 10.00005 is close enough to count as unchanged, 10.001 is
    // not, so a small tolerance decides whether "l" is written. The memo's top stays at 2
    // throughout and is never written.
    struct Case {
        Extended Dx;
        bool WritesL;
    } cases[] = {{0, false}, {0.00005L, false}, {0.001L, true}, {-5, true}};
    Pages->NewPreparedPage(Page);
    for (const Case& c : cases) {
        Memo->SetLeft(10 + c.Dx);
        Place(0);
        EXPECT_EQ(LastMemoItem()->HasProp("l"), c.WritesL) << static_cast<double>(c.Dx);
        EXPECT_FALSE(LastMemoItem()->HasProp("t"));
        EXPECT_EQ(LastMemoItem()->Name(), "m1");
    }
    // A band carries its top even where its source has it.
    TfrxXMLItem* band = PageItem(0)->Items(0);
    EXPECT_EQ(band->Name(), "b1");
    EXPECT_EQ(band->Prop("t"), "0");
    // One band was placed per case, four in all, and the position counts the bands on the current
    // page.
    EXPECT_EQ(Pages->CurrentPosition(), 4);
}

TEST_F(PreviewPagesTest, InvisibleObjectsAreNotWritten) {
    Pages->NewPreparedPage(Page);
    Memo->SetVisible(false);
    Place(0);
    // The hidden memo leaves its band in place but empty.
    EXPECT_EQ(PageItem(0)->Items(0)->Count(), 0);
    Band->SetVisible(false);
    Place(20);
    // A hidden band is skipped together with its contents, so the page still holds just the band
    // placed before.
    EXPECT_EQ(PageItem(0)->Count(), 1);
}

TEST_F(PreviewPagesTest, OnlyPagesFromTheThirdOnAreUnloadable) {
    for (int i = 0; i < 2; ++i) Pages->NewPreparedPage(Page);
    EXPECT_FALSE(PageItem(0)->Swappable());
    EXPECT_FALSE(PageItem(1)->Swappable());
    Pages->NewPreparedPage(Page);
    Pages->NewPreparedPage(Page);
    EXPECT_TRUE(PageItem(2)->Swappable());
    EXPECT_TRUE(PageItem(3)->Swappable());
    // The name carries the number of the source page, not the position of the prepared one, so
    // pages made from the same source share it.
    EXPECT_EQ(PageItem(3)->Name(), "page0");
    EXPECT_EQ(Pages->Count(), 4);
    EXPECT_EQ(Pages->CurPage, 3);
}

TEST_F(PreviewPagesTest, PageAtRebuildsThePlacedObjects) {
    Pages->NewPreparedPage(Page);
    Place(0, u"First");
    // Moves only the second placement; the first band was already written with the memo at 10.
    Memo->SetLeft(50);
    Place(20, u"Second");
    Pages->EndPreparation();
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name(), "Page1");
    ASSERT_EQ(p->Children().size(), 2u);
    auto* b2 = dynamic_cast<TfrxMasterData*>(p->Children()[1]);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(static_cast<double>(b2->Top()), 20);
    ASSERT_EQ(b2->Children().size(), 1u);
    auto* m2 = dynamic_cast<TfrxMemoView*>(b2->Children()[0]);
    ASSERT_NE(m2, nullptr);
    // A memo's text is handed back as lines, each closed by CRLF, so "Second" returns with a line
    // ending it was not given.
    EXPECT_EQ(m2->Text(), u"Second\r\n");
    EXPECT_EQ(static_cast<double>(m2->Left()), 50);
    EXPECT_EQ(m2->Name(), "Memo1");
    auto* m1 = dynamic_cast<TfrxMemoView*>(p->Children()[0]->Children()[0]);
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1->Text(), u"First\r\n");
    // Nothing was written for this value, so it comes from the copy taken at registration; the
    // original memo stands at 50 by now.
    EXPECT_EQ(static_cast<double>(m1->Left()), 10);
    // Cached: the same object comes back.
    EXPECT_EQ(Pages->PageAt(0), p);
    EXPECT_EQ(Pages->PageAt(5), nullptr);
}

TEST_F(PreviewPagesTest, PageCacheKeepsAtMostPagesInCache) {
    // Four pages are built in turn, so the two-page limit has to push earlier ones out.
    Report.PreviewOptions()->PagesInCache = 2;
    for (int i = 0; i < 4; ++i) {
        Pages->NewPreparedPage(Page);
        Place(0);
    }
    Pages->EndPreparation();
    for (int i = 0; i < 4; ++i) ASSERT_NE(Pages->PageAt(i), nullptr);
    EXPECT_EQ(Pages->PagesInCacheNow(), 2);
    Report.PreviewOptions()->PagesInCache = 0;
    Pages->PageAt(1);
    EXPECT_EQ(Pages->PagesInCacheNow(), 1);  // the page just built stays
}

TEST_F(PreviewPagesTest, FileCacheUnloadsFinishedPagesAndReadsThemBack) {
    Report.EngineOptions()->UseFileCache = true;
    // With no memory allowed, a page that may be unloaded goes to the temporary file as soon as it
    // is finished and a later one is added.
    Report.EngineOptions()->MaxMemSize = 0;
    for (int i = 0; i < 6; ++i) {
        Pages->NewPreparedPage(Page);
        // The alternating text shows which page comes back: index 3 must read "odd".
        Place(0, i % 2 ? u"odd" : u"even");
    }
    EXPECT_TRUE(PageItem(0)->InMemory());
    EXPECT_TRUE(PageItem(1)->InMemory());
    EXPECT_FALSE(PageItem(2)->InMemory());
    EXPECT_FALSE(PageItem(3)->InMemory());
    // The last finished page stays until the next one is added.
    EXPECT_TRUE(PageItem(4)->InMemory());
    EXPECT_TRUE(PageItem(5)->InMemory());
    EXPECT_FALSE(Pages->Document()->TempFileName().empty());
    Pages->EndPreparation();
    TfrxReportPage* p = Pages->PageAt(3);
    ASSERT_NE(p, nullptr);
    auto* m = dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), u"odd\r\n");
    // Taken while the name is still at hand, so the file can be looked for after Clear has deleted
    // it.
    const std::string swap = Pages->Document()->TempFileName();
    Pages->Clear();
    EXPECT_FALSE(std::filesystem::exists(swap));
}

TEST_F(PreviewPagesTest, HasBandOnPageAndLastY) {
    auto* footer = Add<TfrxPageFooter>(Page, "PageFooter1");
    footer->SetBounds(0, 1000, 718, 30);
    auto* title = Add<TfrxReportTitle>(Page, "ReportTitle1");
    title->SetBounds(0, 0, 718, 40);
    // The fixture's store registered the page before the footer and the title existed, so a second
    // store registers it again with all three bands.
    TfrxPreviewPages p(&Report);
    p.RegisterSourcePage(Page);
    p.NewPreparedPage(Page);
    EXPECT_FALSE(p.HasBandOnPage(Band));
    EXPECT_EQ(static_cast<double>(p.LastY()), 0);
    p.AddBand(title);
    // The band ends at 40 + 25 = 65 and reaches from 100 to 300 across. The title ends at 40,
    // which is what remains for a column starting at 300.
    Band->SetBounds(100, 40, 200, 25);
    p.AddBand(Band);
    p.AddBand(footer);
    EXPECT_TRUE(p.HasBandOnPage(Band));
    EXPECT_TRUE(p.HasBandOnPage(footer));
    EXPECT_EQ(static_cast<double>(p.LastY()), 65);      // the footer does not count
    EXPECT_EQ(static_cast<double>(p.LastY(100)), 65);   // the band's column
    EXPECT_EQ(static_cast<double>(p.LastY(300)), 40);   // only the title
}

TEST_F(PreviewPagesTest, CutAndPasteMoveBandsByTheFirstOnesOffset) {
    Pages->NewPreparedPage(Page);
    Place(0);
    Place(120);
    Place(140);
    // Takes away every band from index 1 on, so the current position falls back to 1.
    Pages->CutFrom(1);
    EXPECT_EQ(Pages->CurrentPosition(), 1);
    Pages->PasteAt(0, 300);
    ASSERT_EQ(Pages->CurrentPosition(), 3);
    // The first cut band moves from 120 to 300, an offset of 180, and the second keeps its
    // distance from it: 140 + 180 = 320.
    EXPECT_EQ(PageItem(0)->Items(1)->Prop("t"), "300");
    EXPECT_EQ(PageItem(0)->Items(2)->Prop("t"), "320");
    EXPECT_EQ(PageItem(0)->Items(2)->Prop("l"), "0");
    // The element that held the cut bands in between is gone once they are pasted.
    EXPECT_EQ(Pages->Document()->Root()->Find("cutted"), -1);
}

TEST_F(PreviewPagesTest, Anchors) {
    Pages->NewPreparedPage(Page);
    Pages->NewPreparedPage(Page);
    // Shows the rounding: 99.6 is stored as 100.
    Pages->Engine.CurY = 99.6L;
    Pages->AddAnchor("Total");
    // Anchor pages are reported from 1, so the second prepared page gives 2; an unknown anchor
    // gives the first page.
    EXPECT_EQ(Pages->GetAnchorPage("total"), 2);
    EXPECT_EQ(Pages->GetAnchorPage("missing"), 1);
    EXPECT_EQ(Pages->AnchorPosition(), 0);
    Pages->Engine.CurY = 150;
    Pages->AddAnchor("Next");
    Pages->AddAnchor("Last");
    // The index names the last anchor to keep. The two after it go to the next page, stored as 2
    // since it counts from 0, and their top of 150 becomes 10.
    Pages->ShiftAnchorsFrom(0, 10);
    TfrxXMLItem* a = Pages->Document()->Root()->FindItem("anchors");
    EXPECT_EQ(a->Items(0)->Prop("top"), "100");
    EXPECT_EQ(a->Items(1)->Prop("page"), "2");
    // Stored page numbers count from 0: index 1 before the shift, 2 after it.
    EXPECT_EQ(a->Items(1)->Prop("top"), "10");
    EXPECT_EQ(a->Items(2)->Prop("top"), "10");
}

TEST_F(PreviewPagesTest, Outline) {
    Pages->NewPreparedPage(Page);
    TfrxOutline* o = Pages->Outline();
    o->AddItem("A", 10);
    // An added item becomes the current one, so A.1 lands beneath A. LevelUp returns to A, which
    // makes A.2 a sibling of A.1 rather than its child.
    o->AddItem("A.1", 20);
    o->LevelUp();
    o->AddItem("A.2", 30);
    o->LevelRoot();
    o->AddItem("B", 40);
    o->LevelRoot();
    EXPECT_EQ(o->Count(), 2);
    AnsiString text;
    int page = -1, top = -1;
    o->GetItem(1, text, page, top);
    EXPECT_EQ(text, "B");
    EXPECT_EQ(top, 40);
    // Enters the first item of the current level, A, so the indexes below count its children.
    o->LevelDown(0);
    o->GetItem(1, text, page, top);
    EXPECT_EQ(text, "A.2");
    // The item after A.1 moves to the next page, its top to 5.
    o->ShiftItemsFrom(o->CurItem()->Items(0), 5);
    o->GetItem(1, text, page, top);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(top, 5);
    // The item named as the starting point is itself not moved.
    o->GetItem(0, text, page, top);
    EXPECT_EQ(page, 0);
}

TEST_F(PreviewPagesTest, SinglePassLogicalTotalIsUnknown) {
    for (int i = 0; i < 3; ++i) Pages->NewPreparedPage(Page);
    EXPECT_EQ(Pages->LogicalPageNo(), 3);
    // Without a first pass the number of pages to come is not known, and 0 stands for that.
    EXPECT_EQ(Pages->LogicalTotalPages(), 0);
}

TEST_F(PreviewPagesTest, DoublePassGivesEveryPageItsRunsTotal) {
    Pages->Engine.DoublePass = true;
    Pages->Engine.FinalPass = false;
    for (int i = 0; i < 2; ++i) Pages->NewPreparedPage(Page);
    // Splits the first pass into a run of two pages and a run of three, each with its own total.
    Pages->RestartPageNumbers();  // a page with ResetPageNumbers
    for (int i = 0; i < 3; ++i) Pages->NewPreparedPage(Page);
    // The pages go, but the numbers learned from them must stay, because the final pass below
    // never calls RestartPageNumbers and still has to produce both runs.
    Pages->DropFirstPassPages();
    EXPECT_EQ(Pages->Count(), 0);
    Pages->Engine.FinalPass = true;
    Pages->AddPageMode = apAppend;
    for (int i = 0; i < 5; ++i) Pages->NewPreparedPage(Page);
    // Each pair is the page's number within its run and that run's total.
    const int expected[][2] = {{1, 2}, {2, 2}, {1, 3}, {2, 3}, {3, 3}};
    for (int i = 0; i < 5; ++i) {
        // Both queries answer for the current page, so it is set by hand.
        Pages->CurPage = i;
        EXPECT_EQ(Pages->LogicalPageNo(), expected[i][0]) << i;
        EXPECT_EQ(Pages->LogicalTotalPages(), expected[i][1]) << i;
    }
}

TEST_F(PreviewPagesTest, DropFirstPassPagesKeepsWhatCameBefore) {
    Pages->NewPreparedPage(Page);
    Place(0);
    Pages->Outline()->AddItem("kept", 0);
    Pages->Outline()->LevelRoot();
    // Marks what is already there as not belonging to the pass: one page, one band and one outline
    // item.
    Pages->StartPass();
    Place(20);
    Pages->NewPreparedPage(Page);
    Pages->Outline()->AddItem("dropped", 0);
    Pages->DropFirstPassPages();
    EXPECT_EQ(Pages->Count(), 1);
    // The band placed at 20 went onto the kept page and must disappear from it as well, so
    // dropping whole pages is not enough.
    EXPECT_EQ(Pages->CurrentPosition(), 1);
    EXPECT_EQ(Pages->Outline()->Count(), 1);
    EXPECT_EQ(Pages->CurPage, 0);
}

TEST_F(PreviewPagesTest, Editing) {
    Pages->NewPreparedPage(Page);
    Place(0);
    Pages->RemovePage(0);  // the only page stays
    EXPECT_EQ(Pages->Count(), 1);
    // Goes in before the only page, which moves to index 1 with its band.
    Pages->InsertEmptyPage(0);
    ASSERT_EQ(Pages->Count(), 2);
    EXPECT_EQ(PageItem(0)->Name(), "page0");
    EXPECT_EQ(PageItem(0)->Count(), 0);
    EXPECT_EQ(PageItem(1)->Count(), 1);
    // A page replaced as a whole keeps its objects in full.
    TfrxReportPage* built = Pages->PageAt(1);
    ASSERT_NE(built, nullptr);
    dynamic_cast<TfrxMemoView*>(built->Children()[0]->Children()[0])->SetText(u"edited");
    // A page stored whole appears under its class name instead of page0 and is excluded from
    // unloading.
    Pages->ReplacePage(0, built);
    EXPECT_EQ(PageItem(0)->Name(), "TfrxReportPage");
    EXPECT_FALSE(PageItem(0)->Swappable());
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0))->Text(), u"edited\r\n");
    // Removes the page that was first, leaving the edited copy.
    Pages->RemovePage(1);
    EXPECT_EQ(Pages->Count(), 1);
}

TEST_F(PreviewPagesTest, AppendReportShiftsPagesOfAnchorsAndOutline) {
    Pages->NewPreparedPage(Page);
    Place(0);
    TfrxPreviewPages other(&Report);
    // A store knows only the pages registered with it, so the second one repeats the registration
    // although the report is shared.
    other.RegisterSourcePage(Page);
    other.NewPreparedPage(Page);
    // Placed lower than in the first store, so the top read at the end tells the appended page
    // from the original one.
    Band->SetBounds(0, 30, 718, 20);
    other.AddBand(Band);
    other.AddAnchor("there");
    other.Outline()->AddItem("chapter", 7);
    other.EndPreparation();
    Pages->AppendReport(other);
    ASSERT_EQ(Pages->Count(), 2);
    // Appended pages are held whole, under the class name, and not as differences from a source
    // page of this store.
    EXPECT_EQ(PageItem(1)->Name(), "TfrxReportPage");
    EXPECT_EQ(Pages->GetAnchorPage("there"), 2);
    AnsiString text;
    int page = 0, top = 0;
    Pages->Outline()->LevelRoot();
    Pages->Outline()->GetItem(0, text, page, top);
    EXPECT_EQ(text, "chapter");
    // One page was there already, so the outline's page index goes from 0 to 1 and the anchor's
    // page, counted from 1, becomes 2.
    EXPECT_EQ(page, 1);
    EXPECT_EQ(static_cast<double>(Pages->LastY()), 20);  // own page first
    ASSERT_NE(Pages->PageAt(1), nullptr);
    EXPECT_EQ(static_cast<double>(Pages->PageAt(1)->Children().at(0)->Top()), 30);
}

TEST_F(PreviewPagesTest, PageSize) {
    Pages->NewPreparedPage(Page);
    EXPECT_EQ(Pages->PageSize(0), std::make_pair(794, 1123));  // A4 at 96 per inch
    EXPECT_EQ(Pages->PageSize(1), std::make_pair(0, 0));
    EXPECT_EQ(Pages->PageSize(-1), std::make_pair(0, 0));
    // The height comes first: 500 and 300 give a page 300 wide and 500 high.
    Pages->ResizePage(Page, 500, 300);
    EXPECT_EQ(Pages->PageSize(0), std::make_pair(300, 500));
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PaperSize(), 256);
    // 300 pixels at 3.77953 per millimetre are 79.37495 mm, kept as 79.37.
    EXPECT_NEAR(static_cast<double>(p->PaperWidth()), 79.37, 1e-9);  // two decimals
    Pages->ResizePage(Page, 3.77953L * 100, 3.77953L * 50);
    EXPECT_EQ(static_cast<double>(Pages->PageAt(0)->PaperWidth()), 50);
}

TEST_F(PreviewPagesTest, DrawingShowsThePlacedObjects) {
    Memo->Color = 0x0000FF;
    Pages->NewPreparedPage(Page);
    Place(100);
    Pages->EndPreparation();
    TBitmap b(794, 1123);
    Pages->DrawPageTo(0, b.Canvas(), 1, 1, 0, 0);
    // Margins of 10 mm: the memo starts at 37.8 + 10 across, 37.8 + 102 down.
    EXPECT_EQ(b.Pixel(100, 150), static_cast<TColor>(0x0000FF));
    // Above the memo, which covers about 140 to 156 down the page, so the paper shows here while
    // 150 is inside it.
    EXPECT_EQ(b.Pixel(100, 100), static_cast<TColor>(0xFFFFFF));
    TBitmap empty(10, 10);
    Pages->DrawPageTo(3, empty.Canvas(), 1, 1, 0, 0);  // no page: nothing
    EXPECT_EQ(empty.Pixel(5, 5), static_cast<TColor>(0xFFFFFF));
}

TEST_F(PreviewPagesTest, FileRoundTripDrawsTheSame) {
    Report.ReportOptions()->Name = "Sales";
    Report.PreviewOptions()->OutlineVisible = true;
    Report.PreviewOptions()->OutlineWidth = 200;
    Memo->Color = 0x00FF00;
    Memo->Frame()->Typ = 15;
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    pic->SetBounds(200, 0, 16, 16);
    {
        TBitmap img(8, 8);
        img.Canvas().Brush = {0xFF0000, bsSolid};
        img.Canvas().FillRect(0, 0, 8, 8);
        const std::string name = TempName(".png");
        img.SaveToFile(name);
        ASSERT_TRUE(pic->Picture()->LoadFromFile(name));
        std::remove(name.c_str());
    }
    // The picture was added after the fixture had registered the page, so a store of its own is
    // needed to know it.
    TfrxPreviewPages p(&Report);
    p.RegisterSourcePage(Page);
    for (int i = 0; i < 3; ++i) {
        p.NewPreparedPage(Page);
        for (int k = 0; k < 5; ++k) {
            Band->SetTop(k * 30);
            Memo->SetText(u"Строка " + Utf8ToWide(std::to_string(k)));
            p.AddBand(Band);
        }
        p.Outline()->AddItem("page " + IntToStr(i), 5);
        p.Outline()->LevelRoot();
    }
    p.EndPreparation();
    EXPECT_EQ(p.PictureCache()->Count(), 1);  // one picture, stored once
    // Drawn before anything is written, as the reference that the pages read back must match byte
    // for byte.
    std::vector<std::string> before;
    for (int i = 0; i < 3; ++i) before.push_back(Png(p, i));

    const std::string file = TempName(".fp3");
    p.WriteToFile(file);
    // Holds no page and no band, so whatever the second store draws must have come from the file.
    TfrxReport other;
    TfrxPreviewPages q(&other);
    ASSERT_TRUE(q.ReadFromFile(file));
    EXPECT_EQ(other.ReportOptions()->Name, "Sales");
    EXPECT_TRUE(other.PreviewOptions()->OutlineVisible);
    EXPECT_EQ(other.PreviewOptions()->OutlineWidth, 200);
    ASSERT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Dictionary()->Count(), p.Dictionary()->Count());
    EXPECT_EQ(q.PictureCache()->Count(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Png(q, i), before[static_cast<size_t>(i)]) << i;
    // The fifth band on the third page carries the text with k = 4.
    auto* m = dynamic_cast<TfrxMemoView*>(q.PageAt(2)->Children().at(4)->Children().at(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WideToUtf8(m->Text()), "Строка 4\r\n");
    q.Outline()->LevelRoot();
    EXPECT_EQ(q.Outline()->Count(), 3);
    // Written again, the file is the same.
    const std::string again = TempName(".fp3");
    q.WriteToFile(again);
    // Equal bytes also show that reading loses nothing the writer would put out and that the
    // writing order is stable.
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(file));
    std::remove(file.c_str());
    std::remove(again.c_str());
}

TEST_F(PreviewPagesTest, UnloadedPagesAreWrittenWhole) {
    Report.EngineOptions()->UseFileCache = true;
    Report.EngineOptions()->MaxMemSize = 0;
    for (int i = 0; i < 5; ++i) {
        Pages->NewPreparedPage(Page);
        Place(0, i == 2 ? u"third" : u"other");
    }
    Pages->EndPreparation();
    // Makes sure the case is real: the third page must be in the temporary file when writing
    // starts, so the writer has to fetch it back.
    ASSERT_FALSE(PageItem(2)->InMemory());
    TMemoryStream s;
    Pages->WriteToStream(s);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    s.SetPosition(0);
    TfrxReport other;
    TfrxPreviewPages q(&other);
    q.ReadFromStream(s);
    ASSERT_EQ(q.Count(), 5);
    TfrxReportPage* p = q.PageAt(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0))->Text(), u"third\r\n");
}

TEST_F(PreviewPagesTest, PartialLoadingReadsPagesWhenBuilt) {
    for (int i = 0; i < 4; ++i) {
        Pages->NewPreparedPage(Page);
        Place(0, i == 3 ? u"fourth" : u"other");
    }
    Pages->EndPreparation();
    auto s = std::make_unique<TMemoryStream>();
    Pages->WriteToStream(*s);
    s->SetPosition(0);
    TfrxReport other;
    TfrxPreviewPages q(&other);
    // The stream is handed over, since with partial loading the store goes back to it each time a
    // later page is built.
    q.ReadFromStream(std::move(s), true);
    ASSERT_EQ(q.Count(), 4);
    TfrxXMLItem* pages = q.Document()->Root()->FindItem("previewpages");
    EXPECT_TRUE(pages->Items(1)->InMemory());
    // From the third page on, objects stay unread until someone asks for the page; its size is
    // available before it is built.
    EXPECT_FALSE(pages->Items(3)->InMemory());
    EXPECT_EQ(q.PageSize(3), std::make_pair(794, 1123));
    TfrxReportPage* p = q.PageAt(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0))->Text(), u"fourth\r\n");
}

TEST_F(PreviewPagesTest, LinesAreStoredWhole) {
    auto* line = Add<TfrxLineView>(Band, "Line1");
    line->SetBounds(0, 19, 718, 0);
    line->Frame()->SetWidth(2);
    TfrxPreviewPages p(&Report);
    p.RegisterSourcePage(Page);
    EXPECT_EQ(p.KeyOf(line), "l1");
    p.NewPreparedPage(Page);
    // Changed after registration, so the width of 3 can only reach the built page through what
    // AddBand writes.
    line->Frame()->SetWidth(3);
    p.AddBand(Band);
    TfrxXMLItem* item = p.Document()->Root()->FindItem("previewpages")->Items(0)->Items(0)->Items(1);
    EXPECT_EQ(item->Name(), "l1");
    EXPECT_EQ(item->Prop("Frame.Width"), "3");
    TfrxReportPage* built = p.PageAt(0);
    ASSERT_NE(built, nullptr);
    auto* l = dynamic_cast<TfrxLineView*>(built->Children().at(0)->Children().at(1));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(static_cast<double>(l->Frame()->Width()), 3);
    EXPECT_EQ(static_cast<double>(l->Top()), 19);
}

TEST_F(PreviewPagesTest, ObjectsMadeDuringPreparationGetACopy) {
    auto* extra = TfrxComponent::Create<TfrxMemoView>(Band);
    extra->SetBounds(300, 0, 50, 20);
    extra->SetText(u"made");
    Pages->AddSourceObject(extra);
    // No name is given here, yet the object receives the key and source name that follow those of
    // the fixture's memo.
    EXPECT_EQ(Pages->KeyOf(extra), "m2");
    EXPECT_EQ(Pages->Dictionary()->GetSourceName("m2"), "Page0.Memo2");
    Pages->AddSourceObject(extra);  // once only
    // b1, m1 and m2; the repeated call added nothing.
    EXPECT_EQ(Pages->Dictionary()->Count(), 3);
    Pages->NewPreparedPage(Page);
    Place(0);
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_EQ(p->Children().at(0)->Children().size(), 2u);
    EXPECT_EQ(dynamic_cast<TfrxMemoView*>(p->Children()[0]->Children()[1])->Text(), u"made\r\n");
}

TEST_F(PreviewPagesTest, PictureCacheInTemporaryFiles) {
    // Here the name serves for a folder, so the test can tell that the cache obeys TempDir.
    const std::filesystem::path dir = TempName("_dir");
    std::filesystem::create_directory(dir);
    Report.PreviewOptions()->PictureCacheInFile = true;
    Report.EngineOptions()->TempDir = dir.string();
    TfrxPreviewPages p(&Report);
    p.StartPreparation();
    // Entries are numbered from 1, so 0 is as much out of range as 3, and both give empty bytes.
    EXPECT_EQ(p.PictureCache()->Add("first"), 1);
    EXPECT_EQ(p.PictureCache()->Add("second"), 2);
    // Two pictures, one file: the entries share it instead of getting one each.
    ASSERT_EQ(p.PictureCache()->FileNames().size(), 1u);
    const std::string file = p.PictureCache()->FileNames()[0];
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir);
    EXPECT_EQ(std::filesystem::path(file).filename().string().substr(0, 5), "frPic");
    EXPECT_EQ(p.PictureCache()->Bytes(1), "first");
    EXPECT_EQ(p.PictureCache()->Bytes(2), "second");
    EXPECT_EQ(p.PictureCache()->Bytes(3), "");
    EXPECT_EQ(p.PictureCache()->Bytes(0), "");
    p.Clear();
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

TEST_F(PreviewPagesTest, EachChangedPictureIsCachedAndShownWhereItWasPlaced) {
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    pic->SetBounds(200, 0, 16, 16);
    // Replaces the picture with a square of one colour, going through a file so that it is loaded
    // the usual way.
    auto load = [&](TColor c) {
        TBitmap img(4, 4);
        img.Canvas().Brush = {c, bsSolid};
        img.Canvas().FillRect(0, 0, 4, 4);
        const std::string name = TempName(".png");
        img.SaveToFile(name);
        ASSERT_TRUE(pic->Picture()->LoadFromFile(name));
        std::remove(name.c_str());
    };
    load(0x0000FF);
    TfrxPreviewPages p(&Report);
    p.RegisterSourcePage(Page);
    p.NewPreparedPage(Page);
    p.AddBand(Band);
    Band->SetTop(20);
    p.AddBand(Band);  // unchanged: the same entry
    // Changed after two placements: those must keep showing the first picture, so the cache needs
    // a second entry and may not overwrite the old one.
    load(0xFF0000);
    Band->SetTop(40);
    p.AddBand(Band);
    p.EndPreparation();
    EXPECT_EQ(p.PictureCache()->Count(), 2);
    TBitmap b(794, 1123);
    p.DrawPageTo(0, b.Canvas(), 1, 1, 0, 0);
    // Margins of 10 mm (37.8 pixels) before the band's objects.
    EXPECT_EQ(b.Pixel(246, 46), static_cast<TColor>(0x0000FF));
    // The picture spans 237.8 to 253.8 across, and the three bands put it at 37.8, 57.8 and 77.8
    // down. Half its size of 16 added to each gives the points tested: 246 across, then 46, 66 and
    // 86.
    EXPECT_EQ(b.Pixel(246, 66), static_cast<TColor>(0x0000FF));
    EXPECT_EQ(b.Pixel(246, 86), static_cast<TColor>(0xFF0000));
}

TEST_F(PreviewPagesTest, MissingFile) {
    TfrxPreviewPages p(&Report);
    // A file that cannot be opened gives false unless the second argument asks for an exception.
    EXPECT_FALSE(p.ReadFromFile("/nonexistent/x.fp3"));
    EXPECT_THROW(p.ReadFromFile("/nonexistent/x.fp3", true), EFOpenError);
}

// What is not a plain file with bytes in it fails with the errors of any
// other read, and the store is left empty.
TEST_F(PreviewPagesTest, FoldersAndEmptyFilesDoNotRead) {
    Pages->NewPreparedPage(Page);
    Place(0);
    const std::string file = TempName(".fp3");
    Pages->WriteToFile(file);
    TfrxPreviewPages p(&Report);
    // Fills the store first, so that the failed reads have something to clear away.
    ASSERT_TRUE(p.ReadFromFile(file));
    const std::string empty = TempName(".fp3");
    TMemoryStream().SaveToFile(empty);
    const std::string folder = ::testing::TempDir();
    EXPECT_THROW(p.ReadFromFile(folder, true), EFOpenError);
    EXPECT_EQ(p.Count(), 0);
    ASSERT_TRUE(p.ReadFromFile(file));
    EXPECT_THROW(p.ReadFromFile(empty), TfrxInvalidXMLException);
    EXPECT_EQ(p.Count(), 0);
    ASSERT_TRUE(p.ReadFromFile(file));
    // A failed read leaves the store usable: the good file loads again.
    EXPECT_EQ(p.Count(), 1);
    std::remove(file.c_str());
    std::remove(empty.c_str());
}

// Elements nested Depth deep.
std::string Nest(int Depth) {
    // A depth of 2 gives <b1><b1></b1></b1>.
    std::string s;
    for (int i = 0; i < Depth; ++i) s += "<b1>";
    for (int i = 0; i < Depth; ++i) s += "</b1>";
    return s;
}

TEST_F(PreviewPagesTest, MalformedFilesFailAndLeaveTheStoreEmpty) {
    Pages->NewPreparedPage(Page);
    Place(0);
    TMemoryStream good;
    Pages->WriteToStream(good);
    const std::string text = good.Data();
    // The header put before the handmade documents, so that their content and not a missing
    // declaration is what makes them fail.
    const std::string H = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // Message is the exact exception text expected; an empty one means that the read must succeed.
    // The cases cover cut files, a foreign root element, a reference to a source page that is not
    // there, bad numbers, a bad hex digit and nesting that is too deep.
    struct Case {
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {text.substr(0, text.size() / 2), "Invalid file format"},
        {text.substr(0, text.size() - 3), "Invalid file format"},
        {"<?xml version=\"1.0\"?><TfrxReport/>", "Invalid file format"},
        {H + "<preparedreport><previewpages><page7/></previewpages></preparedreport>", "Invalid file format"},
        {H + "<preparedreport><previewpages><pageX/></previewpages></preparedreport>", "'X' is not a valid integer value"},
        {H + "<preparedreport><previewpages><TfrxReportPage>" + Nest(40) +
             "</TfrxReportPage></previewpages></preparedreport>",
         "Invalid file format"},
        {H + "<preparedreport><picturecache><item stream=\"0G\"/></picturecache></preparedreport>",
         "Invalid file format"},
        {H + "<preparedreport><dictionary><m1 name=\"PageZ.Memo1\"/></dictionary></preparedreport>",
         "'Z' is not a valid integer value"},
    };
    // Pages from the third on are read from a file only when built: what is
    // wrong inside them fails the read all the same.
    const std::string src = text.substr(text.find("<sourcepages>"));
    // Puts the given text in the third page, the first one read only on demand, and closes the
    // document with the real source pages, so the third page is all that can be wrong.
    auto pages = [&](const std::string& third) {
        return H + "<preparedreport><previewpages><page0/><page0/><page0 ld=\"0\">" + third +
               "</page0></previewpages>" + src;
    };
    // Pairs of document and message. Nest(32) and Nest(33) sit on either side of the depth limit.
    const std::string more[][2] = {
        {pages("<b1 t=\"0\"><m1 u=\"x\"/></b1>"), ""},
        {pages("<b1 t=\"0\"><m1 u=\"x\"/></b2>"), "Invalid file format"},
        {pages("<b1 t=\"0\"><m1 u=\"x/></b1>"), "Invalid file format"},
        {pages("<b1 t=\"0\"><m1 u=<\"x\"/></b1>"), "Invalid file format"},
        {pages(Nest(32)), ""},
        {pages(Nest(33)), "Invalid file format"},
        {pages("<b1 t=\"0\"><m1 u=\"x\""), "Invalid file format"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Stores a pointer into the strings of "more", which stays valid because that array lives as
    // long as the list.
    for (const auto& m : more) all.push_back({m[0], m[1].c_str()});
    const std::string file = TempName(".fp3");
    for (const Case& c : all) {
        for (int fromFile = 0; fromFile < 2; ++fromFile) {
            TfrxPreviewPages p(&Report);
            p.RegisterSourcePage(Page);
            // The store starts with a registered and a prepared page, so the checks after a
            // failure show that these were cleared too.
            p.NewPreparedPage(Page);
            TMemoryStream s(c.Bytes);
            try {
                if (fromFile) {
                    s.SaveToFile(file);
                    p.ReadFromFile(file);
                } else {
                    p.ReadFromStream(s);
                }
                // Reaching this point means the read went through, which is right only for the
                // cases with an empty message.
                if (*c.Message) ADD_FAILURE() << "read: " << c.Bytes;
                else EXPECT_EQ(p.Count(), 3) << c.Bytes;
                // Skips the checks for emptiness below, which apply to failed reads alone.
                continue;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.Message) << c.Bytes;
            }
            EXPECT_EQ(p.Count(), 0);
            EXPECT_TRUE(p.SourcePages().empty());
            EXPECT_EQ(p.Dictionary()->Count(), 0);
            EXPECT_EQ(p.CurPage, -1);
        }
    }
    std::remove(file.c_str());
}

// What reading Bytes gives: the page count and two pages' memo texts, or
// the error's message (the store then empty). From a file or from memory,
// both with partial loading.
std::string ReadResult(TfrxReport& Report, const std::string& Bytes, const std::string& File) {
    TfrxPreviewPages p(&Report);
    try {
        if (File.empty()) {
            // The store takes the stream over, because it returns to it for the pages below.
            p.ReadFromStream(std::make_unique<TMemoryStream>(Bytes), true);
        } else {
            TMemoryStream(Bytes).SaveToFile(File);
            p.ReadFromFile(File);
        }
    } catch (const Exception& e) {
        // An error that leaves anything behind yields a text no expected message matches, so the
        // comparison fails.
        if (p.Count() != 0 || !p.SourcePages().empty() || p.Dictionary()->Count() != 0) return "not empty";
        return e.Message();
    }
    std::string got = std::to_string(p.Count());
    // Index 2 is the first page read on demand and the last one lies at the far end of the bytes,
    // so both ends of the late reading are covered.
    for (int i : {2, p.Count() - 1}) {
        TfrxReportPage* page = p.PageAt(i);
        if (!page) return got + " without page " + std::to_string(i);
        auto* m = dynamic_cast<TfrxMemoView*>(page->Children().at(0)->Children().at(0));
        got += " " + (m ? WideToUtf8(m->Text()) : std::string("?"));
    }
    return got;
}

// Long files are read while their bytes arrive: they read as the same
// bytes in memory do, whole, cut anywhere or spoilt past the first part.
TEST_F(PreviewPagesTest, LongFilesReadAsTheirBytesInMemory) {
    // 900 pages of 40 bands pass the million bytes checked below, enough for the cuts and the
    // damage to fall far behind the start. Only the last page says "last".
    for (int i = 0; i < 900; ++i) {
        Pages->NewPreparedPage(Page);
        for (int b = 0; b < 40; ++b) Place(b * 20, i == 899 ? u"last" : u"Row");
    }
    Pages->EndPreparation();
    TMemoryStream s;
    Pages->WriteToStream(s);
    const std::string text = s.Data();
    ASSERT_GT(text.size(), 1000000u);
    const std::string tail = "</b1></page0>";
    std::string spoilt = text;
    // Swaps one closing tag beyond byte 900000 for a mismatched one of equal length, so no other
    // byte moves.
    spoilt.replace(spoilt.find(tail, 900000), tail.size(), "</b2></page0>");
    std::string unclosed = text;
    // Inserts an attribute whose quote is never closed, right after the four characters of "<m1 ",
    // so the value runs on into the markup that follows.
    unclosed.insert(unclosed.find("<m1 ", 600000) + 4, "x=\"");
    const std::string invalid = "Invalid file format";
    // The intact text gives the page count, then the memo of page 2 and that of the last page. The
    // cuts include one a single byte past 128 KiB and one that loses just the final byte.
    const std::pair<std::string, std::string> cases[] = {
        {text, "900 Row\r\n last\r\n"},
        {text.substr(0, 100000), invalid},
        {text.substr(0, 128 * 1024 + 1), invalid},
        {text.substr(0, 700000), invalid},
        {text.substr(0, text.size() - 1), invalid},
        {spoilt, invalid},
        {unclosed, invalid},
    };
    const std::string file = TempName(".fp3");
    for (const auto& [bytes, want] : cases) {
        // Memory and file must agree with the same expected text, so neither way of reading can
        // accept what the other refuses.
        EXPECT_EQ(ReadResult(Report, bytes, ""), want) << bytes.size();
        EXPECT_EQ(ReadResult(Report, bytes, file), want) << bytes.size();
    }
    std::remove(file.c_str());
}

TEST_F(PreviewPagesTest, ClearEmptiesEverything) {
    Pages->NewPreparedPage(Page);
    Place(0);
    Pages->AddAnchor("a");
    Pages->Clear();
    EXPECT_EQ(Pages->Count(), 0);
    // Positions go back to -1, meaning none, while counts and sizes go to 0.
    EXPECT_EQ(Pages->CurPage, -1);
    EXPECT_EQ(Pages->DocumentSize(), 0);
    EXPECT_EQ(Pages->AnchorPosition(), -1);
    EXPECT_TRUE(Pages->SourcePages().empty());
    EXPECT_EQ(Pages->PageAt(0), nullptr);
}

}  // namespace
