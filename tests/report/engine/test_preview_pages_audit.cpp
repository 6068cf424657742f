// The prepared pages store, rule by rule: what each placed object writes,
// keys, numbering, outline and anchors, editing, drawing and the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/graphics/canvas.h"
#include "platform/number_format.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/report/engine/engine_fixture.h"
#include "tests/report/model/model_fixture.h"

namespace {

// Fixture with one report, one page, one band and one memo, plus a store that Start creates on
// demand. Tests first change the objects, call Start, then place bands and look at the stored XML
// items or at pages built back from them. The order matters: Start registers the source page, so
// whatever is set before it belongs to the source copy, and whatever is set after it shows up as a
// difference.
class PreviewPagesAuditTest : public ModelTest {
protected:
    // Declared before Pages so that it is destroyed after it: the store is constructed with a
    // pointer to this report.
    std::unique_ptr<TfrxReport> Rep;
    TfrxReportPage* Page = nullptr;
    TfrxMasterData* Band = nullptr;
    TfrxMemoView* Memo = nullptr;
    std::unique_ptr<TfrxPreviewPages> Pages;

    void SetUp() override {
        ModelTest::SetUp();
        Build();
    }
    TfrxReport& Report() { return *Rep; }
    // A fresh report: a page with a band holding one memo.
    void Build() {
        // The store goes first, because it was made for the report that the next line replaces.
        // Pages stays null until Start runs or the test makes its own store.
        Pages.reset();
        Rep = std::make_unique<TfrxReport>();
        Page = Add<TfrxReportPage>(Rep.get(), "Page1");
        Page->SetDefaults();
        Band = Add<TfrxMasterData>(Page, "MasterData1");
        Band->SetBounds(0, 0, 718, 20);
        Memo = Add<TfrxMemoView>(Band, "Memo1");
        Memo->SetBounds(10, 2, 100, 16);
        Memo->SetText(u"Text");
    }
    // A store with the page registered, a pass started and one page added.
    void Start() {
        // The page is registered before any prepared page is based on it. Objects that need a key
        // must already be children of Page here; one added later is written in full under its
        // class name. Afterwards CurPage is 0.
        Pages = std::make_unique<TfrxPreviewPages>(&Report());
        Pages->StartPreparation();
        Pages->RegisterSourcePage(Page);
        Pages->StartPass();
        Pages->NewPreparedPage(Page);
    }
    TfrxXMLItem* Root() { return Pages->Document()->Root(); }
    TfrxXMLItem* PageItem(int i) { return Root()->FindItem("previewpages")->Items(i); }
    // Depends on CurPage, so a test that moves CurPage also changes which page is looked at. The
    // page must already hold an item, otherwise the index is -1.
    TfrxXMLItem* LastBandItem() {
        TfrxXMLItem* page = PageItem(Pages->CurPage);
        return page->Items(page->Count() - 1);
    }
    // Returns a path only and creates nothing. The process id keeps parallel test processes apart
    // and the counter keeps calls within one process apart.
    static std::string TempName(const char* ext) {
        static int n = 0;
        return (std::filesystem::temp_directory_path() /
                ("qrep_ppa_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ext))
            .string();
    }
};

// Which attributes of the default difference a placed memo writes, against
// a source memo with a font of its own.
TEST_F(PreviewPagesAuditTest, DefaultDifferenceWritesEachAttributeOnlyWhenItDiffers) {
    // Before runs ahead of registration and so shapes the source copy. After runs on the live memo
    // once the store has started, so its effect is what AddBand compares with that copy. The
    // hidden source, for example, is what makes Visible a difference when the memo is shown again.
    struct Case {
        const char* Name;
        std::function<void(TfrxMemoView*)> Before, After;
        std::vector<std::pair<const char*, const char*>> Want;  // value nullptr: absent
    };
    const auto none = [](TfrxMemoView*) {};
    // Numbers are compared with a small tolerance: 10.00005 against 10 is off by 0.00005 and
    // writes nothing, while 10.5 is written as "10,5". Style 9 is the bold bit, 1, together with
    // the strikeout bit, 8. Attributes not named in Want are not checked, so a row proves only
    // what it lists.
    const std::vector<Case> cases = {
        {"unchanged", none, none,
         {{"l", nullptr}, {"t", nullptr}, {"w", nullptr}, {"h", nullptr}, {"Visible", nullptr},
          {"Font.Name", nullptr}, {"Font.Size", nullptr}, {"Font.Color", nullptr}, {"Font.Style", nullptr},
          {"Font.Charset", nullptr}, {"ParentFont", nullptr}, {"Tag", nullptr}}},
        {"left within 0.0001", none, [](TfrxMemoView* m) { m->SetLeft(10.00005L); }, {{"l", nullptr}}},
        {"left with a fraction", none, [](TfrxMemoView* m) { m->SetLeft(10.5L); }, {{"l", "10,5"}}},
        {"top", none, [](TfrxMemoView* m) { m->SetTop(3); }, {{"t", "3"}, {"l", nullptr}}},
        {"width", none, [](TfrxMemoView* m) { m->SetWidth(100.25L); }, {{"w", "100,25"}}},
        {"width of an auto-width memo", none,
         [](TfrxMemoView* m) {
             // The width moves from 100 to 120, yet no w is expected: the width of a memo that
             // sizes itself is not stored as a difference.
             m->AutoWidth = true;
             m->SetWidth(120);
         },
         {{"w", nullptr}}},
        {"height", none, [](TfrxMemoView* m) { m->SetHeight(30); }, {{"h", "30"}}},
        {"visible against a hidden source", [](TfrxMemoView* m) { m->SetVisible(false); },
         [](TfrxMemoView* m) { m->SetVisible(true); }, {{"Visible", "1"}}},
        {"font name", none, [](TfrxMemoView* m) { m->Font()->SetName("Courier New"); },
         {{"Font.Name", "Courier New"}, {"Font.Size", nullptr}}},
        {"font size", none, [](TfrxMemoView* m) { m->Font()->SetSize(14); }, {{"Font.Size", "14"}}},
        {"font colour", none, [](TfrxMemoView* m) { m->Font()->SetColor(255); }, {{"Font.Color", "255"}}},
        {"font style", none, [](TfrxMemoView* m) { m->Font()->SetStyle(fsBold | fsStrikeOut); },
         {{"Font.Style", "9"}}},
        {"font character set", none, [](TfrxMemoView* m) { m->Font()->SetCharset(204); },
         {{"Font.Charset", "204"}}},
        {"parent font", none,
         [](TfrxMemoView* m) {
             // The size is changed first to show that ParentFont takes precedence: once it is on,
             // neither the size nor the name is written, although 30 was set against a source of
             // 10.
             m->Font()->SetSize(30);
             m->SetParentFont(true);
         },
         {{"ParentFont", "1"}, {"Font.Size", nullptr}, {"Font.Name", nullptr}}},
        {"tag", none, [](TfrxMemoView* m) { m->Tag = 7; }, {{"Tag", "7"}}},
    };
    for (const Case& c : cases) {
        // Each case starts from a new report and store, so a change made by one case cannot appear
        // as a difference in the next.
        Build();
        // The source memo needs a font of its own. With the parent font already on in the copy,
        // the "parent font" case would have no difference to write.
        Memo->SetParentFont(false);
        Memo->Font()->SetName("Arial");
        Memo->Font()->SetSize(10);
        c.Before(Memo);
        Start();
        c.After(Memo);
        Pages->AddBand(Band);
        // A fatal check, because the next line takes the first child. The band holds just the one
        // memo, so exactly one child item is expected.
        ASSERT_EQ(LastBandItem()->Count(), 1) << c.Name;
        TfrxXMLItem* m = LastBandItem()->Items(0);
        // The element is named by the key of the registered copy, which tells a reader what the
        // listed differences are relative to.
        EXPECT_EQ(m->Name(), "m1") << c.Name;
        for (auto [attr, value] : c.Want) {
            if (!value) EXPECT_FALSE(m->HasProp(attr)) << c.Name << ": " << attr << " in " << m->Text();
            else EXPECT_EQ(m->Prop(attr), value) << c.Name << ": " << attr << " in " << m->Text();
        }
    }
}

// What the attribute texts above read back as, with the comma of the locale.
TEST_F(PreviewPagesAuditTest, CommaPositionsReadBack) {
    Start();
    Memo->SetLeft(10.5L);
    Band->SetTop(20.25L);
    Pages->AddBand(Band);
    EXPECT_EQ(LastBandItem()->Prop("t"), "20,25");
    // The last position is the bottom edge of the band: top 20.25 plus height 20 gives 40.25. It
    // is worked out from the stored text "20,25", so a parser that stopped at the comma would give
    // 40.
    EXPECT_EQ(static_cast<double>(Pages->LastY()), 40.25);
    // Cutting from index 0 takes the only band off the page, and pasting puts it back with its top
    // at 100.5. The memo inside keeps its own left of 10.5, since child positions are relative to
    // the band.
    Pages->CutFrom(0);
    Pages->PasteAt(0, 100.5L);
    EXPECT_EQ(LastBandItem()->Prop("t"), "100,5");
    Pages->EndPreparation();
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<double>(p->Children().at(0)->Top()), 100.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(p->Children().at(0)->Children().at(0)->Left()), 10.5);
    // A period is read as well, and spaces are ignored.
    LastBandItem()->SetProp("t", " 12.5 ");
    // LastY works on the current page, so it is pointed at page 0 again after the preparation has
    // ended. The edited text gives 12.5 plus the height of 20, which is 32.5.
    Pages->CurPage = 0;
    EXPECT_DOUBLE_EQ(static_cast<double>(Pages->LastY()), 32.5);
    // PageAt was already called for this page, and a cached page would still have the band at
    // 100.5. While the engine is running the page is built from the XML each time, so the edited
    // attribute takes effect.
    Pages->Engine.Running = true;  // built anew
    p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<double>(p->Children().at(0)->Top()), 12.5);
}

// A key is a lower case letter and a number counted per letter. Both kinds of band share the
// letter b, so the master band gets b1 and the page header b2, and the second memo gets m2. A
// subreport gets no key at all.
TEST_F(PreviewPagesAuditTest, KeysTakeTheFirstLetterOfTheBaseName) {
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    auto* shape = Add<TfrxShapeView>(Band, "Shape1");
    auto* line = Add<TfrxLineView>(Band, "Line1");
    auto* memo2 = Add<TfrxMemoView>(Band, "Memo2");
    auto* header = Add<TfrxPageHeader>(Page, "PageHeader1");
    auto* sub = Add<TfrxSubreport>(Band, "Subreport1");
    Memo->SetVisible(false);  // hidden objects have their copies too
    Start();
    const std::pair<TfrxComponent*, const char*> want[] = {
        {Band, "b1"}, {Memo, "m1"}, {pic, "p1"}, {shape, "s1"}, {line, "l1"}, {memo2, "m2"}, {header, "b2"},
        {sub, ""},
    };
    for (auto [obj, key] : want) EXPECT_EQ(Pages->KeyOf(obj), key) << obj->Name();
    // The name in the dictionary starts with the index of the source page, counted from 0, not
    // with the name of the page, which is Page1 here.
    EXPECT_EQ(Pages->Dictionary()->GetSourceName("b2"), "Page0.PageHeader1");
    // Eight objects were asked about, but the subreport has no entry, which leaves seven.
    EXPECT_EQ(Pages->Dictionary()->Count(), 7);
}

// The source copy holds finished text, so its link to the data is cleared while the report's own
// memo is left untouched. Clearing the wrong one of the two would break the next preparation of
// the report.
TEST_F(PreviewPagesAuditTest, MemoCopiesLoseTheirDataField) {
    Memo->DataField = "Name";
    Start();
    auto* copy = dynamic_cast<TfrxMemoView*>(Pages->SourceOf(Memo));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->DataField.empty());
    EXPECT_EQ(copy->DataSet(), nullptr);
    EXPECT_EQ(Memo->DataField, "Name");  // the report's own memo keeps it
}

