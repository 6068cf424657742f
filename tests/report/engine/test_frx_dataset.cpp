/*
 * Exercises the data sources a report draws its records from: one laid over a ten-row memory
 * table, one driven by callbacks and a count, and the lookup that finds a source by its user name.
 * The fixture opens and fills the table before it names and links the source. Walk then goes
 * First, Eof, Value, Next, and the range fields set beforehand decide which rows it meets. Source
 * and table share one cursor, so moving the table also moves the start of a range that begins at
 * the current record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/format_settings.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_report.h"
#include "tests/support/table_fixture.h"

namespace {

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddField(Table, "ID", ftInteger);
        AddField(Table, "CUST_NAME", ftString, 20);
        AddField(Table, "BIG", ftLargeint);
        AddField(Table, "OK", ftBoolean);
        AddField(Table, "NOTE", ftMemo);
        Table.Open();
        // BIG is 2^32 + 1 in every row, so a 32-bit read keeps just the low bit; OK stays null and
        // NOTE holds two lines.
        for (int i = 1; i <= 10; ++i)
            AddRecord(Table, {Variant(i), Variant(AnsiString("c") + std::to_string(i)),
                              Variant(int64_t{1} << 32 | 1), Variant::Null(), Variant(AnsiString("line1\r\nline2"))});
        Ds.SetName("Dset_t");
        Ds.SetDataSet(&Table);
    }
    std::vector<int> Walk() {
        std::vector<int> ids;
        Ds.First();
        // The guard ends the loop after 100 rows, so a range whose Eof never turns true fails an
        // expectation instead of hanging the run.
        for (int guard = 0; !Ds.Eof() && guard < 100; ++guard) {
            ids.push_back(Ds.Value("ID").AsInteger());
            Ds.Next();
        }
        return ids;
    }
    // Declared before Ds, so Ds is destroyed first and its table is still there at that moment.
    TdxMemData Table;
    TfrxDBDataset Ds;
};

TEST_F(DataSetTest, RangesChooseTheRecords) {
    EXPECT_EQ(Walk().size(), 10u);
    Ds.RangeEnd = reCount;
    Ds.RangeEndCount = 3;
    EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 3}));
    // RecNo counts from 0 and stays on the last record when the count is used up: 2 after three
    // records.
    EXPECT_EQ(Ds.RecNo(), 2);
    // A count of 0 means no records, not an unlimited range.
    Ds.RangeEndCount = 0;
    EXPECT_TRUE(Walk().empty());
}

TEST_F(DataSetTest, CurrentRangeStartsAndEndsWhereTheTableWas) {
    Table.First();
    // Four steps from the first record put the cursor on ID 5, where First must begin instead of
    // rewinding.
    Table.MoveBy(4);
    Ds.RangeBegin = rbCurrent;
    EXPECT_EQ(Walk(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    TfrxDBDataset one;
    one.SetDataSet(&Table);
    // The walk above moved the shared cursor, so it goes back to ID 5 before the second source
    // starts.
    Table.First();
    Table.MoveBy(4);
    one.RangeBegin = rbCurrent;
    one.RangeEnd = reCurrent;
    std::vector<int> ids;
    for (one.First(); !one.Eof() && ids.size() < 20; one.Next()) ids.push_back(one.Value("ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{5}));
}

TEST_F(DataSetTest, AliasesRenameAndHideFields) {
    // Once alias lines exist they alone make up the visible list: BIG, OK and NOTE have no line
    // and drop out together with the hidden ID.
    Ds.FieldAliases.Add("-ID=ID");
    Ds.FieldAliases.Add("CUST_NAME=Customer");
    Ds.First();
    TStringList list;
    Ds.GetFieldList(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "Customer");
    EXPECT_EQ(Ds.Value("customer").AsString(), "c1");
    EXPECT_TRUE(Ds.Value("ID").IsNull());
    EXPECT_EQ(Ds.AliasToFieldName("CUSTOMER"), "CUST_NAME");
    EXPECT_EQ(Ds.FieldNameToAlias("cust_name"), "Customer");
    EXPECT_EQ(Ds.AliasToFieldName("Other"), "Other");
}

TEST_F(DataSetTest, ValuesTypesAndTexts) {
    Ds.First();
    EXPECT_EQ(Ds.Value("BIG").AsInteger(), 1);  // 2^32 + 1 read as 32 bits
    EXPECT_TRUE(Ds.Value("OK").IsNull());
    EXPECT_EQ(WideToAnsi(Ds.DisplayText("CUST_NAME")), "c1");
    struct TCase { const char* Field; TfrxFieldType Type; };
    // A memo counts as a string, and a field the table lacks falls back to numeric instead of
    // failing.
    for (TCase c : {TCase{"ID", fftNumeric}, {"CUST_NAME", fftString}, {"OK", fftBoolean}, {"NOTE", fftString},
                    {"NOPE", fftNumeric}})
        EXPECT_EQ(Ds.FieldType(c.Field), c.Type) << c.Field;
    EXPECT_EQ(Ds.DisplayWidth("CUST_NAME"), 20);
    EXPECT_TRUE(Ds.IsBlobField("NOTE"));
    EXPECT_FALSE(Ds.IsBlobField("ID"));
    EXPECT_FALSE(Ds.IsBlobField("NOPE"));
    TWideStrings lines;
    Ds.CopyBlobTo("NOTE", lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(WideToAnsi(lines.Get(1)), "line2");
    EXPECT_EQ(Ds.RecordCount(), 10);
    EXPECT_EQ(Ds.FieldsCount(), 6);  // RecId too
    EXPECT_TRUE(Ds.HasField("cust_name"));
}

TEST(DataSetValueAndTextTest, AgreesWithValueAndDisplayText) {
    TdxMemData table;
    AddField(table, "S", ftString, 8);
    AddField(table, "N", ftInteger);
    AddField(table, "H", ftString, 8);
    table.Open();
    // For the empty string S gets null while H keeps the empty string, so both kinds of emptiness
    // pass through the comparison; eight characters fill the field's width.
    for (const char* s : {"abc", "", "12345678", "\xCF\xF0\xE8\xE2\xE5\xF2"})
        AddRecord(table, {*s ? Variant(AnsiString(s)) : Variant::Null(), Variant(int32_t(std::strlen(s))),
                          Variant(AnsiString(s))});
    // Changes the text of H but not its value: "abc" displays as "<abc>". Text formatted straight
    // from the value would miss this.
    table.FindField("H")->OnGetText = [](TField* f, AnsiString& text, bool) { text = "<" + f->AsString() + ">"; };
    TfrxDBDataset ds;
    ds.SetName("D");
    ds.SetDataSet(&table);
    for (ds.First(); !ds.Eof(); ds.Next())
        for (const char* field : {"S", "N", "H"}) {
            Variant value;
            WideString text;
            ds.GetValueAndText(field, value, text);
            const Variant want = ds.Value(field);
            // The types are compared too, because a null and an empty string can look alike as
            // text.
            EXPECT_EQ(value.Type(), want.Type()) << field << " " << ds.RecNo();
            EXPECT_EQ(value.AsString(), want.AsString()) << field << " " << ds.RecNo();
            EXPECT_EQ(WideToUtf8(text), WideToUtf8(ds.DisplayText(field))) << field << " " << ds.RecNo();
        }
}

TEST_F(DataSetTest, MissingFieldsAreReportedToTheReport) {
    TfrxReport report;
    Ds.SetReportRef(&report);
    report.CurObject = "Memo1";
    Ds.First();
    EXPECT_TRUE(Ds.Value("NAME").IsNull());
    EXPECT_EQ(WideToAnsi(Ds.DisplayText("NAME")), "Field not found: Dset_t.\"NAME\"");
    ASSERT_FALSE(report.Errors().empty());
    EXPECT_EQ(report.Errors()[0], "Memo1: Field not found: Dset_t.\"NAME\"");
    // Ds outlives the local report, so the link is cut before the report is destroyed.
    Ds.SetReportRef(nullptr);
}

TEST_F(DataSetTest, UserNameRules) {
    EXPECT_EQ(Ds.UserName(), "Dset_t");
    Ds.SetName("Renamed");
    // A user name once filled no longer follows the component name.
    EXPECT_EQ(Ds.UserName(), "Dset_t");
    EXPECT_THROW(Ds.SetUserName("  "), Exception);
    EXPECT_EQ(Ds.UserName(), "Dset_t");
    Ds.SetUserName(" padded ");
    EXPECT_EQ(Ds.UserName(), " padded ");
}

TEST_F(DataSetTest, AttachSourceNeedsATable) {
    TfrxDBDataset none;
    none.SetName("Lonely");
    try {
        none.AttachSource();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DataSet Lonely is not connected to data");
    }
    Ds.AttachSource();
    Ds.First();
    Ds.Next();
    Ds.DetachSource();
    EXPECT_FALSE(Ds.Initialized());
}

TEST_F(DataSetTest, TheTableGoingAwayLeavesNoReference) {
    auto table = std::make_unique<TdxMemData>();
    TfrxDBDataset ds;
    ds.SetDataSet(table.get());
    table.reset();
    EXPECT_EQ(ds.DataSet(), nullptr);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(UserDataSetTest, CountRangeAndEvents) {
    TfrxUserDataSet ds;
    ds.RangeEnd = reCount;
    ds.RangeEndCount = 4;
    ds.Fields.Add("N");
    // RecNo starts at 0, so four records give 0, 10, 20 and 30, and the text read after the loop
    // is still that of record 3.
    ds.OnGetValue = [&](const AnsiString& name, Variant& v) { if (name == "N") v = Variant(ds.RecNo() * 10); };
    std::vector<int> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.Value("N").AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldsCount(), 1);
    EXPECT_EQ(WideToAnsi(ds.DisplayText("N")), "30");
    TfrxDataSet base;
    EXPECT_TRUE(base.Value("x").IsNull());
    EXPECT_EQ(base.DisplayWidth("x"), 10);
    // With its default range and no handlers a base source never reports an end, so a loop over it
    // needs a stop of its own.
    EXPECT_FALSE(base.Eof());
}

TEST(GlobalDataSetListTest, FindsByUserNameFirstCreatedFirst) {
    TfrxReport report;
    auto a = std::make_unique<TfrxUserDataSet>();
    a->SetUserName("Same");
    auto b = std::make_unique<TfrxUserDataSet>();
    b->SetUserName("SAME");
    // Case is ignored and the source created first wins; b is found only after a is gone.
    EXPECT_EQ(frxFindDataSource(&report, nullptr, "same"), a.get());
    a.reset();
    EXPECT_EQ(frxFindDataSource(&report, nullptr, "same"), b.get());
    EXPECT_EQ(frxFindDataSource(&report, b.get(), "nothing"), b.get());  // the current link stays
    EXPECT_EQ(frxFindDataSource(&report, b.get(), ""), nullptr);
    EXPECT_EQ(frxFindDataSource(nullptr, b.get(), "x"), b.get());
    report.EngineOptions()->UseGlobalDataSetList = false;
    EXPECT_EQ(frxFindDataSource(&report, nullptr, "same"), nullptr);
}

TEST(GlobalDataSetListTest, ADataSourceOfAnotherReportIsSkipped) {
    TfrxReport mine, other;
    // A source owned by a report is visible only to lookups made for that report.
    auto* owned = TComponent::Create<TfrxUserDataSet>(&other);
    owned->SetUserName("Owned");
    EXPECT_EQ(frxFindDataSource(&mine, nullptr, "Owned"), nullptr);
    EXPECT_EQ(frxFindDataSource(&other, nullptr, "Owned"), owned);
}

}  // namespace
