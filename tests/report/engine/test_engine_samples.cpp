// The sample templates prepared over the sample data files, loaded the way
// the workbench loads them.
#include <filesystem>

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

}  // namespace
