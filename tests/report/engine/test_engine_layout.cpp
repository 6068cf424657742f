// The engine's page layout: bands on pages at their places, page breaks,
// titles, headers, footers and summaries.
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

TEST_F(EngineTest, SimpleListPlacesOneRowPerRecord) {
    // The designed tops 0 and 40 only give the order of the bands. In print they follow each other
    // without the gap: the title ends at 20, and the rows lie at 20, 35 and 50.
    Numbers("Nums", 3);
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "List");
    Memo(Band<TfrxMasterData>("Data", 40, 15), "M", "Row [Nums.\"n\"] line [Line]");
    static_cast<TfrxDataBand*>(Page->FindObject("Data"))->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Title@0:List", "Data@20:Row 1 line 1", "Data@35:Row 2 line 2", "Data@50:Row 3 line 3"}));
}

TEST_F(EngineTest, BandThatFillsTheFreeSpaceExactlyStaysOnThePage) {
    // 377.95 units a page: 18 rows of 20 leave 17.95, and a 17.95 footer fits.
    Numbers("Nums", 18);
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    // The height comes from the same product as the page's, so the footer ends exactly at the
    // page's end and not a rounding step beyond it.
    auto* f = Band<TfrxFooter>("Foot", 50, 100 * 3.77953L - 18 * 20);
    Memo(f, "F", "end");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Pages(), 1);
    // The footer belongs to the report that the next statement destroys, so the pointer is dropped
    // first.
    f = nullptr;
    // One unit more and the footer goes to the next page.
    R = std::make_unique<TfrxReport>();
    R->EngineOptions()->NewSilentMode = simSilent;
    Data.clear();
    Page = AddPage("Page1");
    Numbers("Nums", 18);
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    Memo(Band<TfrxFooter>("Foot", 50, 100 * 3.77953L - 18 * 20 + 1), "F", "end");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // The rows stay on page one; the footer moves alone.
    EXPECT_EQ(Dump(1), (V{"Foot@0:end"}));
}

TEST_F(EngineTest, PageFooterSitsAtTheBottomAndHeadersReprint) {
    Numbers("Nums", 30);
    Memo(Band<TfrxPageHeader>("PH", 0, 20), "H", "Page [Page#]");
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "F", "foot [Page]");
    auto* h = Band<TfrxHeader>("Head", 40, 10);
    Memo(h, "C", "caption");
    // Makes the caption follow the page header on page two as well, ahead of row 17.
    h->ReprintOnNewPage = true;
    Memo(Band<TfrxMasterData>("Data", 60, 20), "M", "[Nums.\"n\"]");
    static_cast<TfrxDataBand*>(Page->FindObject("Data"))->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    // 377.95 - 20 (footer) - 20 - 10 = 327.95: 16 rows a page.
    ASSERT_EQ(Pages(), 2);
    const V p1 = Dump(0), p2 = Dump(1);
    EXPECT_EQ(p1.front(), "PH@0:Page 1");
    EXPECT_EQ(p1[1], "Head@20:caption");
    EXPECT_EQ(p1[2], "Data@30:1");
    // The footer's top is 377.95 - 20 = 357.95, which Dump rounds to 358. It stands at the bottom
    // of the page even on page two, where the rows end much higher.
    EXPECT_EQ(p1.back(), "PF@358:foot 1");
    // Sixteen rows, and the page header, the caption and the footer.
    EXPECT_EQ(p1.size(), 16u + 3u);
    EXPECT_EQ(p2[0], "PH@0:Page 2");
    EXPECT_EQ(p2[1], "Head@20:caption");
    EXPECT_EQ(p2[2], "Data@30:17");
    EXPECT_EQ(p2.back(), "PF@358:foot 2");
}

TEST_F(EngineTest, PrintOnFirstPageAndChildInstead) {
    Numbers("Nums", 20);
    auto* ph = Band<TfrxPageHeader>("PH", 0, 20);
    Memo(ph, "H", "header");
    ph->PrintOnFirstPage = false;
    // The hidden header gives its place to its child, which then prints at 0 on page one. On page
    // two the header is back and the child follows it at 20.
    ph->PrintChildIfInvisible = true;
    auto* ch = Band<TfrxChild>("PHChild", 30, 15);
    Memo(ch, "C", "child");
    ph->SetChild(ch);
    auto* pf = Band<TfrxPageFooter>("PF", 300, 20);
    Memo(pf, "F", "footer");
    pf->PrintOnFirstPage = false;
    Band<TfrxMasterData>("Data", 60, 20)->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_GE(Pages(), 2);
    const V p1 = Dump(0), p2 = Dump(1);
    EXPECT_EQ(p1.front(), "PHChild@0:child");
    // Checks every line, not just the last, since the footer must be missing from the whole first
    // page.
    for (const auto& l : p1) EXPECT_EQ(l.find("PF@"), std::string::npos) << l;
    EXPECT_EQ(p2[0], "PH@0:header");
    EXPECT_EQ(p2[1], "PHChild@20:child");
    EXPECT_EQ(p2.back(), "PF@358:footer");
}

