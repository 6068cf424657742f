// The sample templates prepared over the sample data files, loaded the way
// the workbench loads them.
#include <filesystem>
#include <set>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/file_io.h"
#include "tests/report/engine/engine_fixture.h"

namespace {

std::string Sample(const std::string& Name) { return std::string(QREP_SOURCE_DIR "/samples/") + Name; }

class SampleTest : public EngineTest {
protected:
    TComponent Owner;
    void LoadData(const char* Base) {
        const std::string bytes = ReadFileBytes(Sample(std::string("save/") + Base + ".bin"));
        auto* table = TComponent::Create<TdxMemData>(&Owner);
        LoadTableFromImage(*table, bytes);
        auto* ds = TComponent::Create<TfrxDBDataset>(&Owner);
        ds->SetName(AnsiString("Dset_") + Base);
        ds->SetUserName(AnsiString("Dset_") + Base);
        ds->SetDataSet(table);
    }
    void TearDown() override {
        R.reset();
        EngineTest::TearDown();
    }
};

TEST_F(SampleTest, SampleTemplatesPrepare) {
    LoadData("clients");
    LoadData("orders");
    LoadData("goods");
    for (const char* name : {"clients.fr3", "orders_by_client.fr3", "every_object.fr3"}) {
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        ASSERT_TRUE(R->LoadFromFile(Sample(std::string("templates/") + name))) << name;
        EXPECT_TRUE(Build()) << name << ": " << Errors();
        EXPECT_GE(Pages(), 1) << name;
        // Every page reads back.
        for (int i = 0; i < Pages(); ++i) EXPECT_NE(R->PreviewPages()->PageAt(i), nullptr) << name << " page " << i;
    }
}

TEST_F(SampleTest, GroupsOfTheOrdersSample) {
    LoadData("clients");
    LoadData("orders");
    R->EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(R->LoadFromFile(Sample("templates/orders_by_client.fr3")));
    ASSERT_TRUE(Build()) << Errors();
    int headers = 0, rows = 0;
    for (const std::string& l : DumpAll()) {
        if (l.starts_with("GroupHeader1@")) ++headers;
        if (l.starts_with("MasterData1@")) ++rows;
    }
    EXPECT_GT(headers, 1);
    EXPECT_GT(rows, headers);
}

TEST_F(SampleTest, AddressLabelsStandInThreeColumns) {
    LoadData("clients");
    ASSERT_TRUE(R->LoadFromFile(Sample("templates/address_labels.fr3")));
    R->EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(Build()) << Errors();
    std::set<long> lefts;
    int labels = 0;
    for (int i = 0; i < Pages(); ++i)
        for (TfrxComponent* b : R->PreviewPages()->PageAt(i)->Children())
            if (dynamic_cast<TfrxMasterData*>(b)) {
                lefts.insert(std::lround(static_cast<double>(b->Left())));
                ++labels;
            }
    EXPECT_EQ(lefts, (std::set<long>{0, 242, 484}));
    EXPECT_GT(labels, 3);
}

TEST_F(SampleTest, InvoiceNoteSplitsAcrossPages) {
    LoadData("clients");
    LoadData("orders");
    ASSERT_TRUE(R->LoadFromFile(Sample("templates/invoice_long_note.fr3")));
    R->EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(Build()) << Errors();
    std::set<int> summaryPages;
    for (int i = 0; i < Pages(); ++i)
        for (const std::string& l : Dump(i))
            if (l.starts_with("ReportSummary1@")) summaryPages.insert(i);
    EXPECT_GE(summaryPages.size(), 2u);
    EXPECT_EQ(*summaryPages.rbegin(), Pages() - 1);
    // The signature comes last, after the note's last paragraph.
    const std::vector<std::string> last = Dump(Pages() - 1);
    EXPECT_NE(last.back().find("60."), std::string::npos);
    EXPECT_NE(last.back().find("Руководитель"), std::string::npos);
}

}  // namespace
