/*
 * Runs frxPrintPreparedPages against the fixture's recording Printer and checks what reached it:
 * pages on each sheet, paper parameters, offsets in device pixels, and whether the job was ended
 * or aborted. The tests build pages with MakePages, set options on the report, run, and often read
 * the result through Placed(), where | separates sheets and - marks an empty one. Hooks observe or
 * steer a run from inside, while Messages collects what the user would be told. Several tests also
 * check that a run leaves the report's options and the page state as it found them.
 */
#include <cmath>

#include "report/engine/frx_print.h"
#include "report/model/frx_evaluator.h"
#include "script/runtime/script.h"
#include "tests/report/engine/print_fixture.h"

namespace {

// The table below fills this by position, so a new or moved member means changing each row.
struct OrderCase {
    int Pages;
    const char* PageNumbers;
    bool Reverse;
    TfrxPrintPages Which;
    int Copies;
    bool Collate;
    const char* Expected;  // pages sheet by sheet
    int CopiesAsked;       // of the printer, for every sheet
};

class PrintOrder : public PrintTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PrintOrder, PagesGoOutInSelectionOrder) {
    const OrderCase& c = GetParam();
    MakePages(c.Pages);
    TfrxPrintOptions& o = *Report.PrintOptions();
    o.PageNumbers = c.PageNumbers;
    o.Reverse = c.Reverse;
    o.PrintPages = c.Which;
    o.Copies = c.Copies;
    o.Collate = c.Collate;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    EXPECT_EQ(Placed(), c.Expected);
    // Collated copies are repeated sheets, with the printer asked for 1. Uncollated ones are left
    // to the printer: 2 pages in 3 copies give 1 | 2 with Copies 3, not six sheets.
    for (const auto& p : Printer.ParamsSent) EXPECT_EQ(p.Copies, c.CopiesAsked);
    // A selection that yields no page, such as 4-2, still returns true but must not end a job.
    EXPECT_EQ(Printer.Ended, Printer.Sheets.empty() ? 0 : 1);
    EXPECT_TRUE(Messages.empty());
    // A run treats 0 copies as one, yet the option must still read 0 afterwards, so the adjustment
    // may not be written back to the report.
    EXPECT_EQ(o.Copies, c.Copies);
}

// In the 7,2 row the report has 6 pages, so 7 is dropped and the run still succeeds with page 2.
// Reversal and the odd filter combine: five pages give 5 | 3 | 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintOrder,
    ::testing::Values(OrderCase{3, "", false, ppAll, 1, true, "1 | 2 | 3", 1},
                      OrderCase{6, "1,3-5", false, ppAll, 1, true, "1 | 3 | 4 | 5", 1},
                      OrderCase{6, "3-", false, ppAll, 1, true, "3 | 4 | 5 | 6", 1},
                      OrderCase{6, "4-2", false, ppAll, 1, true, "", 1},
                      OrderCase{6, " 2 , 4 ", false, ppAll, 1, true, "2 | 4", 1},
                      OrderCase{6, "5,1,1", false, ppAll, 1, true, "5 | 1 | 1", 1},
                      OrderCase{6, "7,2", false, ppAll, 1, true, "2", 1},
                      OrderCase{6, "1-3", true, ppAll, 1, true, "3 | 2 | 1", 1},
                      OrderCase{5, "", false, ppEven, 1, true, "2 | 4", 1},
                      OrderCase{5, "", false, ppOdd, 1, true, "1 | 3 | 5", 1},
                      OrderCase{5, "", true, ppOdd, 1, true, "5 | 3 | 1", 1},
                      OrderCase{2, "", false, ppAll, 2, true, "1 | 2 | 1 | 2", 1},
                      OrderCase{2, "", false, ppAll, 3, false, "1 | 2", 3},
                      OrderCase{2, "", false, ppAll, 0, true, "1 | 2", 1}));

TEST_F(PrintTest, CopyNumbersRunPerCopyAndAreZeroAfterwards) {
    MakePages(2);
    Report.PrintOptions()->Copies = 2;
    std::vector<int> seen;
    TfrxPrintHooks h;
    h.OnPrintPage = [&](TfrxReportPage*, int CopyNo) { seen.push_back(CopyNo); };
    int before = 0, after = 0;
    h.OnPrintReport = [&] { ++before; };
    h.OnAfterPrintReport = [&] { ++after; };
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    // Two pages in two collated copies: both pages carry copy number 1 before the second copy
    // starts.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 2}));
    // The report hooks bracket the whole run, not each copy, so two copies still mean one call
    // before and one after.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Pages->CopyNo, 0);
}