TEST_F(PreviewPagesAuditTest, FullElements) {
    Start();
    // Made after the source page was registered, and never registered.
    auto* loose = TfrxComponent::Create<TfrxMemoView>(Band);
    loose->SetBounds(300, 0, 40, 16);
    loose->SetText(u"loose");
    Pages->AddBand(Band);
    TfrxXMLItem* l = LastBandItem()->Items(1);
    EXPECT_EQ(l->Name(), "TfrxMemoView");
    EXPECT_TRUE(l->HasProp("Left"));
    // A null band carries l and t besides its properties.
    auto* nb = TfrxComponent::Create<TfrxNullBand>(Page);
    nb->SetBounds(5, 60, 100, 20);
    Pages->AddBand(nb);
    EXPECT_EQ(LastBandItem()->Name(), "TfrxNullBand");
    EXPECT_EQ(LastBandItem()->Prop("l"), "5");
    EXPECT_EQ(LastBandItem()->Prop("t"), "60");
    // Into a complete page everything is written in full.
    Pages->ReplacePage(0, Pages->PageAt(0));
    ASSERT_EQ(PageItem(0)->Name(), "TfrxReportPage");
    Pages->AddBand(Band);
    EXPECT_EQ(LastBandItem()->Name(), "TfrxMasterData");
    EXPECT_EQ(LastBandItem()->Items(0)->Name(), "TfrxMemoView");
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    // The band added last is the last child. A text set as one line reads back with a line break
    // at its end, which is why the expected value has one.
    EXPECT_EQ(dynamic_cast<TfrxMemoView*>(p->Children().back()->Children().at(0))->Text(), u"Text\r\n");
}

