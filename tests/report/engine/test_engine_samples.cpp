// The sample templates prepared over the sample data files, loaded the way
// the workbench loads them.
#include <filesystem>
#include <set>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/file_io.h"
#include "tests/report/engine/engine_fixture.h"

namespace {

// The path is built by joining string literals, so QREP_SOURCE_DIR must expand to a quoted
// literal. Name is relative to the samples directory, as in "save/clients.bin".
std::string Sample(const std::string& Name) { return std::string(QREP_SOURCE_DIR "/samples/") + Name; }

// Data and report are set up apart: LoadData never touches R, so a test can load its tables once
// and then put a fresh report in R for each template.
class SampleTest : public EngineTest {
protected:
    // Owns the tables and datasets that LoadData creates, so they last for the whole test.
    TComponent Owner;
    // Base names both the file and the dataset: "clients" reads save/clients.bin and gives a
    // dataset called Dset_clients.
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
        // The report goes first because Owner, a member of this derived class, is destroyed before
        // the members of the base fixture; without the reset, R would outlive the datasets it
        // printed from.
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
        // A template that does not load ends the test, while a failed build below is recorded and
        // the loop goes on to the next template.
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
    // More rows than headers means that at least one group printed several records.
    EXPECT_GT(rows, headers);
}

TEST_F(SampleTest, SubreportAndCrossTabSamples) {
    LoadData("clients");
    LoadData("orders");
    LoadData("goods");
    ASSERT_TRUE(R->LoadFromFile(Sample("templates/client_subreports.fr3")));
    ASSERT_TRUE(Build()) << Errors();
    // Every client shows three goods at the right of its orders.
    int clients = 0, goods = 0, orders = 0;
    for (int i = 0; i < Pages(); ++i) {
        const std::vector<std::string> d = Dump(i);
        TfrxReportPage* p = R->PreviewPages()->PageAt(i);
        size_t k = 0;
        for (TfrxComponent* c : p->Children()) {
            auto* b = dynamic_cast<TfrxBand*>(c);
            if (!b) continue;
            // Dump gives one line per band in child order, so k advances for bands alone; counting
            // other children would pair a band with the wrong line. The line supplies the name,
            // the band its left edge, which the dump leaves out.
            const std::string& line = d[k++];
            if (line.starts_with("ClientData@")) ++clients;
            if (line.starts_with("OrdersData@")) ++orders;
            if (line.starts_with("GoodsData@")) {
                ++goods;
                EXPECT_EQ(std::lround(static_cast<double>(b->Left())), 468) << line;
            }
        }
    }
    EXPECT_EQ(clients, 12);
    EXPECT_EQ(goods, 36);
    EXPECT_GT(orders, 0);

    // The second template starts in a new report, over the tables already loaded.
    R = std::make_unique<TfrxReport>();
    R->EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(R->LoadFromFile(Sample("templates/months_crosstab.fr3")));
    ASSERT_TRUE(Build()) << Errors();
    // Sixty clients down two pages, twelve months and the total across two.
    ASSERT_EQ(Pages(), 4);
    // Gives the first line of the page that contains Start, or an empty string, which fails the
    // expectations below. Start is matched before the separators are replaced.
    auto row = [&](int Page, const std::string& Start) {
        for (std::string l : Dump(Page))
            if (l.find(Start) != std::string::npos) {
                // The thousands separator is a no-break space.
                for (size_t at; (at = l.find("\xC2\xA0")) != std::string::npos;) l.replace(at, 2, " ");
                return l;
            }
        return std::string();
    };
    EXPECT_NE(row(0, "MonthsHeader@").find("Клиент|янв|фев"), std::string::npos) << row(0, "MonthsHeader@");
    // The colon and bar around the name tie the match to a whole first cell. The amounts grow by
    // about 504.67 a month: 505 in January, 5 047 in October, and 78 times that, 39 364, over the
    // year.
    EXPECT_NE(row(0, ":ИП Белов|").find("ИП Белов|505|1 009|1 514"), std::string::npos) << row(0, ":ИП Белов|");
    // Pages run across before down: page 1 continues the clients of page 0 with the later months,
    // and page 3 ends the second half.
    EXPECT_NE(row(1, "MonthsHeader@").find("Клиент|окт|ноя|дек|Итого"), std::string::npos);
    EXPECT_NE(row(1, ":ИП Белов|").find("ИП Белов|5 047|5 551|6 056|39 364"), std::string::npos)
        << row(1, ":ИП Белов|");
    // The column totals close the last page of each half, the grand total the second half.
    EXPECT_NE(row(3, "TotalsFooter@").find("Всего|379 495|417 444|455 394|2 960 060"), std::string::npos)
        << row(3, "TotalsFooter@");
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
    // The set drops repeats, so equality demands that all three columns are used and that no label
    // stands elsewhere.
    EXPECT_EQ(lefts, (std::set<long>{0, 242, 484}));
    // With three labels to a row, more than three means a second row was begun.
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
    // Each part of a split band is dumped under the band's own name, so a summary kept whole would
    // give one page here.
    EXPECT_GE(summaryPages.size(), 2u);
    EXPECT_EQ(*summaryPages.rbegin(), Pages() - 1);
    // The signature comes last, after the note's last paragraph.
    const std::vector<std::string> last = Dump(Pages() - 1);
    EXPECT_NE(last.back().find("60."), std::string::npos);
    EXPECT_NE(last.back().find("Руководитель"), std::string::npos);
}

}  // namespace