struct DuplexCase {
    int Pages;
    const char* Expected;
};

class PrintDuplex : public PrintTest, public ::testing::WithParamInterface<DuplexCase> {};

// The parity counts the report's pages: an odd report gets an empty back
// side after every other copy.
TEST_P(PrintDuplex, EmptyPageKeepsCopiesOnFreshSheets) {
    MakePages(GetParam().Pages);
    Report.PrintOptions()->Copies = 3;
    Report.PrintOptions()->Duplex = dmVertical;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    EXPECT_EQ(Placed(), GetParam().Expected);
    // The mode reaches the printer as a number: dmVertical arrives as 1 here, dmHorizontal as 2 in
    // the dialog test.
    for (const auto& p : Printer.ParamsSent) EXPECT_EQ(p.Duplex, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintDuplex,
                         ::testing::Values(DuplexCase{3, "1 | 2 | 3 | - | 1 | 2 | 3 | 1 | 2 | 3 | -"},
                                           DuplexCase{4, "1 | 2 | 3 | 4 | 1 | 2 | 3 | 4 | 1 | 2 | 3 | 4"}));

TEST_F(PrintTest, DefaultModeSendsPaperOnlyWhenItChanges) {
    MakePages({{210, 297}, {210, 297}, {297, 210}, {297, 210}, {210, 297}});
    Printer.Dpi = 300;
    Printer.Margins[0] = 5;
    Printer.Margins[1] = 4;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    // Five pages form three stretches of equal paper: two upright, two turned, one upright.
    // Parameters go out at the start of each stretch, not for each sheet.
    ASSERT_EQ(Printer.ParamsSent.size(), 3u);
    EXPECT_FALSE(Printer.ParamsSent[0].Landscape);
    EXPECT_TRUE(Printer.ParamsSent[1].Landscape);
    EXPECT_FALSE(Printer.ParamsSent[2].Landscape);
    ASSERT_EQ(Printer.Sheets.size(), 5u);
    EXPECT_DOUBLE_EQ(Printer.Sheets[2].Width, 297);
    const auto& pl = Printer.Sheets[0].Pages.at(0);
    // Page coordinates run at 96 to the inch, so 300 dpi gives a scale of 3.125.
    EXPECT_DOUBLE_EQ(pl.ScaleX, 300 / 96.0);
    // Drawing starts at the printable area, so the page is shifted back by the margins to line up
    // with the paper edge: 5 mm at 300 dpi is about 59 pixels left, 4 mm about 47 up.
    EXPECT_NEAR(pl.OffsetX, -5 * 300 / 25.4, 1e-9);
    EXPECT_NEAR(pl.OffsetY, -4 * 300 / 25.4, 1e-9);
}

TEST_F(PrintTest, PaperSourceOfFirstAndOtherPages) {
    MakePages({{210, 297}, {210, 297}, {210, 297}}, [](TfrxReportPage* p) {
        p->Bin = 2;
        p->BinOtherPages = 4;
    });
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    ASSERT_EQ(Printer.Sheets.size(), 3u);
    // The paper size never changes here, yet the source must switch after the first sheet: Bin
    // serves that one, BinOtherPages the sheets that follow.
    EXPECT_EQ(Printer.Sheets[0].Params.Bin, 2);
    EXPECT_EQ(Printer.Sheets[1].Params.Bin, 4);
    EXPECT_EQ(Printer.Sheets[2].Params.Bin, 4);
}

struct PieceCase {
    double P, S;
    int Count;
};

TEST(PrintPieces, CountCoversWithElevenMillimetresSpare) {
    // A small overhang does not cost another sheet. 215 on 210 is 5 mm over and stays at 1; three
    // sheets make 630, so 632 still takes 3, while 642 is 12 mm over and takes 4.
    for (const PieceCase& c : {PieceCase{215, 210, 1}, PieceCase{297, 210, 2}, PieceCase{420, 210, 2},
                               PieceCase{210, 210, 1}, PieceCase{100, 210, 1}, PieceCase{200, 210, 1},
                               PieceCase{632, 210, 3}, PieceCase{642, 210, 4}})
        EXPECT_EQ(frxPieceCount(c.P, c.S), c.Count) << c.P << " on " << c.S;
    // A zero sheet size cannot be divided by, so the count falls back to one piece.
    EXPECT_EQ(frxPieceCount(100, 0), 1);
}

TEST_F(PrintTest, JoinPutsTwoHalfPagesOnALandscapeSheet) {
    MakePages({{148, 210}, {148, 210}, {148, 210}});
    Report.PrintOptions()->PrintMode = pmJoin;
    Report.PrintOptions()->PrintOnSheet = 9;
    Printer.Dpi = 100;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    // Two pages of 148 mm take 296 of the turned sheet's 297 mm and sit side by side; the third
    // opens a new sheet. Both sheets use the same paper, hence a single set of parameters.
    EXPECT_EQ(Placed(), "1 2 | 3");
    ASSERT_EQ(Printer.ParamsSent.size(), 1u);
    EXPECT_TRUE(Printer.ParamsSent[0].Landscape);
    EXPECT_DOUBLE_EQ(Printer.Sheets[0].Width, 297);
    // The second cell begins one page width in: 148 mm at 100 dpi is about 583 pixels.
    EXPECT_NEAR(Printer.Sheets[0].Pages[1].OffsetX, 148 * 100 / 25.4, 1e-9);
    EXPECT_DOUBLE_EQ(Printer.Sheets[0].Pages[1].OffsetY, 0);
}

TEST_F(PrintTest, JoinWithoutCollateFillsACellPerCopy) {
    MakePages({{148, 210}, {148, 210}});
    TfrxPrintOptions& o = *Report.PrintOptions();
    o.PrintMode = pmJoin;
    o.PrintOnSheet = 9;
    o.Copies = 2;
    o.Collate = false;
    std::vector<int> copies;
    TfrxPrintHooks h;
    h.OnPrintPage = [&](TfrxReportPage*, int CopyNo) { copies.push_back(CopyNo); };
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    // Unlike the default mode, which leaves uncollated copies to the printer, joining lays them
    // out itself. Each page fills one cell per copy before the next page comes, so the copy
    // numbers alternate 1, 2, 1, 2.
    EXPECT_EQ(Placed(), "1 1 | 2 2");
    EXPECT_EQ(copies, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(PrintTest, ScaleFillsTheSheet) {
    MakePages({{148, 210}});
    Report.PrintOptions()->PrintMode = pmScale;
    Report.PrintOptions()->PrintOnSheet = 9;
    double scale = 0;
    TfrxPrintHooks h;
    h.OnAfterPrintReport = [&] { scale = static_cast<double>(Pages->PrintScale); };
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    ASSERT_EQ(Printer.Sheets.size(), 1u);
    const auto& pl = Printer.Sheets[0].Pages.at(0);
    // The axes are scaled independently, about 1.419 across and 1.414 down, so the page fills the
    // sheet with a slight distortion. PrintScale matches the vertical factor; the tolerance is
    // tight enough to tell the two apart.
    EXPECT_NEAR(pl.ScaleX, 210.0 / 148, 1e-9);
    EXPECT_NEAR(pl.ScaleY, 297.0 / 210, 1e-9);
    EXPECT_NEAR(scale, 297.0 / 210, 1e-9);
}

TEST_F(PrintTest, SplitPutsALargePageOnTurnedSheets) {
    MakePages({{297, 420}});
    Report.PrintOptions()->PrintMode = pmSplit;
    Report.PrintOptions()->PrintOnSheet = 9;
    Printer.Dpi = 100;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    EXPECT_EQ(Placed(), "1 | 1");
    ASSERT_EQ(Printer.ParamsSent.size(), 1u);
    // Turned, the sheet is 297 by 210 mm, so a 297 by 420 page needs 1 by 2 pieces. Upright it
    // would need 2 by 2, four sheets, so the turned layout wins.
    EXPECT_TRUE(Printer.ParamsSent[0].Landscape);
    EXPECT_DOUBLE_EQ(Printer.Sheets[0].Pages[0].OffsetY, 0);
    // The second sheet goes on where the first ended, less the splicing strip.
    EXPECT_NEAR(Printer.Sheets[1].Pages[0].OffsetY, -(210 - 3) * 100 / 25.4, 1e-9);
    EXPECT_DOUBLE_EQ(Printer.Sheets[1].Pages[0].OffsetX, 0);
}

TEST_F(PrintTest, SplitLeavesTheSplicingStripBlank) {
    MakePages({{420, 297}}, [](TfrxReportPage* p) {
        for (TfrxComponent* c : p->AllObjects())
            if (auto* m = dynamic_cast<TfrxMemoView*>(c)) {
                m->Color = clBlack;
                // At 96 units to the inch this is about 397 by 265 mm, so the black memo runs
                // across the join between the two sheets and would colour the strip if it were not
                // kept blank.
                m->SetBounds(0, 0, 1500, 1000);
            }
    });
    Report.PrintOptions()->PrintMode = pmSplit;
    Report.PrintOptions()->PrintOnSheet = 9;
    // At 25 dpi a pixel is almost exactly one millimetre, so the pixel positions below read as
    // distances on the paper.
    Printer.Dpi = 25;
    Printer.KeepPictures = true;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    ASSERT_EQ(Printer.Sheets.size(), 2u);
    TBitmap& second = *Printer.Sheets[1].Picture;
    // 3 mm at 25 dpi: the first pixel is paper, well inside it is the memo.
    EXPECT_EQ(second.Pixel(1, 50), clWhite);
    EXPECT_NE(second.Pixel(20, 50), clWhite);
    EXPECT_NE(Printer.Sheets[0].Picture->Pixel(20, 50), clWhite);
}

TEST_F(PrintTest, PrinterIsSelectedByName) {
    MakePages(1);
    Printer.Names = {"Office", "Archive"};
    Report.PrintOptions()->Printer = "Archive";
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    EXPECT_EQ(Printer.PrinterName(), "Archive");
    Report.PrintOptions()->Printer = "Nowhere";
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    // An unknown name is no error: the run succeeds and the printer chosen earlier stays selected.
    EXPECT_EQ(Printer.PrinterName(), "Archive");
}

TEST_F(PrintTest, TitleIsTheReportName) {
    MakePages(1);
    Report.ReportOptions()->Name = "Monthly sales";
    Printer.FileName = "ignored";
    TfrxPrintHooks h;
    // The hook's file name takes precedence over the one already set on the printer.
    h.OutputFileName = "/tmp/out.pdf";
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    EXPECT_EQ(Printer.LastTitle, "Monthly sales");
    EXPECT_EQ(Printer.LastFileName, "/tmp/out.pdf");
}

TEST_F(PrintTest, DialogCancelPrintsNothing) {
    MakePages(2);
    Report.PrintOptions()->ShowDialog = true;
    TfrxPrintHooks h;
    h.ShowDialog = [](TfrxPrintOptions& O, TfrxDuplexMode&) {
        // This change is made before the cancel and must be lost with it: the report still reads 1
        // copy afterwards.
        O.Copies = 5;
        return false;
    };
    EXPECT_FALSE(frxPrintPreparedPages(*Pages, Printer, h));
    EXPECT_TRUE(Printer.Sheets.empty());
    EXPECT_EQ(Report.PrintOptions()->Copies, 1);
}

TEST_F(PrintTest, DialogChoicesApplyForThisRunOnly) {
    MakePages(2);
    Report.PrintOptions()->ShowDialog = true;
    TfrxPrintHooks h;
    h.ShowDialog = [](TfrxPrintOptions& O, TfrxDuplexMode& D) {
        O.PageNumbers = "2";
        // The duplex choice comes back through its own parameter, not through the options. Neither
        // choice is written to the report, which keeps its empty selection and Duplex 0.
        D = dmHorizontal;
        return true;
    };
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    // One page on two-sided paper: its back stays empty.
    EXPECT_EQ(Placed(), "2 | -");
    EXPECT_EQ(Printer.ParamsSent.at(0).Duplex, 2);
    EXPECT_EQ(Report.PrintOptions()->PageNumbers, "");
    EXPECT_EQ(Report.PrintOptions()->Duplex, 0);
}

TEST_F(PrintTest, NoPrintersAndInvalidPrinterAreTold) {
    MakePages(1);
    Printer.Names.clear();
    EXPECT_FALSE(frxPrintPreparedPages(*Pages, Printer));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "No printers installed on your system");
    Printer.Names = {"Broken"};
    Printer.Valid = false;
    Report.PrintOptions()->Copies = 0;
    EXPECT_FALSE(frxPrintPreparedPages(*Pages, Printer));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1], "Printer selected is not valid");
    EXPECT_TRUE(Printer.Sheets.empty());
    // Leaving early at the printer check must not alter the options either, so the 0 that a
    // successful run would print as one copy is still there.
    EXPECT_EQ(Report.PrintOptions()->Copies, 0);
}