TEST_F(EngineTest, PrintOnLastPageFalseHidesTheLastFooter) {
    Numbers("Nums", 20);
    auto* pf = Band<TfrxPageFooter>("PF", 300, 20);
    Memo(pf, "F", "footer");
    // Page one takes 17 rows above its footer. The other three rows go to page two, whose last
    // line is then a row.
    pf->PrintOnLastPage = false;
    Band<TfrxMasterData>("Data", 60, 20)->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Dump(0).back(), "PF@358:footer");
    EXPECT_EQ(Dump(1).back().find("PF@"), std::string::npos);
}

TEST_F(EngineTest, TitleAndSummaryPrintOnceColumnHeaderEveryPage) {
    Numbers("Nums", 20);
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "title");
    Memo(Band<TfrxColumnHeader>("CH", 25, 10), "C", "cols");
    Band<TfrxMasterData>("Data", 60, 20)->SetDataSetName("Nums");
    Memo(Band<TfrxReportSummary>("Sum", 90, 20), "S", "summary");
    // A column footer follows the last row directly and does not stand at the page's bottom. On
    // page one the title and column header take 30 and 16 rows end at 350; a seventeenth would
    // leave no room for the footer's 10 units. On page two the header and four rows end at 90.
    Memo(Band<TfrxColumnFooter>("CF", 120, 10), "F", "colfoot");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const V p1 = Dump(0), p2 = Dump(1);
    EXPECT_EQ(p1[0], "Title@0:title");
    EXPECT_EQ(p1[1], "CH@20:cols");
    EXPECT_EQ(p2[0], "CH@0:cols");
    // The column footer closes the column before the summary prints.
    EXPECT_EQ(p2.end()[-2], "CF@90:colfoot");
    EXPECT_EQ(p2.back(), "Sum@100:summary");
    // Column footer after the last row on page one.
    EXPECT_EQ(p1.back(), "CF@350:colfoot");
}

TEST_F(EngineTest, RowCountWithoutDataSourcePrintsExactlyThatMany) {
    auto* d = Band<TfrxMasterData>("Data", 0, 10);
    d->SetRowCount(5);
    // No data set is bound, so the line counter is the only value that tells the rows apart.
    Memo(d, "M", "[Line]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1", "2", "3", "4", "5"}));
    // The hidden source is gone afterwards: a second preparation is the same.
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1", "2", "3", "4", "5"}));
}

TEST_F(EngineTest, RowCountAlsoLimitsADataSource) {
    Numbers("Nums", 10);
    auto* d = Band<TfrxMasterData>("Data", 0, 10);
    d->SetDataSetName("Nums");
    // The source has ten records and the count is three: the smaller number ends the band.
    d->SetRowCount(3);
    Memo(d, "M", "[Nums.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1", "2", "3"}));
}

TEST_F(EngineTest, StartNewPageNotBeforeTheFirstRow) {
    Numbers("Nums", 3);
    auto* d = Band<TfrxMasterData>("Data", 0, 10);
    d->SetDataSetName("Nums");
    // The break comes between rows, so three rows give three pages, with no empty one at the
    // front.
    d->StartNewPage = true;
    Memo(d, "M", "[Nums.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Data@0:1", "--", "Data@0:2", "--", "Data@0:3"}));
}