TEST_F(PreviewPagesAuditTest, FirstPassOfADoublePassWritesOnlyTheDefaultDifference) {
    Start();
    // Set after Start, so the page and the source copies already exist and only the writing of the
    // band falls under the first pass.
    Pages->Engine.DoublePass = true;
    Pages->Engine.FinalPass = false;
    Memo->SetText(u"changed");
    Memo->SetLeft(20);
    Pages->AddBand(Band);
    TfrxXMLItem* m = LastBandItem()->Items(0);
    EXPECT_EQ(m->Prop("l"), "20");
    // The text was changed as well, but in the first pass only the position is stored. Comparing
    // the whole attribute text proves that nothing else was added.
    EXPECT_EQ(m->Text(), "l=\"20\"");
    Pages->Engine.FinalPass = true;
    Pages->AddBand(Band);
    // With the final pass set, the same memo is placed again and now carries more than its
    // position.
    EXPECT_NE(LastBandItem()->Items(0)->Text(), "l=\"20\"");
}

TEST_F(PreviewPagesAuditTest, DocumentSizeGrowsByEachElementWritten) {
    Start();
    const int64_t before = Pages->DocumentSize();
    Pages->AddBand(Band);
    TfrxXMLItem* b = LastBandItem();
    TfrxXMLItem* m = b->Items(0);
    const auto size = [](TfrxXMLItem* i) {
        // This repeats the store's own estimate: the lengths of name and attribute text, the size
        // of the item object and a fixed 16 per element. A change to either formula has to be made
        // in both places.
        return static_cast<int64_t>(i->Name().size() + i->Text().size() + sizeof(TfrxXMLItem) + 16);
    };
    // Both elements count, the band and the memo inside it, and nothing else may be added to the
    // size by placing a band.
    EXPECT_EQ(Pages->DocumentSize() - before, size(b) + size(m));
}

TEST_F(PreviewPagesAuditTest, WritingOverReusesPagesAndAppendingAddsThem) {
    Start();
    Pages->NewPreparedPage(Page);
    // Minus one stands for "before the first page", so the next new page lands on index 0. In the
    // write over mode that page exists already and is used again: the count stays at 2, and so
    // does the number of page number entries.
    Pages->CurPage = -1;
    Pages->NewPreparedPage(Page);  // write over: the first page again
    EXPECT_EQ(Pages->Count(), 2);
    EXPECT_EQ(Pages->CurPage, 0);
    EXPECT_EQ(Root()->FindItem("logicalpagenumbers")->Count(), 2);
    // In append mode the new page goes to the end whatever CurPage says: it becomes index 2, not
    // 0.
    Pages->AddPageMode = apAppend;
    Pages->CurPage = -1;
    Pages->NewPreparedPage(Page);
    EXPECT_EQ(Pages->Count(), 3);
    EXPECT_EQ(Pages->CurPage, 2);
    // Appending holds for one new page only. The mode falls back by itself, so a caller that wants
    // to append again has to set it again.
    EXPECT_EQ(Pages->AddPageMode, apWriteOver);
    EXPECT_EQ(Root()->FindItem("logicalpagenumbers")->Count(), 3);
}

TEST_F(PreviewPagesAuditTest, RestartStopsAtTheFirstPageOfItsRun) {
    Start();
    Pages->NewPreparedPage(Page);
    Pages->NewPreparedPage(Page);
    Pages->RestartPageNumbers();
    Pages->NewPreparedPage(Page);
    Pages->NewPreparedPage(Page);
    Pages->RestartPageNumbers();
    // Pairs of logical number and total for each page. The first restart closes a run of three
    // pages, the second a run of two, so the fourth page is number 1 of 2.
    const int want[][2] = {{1, 3}, {2, 3}, {3, 3}, {1, 2}, {2, 2}};
    for (int i = 0; i < 5; ++i) {
        Pages->CurPage = i;
        EXPECT_EQ(Pages->LogicalPageNo(), want[i][0]) << i;
        EXPECT_EQ(Pages->LogicalTotalPages(), want[i][1]) << i;
    }
    // The page a pass starts on is not the new pass's to close.
    Pages->CurPage = 4;
    Pages->StartPass();
    Pages->NewPreparedPage(Page);
    Pages->RestartPageNumbers();
    Pages->CurPage = 4;
    EXPECT_EQ(Pages->LogicalTotalPages(), 2);
    Pages->CurPage = 5;
    EXPECT_EQ(Pages->LogicalTotalPages(), 1);
}

// Complete pages taken from another store bring no number entries. The number then comes from the
// position, index 1 giving 2, and the total comes from the engine's page count, which is why the
// test sets it by hand.
TEST_F(PreviewPagesAuditTest, PagesWithoutANumberCountFromTheFirstPageOfTheReport) {
    TfrxPreviewPages other(&Report());
    other.RegisterSourcePage(Page);
    for (int i = 0; i < 3; ++i) other.NewPreparedPage(Page);
    other.EndPreparation();
    Pages = std::make_unique<TfrxPreviewPages>(&Report());
    Pages->AppendReport(other);  // complete pages, no numbers
    ASSERT_EQ(Pages->Count(), 3);
    Pages->Engine.TotalPages = 3;
    Pages->CurPage = 1;
    EXPECT_EQ(Pages->LogicalPageNo(), 2);
    EXPECT_EQ(Pages->LogicalTotalPages(), 3);
}

TEST_F(PreviewPagesAuditTest, DroppingAFirstPassFromNothingKeepsAnchorsAndNumbers) {
    Pages = std::make_unique<TfrxPreviewPages>(&Report());
    Pages->Engine.DoublePass = true;
    // The store must believe it is in the first of two passes, since the test is about what
    // survives when the pages of that pass are dropped.
    Pages->Engine.FinalPass = false;
    Pages->RegisterSourcePage(Page);
    Pages->StartPass();
    Pages->NewPreparedPage(Page);
    Pages->AddBand(Band);
    Pages->Outline()->AddItem("o", 0);
    Pages->NewPreparedPage(Page);
    Pages->AddAnchor("a");
    Pages->DropFirstPassPages();
    // Pages, size and outline go back to nothing, but the second pass still needs two results of
    // the first: the page of each anchor and the total number of pages.
    EXPECT_EQ(Pages->Count(), 0);
    EXPECT_EQ(Pages->CurPage, -1);
    EXPECT_EQ(Pages->DocumentSize(), 0);
    EXPECT_EQ(Pages->AnchorPosition(), 0);
    // Found although its page is gone and the anchor position is back at 0. The page counts from
    // 1, and the search ignores case, since the anchor was added as "a".
    EXPECT_EQ(Pages->GetAnchorPage("A"), 2);
    Pages->Outline()->LevelRoot();
    EXPECT_EQ(Pages->Outline()->Count(), 0);
    TfrxXMLItem* numbers = Root()->FindItem("logicalpagenumbers");
    // Both number entries outlive their pages and hold the total of 2, although the test never
    // restarted the numbering itself.
    ASSERT_EQ(numbers->Count(), 2);
    EXPECT_EQ(numbers->Items(0)->Prop("t"), "2");
    EXPECT_EQ(numbers->Items(1)->Prop("t"), "2");
}