TEST_F(PrintTest, PrinterGoneMidRunAbortsWithAMessage) {
    MakePages(4);
    Printer.FailAtSheet = 3;
    int after = 0;
    TfrxPrintHooks h;
    h.OnAfterPrintReport = [&] { ++after; };
    EXPECT_FALSE(frxPrintPreparedPages(*Pages, Printer, h));
    // A job is closed either by abort or by end, never both; a failure at the third of four sheets
    // takes the abort path once.
    EXPECT_EQ(Printer.Aborted, 1);
    EXPECT_EQ(Printer.Ended, 0);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("no longer available"), std::string::npos) << Messages[0];
    // The closing steps also run after a failure: the hook fires once and CopyNo returns to 0, so
    // the next use of the pages starts clean.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Pages->CopyNo, 0);
}

TEST_F(PrintTest, StopAbortsAtTheNextPage) {
    MakePages(4);
    TfrxPrintHooks h;
    // The flag is assigned anew at each call, so it turns true once exactly two sheets are out,
    // and pages 3 and 4 are not printed.
    h.ProcessMessages = [&] { Report.Terminated = Printer.Sheets.size() == 2; };
    // Stopping is not a failure: the call returns true although the job is aborted, unlike the
    // lost printer above, which returns false.
    EXPECT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    EXPECT_EQ(Printer.Sheets.size(), 2u);
    EXPECT_EQ(Printer.Aborted, 1);
    EXPECT_EQ(Printer.Ended, 0);
}

