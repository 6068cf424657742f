// A report prepared again (a preview refresh, a drill-down click) gives the
// same pages as the first time, its script included.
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