TEST_F(EngineTest, StretchedMemoGrowsTheBandAndShiftsWhatIsBelow) {
    Source("Txt", {"t"}, {{Variant(AnsiString("one"))}, {Variant(AnsiString("a\r\nb\r\nc\r\nd"))}});
    auto* d = Band<TfrxMasterData>("Data", 0, 40);
    d->SetDataSetName("Txt");
    // Lets the band's height follow its content in both directions: row 1 makes it lower than
    // designed, row 2 higher.
    d->Stretched = true;
    // The four memos cover the ways of shifting. M grows, B below it moves by the same amount, X
    // is told to stay, and S stands far to the right, where nothing above it grows.
    Memo(d, "M", "[Txt.\"t\"]", 0, 20)->StretchMode = smActualHeight;
    Memo(d, "B", "below", 22, 10);
    Memo(d, "X", "fixed", 22, 10, 120, 50)->ShiftMode = smDontShift;
    Memo(d, "S", "side", 25, 10, 200, 50)->ShiftMode = smWhenOverlapped;
    ASSERT_TRUE(Build()) << Errors();
    TfrxReportPage* p = R->PreviewPages()->PageAt(0);
    ASSERT_NE(p, nullptr);
    std::vector<TfrxBand*> bands;
    // The printed copies come in print order, so bands[0] is row 1 and bands[1] is row 2.
    for (TfrxComponent* c : p->Children())
        if (auto* b = dynamic_cast<TfrxBand*>(c)) bands.push_back(b);
    ASSERT_EQ(bands.size(), 2u);
    // Finds a printed object by its template name, which the copies keep.
    auto obj = [](TfrxComponent* b, const char* name) -> TfrxComponent* {
        for (TfrxComponent* c : b->Children())
            if (c->Name() == name) return c;
        return nullptr;
    };
    // Row 1: nothing grew; the stretched band shrinks to its content.
    EXPECT_NEAR(static_cast<double>(bands[0]->Height()), 35, 0.01);
    EXPECT_NEAR(static_cast<double>(bands[1]->Top()), 35, 0.01);
    const double grown = static_cast<double>(obj(bands[1], "M")->Height()) - 20;
    // Four lines must need over 20 units more than the designed memo. This also puts the bottom of
    // B below that of S, so B alone decides the band's height.
    ASSERT_GT(grown, 20);
    EXPECT_NEAR(static_cast<double>(obj(bands[1], "B")->Top()), 22 + grown, 0.01);
    EXPECT_NEAR(static_cast<double>(obj(bands[1], "X")->Top()), 22, 0.01);
    // Nothing above it grew: the side memo stays.
    EXPECT_NEAR(static_cast<double>(obj(bands[1], "S")->Top()), 25, 0.01);
    // The bottom of B: its designed top 22, the growth of M and its own height 10.
    EXPECT_NEAR(static_cast<double>(bands[1]->Height()), 22 + grown + 10, 0.01);
}

TEST_F(EngineTest, WhenOverlappedMovesUnderTheGrownObject) {
    Source("Txt", {"t"}, {{Variant(AnsiString("a\r\nb\r\nc\r\nd\r\ne"))}});
    auto* d = Band<TfrxMasterData>("Data", 0, 60);
    d->SetDataSetName("Txt");
    auto* m = Memo(d, "M", "[Txt.\"t\"]", 0, 14);
    m->StretchMode = smActualHeight;
    auto* w = Memo(d, "W", "w", 20, 10);
    // W moves just to the bottom of M and not by the growth of M. If M grew from 14 to 70, W would
    // go from 20 to 70, where a shift by the growth would give 76.
    w->ShiftMode = smWhenOverlapped;
    ASSERT_TRUE(Build()) << Errors();
    TfrxComponent* band = R->PreviewPages()->PageAt(0)->Children()[0];
    double mh = 0, wt = 0;
    for (TfrxComponent* c : band->Children()) {
        if (c->Name() == "M") mh = static_cast<double>(c->Height());
        if (c->Name() == "W") wt = static_cast<double>(c->Top());
    }
    // Without growth past 20 there would be no overlap, W would stay, and the check below would
    // mean nothing.
    ASSERT_GT(mh, 20);
    EXPECT_NEAR(wt, mh, 0.01);
}

TEST_F(EngineTest, SameTopBandsOnlyTheFirstTakesPart) {
    Numbers("A", 1);
    Numbers("B", 1);
    Memo(Band<TfrxMasterData>("First", 10, 10), "M", "first")->SetText(u"first");
    static_cast<TfrxDataBand*>(Page->FindObject("First"))->SetDataSetName("A");
    // The tops differ by 0.004, which counts as the same place. The second band drops out
    // entirely, even though it has its own source with a record.
    Memo(Band<TfrxMasterData>("Second", 10.004L, 10), "N", "second");
    static_cast<TfrxDataBand*>(Page->FindObject("Second"))->SetDataSetName("B");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"First@0:first"}));
}

