// A report prepared again (a preview refresh, a drill-down click) gives the
// same pages as the first time, its script included.
#include "platform/graphics/canvas.h"
#include "report/model/frx_memo_text.h"
#include "tests/report/engine/engine_fixture.h"

namespace {

TEST_F(EngineTest, PreparingAgainGivesTheSamePages) {
    Numbers("Nums", 3);
    auto* data = Band<TfrxMasterData>("MasterData1", 20, 10);
    data->SetDataSetName("Nums");
    Memo(data, "Memo1", "[Nums.\"n\"]");
    data->OnBeforePrint = "MasterData1OnBeforePrint";
    Script({"procedure MasterData1OnBeforePrint(Sender: TfrxComponent);", "begin",
            "  Memo1.Font.Size := 12;", "end;", "", "begin", "end."});
    ASSERT_TRUE(Build()) << Errors();
    const std::vector<std::string> first = DumpAll();
    ASSERT_FALSE(first.empty());
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Build()) << "run " << run << ": " << Errors();
        EXPECT_EQ(DumpAll(), first) << "run " << run;
    }
}

}  // namespace

namespace {

// "[TotalPages#]" stays in the prepared text and becomes the store's page
// count when the page is drawn, also in a single-pass report.
TEST_F(EngineTest, PageCountFilledInWhenDrawn) {
    Numbers("Nums", 60);
    auto* data = Band<TfrxMasterData>("MasterData1", 20, 20);
    data->SetDataSetName("Nums");
    Memo(data, "Memo1", "[Nums.\"n\"]");
    auto* footer = Band<TfrxPageFooter>("PageFooter1", 300, 20);
    Memo(footer, "PageNo", "[Page#] of [TotalPages#]");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_GT(Pages(), 1);
    const std::vector<std::string> dump = Dump(0);
    EXPECT_EQ(dump.back(), "PageFooter1@358:1 of [TotalPages#]");
    TBitmap bitmap(40, 40);
    R->PreviewPages()->DrawPageTo(0, bitmap.Canvas(), 0.1L, 0.1L, 0, 0);
    TfrxCustomMemoView* shown = nullptr;
    for (TfrxComponent* c : R->PreviewPages()->PageAt(0)->AllObjects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && m->Name() == "PageNo") shown = m;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DrawTotalPages(), Pages());
    const TfrxPageMacroScope scope(*shown);
    EXPECT_EQ(WideToUtf8(shown->Text()), "1 of " + std::to_string(Pages()) + "\r\n");
}

}  // namespace

namespace {

// Scripts reach the outline of the prepared pages as "Outline".
TEST_F(EngineTest, ScriptsAddOutlineItems) {
    Numbers("Nums", 3);
    auto* data = Band<TfrxMasterData>("MasterData1", 20, 20);
    data->SetDataSetName("Nums");
    Memo(data, "Memo1", "[Nums.\"n\"]");
    data->OnBeforePrint = "MasterData1OnBeforePrint";
    Script({"procedure MasterData1OnBeforePrint(Sender: TfrxComponent);", "begin",
            "  Outline.AddItem('Row ' + IntToStr(<Line>), Round(Engine.CurY));", "  Outline.LevelUp;", "end;", "",
            "begin", "end."});
    ASSERT_TRUE(Build()) << Errors();
    TfrxOutline* outline = R->PreviewPages()->Outline();
    outline->LevelRoot();
    ASSERT_EQ(outline->Count(), 3);
    AnsiString text;
    int page = -1, top = -1;
    outline->GetItem(2, text, page, top);
    EXPECT_EQ(text, "Row 3");
    EXPECT_EQ(page, 0);
    EXPECT_EQ(top, 40);
}

}  // namespace