// Adding an item also steps into it, so the next one becomes its child unless LevelRoot comes
// between. That is how B.1 ends up under B while A, B and C are siblings.
TEST_F(PreviewPagesAuditTest, OutlineShiftsTheNextSiblingAndItsItemsOnly) {
    Start();
    TfrxOutline* o = Pages->Outline();
    EXPECT_EQ(o->CurrentItemPosition(), nullptr);
    o->LevelUp();  // at the root: nothing
    o->AddItem("A", 10);
    o->LevelRoot();
    o->AddItem("B", 100);
    o->AddItem("B.1", 120);
    o->LevelRoot();
    o->AddItem("C", 200);
    o->LevelRoot();
    TfrxXMLItem* root = o->Root();
    EXPECT_EQ(o->CurrentItemPosition(), root->Items(2));
    // The item passed in stays where it is and its next sibling moves. B goes from page 0 to page
    // 1 and its top from 100 to 30.
    o->ShiftItemsFrom(root->Items(0), 30);
    const char* want[][3] = {{"A", "0", "10"}, {"B", "1", "30"}, {"C", "0", "200"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(root->Items(i)->Prop("text"), want[i][0]);
        EXPECT_EQ(root->Items(i)->Prop("page"), want[i][1]) << i;
        EXPECT_EQ(root->Items(i)->Prop("top"), want[i][2]) << i;
    }
    EXPECT_EQ(root->Items(1)->Items(0)->Prop("page"), "1");
    // Children keep their distance to the parent: B.1 was 20 below B, at 120 against 100, so it
    // lands at 30 plus 20, which is 50. C is a later sibling and keeps its place.
    EXPECT_EQ(root->Items(1)->Items(0)->Prop("top"), "50");
    o->ShiftItemsFrom(root->Items(2), 0);  // no next sibling: nothing
    EXPECT_EQ(root->Items(2)->Prop("top"), "200");
}

// Texts that differ only in case count as the same anchor, and the later entry decides the page.
// The earlier one is not removed, as the two items read at the end show.
TEST_F(PreviewPagesAuditTest, AnchorsTheLastOfASameTextWins) {
    Start();
    Pages->AddAnchor("Part");
    Pages->NewPreparedPage(Page);
    Pages->NewPreparedPage(Page);
    Pages->Engine.CurY = 50;
    Pages->AddAnchor("PART");
    EXPECT_EQ(Pages->GetAnchorPage("part"), 3);
    // Only the tops change, and the distance of 50 between the two anchors is kept: 5 and 55. The
    // page of each anchor stays as it was.
    Pages->ShiftAnchorsFrom(-1, 5);  // all of them
    TfrxXMLItem* a = Root()->FindItem("anchors");
    EXPECT_EQ(a->Items(0)->Prop("page"), "1");
    EXPECT_EQ(a->Items(0)->Prop("top"), "5");
    EXPECT_EQ(a->Items(1)->Prop("page"), "3");
    EXPECT_EQ(a->Items(1)->Prop("top"), "55");
}

// The position is the lowest bottom edge among the bands that count. The overlay reaches down to
// 900 and must be left out, or no room would seem to remain under it.
TEST_F(PreviewPagesAuditTest, LastYCountsBandsOfTheColumnAndHeadersAlways) {
    auto* header = Add<TfrxPageHeader>(Page, "PageHeader1");
    header->SetBounds(0, 0, 718, 30);
    auto* overlay = Add<TfrxOverlay>(Page, "Overlay1");
    overlay->SetBounds(0, 0, 718, 900);
    auto* cf = Add<TfrxColumnFooter>(Page, "ColumnFooter1");
    cf->SetBounds(0, 500, 300, 20);
    auto* cf2 = Add<TfrxColumnFooter>(Page, "ColumnFooter2");
    cf2->SetBounds(0, 500, 300, 20);
    Start();
    Pages->AddBand(header);
    Pages->AddBand(overlay);
    Band->SetBounds(359, 30, 359, 40);
    Pages->AddBand(Band);
    // The header ends at 30 and the band at 30 plus 40, which is 70. Asking for 0 takes in every
    // column. Otherwise the left edges must agree closely: 359.0009 still finds the band, while
    // 359.002 and 10 find only the header, which counts for each column.
    const std::pair<double, double> cases[] = {{0, 70}, {359, 70}, {359.0009, 70}, {359.002, 30}, {10, 30}};
    for (auto [x, want] : cases) EXPECT_DOUBLE_EQ(static_cast<double>(Pages->LastY(x)), want) << x;
    EXPECT_FALSE(Pages->HasBandOnPage(cf2));
    Pages->AddBand(cf);
    EXPECT_TRUE(Pages->HasBandOnPage(cf2));  // any column footer
}

// The height comes before the width. 300 pixels divided by 3.77953 is 79.3749, stored as 79.37,
// while 377.953 pixels give exactly 100, stored without decimals.
TEST_F(PreviewPagesAuditTest, ResizePageWritesMillimetresWithTwoDecimalsOrNone) {
    Start();
    Pages->ResizePage(Page, 3.77953L * 100, 300);
    Pages->EndPreparation();
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PaperSize(), 256);
    EXPECT_DOUBLE_EQ(static_cast<double>(p->PaperHeight()), 100);
    EXPECT_DOUBLE_EQ(static_cast<double>(p->PaperWidth()), 79.37);
    // Here the width comes first. Both values are rounded to whole pixels: 79.37 times 3.77953 is
    // 299.98, so 300, and 377.953 becomes 378. The lost decimals of a millimetre therefore do not
    // change the size in pixels.
    EXPECT_EQ(Pages->PageSize(0), std::make_pair(300, 378));
    // The stored attributes, as the file has them.
    TMemoryStream s;
    Pages->WriteToStream(s);
    TfrxReport other;
    TfrxPreviewPages q(&other);
    s.SetPosition(0);
    q.ReadFromStream(s);
    EXPECT_EQ(q.PageSize(0), std::make_pair(300, 378));
}

// During preparation bands may still be added to a page, so a built page must not be kept. The
// first half changes one built page and shows that the next call returns another. After the run
// the same change stays visible, because the same object is returned.
TEST_F(PreviewPagesAuditTest, PageAtBuildsAnewWhilePreparing) {
    Start();
    Pages->AddBand(Band);
    Pages->Engine.Running = true;
    auto memoOf = [](TfrxReportPage* p) { return dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0)); };
    memoOf(Pages->PageAt(0))->SetText(u"touched");
    EXPECT_EQ(memoOf(Pages->PageAt(0))->Text(), u"Text\r\n");
    Pages->Engine.Running = false;
    memoOf(Pages->PageAt(0))->SetText(u"touched");
    EXPECT_EQ(memoOf(Pages->PageAt(0))->Text(), u"touched\r\n");  // from the cache now
}