TEST_F(EngineTest, ObjectsOutsideBandsAppearAtTheirPlaces) {
    // The parent is the page itself, not a band. The memo prints at its designed top 100, and the
    // title's height does not push it down.
    Memo(Page, "Loose", "loose", 100, 10, 30);
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "title");
    ASSERT_TRUE(Build()) << Errors();
    TfrxReportPage* p = R->PreviewPages()->PageAt(0);
    bool found = false;
    for (TfrxComponent* c : p->AllObjects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && WideToUtf8(m->Text()).starts_with("loose")) {
            found = true;
            EXPECT_NEAR(static_cast<double>(m->AbsTop()), 100, 0.01);
        }
    EXPECT_TRUE(found);
    // The object is listed under an empty band name at 0; its own place is what the absolute top
    // above checks.
    EXPECT_EQ(Dump(0), (V{"Title@0:title", "@0:loose"}));
}

TEST_F(EngineTest, BandTallerThanThePageIsPlacedOnAFreshPageOnce) {
    Numbers("Nums", 3);
    // 500 units exceed the 377.95 of a page, so moving the band would not make it fit. It has to
    // be placed anyway, or the engine would open new pages without end.
    auto* d = Band<TfrxMasterData>("Data", 0, 500);
    d->SetDataSetName("Nums");
    Memo(d, "M", "[Nums.\"n\"]");
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "title");
    ASSERT_TRUE(Build()) << Errors();
    // The first row stays under the title; every later row gets a page.
    EXPECT_EQ(DumpAll(), (V{"Title@0:title", "Data@20:1", "--", "Data@0:2", "--", "Data@0:3"}));
}

TEST_F(EngineTest, ZeroHeightBandsAndEmptyPages) {
    // Rows without height use no space, so even a thousand of them cause no page break.
    Numbers("Nums", 1000);
    Band<TfrxMasterData>("Data", 0, 0)->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Pages(), 1);
}

TEST_F(EngineTest, PrintIfEmptyOffSkipsAPageWithoutData) {
    Numbers("Nums", 0);
    Band<TfrxMasterData>("Data", 0, 10)->SetDataSetName("Nums");
    Memo(Band<TfrxReportTitle>("Title", 20, 20), "T", "title");
    // The title alone does not count as data: the page is dropped, and Build still succeeds. With
    // the option back on, the title prints by itself.
    R->EngineOptions()->PrintIfEmpty = false;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Pages(), 0);
    R->EngineOptions()->PrintIfEmpty = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Title@0:title"}));
}

TEST_F(EngineTest, PageDataSetRunsThePageOncePerRecord) {
    auto* ds = Numbers("Pg", 3);
    // The page template is run once per record, and bands without a source of their own, such as
    // the title, read the current one.
    Page->SetDataSet(ds);
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "[Pg.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Title@0:1", "--", "Title@0:2", "--", "Title@0:3"}));
}

TEST_F(EngineTest, PrintOnPreviousPageContinuesTheLastPage) {
    Memo(Band<TfrxReportTitle>("T1", 0, 20), "A", "one");
    TfrxReportPage* p2 = AddPage("Page2");
    // The second template page goes on below the first one's title, at 20, instead of opening a
    // new page.
    p2->PrintOnPreviousPage = true;
    Memo(Band<TfrxReportTitle>("T2", 0, 20, p2), "B", "two");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"T1@0:one", "T2@20:two"}));
}

TEST_F(EngineTest, DoublePassKnowsTheTotalInTheSecondPass) {
    R->EngineOptions()->DoublePass = true;
    Numbers("Nums", 40);
    // With 20 units for the footer a page takes 17 rows, so 40 rows make 17, 17 and 6.
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    // The same total in two forms: as a bare macro and inside an expression, where adding 0 forces
    // it to be evaluated while the page is prepared.
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "F", "[Page#] of [TotalPages#] ([<TotalPages#> + 0])");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 3);
    // The macro stays for drawing; the expression reads the first pass's count.
    EXPECT_EQ(Dump(0).back(), "PF@358:1 of [TotalPages#] (3)");
    EXPECT_EQ(Dump(2).back(), "PF@358:3 of [TotalPages#] (3)");
}

TEST_F(EngineTest, SinglePassReadsTotalPagesAsZero) {
    Numbers("Nums", 2);
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    // A single pass has no earlier count to read, so the expression gives 0, not the number of
    // pages made so far.
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "F", "[<TotalPages#> + 0]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Dump(0).back(), "PF@358:0");
}