TEST_F(PrintTest, BadSelectionIsTold) {
    MakePages(2);
    Report.PrintOptions()->PageNumbers = "1,x";
    EXPECT_FALSE(frxPrintPreparedPages(*Pages, Printer));
    ASSERT_EQ(Messages.size(), 1u);
    // The selection is rejected as a whole, so the valid leading 1 is not printed, and the message
    // quotes the text so the user can find the mistake.
    EXPECT_NE(Messages[0].find("1,x"), std::string::npos);
    EXPECT_TRUE(Printer.Sheets.empty());
}

TEST_F(PrintTest, ProgressTellsEachPrintedPage) {
    MakePages(2);
    std::vector<AnsiString> texts;
    // Progress goes through the report's own callback rather than the print hooks, and its page
    // numbers count from 1.
    Report.OnProgress = [&](const AnsiString& t) { texts.push_back(t); };
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer));
    EXPECT_EQ(texts, (std::vector<AnsiString>{"Printing page 1", "Printing page 2"}));
}

TEST_F(PrintTest, ScriptPrintRoutineRunsOnlyWhenTheReportIsKept) {
    MakePages(1);
    Report.ScriptText()->Clear();
    for (const char* l : {"var Log: String;", "procedure Printing(Sender: TfrxComponent);",
                          "begin Log := Log + 'p'; end;", "begin Log := ''; end."})
        Report.ScriptText()->Add(l);
    // Running the script first executes its main body, which sets Log to an empty string. The
    // printing routine only appends to it, so Log then counts the calls.
    ASSERT_TRUE(Report.Evaluator()->RunScript());
    TfrxPrintHooks h;
    h.OnReportPrint = "Printing";
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    EXPECT_EQ(Report.Evaluator()->Script()->GetVariableValue("Log").AsString(), "");
    // With the default setting the run above succeeded without calling the routine. Once the forms
    // are kept, the same hook calls it, and a single p proves one call for the one page.
    Report.EngineOptions()->DestroyForms = false;
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, h));
    EXPECT_EQ(Report.Evaluator()->Script()->GetVariableValue("Log").AsString(), "p");
}

}  // namespace