TEST_F(PreviewPagesAuditTest, PagesLeavingTheCacheAreUnloadedWhenTheyMayBe) {
    Report().EngineOptions()->UseFileCache = true;
    Report().EngineOptions()->MaxMemSize = 100;
    // With room for one built page, each new page asked for pushes out the one before it.
    Report().PreviewOptions()->PagesInCache = 1;
    Start();
    // The band is placed before the next page is made, so pages 0 to 2 hold one band each and page
    // 3 stays empty.
    for (int i = 0; i < 3; ++i) {
        Pages->AddBand(Band);
        Pages->NewPreparedPage(Page);
    }
    Pages->EndPreparation();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(PageItem(i)->InMemory()) << i;
    for (int i = 0; i < 4; ++i) ASSERT_NE(Pages->PageAt(i), nullptr);
    EXPECT_TRUE(PageItem(0)->InMemory());
    EXPECT_TRUE(PageItem(1)->InMemory());
    // Page 2 left the cache when page 3 was built and its XML was unloaded. Pages 0 and 1 left it
    // too but stay in memory, so leaving the cache does not unload every page.
    EXPECT_FALSE(PageItem(2)->InMemory());
    EXPECT_TRUE(PageItem(3)->InMemory());  // still cached
    // Asking for an unloaded page reads it back. The single band on it shows that its content
    // survived.
    ASSERT_NE(Pages->PageAt(2), nullptr);
    EXPECT_EQ(Pages->PageAt(2)->Children().size(), 1u);
}

// An index outside the pages is ignored, not clamped, and so is inserting into an empty store. The
// last remaining page cannot be removed either, which is why the count stays at 1 after the second
// removal.
TEST_F(PreviewPagesAuditTest, EditingOutsideThePagesDoesNothing) {
    Pages = std::make_unique<TfrxPreviewPages>(&Report());
    Pages->InsertEmptyPage(0);
    EXPECT_EQ(Pages->Count(), 0);
    Start();
    Pages->NewPreparedPage(Page);
    Pages->RemovePage(5);
    Pages->InsertEmptyPage(5);
    EXPECT_EQ(Pages->Count(), 2);
    Pages->RemovePage(0);
    EXPECT_EQ(Pages->Count(), 1);
    Pages->RemovePage(0);
    EXPECT_EQ(Pages->Count(), 1);
}

TEST_F(PreviewPagesAuditTest, PicturesOutsideTheCacheAreEmpty) {
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    pic->SetBounds(200, 0, 16, 16);
    Start();
    Pages->CachePicture(pic);
    // An empty picture gets index 0, which stands for no picture. Stored pictures count from 1.
    EXPECT_EQ(pic->ImageIndex, 0);
    Pages->AddBand(Band);
    // The stored index is overwritten with one the cache does not hold. Building the page must
    // still give a picture object, only an empty one.
    LastBandItem()->Items(1)->SetProp("ImageIndex", "9");
    Pages->EndPreparation();
    TfrxReportPage* p = Pages->PageAt(0);
    ASSERT_NE(p, nullptr);
    auto* built = dynamic_cast<TfrxPictureView*>(p->Children().at(0)->Children().at(1));
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->Picture()->Empty());
}