TEST_F(EngineTest, ProgressTellsEveryPage) {
    R->EngineOptions()->DoublePass = true;
    // Twenty rows need two pages, and each pass reports both, which gives four messages.
    Numbers("Nums", 20);
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    std::vector<std::string> seen;
    int starts = 0, stops = 0;
    R->OnProgressStart = [&] { ++starts; };
    R->OnProgressStop = [&] { ++stops; };
    R->OnProgress = [&](const AnsiString& t) { seen.push_back(t); };
    int asked = 0;
    R->OnProcessMessages = [&] { ++asked; };
    ASSERT_TRUE(Build()) << Errors();
    // The host is asked to process its messages twice during the run, not once for each of the
    // four progress texts.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(seen, (V{"First pass: page 1", "First pass: page 2", "Preparing page 1", "Preparing page 2"}));
    // Start and stop enclose both passes together.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

}  // namespace

namespace {

using V = std::vector<std::string>;

TEST_F(EngineTest, KeepFooterTakesTheLastRowAlong) {
    Numbers("Nums", 18);
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("Nums");
    // The 18 rows would fit on page one, but the 17.95 units left are too few for a footer of 20.
    // Row 18 goes with it, so the footer does not stand alone on page two.
    d->KeepFooter = true;
    Memo(d, "M", "[Nums.\"n\"]");
    Memo(Band<TfrxFooter>("Foot", 50, 20), "F", "end");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Dump(0).size(), 17u);
    EXPECT_EQ(Dump(1), (V{"Data@0:18", "Foot@20:end"}));
}

TEST_F(EngineTest, SuppressedValueShowsAgainAfterABreak) {
    Numbers("Nums", 25);
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("Nums");
    // A repeated value empties the memo but the row keeps its place, as "Data@20:" shows. A new
    // page starts the comparison afresh, so row 19 shows the text again.
    Memo(d, "M", "same")->SuppressRepeated = true;
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Dump(0)[0], "Data@0:same");
    EXPECT_EQ(Dump(0)[1], "Data@20:");
    EXPECT_EQ(Dump(1)[0], "Data@0:same");
    EXPECT_EQ(Dump(1)[1], "Data@20:");
}

TEST_F(EngineTest, RunDialogsAnsweringFalsePreparesNothing) {
    Script({"procedure RD(var Go: Boolean);", "begin Go := False; end;", "begin", "end."});
    // The blanks around the name must not keep the handler from being found. Its var parameter
    // brings the answer back: False makes Build return false without an error, since nothing went
    // wrong.
    R->OnRunDialogs = " RD ";
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "title");
    EXPECT_FALSE(Build());
    EXPECT_TRUE(R->Errors().empty()) << Errors();
    EXPECT_EQ(Pages(), 0);
}

TEST_F(EngineTest, ReportDataSetAndPageCountRepeatThePage) {
    R->SetDataSet(Numbers("Rep", 2));
    // The report's data set is the outer loop and the page count the inner one, so each record
    // prints twice before the next: 2 * 2 = 4 pages.
    Page->SetPageCount(2);
    Memo(Band<TfrxReportTitle>("Title", 0, 20), "T", "[Rep.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1", "1", "2", "2"}));
    EXPECT_EQ(Pages(), 4);
}

TEST_F(EngineTest, EndlessPageGrowsToItsContent) {
    Page->EndlessHeight = true;
    Numbers("Nums", 100);
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "F", "foot");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    // The height follows the content: 100 rows of 20 and the footer's 20, 2020 in all. The footer
    // comes right after the last row, at 2000.
    EXPECT_EQ(R->PreviewPages()->PageSize(0).second, 100 * 20 + 20);
    EXPECT_EQ(Dump(0).back(), "PF@2000:foot");
}

TEST_F(EngineTest, PageColumnsFillLeftToRight) {
    Page->SetColumns(2);
    Numbers("Nums", 30);
    Memo(Band<TfrxColumnHeader>("CH", 0, 10), "C", "col");
    Band<TfrxMasterData>("Data", 20, 20)->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    TfrxReportPage* p = R->PreviewPages()->PageAt(0);
    std::vector<std::pair<long, long>> at;
    // Whole numbers let the places be compared as exact pairs.
    for (TfrxComponent* c : p->Children())
        at.emplace_back(std::lround(static_cast<double>(c->Left())), std::lround(static_cast<double>(c->Top())));
    // The column header, 18 rows, the header again over column two, 12 rows.
    ASSERT_EQ(at.size(), 1u + 18u + 1u + 12u);
    // Index 0 is the column header, 1 to 18 are the rows of column one (10 + 18 * 20 = 370), 19 is
    // the header again, and 20 is the first row of column two. Moving to the next column makes no
    // new page.
    EXPECT_EQ(at[1], (std::pair<long, long>{0, 10}));
    EXPECT_EQ(at[19], (std::pair<long, long>{189, 0}));
    EXPECT_EQ(at[20], (std::pair<long, long>{189, 10}));
}

}  // namespace

namespace {

using V = std::vector<std::string>;

TEST_F(EngineTest, KeepHeaderMovesTheHeaderWithTheFirstRow) {
    // Both settings run on the same template, so the flag alone explains the difference. Each
    // round needs a new report, new data and a new page.
    for (bool keep : {false, true}) {
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        Data.clear();
        Page = AddPage("Page1");
        Numbers("Nums", 2);
        // The title leaves 27.95 units: enough for the header's 10, but not for the header with a
        // row of 20. Without the flag the header stays behind on page one.
        Band<TfrxReportTitle>("Title", 0, 350);
        Memo(Band<TfrxHeader>("Head", 360, 10), "H", "head");
        auto* d = Band<TfrxMasterData>("Data", 380, 20);
        d->SetDataSetName("Nums");
        d->KeepHeader = keep;
        Memo(d, "M", "[Nums.\"n\"]");
        ASSERT_TRUE(Build()) << Errors();
        ASSERT_EQ(Pages(), 2);
        if (keep) {
            EXPECT_EQ(Dump(0), (V{"Title@0"}));
            EXPECT_EQ(Dump(1), (V{"Head@0:head", "Data@10:1", "Data@30:2"}));
        } else {
            EXPECT_EQ(Dump(0), (V{"Title@0", "Head@350:head"}));
            EXPECT_EQ(Dump(1), (V{"Data@0:1", "Data@20:2"}));
        }
    }
}

TEST_F(EngineTest, LogicalTotalInTheSecondPass) {
    R->EngineOptions()->DoublePass = true;
    Numbers("Nums", 40);
    Band<TfrxMasterData>("Data", 0, 20)->SetDataSetName("Nums");
    // Without the # both values are written as numbers in the second pass, while [TotalPages#] in
    // the double-pass test above stays in the text as a macro.
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "F", "[Page] / [TotalPages]");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 3);
    EXPECT_EQ(Dump(1).back(), "PF@358:2 / 3");
}

}  // namespace

namespace {

using V = std::vector<std::string>;

TEST_F(EngineTest, MaxHeightMemosReachTheBandBottom) {
    Source("Txt", {"t"}, {{Variant(AnsiString("a\r\nb\r\nc\r\nd"))}});
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("Txt");
    d->Stretched = true;
    Memo(d, "Grow", "[Txt.\"t\"]", 0, 18)->StretchMode = smActualHeight;
    // Reaches the bottom of the band, which is known only after Grow has been measured. Side
    // starts at 2, so the test compares bottoms; the two heights differ by 2.
    Memo(d, "Side", "side", 2, 10, 150)->StretchMode = smMaxHeight;
    ASSERT_TRUE(Build()) << Errors();
    TfrxComponent* band = R->PreviewPages()->PageAt(0)->Children()[0];
    double grow = 0, side = 0;
    for (TfrxComponent* c : band->Children()) {
        if (c->Name() == "Grow") grow = static_cast<double>(c->Top() + c->Height());
        if (c->Name() == "Side") side = static_cast<double>(c->Top() + c->Height());
    }
    EXPECT_GT(grow, 18);
    EXPECT_NEAR(side, grow, 0.01);
    EXPECT_NEAR(static_cast<double>(band->Height()), grow, 0.01);
}

TEST_F(EngineTest, AllowSplitBandThatFitsAPageMovesWhole) {
    Numbers("Nums", 2);
    Band<TfrxReportTitle>("Title", 0, 300);
    auto* d = Band<TfrxMasterData>("Data", 310, 100);
    d->SetDataSetName("Nums");
    // Splitting is allowed, yet the 77.95 units under the title stay empty: a band of 100 fits on
    // a fresh page, so it moves there in one piece.
    d->AllowSplit = true;
    Memo(d, "M", "[Nums.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Title@0", "--", "Data@0:1", "Data@100:2"}));
}

}  // namespace

namespace {

TEST_F(EngineTest, BandWithColumnsStillBreaksPages) {
    Numbers("Nums", 40);
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("Nums");
    d->Columns = 3;
    ASSERT_TRUE(Build()) << Errors();
    // Three pages are what 40 rows need at 18 a page: 18, 18 and 4.
    EXPECT_EQ(Pages(), 3);
}

}  // namespace