TEST_F(PreviewPagesAuditTest, PictureCacheKindIsSetOnlyWhileItHoldsNoStream) {
    const std::filesystem::path dir = TempName("_dir");
    std::filesystem::create_directory(dir);
    Report().EngineOptions()->TempDir = dir.string();
    Pages = std::make_unique<TfrxPreviewPages>(&Report());
    Pages->StartPreparation();
    Pages->PictureCache()->Add("in memory");
    // The option changes while the cache already holds a stream in memory. Starting another
    // preparation must not switch it to files then, so the second stream goes to memory as well
    // and no file name appears.
    Report().PreviewOptions()->PictureCacheInFile = true;
    Pages->StartPreparation();
    Pages->PictureCache()->Add("still in memory");
    EXPECT_TRUE(Pages->PictureCache()->FileNames().empty());
    // Clearing empties the cache, and only then can the next StartPreparation take up the option.
    Pages->Clear();
    Pages->StartPreparation();
    Pages->PictureCache()->Add("in a file");
    ASSERT_EQ(Pages->PictureCache()->FileNames().size(), 1u);
    const std::string file = Pages->PictureCache()->FileNames()[0];
    EXPECT_TRUE(std::filesystem::exists(file));
    Pages.reset();  // destroyed: its files go
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

// The memo sits in the corner of the band, so its place on paper shows the left margin directly.
// Page 0 has it 30 mm from the left edge, page 1 only 10 mm, with the two margins exchanged.
TEST_F(PreviewPagesAuditTest, MirrorMarginsSwapOnOddPagesWhileDrawing) {
    Page->LeftMargin = 30;
    Page->RightMargin = 10;
    Page->MirrorMargins = true;
    Memo->Color = 0x0000FF;
    Memo->SetBounds(0, 0, 10, 10);
    Start();
    Pages->AddBand(Band);
    Pages->NewPreparedPage(Page);
    Pages->AddBand(Band);
    Pages->EndPreparation();
    // Sample points lie three pixels inside the memo, which is 10 wide. 30 mm give 113 and so 116,
    // 10 mm give 37 and so 40. The two points are far enough apart that the memo covers only one
    // of them.
    const int inset30 = static_cast<int>(30 * 3.77953) + 3, inset10 = static_cast<int>(10 * 3.77953) + 3;
    const int y = static_cast<int>(10 * 3.77953) + 3;
    for (int i = 0; i < 2; ++i) {
        TBitmap b(794, 1123);
        Pages->DrawPageTo(i, b.Canvas(), 1, 1, 0, 0);
        EXPECT_EQ(b.Pixel(i ? inset10 : inset30, y), static_cast<TColor>(0x0000FF)) << i;
        EXPECT_EQ(b.Pixel(i ? inset30 : inset10, y), static_cast<TColor>(0xFFFFFF)) << i;
        // The margins are exchanged for the time of drawing only. If they stayed exchanged on the
        // cached page, the next drawing would start from the wrong values.
        EXPECT_EQ(static_cast<double>(Pages->PageAt(i)->LeftMargin), 30) << i;  // restored
    }
}

TEST_F(PreviewPagesAuditTest, DrawingClipsToThePaperAndPrintsOnlyPrintables) {
    Memo->Color = 0x0000FF;
    Memo->SetBounds(700, 0, 200, 10);  // past the paper's right edge
    auto* hidden = Add<TfrxMemoView>(Band, "Memo2");
    hidden->SetBounds(0, 0, 20, 10);
    hidden->Color = 0x00FF00;
    hidden->Printable = false;
    Start();
    Pages->AddBand(Band);
    Pages->EndPreparation();
    // The page is drawn at an offset of 50 in both directions, so each sample adds 50, then the
    // top or left margin of 10 mm and 4 pixels to get inside the memos.
    const int y = 50 + static_cast<int>(10 * 3.77953) + 4;
    const int x0 = 50 + static_cast<int>(10 * 3.77953) + 4;
    TBitmap b(1000, 1300);
    Pages->DrawPageTo(0, b.Canvas(), 1, 1, 50, 50);
    // The memo runs from about 738 to 938 across the page, and the paper ends at about 794. At 780
    // it is still drawn, at 800 it must be cut off although the bitmap goes on.
    EXPECT_EQ(b.Pixel(50 + 780, y), static_cast<TColor>(0x0000FF));
    EXPECT_EQ(b.Pixel(50 + 800, y), static_cast<TColor>(0xFFFFFF));
    EXPECT_EQ(b.Pixel(x0, y), static_cast<TColor>(0x00FF00));
    TBitmap printed(1000, 1300);
    // The last argument switches to printing, where the object that is not printable has to
    // disappear. The same point showed its colour in the preview above.
    Pages->DrawPageTo(0, printed.Canvas(), 1, 1, 50, 50, true);
    EXPECT_EQ(printed.Pixel(x0, y), static_cast<TColor>(0xFFFFFF));
}

TEST_F(PreviewPagesAuditTest, TheFileCarriesReportOptionsDictionaryAndPictures) {
    // Quotes, the ampersand and angle brackets all have a meaning in XML, so the name comes back
    // unchanged only if it is escaped on writing and restored on reading.
    Report().ReportOptions()->Name = "A \"quoted\" & <odd> name";
    Report().DotMatrixReport = false;
    Report().PreviewOptions()->OutlineVisible = true;
    Report().PreviewOptions()->OutlineWidth = 150;
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    pic->SetBounds(200, 0, 16, 16);
    Start();
    // Bytes outside plain text check that the stream is stored as hex digits, "01ABFF", and
    // becomes the same three bytes again in the second store, where it has index 1.
    Pages->PictureCache()->Add(std::string("\x01\xAB\xff", 3));
    Pages->AddBand(Band);
    TMemoryStream s;
    Pages->WriteToStream(s);
    TfrxXMLDocument doc;
    s.SetPosition(0);
    doc.LoadFromStream(s);
    TfrxXMLItem* root = doc.Root();
    ASSERT_EQ(root->Name(), "preparedreport");
    TfrxXMLItem* r = root->FindItem("report")->Items(0);
    EXPECT_EQ(r->Name(), "TfrxReport");
    EXPECT_EQ(r->Prop("DotMatrixReport"), "0");
    EXPECT_EQ(r->Prop("PreviewOptions.OutlineVisible"), "1");
    EXPECT_EQ(r->Prop("PreviewOptions.OutlineWidth"), "150");
    EXPECT_EQ(r->Prop("ReportOptions.Name"), Report().ReportOptions()->Name);
    TfrxXMLItem* dict = root->FindItem("dictionary");
    // One entry each for the band, the memo and the picture, in the order in which they were
    // registered. The page itself has none.
    ASSERT_EQ(dict->Count(), 3);
    const char* keys[][2] = {{"b1", "Page0.MasterData1"}, {"m1", "Page0.Memo1"}, {"p1", "Page0.Picture1"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dict->Items(i)->Name(), keys[i][0]);
        EXPECT_EQ(dict->Items(i)->Prop("name"), keys[i][1]);
    }
    TfrxXMLItem* pics = root->FindItem("picturecache");
    ASSERT_EQ(pics->Count(), 1);
    EXPECT_EQ(pics->Items(0)->Prop("stream"), "01ABFF");
    EXPECT_EQ(root->FindItem("sourcepages")->Count(), 1);

    TfrxReport other;
    TfrxPreviewPages q(&other);
    s.SetPosition(0);
    q.ReadFromStream(s);
    EXPECT_EQ(other.ReportOptions()->Name, Report().ReportOptions()->Name);
    EXPECT_EQ(q.PictureCache()->Bytes(1), std::string("\x01\xAB\xff", 3));
    EXPECT_EQ(q.Dictionary()->GetSourceName("m1"), "Page0.Memo1");
}

// The file is changed as text between writing and reading, since the store itself writes the name
// without quotes. The quotes have to be taken off again: otherwise m1 would lead to no source
// memo, and the memo's text and name could not come back.
TEST_F(PreviewPagesAuditTest, DictionaryNamesMayBeQuoted) {
    Start();
    Pages->AddBand(Band);
    TMemoryStream s;
    Pages->WriteToStream(s);
    std::string text = s.Data();
    const std::string from = "name=\"Page0.Memo1\"";
    const size_t at = text.find(from);
    // Makes sure that the name really occurs in the written text before it is replaced.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "name=\"&quot;Page0.Memo1&quot;\"");
    TfrxReport other;
    TfrxPreviewPages q(&other);
    TMemoryStream in(text);
    q.ReadFromStream(in);
    TfrxReportPage* p = q.PageAt(0);
    ASSERT_NE(p, nullptr);
    auto* m = dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), u"Text\r\n");
    EXPECT_EQ(m->Name(), "Memo1");
}

}  // namespace

namespace {

// An object of the report without a name still comes back from the file.
TEST_F(PreviewPagesAuditTest, UnnamedObjectsSurviveTheFile) {
    // Created before Start without a name, so it is registered along with the page, unlike an
    // object made afterwards.
    auto* unnamed = TfrxComponent::Create<TfrxMemoView>(Band);
    unnamed->SetBounds(300, 0, 40, 16);
    unnamed->SetText(u"no name");
    Start();
    Pages->AddBand(Band);
    Pages->EndPreparation();
    TfrxReportPage* before = Pages->PageAt(0);
    ASSERT_NE(before, nullptr);
    // Checked before the file is written too, so that a failure further down points to writing or
    // reading and not to building the page.
    ASSERT_EQ(before->Children().at(0)->Children().size(), 2u);
    TMemoryStream s;
    Pages->WriteToStream(s);
    s.SetPosition(0);
    TfrxReport other;
    TfrxPreviewPages q(&other);
    q.ReadFromStream(s);
    TfrxReportPage* p = q.PageAt(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Children().at(0)->Children().size(), 2u);
    auto* m = dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), u"no name\r\n");
}

}  // namespace

namespace {

// Going back to a page that the file cache unloaded (subreports side by
// side, vertical bands) finds its bands where they were.
TEST_F(PreviewPagesAuditTest, AnUnloadedCurrentPageIsReadBackWhenAskedAbout) {
    Report().EngineOptions()->UseFileCache = true;
    // A limit of zero makes the store unload finished pages as early as it can.
    Report().EngineOptions()->MaxMemSize = 0;
    auto* footer = Add<TfrxPageFooter>(Page, "PageFooter1");
    footer->SetBounds(0, 1000, 718, 30);
    Start();
    for (int i = 0; i < 6; ++i) {
        // Start has already made the first page. Each of the six pages then gets three bands: two
        // rows at 0 and 20, and the footer at 1000.
        if (i) Pages->NewPreparedPage(Page);
        Band->SetTop(0);
        Pages->AddBand(Band);
        Band->SetTop(20);
        Pages->AddBand(Band);
        Pages->AddBand(footer);
    }
    // The test would prove nothing if the page were still loaded, so this is checked first. Page 3
    // gets the same check before LastY, because each question has to find an unloaded page.
    ASSERT_FALSE(PageItem(2)->InMemory());
    Pages->CurPage = 2;
    EXPECT_EQ(Pages->CurrentPosition(), 3);
    EXPECT_TRUE(Pages->HasBandOnPage(footer));
    Pages->CurPage = 3;
    ASSERT_FALSE(PageItem(3)->InMemory());
    // The second row ends at 20 plus 20. The page footer, which ends at 1030, does not count
    // towards the position.
    EXPECT_DOUBLE_EQ(static_cast<double>(Pages->LastY()), 40);
    Pages->CurPage = 2;
    // Takes the second row and the footer off and leaves one band. Pasting brings back both, which
    // makes three again, with the first of them at 500.
    Pages->CutFrom(1);
    EXPECT_EQ(Pages->CurrentPosition(), 1);
    Pages->PasteAt(0, 500);
    EXPECT_EQ(Pages->CurrentPosition(), 3);
    EXPECT_EQ(PageItem(2)->Items(1)->Prop("t"), "500");
}

}  // namespace

namespace {

// Pages taken over whole (appended from another report, or replaced) keep
// their pictures, in the store and through the file.
TEST_F(PreviewPagesAuditTest, WholePagesKeepTheirPictures) {
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    pic->SetBounds(200, 0, 16, 16);
    {
        TBitmap img(4, 4);
        img.Canvas().Brush = {0xFF0000, bsSolid};
        img.Canvas().FillRect(0, 0, 4, 4);
        const std::string name = TempName(".png");
        img.SaveToFile(name);
        ASSERT_TRUE(pic->Picture()->LoadFromFile(name));
        std::remove(name.c_str());
    }
    // A second store for the same report, with a picture cache of its own. An index into that
    // cache means nothing in Pages, so appending has to carry the picture itself across.
    TfrxPreviewPages other(&Report());
    other.RegisterSourcePage(Page);
    other.NewPreparedPage(Page);
    other.AddBand(Band);
    other.EndPreparation();
    Start();
    Pages->AddBand(Band);
    Pages->AppendReport(other);
    // Page 0 is replaced by its own built form and page 1 came from the other store, so both ways
    // of taking over a whole page are covered.
    Pages->ReplacePage(0, Pages->PageAt(0));
    Pages->EndPreparation();
    // The middle of the picture: the left margin of 10 mm, then 200 for its place in the band,
    // then half of its 16 pixels.
    const int x = static_cast<int>(10 * 3.77953 + 200) + 8, y = static_cast<int>(10 * 3.77953) + 8;
    auto drawn = [&](TfrxPreviewPages& p, int i) {
        TBitmap b(794, 1123);
        p.DrawPageTo(i, b.Canvas(), 1, 1, 0, 0);
        return b.Pixel(x, y);
    };
    ASSERT_EQ(Pages->Count(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(drawn(*Pages, i), static_cast<TColor>(0xFF0000)) << i;
    TMemoryStream s;
    Pages->WriteToStream(s);
    s.SetPosition(0);
    TfrxReport again;
    TfrxPreviewPages q(&again);
    // The third store belongs to a new report and can take the pictures only from the stream.
    q.ReadFromStream(s);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(drawn(q, i), static_cast<TColor>(0xFF0000)) << i;
}

}  // namespace

namespace {

// A picture that did not change since an earlier preparation is stored
// again in the emptied cache, and a picture stored by another store is
// stored in this one too.
TEST_F(PreviewPagesAuditTest, AStoreCachesEveryPictureItHasNotCachedItself) {
    auto* still = Add<TfrxPictureView>(Band, "Picture1");
    still->SetBounds(200, 0, 16, 16);
    auto* changing = Add<TfrxPictureView>(Band, "Picture2");
    changing->SetBounds(300, 0, 16, 16);
    // Gives the picture new content through a small file of one colour. The file can be deleted at
    // once, as the picture does not need it after loading.
    auto load = [&](TfrxPictureView* pic, TColor c) {
        TBitmap img(4, 4);
        img.Canvas().Brush = {c, bsSolid};
        img.Canvas().FillRect(0, 0, 4, 4);
        const std::string name = TempName(".png");
        img.SaveToFile(name);
        ASSERT_TRUE(pic->Picture()->LoadFromFile(name));
        std::remove(name.c_str());
    };
    load(still, 0xFF0000);
    const int y = static_cast<int>(10 * 3.77953) + 8;
    auto colourAt = [&](int left) {
        TBitmap b(794, 1123);
        Pages->DrawPageTo(0, b.Canvas(), 1, 1, 0, 0);
        return b.Pixel(static_cast<int>(10 * 3.77953) + left + 8, y);
    };
    Start();
    Pages->AddBand(Band);
    Pages->EndPreparation();
    EXPECT_EQ(colourAt(200), static_cast<TColor>(0xFF0000));
    // Two runs on the same store and the same picture objects. Anything those objects remember
    // from the earlier run refers to a cache that Clear has emptied, so relying on it would show
    // no picture or the other one. Different colours make a mix-up visible.
    for (int run = 0; run < 2; ++run) {
        // Prepared again: the unchanged picture comes after a changed one.
        Pages->Clear();
        load(changing, run ? 0x00FF00 : 0x0000FF);
        Pages->StartPreparation();
        Pages->RegisterSourcePage(Page);
        Pages->StartPass();
        Pages->NewPreparedPage(Page);
        changing->SetLeft(300);
        Pages->AddBand(Band);
        Pages->EndPreparation();
        EXPECT_EQ(colourAt(200), static_cast<TColor>(0xFF0000)) << run;
        EXPECT_EQ(colourAt(300), static_cast<TColor>(run ? 0x00FF00 : 0x0000FF)) << run;
    }
}

}  // namespace

namespace {

// The class of a page has to survive three steps: building it from the store, writing and reading
// the file, and replacing the whole page. The ordinary page beside it must not turn into a grid
// page.
TEST_F(PreviewPagesAuditTest, CharacterGridPagesKeepTheirClass) {
    auto* dmp = Add<TfrxDMPPage>(&Report(), "Page2");
    auto* band = Add<TfrxMasterData>(dmp, "MasterData2");
    band->SetBounds(0, 0, 400, 20);
    auto* memo = Add<TfrxMemoView>(band, "Memo3");
    memo->SetBounds(0, 0, 100, 16);
    memo->SetText(u"grid");
    Start();
    Pages->RegisterSourcePage(dmp);
    Pages->NewPreparedPage(dmp);
    Pages->AddBand(band);
    // A page based on a source page is named by the index of that source page. The second one
    // registered has index 1.
    EXPECT_EQ(PageItem(1)->Name(), "page1");
    Pages->EndPreparation();
    ASSERT_NE(dynamic_cast<TfrxDMPPage*>(Pages->PageAt(1)), nullptr);
    TMemoryStream s;
    Pages->WriteToStream(s);
    s.SetPosition(0);
    TfrxReport other;
    TfrxPreviewPages q(&other);
    q.ReadFromStream(s);
    ASSERT_EQ(q.SourcePages().size(), 2u);
    EXPECT_NE(dynamic_cast<TfrxDMPPage*>(q.SourcePages()[1]), nullptr);
    EXPECT_EQ(dynamic_cast<TfrxDMPPage*>(q.SourcePages()[0]), nullptr);
    auto* p = dynamic_cast<TfrxDMPPage*>(q.PageAt(1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dynamic_cast<TfrxMemoView*>(p->Children().at(0)->Children().at(0))->Text(), u"grid\r\n");
    // Replaced whole, it is named after its class.
    q.ReplacePage(1, p);
    EXPECT_EQ(q.Document()->Root()->FindItem("previewpages")->Items(1)->Name(), "TfrxDMPPage");
    EXPECT_NE(dynamic_cast<TfrxDMPPage*>(q.PageAt(1)), nullptr);
}

}  // namespace

namespace {

TEST_F(PreviewPagesAuditTest, TheSwapFileLivesInTempDirAndGoesWithTheStore) {
    const std::filesystem::path dir = TempName("_swap");
    std::filesystem::create_directory(dir);
    Report().EngineOptions()->TempDir = dir.string();
    Report().EngineOptions()->UseFileCache = true;
    Report().EngineOptions()->MaxMemSize = 0;
    Start();
    for (int i = 0; i < 4; ++i) {
        Pages->AddBand(Band);
        Pages->NewPreparedPage(Page);
    }
    // The name is read while the store still exists, since the check after reset needs it.
    const std::string swap = Pages->Document()->TempFileName();
    ASSERT_FALSE(swap.empty());
    EXPECT_EQ(std::filesystem::path(swap).parent_path(), dir);
    EXPECT_TRUE(std::filesystem::exists(swap));
    // Destroying the store has to delete its swap file. The directory itself belongs to the test
    // and is removed by it.
    Pages.reset();
    EXPECT_FALSE(std::filesystem::exists(swap));
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

class FileCacheRunTest : public EngineTest {
protected:
    // Adds a page listing the numbers of one data set and a subreport in Host that prints it at
    // Left. Each row shows the page name and the number, such as L followed by the value, so the
    // dump tells the two lists apart.
    void ListPage(TfrxMasterData* Host, const char* Name, const char* Data, int Count, Extended Left) {
        TfrxReportPage* p = AddPage(Name);
        Numbers(Data, Count);
        auto* b = EngineTest::Band<TfrxMasterData>((std::string(Name) + "Band").c_str(), 0, 15, p);
        b->SetDataSetName(Data);
        Memo(b, (std::string(Name) + "M").c_str(), std::string(Name) + "[" + Data + ".\"n\"]", 0, 15);
        auto* s = TfrxComponent::Create<TfrxSubreport>(Host);
        s->SetName((std::string(Name) + "Sub").c_str());
        s->SetBounds(Left, 20, 100, 10);
        s->SetPage(p);
    }
    std::vector<std::string> Run(bool FileCache, bool DoublePass = false) {
        // Sets the fixture up again by hand, because the test calls Run several times and the
        // names used here would otherwise be added twice. Pages then refers to the latest Run.
        R.reset();
        Data.clear();
        SetUp();
        R->EngineOptions()->UseFileCache = FileCache;
        R->EngineOptions()->MaxMemSize = 0;
        R->EngineOptions()->DoublePass = DoublePass;
        Memo(Band<TfrxPageFooter>("Foot", 300, 20), "FootM", "page [Page#] of [TotalPages#]");
        Numbers("Cli", 1);
        auto* client = Band<TfrxMasterData>("Client", 0, 20);
        client->SetDataSetName("Cli");
        Memo(client, "CM", "client");
        // The lists differ in length: 120 rows of 15 take 1800, 150 rows take 2250. The second
        // starts beside the first, so it has to go back over pages already filled and then beyond
        // them.
        ListPage(client, "L", "LD", 120, 0);
        ListPage(client, "R", "RD", 150, 150);
        EXPECT_TRUE(Build()) << Errors();
        return DumpAll();
    }
};

// Side by side subreports go back over pages the file cache has unloaded:
// the result is the same as without the cache.
TEST_F(FileCacheRunTest, SubreportsOverUnloadedPagesLayOutAsInMemory) {
    for (bool doublePass : {false, true}) {
        const std::vector<std::string> inMemory = Run(false, doublePass);
        // With fewer pages there would be hardly anything to unload, and equal results would prove
        // little.
        ASSERT_GT(Pages(), 3);
        EXPECT_EQ(Run(true, doublePass), inMemory) << doublePass;
    }
}

}  // namespace

namespace {

std::string PictureFileName() {
    return (std::filesystem::temp_directory_path() / ("qrep_ppa_pic_" + std::to_string(::getpid()) + ".png")).string();
}

// Prepared again, a report shows its unchanged pictures as the first time.
TEST_F(FileCacheRunTest, PicturesShowAfterPreparingAgain) {
    Numbers("N", 2);
    auto* band = Band<TfrxMasterData>("Rows", 0, 20);
    band->SetDataSetName("N");
    auto* pic = TfrxComponent::Create<TfrxPictureView>(band);
    pic->SetName("Pic");
    pic->SetBounds(10, 0, 16, 16);
    {
        TBitmap img(4, 4);
        img.Canvas().Brush = {0x00FF00, bsSolid};
        img.Canvas().FillRect(0, 0, 4, 4);
        const std::string name = PictureFileName();
        img.SaveToFile(name);
        ASSERT_TRUE(pic->Picture()->LoadFromFile(name));
        std::remove(name.c_str());
    }
    // The same report is built twice without reloading the picture, so the second build meets a
    // picture that was cached before.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Build()) << Errors();
        ASSERT_EQ(Pages(), 1);
        TBitmap b(378, 378);
        R->PreviewPages()->DrawPageTo(0, b.Canvas(), 1, 1, 0, 0);
        // Half of the 16 pixels added to the left of 10 gives 18. The rows are 20 high, so 8 and
        // 28 are the middle of the picture in the first and in the second row.
        EXPECT_EQ(b.Pixel(18, 8), static_cast<TColor>(0x00FF00)) << run;
        EXPECT_EQ(b.Pixel(18, 28), static_cast<TColor>(0x00FF00)) << run;
    }
}

}  // namespace
