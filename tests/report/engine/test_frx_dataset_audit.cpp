/*
 * Pins down the edge cases of data sources: navigation callbacks, alias lines, missing fields,
 * blob copies, table events, links by name, the global list and storage as XML. The fixture lays a
 * source over a five-row memory table that tests also move, close and reopen directly, as both
 * share one cursor. Attaching puts the source between the table and its event handlers and
 * remembers the cursor; detaching gives both back, so the attach tests depend on that order of
 * calls. The remaining tests build bare sources and reports to check who may find a source and
 * what is left when one side is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_classes.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_serializer.h"
#include "tests/support/table_fixture.h"

namespace {

class DataSetAuditTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddField(Table, "ID", ftInteger);
        AddField(Table, "NAME", ftString, 12);
        AddField(Table, "WIDE", ftWideString, 8);
        AddField(Table, "NOTE", ftMemo);
        Table.Open();
        // NOTE mixes the three line endings, CRLF, CR and LF, and WIDE starts with a letter
        // outside ASCII, so splitting and conversion both have something to get wrong.
        for (int i = 1; i <= 5; ++i)
            AddRecord(Table, {Variant(i), Variant(AnsiString("n") + std::to_string(i)), Variant(WideString(u"\u0416") + char16_t(u'0' + i)),
                              Variant(AnsiString("a\r\nb\rc\n"))});
        Ds.SetName("Dset_t");
        Ds.SetDataSet(&Table);
    }
    TdxMemData Table;
    TfrxDBDataset Ds;
};

TEST(DataSetBaseAuditTest, BaseNavigationAndDefaults) {
    TfrxDataSet ds;
    int firsts = 0, nexts = 0, priors = 0;
    ds.OnFirst = [&](TObject*) { ++firsts; };
    ds.OnNext = [&](TObject*) { ++nexts; };
    ds.OnPrior = [&](TObject*) { ++priors; };
    // Two records are allowed: RecNo goes 0, 1, and the second Next sets the end without moving
    // on.
    ds.RangeEnd = reCount;
    ds.RangeEndCount = 2;
    ds.First();
    EXPECT_EQ(firsts, 1);
    EXPECT_FALSE(ds.Eof());
    ds.Next();
    EXPECT_EQ(nexts, 1);
    EXPECT_FALSE(ds.Eof());
    ds.Next();  // the count is used up: no OnNext, RecNo stays on the last
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_TRUE(ds.Eof());
    ds.Prior();
    EXPECT_EQ(priors, 1);
    EXPECT_EQ(ds.RecNo(), 0);
    ds.First();
    EXPECT_FALSE(ds.Eof());
    // The handler's answer is enough by itself: the source stands on record 0 of 2, yet Eof is
    // true.
    ds.OnCheckEOF = [](TObject*, bool& eof) { eof = true; };
    EXPECT_TRUE(ds.Eof());

    struct TCase { TfrxRangeBegin Begin; TfrxRangeEnd End; int Count; };
    // The base class knows its size only for a range that runs from the first record and ends by
    // count; the other combinations give 0 although RangeEndCount is 7 in all of them.
    for (TCase c : {TCase{rbFirst, reCount, 7}, {rbCurrent, reCount, 0}, {rbFirst, reLast, 0}, {rbFirst, reCurrent, 0}}) {
        TfrxDataSet d;
        d.RangeBegin = c.Begin;
        d.RangeEnd = c.End;
        d.RangeEndCount = 7;
        EXPECT_EQ(d.RecordCount(), c.Count) << int(c.Begin) << int(c.End);
    }
    TStringList list;
    // GetFieldList must clear what the list already held, even when it has nothing to add.
    list.Add("left over");
    ds.GetFieldList(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ds.FieldsCount(), 0);
    EXPECT_EQ(ds.FieldType("x"), fftNumeric);
    EXPECT_TRUE(ds.DisplayText("x").empty());
    EXPECT_FALSE(ds.IsBlobField("x"));
    EXPECT_FALSE(ds.HasField("x"));
}

TEST(DataSetBaseAuditTest, NameSetsUserNameOnlyWhenEmpty) {
    TfrxUserDataSet ds;
    EXPECT_TRUE(ds.UserName().empty());
    ds.SetName("First");
    EXPECT_EQ(ds.UserName(), "First");
    ds.SetName("Second");
    EXPECT_EQ(ds.UserName(), "First");
    // A name of blanks alone is refused just like an empty one, and the old name survives the
    // exception.
    for (const char* blank : {"", " ", "   "}) EXPECT_THROW(ds.SetUserName(blank), Exception) << '"' << blank << '"';
    EXPECT_EQ(ds.UserName(), "First");
}

TEST(DataSetBaseAuditTest, UserDataSetTextWithoutHandlersIsEmpty) {
    TfrxUserDataSet ds;
    ds.Fields.Add("A");
    ds.Fields.Add("B");
    EXPECT_TRUE(ds.Value("A").IsNull());
    EXPECT_TRUE(ds.DisplayText("A").empty());
    ds.OnGetValue = [](const AnsiString&, Variant& v) { v = Variant(1); };
    // Runs after OnGetValue and receives its result: 1 plus the two letters of "AB" gives 3. In
    // the opposite order OnGetValue would overwrite the sum with 1.
    ds.OnNewGetValue = [](TObject*, const AnsiString& name, Variant& v) { v = Variant(v.AsInteger() + int(name.size())); };
    EXPECT_EQ(ds.Value("AB").AsInteger(), 3);
    EXPECT_EQ(WideToAnsi(ds.DisplayText("AB")), "3");
    TStringList list;
    ds.GetFieldList(list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(ds.HasField("b"));
}

TEST_F(DataSetAuditTest, AliasLines) {
    // Lines are the alias lines as typed, and Listed is what the field list must show for them, in
    // the same order. A leading minus hides a field with or without an "=" after it.
    struct TCase {
        std::vector<const char*> Lines;
        std::vector<AnsiString> Listed;
    };
    const TCase cases[] = {
        {{"ID=Key", "NAME=Title"}, {"Key", "Title"}},
        {{"-ID=ID", "NAME=Title"}, {"Title"}},
        {{"NAME"}, {"NAME"}},  // no "=": the field under its own name
        {{"NAME=A=B"}, {"A=B"}},  // the first "=" splits
        {{"ID=Key", "-NAME"}, {"Key"}},
    };
    for (const TCase& c : cases) {
        Ds.FieldAliases.Clear();
        for (const char* l : c.Lines) Ds.FieldAliases.Add(l);
        TStringList list;
        Ds.GetFieldList(list);
        std::vector<AnsiString> got;
        for (int i = 0; i < list.Count(); ++i) got.push_back(list.Strings(i));
        EXPECT_EQ(got, c.Listed) << c.Lines[0];
        // The count follows the visible names, not the number of fields in the table.
        EXPECT_EQ(Ds.FieldsCount(), int(c.Listed.size()));
    }
    Ds.FieldAliases.Clear();
    Ds.FieldAliases.Add("NAME");
    Ds.First();
    EXPECT_EQ(Ds.Value("name").AsString(), "n1");
    EXPECT_EQ(Ds.AliasToFieldName(""), "");
    Ds.FieldAliases.Clear();
    Ds.FieldAliases.Add("NAME=A=B");
    EXPECT_EQ(Ds.AliasToFieldName("a=b"), "NAME");
    EXPECT_EQ(Ds.FieldNameToAlias("name"), "A=B");
}

TEST_F(DataSetAuditTest, AnAliasWithoutATableFieldReadsNullSilently) {
    TfrxReport report;
    Ds.SetReportRef(&report);
    // The table has no GHOST field, but the alias itself is known, so reading it gives null
    // without an error. The real name ID, replaced by Key, is unknown and does produce one.
    Ds.FieldAliases.Add("GHOST=Ghost");
    Ds.FieldAliases.Add("ID=Key");
    Ds.First();
    EXPECT_TRUE(Ds.Value("Ghost").IsNull());
    EXPECT_TRUE(report.Errors().empty());
    EXPECT_EQ(Ds.Value("KEY").AsInteger(), 1);
    EXPECT_TRUE(Ds.Value("ID").IsNull());  // the field is known only by its alias
    EXPECT_EQ(report.Errors().size(), 1u);
    EXPECT_EQ(Ds.FieldType("Key"), fftNumeric);
    EXPECT_EQ(Ds.DisplayWidth("Key"), Table.FindField("ID")->DisplayWidth());
    // The fixture's source lives longer than the local report, so it must let go of it here.
    Ds.SetReportRef(nullptr);
}

TEST_F(DataSetAuditTest, AReportThatGoesLeavesNoErrorTarget) {
    auto report = std::make_unique<TfrxReport>();
    report->AddDataset(&Ds);
    Ds.SetReportRef(report.get());
    // The source still refers to the report when it is destroyed. ReportRef must be null
    // afterwards, or the missing field read below would be reported to an object that is gone.
    report.reset();
    EXPECT_EQ(Ds.ReportRef(), nullptr);
    Ds.First();
    EXPECT_TRUE(Ds.Value("NOPE").IsNull());  // no report to tell
    TfrxReport kept;
    Ds.SetReportRef(&kept);
    // Joining the report's list must leave an error target that is already set in place.
    kept.AddDataset(&Ds);
    EXPECT_EQ(Ds.ReportRef(), &kept);
}

TEST_F(DataSetAuditTest, DisplayTextCases) {
    TfrxReport report;
    Ds.SetReportRef(&report);
    Ds.First();
    // The literal is split so that the digit 1 does not become part of the hex escape before it.
    EXPECT_EQ(WideToUtf8(Ds.DisplayText("WIDE")), "\xD0\x96" "1");
    EXPECT_EQ(Ds.Value("WIDE").Type(), TVarType::varOleStr);
    // Every field hidden: the table's own fields answer, by their real names.
    TfrxDBDataset hidden;
    hidden.SetName("Dset_h");
    hidden.SetReportRef(&report);
    hidden.SetDataSet(&Table);
    hidden.FieldAliases.Add("-ID=ID");
    hidden.First();
    EXPECT_EQ(WideToAnsi(hidden.DisplayText("NAME")), "n1");
    // With no visible alias the table's own lookup answers, and it throws for an unknown name
    // instead of adding to the report's errors.
    EXPECT_THROW(hidden.DisplayText("NOPE"), Exception);
    EXPECT_TRUE(report.Errors().empty());
    // The table closed behind an unattached data source: the reference itself.
    Table.Close();
    EXPECT_EQ(WideToAnsi(hidden.DisplayText("NAME")), "Dset_h.\"NAME\"");
    EXPECT_EQ(WideToAnsi(Ds.DisplayText("NAME")), "Dset_t.\"NAME\"");
    EXPECT_TRUE(report.Errors().empty());
    Ds.SetReportRef(nullptr);
}

TEST_F(DataSetAuditTest, BlobsIntoLinesAndStreams) {
    Ds.First();
    TWideStrings lines;
    Ds.CopyBlobTo("NOTE", lines);
    // Each of the three endings separates lines, and the final one does not open an empty fourth
    // line.
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(WideToAnsi(lines.Get(0)), "a");
    EXPECT_EQ(WideToAnsi(lines.Get(2)), "c");
    TMemoryStream stream;
    // Bytes already in the stream stay: the blob is appended after "xy" with its line endings
    // untouched, and the position is then set back to 0 for reading.
    stream.Write("xy", 2);
    Ds.CopyBlobTo("NOTE", stream);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Data(), "xya\r\nb\rc\n");
    TMemoryStream none;
    TWideStrings untouched;
    untouched.Add(u"keep");
    // NAME is no blob and NOPE does not exist; in both cases the target is left exactly as it was,
    // not even cleared.
    for (const char* field : {"NAME", "NOPE"}) {
        Ds.CopyBlobTo(field, none);
        Ds.CopyBlobTo(field, untouched);
    }
    EXPECT_EQ(none.Size(), 0);
    EXPECT_EQ(untouched.Count(), 1);
}

TEST_F(DataSetAuditTest, AttachedHandlersFollowTheTable) {
    int opened = 0, closing = 0;
    // Set before AttachSource, so the source finds handlers in place and has to keep calling them
    // while it listens to the same events.
    Table.AfterOpen = [&](TDataSet*) { ++opened; };
    Table.BeforeClose = [&](TDataSet*) { ++closing; };
    Ds.AttachSource();
    Ds.First();
    EXPECT_TRUE(Ds.Initialized());
    Table.Close();  // the table closing by itself ends the data source's run
    EXPECT_EQ(closing, 1);
    EXPECT_FALSE(Ds.Initialized());
    // Added while the table is closed, so the alias can only take effect if the visible fields are
    // built again on opening.
    Ds.FieldAliases.Add("NAME=Title");
    Table.Open();  // the visible fields follow the reopened table
    EXPECT_EQ(opened, 1);
    AddRecord(Table, {Variant(9), Variant(AnsiString("again"))});  // closing emptied the table
    Table.First();
    EXPECT_EQ(Ds.Value("Title").AsString(), "again");
    Ds.DetachSource();
    Table.Close();
    Table.Open();
    // Exactly one more call each: a handler lost on detaching would leave the counts at 1, one
    // still chained through the source could raise them too far.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(closing, 2);
}

TEST_F(DataSetAuditTest, DetachReturnsToTheSavedPlaceAndClosesOnRequest) {
    Table.First();
    // The cursor stands on ID 3 when the source is attached, and this is the place DetachSource
    // must return to after the walk has reached ID 5.
    Table.MoveBy(2);
    Ds.RangeBegin = rbCurrent;
    Ds.AttachSource();
    std::vector<int> ids;
    for (Ds.First(); !Ds.Eof(); Ds.Next()) ids.push_back(Ds.Value("ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 5}));
    Ds.Prior();
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 4);
    // The table is on the second of the three records, yet RecNo is 2: the step past the last
    // record was counted as well, since no count range stopped it.
    EXPECT_EQ(Ds.RecNo(), 2);
    Ds.DetachSource();
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(Table.Active());
    // With this flag detaching closes the table, where the run above left it open.
    Ds.CloseDataSource = true;
    Ds.AttachSource();
    Ds.First();
    Ds.DetachSource();
    EXPECT_FALSE(Table.Active());
}

TEST_F(DataSetAuditTest, SwitchingTablesWhileAttachedGivesTheOldOneItsHandlersBack) {
    int opened = 0;
    Table.AfterOpen = [&](TDataSet*) { ++opened; };
    TdxMemData other;
    AddField(other, "ID", ftInteger);
    int otherOpened = 0;
    other.AfterOpen = [&](TDataSet*) { ++otherOpened; };
    Ds.AttachSource();
    // Changing the table must release the old one at once; Ds is not detached first. One close and
    // reopen of Table then calls its handler exactly once.
    Ds.SetDataSet(&other);
    Table.Close();
    Table.Open();
    EXPECT_EQ(opened, 1);
    Ds.AttachSource();
    Ds.First();
    Ds.DetachSource();
    other.Close();
    other.Open();
    // The test opens this table only once itself; the other opening is the source's own, made when
    // it was attached and started.
    EXPECT_EQ(otherOpened, 2);
    Table.Close();
    Table.Open();
    EXPECT_EQ(opened, 2);
}

TEST(DataSetTableAuditTest, ATableReachedThroughADataSourceLeavesNoReference) {
    // The table is destroyed once before and once after attaching, because an attached source is
    // tied to the table's events as well.
    for (bool attached : {false, true}) {
        auto table = std::make_unique<TdxMemData>();
        AddField(*table, "ID", ftInteger);
        TDataSource link;
        link.SetDataSet(table.get());
        TfrxDBDataset ds;
        ds.SetName("Dset_l");
        ds.SetDataSource(&link);
        EXPECT_EQ(ds.Table(), table.get());
        if (attached) ds.AttachSource();
        ds.First();
        table.reset();
        EXPECT_EQ(ds.Table(), nullptr) << attached;
        EXPECT_EQ(ds.RecordCount(), 0);
        // Only the table is forgotten; the link between them still exists and stays set.
        EXPECT_EQ(ds.DataSource(), &link);
    }
}

TEST(DataSetLinkAuditTest, DataSetNameSettersFollowFindDataSource) {
    TfrxReport report;
    auto* page = TfrxComponent::Create<TfrxReportPage>(&report);
    page->SetName("Page1");
    auto* band = TfrxComponent::Create<TfrxMasterData>(page);
    band->SetName("MasterData1");
    // Names that differ only in case, so that creation order alone decides which one a lookup
    // returns.
    TfrxUserDataSet first, second;
    first.SetUserName("Same");
    second.SetUserName("SAME");
    // The report's own list does not outrank creation order.
    report.AddDataset(&second);
    band->SetDataSetName("same");
    EXPECT_EQ(band->DataSet(), &first);
    EXPECT_EQ(band->DataSetName(), "Same");
    // An unknown name keeps the current link.
    band->SetDataSetName("Nowhere");
    EXPECT_EQ(band->DataSet(), &first);
    EXPECT_EQ(band->DataSetName(), "Same");
    // An empty name clears it.
    band->SetDataSetName("");
    EXPECT_EQ(band->DataSet(), nullptr);
    EXPECT_EQ(band->DataSetName(), "");
    // Clearing the reference clears the name.
    band->SetDataSet(&second);
    EXPECT_EQ(band->DataSetName(), "SAME");
    band->SetDataSet(nullptr);
    EXPECT_EQ(band->DataSetName(), "");
    // A name that cannot be linked yet is kept.
    band->SetDataSetName("Later");
    EXPECT_EQ(band->DataSet(), nullptr);
    EXPECT_EQ(band->DataSetName(), "Later");
    // The item that AddDataset made for second; it keeps name and reference in step just as the
    // band does.
    TfrxDataSetItem* item = report.Datasets()[0].get();
    item->SetDataSetName("");
    EXPECT_EQ(item->DataSet(), nullptr);
    item->SetDataSet(&first);
    EXPECT_EQ(item->DataSetName(), "Same");
    item->SetDataSet(nullptr);
    EXPECT_EQ(item->DataSetName(), "");
}

TEST(DataSetLinkAuditTest, ADestroyedDataSourceLeavesTheReportsList) {
    TfrxReport report;
    auto gone = std::make_unique<TfrxUserDataSet>();
    gone->SetUserName("Gone");
    TfrxUserDataSet stays;
    stays.SetUserName("Stays");
    report.AddDataset(gone.get());
    report.AddDataset(&stays);
    report.SetDataSet(gone.get());
    // The source dies while it is both in the report's list and the report's main source. Its item
    // must go, the next one moves up to index 0, and the build below must not meet a leftover
    // pointer.
    gone.reset();
    ASSERT_EQ(report.Datasets().size(), 1u);
    EXPECT_EQ(report.Datasets()[0]->DataSet(), &stays);
    EXPECT_EQ(report.DataSet(), nullptr);
    report.EngineOptions()->NewSilentMode = simSilent;
    EXPECT_TRUE(report.BuildReport());
}

TEST(GlobalDataSetListAuditTest, CreationAddsAndDestructionRemovesInOrder) {
    auto& list = TfrxGlobalDataSetList::Instance();
    // The list is shared by the whole process, so counts are compared with the starting value
    // rather than with fixed numbers.
    const int before = list.Count();
    auto a = std::make_unique<TfrxUserDataSet>();
    auto b = std::make_unique<TfrxDBDataset>();
    EXPECT_EQ(list.Count(), before + 2);
    std::vector<TfrxDataSet*> order;
    list.Scan([&](TfrxDataSet* ds) {
        if (ds == a.get() || ds == b.get()) order.push_back(ds);
        // Returning false keeps the scan going, so both sources are seen in the order they were
        // created.
        return false;
    });
    EXPECT_EQ(order, (std::vector<TfrxDataSet*>{a.get(), b.get()}));
    a.reset();
    EXPECT_EQ(list.Count(), before + 1);
}

TEST(GlobalDataSetListAuditTest, TheDesignerSeesEnabledNamedSources) {
    TfrxReport report;
    TfrxUserDataSet named, unnamed, disabled;
    named.SetUserName("Named");
    disabled.SetUserName("Disabled");
    disabled.Enabled = false;
    std::vector<TfrxDataSet*> got;
    // The global list may hold sources from elsewhere, so only the three made here are compared.
    for (TfrxDataSet* ds : frxDesignerDataSets(&report))
        if (ds == &named || ds == &unnamed || ds == &disabled) got.push_back(ds);
    EXPECT_EQ(got, (std::vector<TfrxDataSet*>{&named}));
    report.EngineOptions()->UseGlobalDataSetList = false;
    EXPECT_TRUE(frxDesignerDataSets(&report).empty());
    // With the global list switched off, the report's own enabled list decides, and it returns
    // even a source whose Enabled is false.
    report.EnabledDataSets().push_back(std::make_unique<TfrxDataSetItem>(&report));
    report.EnabledDataSets().back()->SetDataSet(&disabled);
    EXPECT_EQ(frxDesignerDataSets(&report), (std::vector<TfrxDataSet*>{&disabled}));
}

TEST(DataSetStorageAuditTest, PropertiesRoundTrip) {
    // Reading creates a component from its class name in the text, so the classes must be
    // registered first.
    frxRegisterClasses();
    TfrxReport report;
    auto* ds = TfrxComponent::Create<TfrxDBDataset>(&report);
    ds->SetName("Db1");
    TfrxXMLSerializer s;
    // A fresh source writes neither its range fields nor Enabled nor OpenDataSource; those appear
    // once they are changed, as the second half relies on.
    EXPECT_EQ(s.WriteComponentText(ds),
              "TfrxDBDataset Left=\"0\" Top=\"0\" UserName=\"Db1\" CloseDataSource=\"False\" FieldAliases.Text=\"\" "
              "BCDToCurrency=\"False\"");
    ds->RangeBegin = rbCurrent;
    ds->RangeEnd = reCount;
    ds->RangeEndCount = 3;
    ds->Enabled = false;
    ds->CloseDataSource = true;
    ds->OpenDataSource = false;
    ds->FieldAliases.Add("A=B");
    ds->SetUserName("Shown");
    // Builds a second component from the text alone, so each changed value below must have
    // travelled through the XML.
    auto* back = dynamic_cast<TfrxDBDataset*>(s.ReadComponentText(&report, s.WriteComponentText(ds)));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->Enabled);
    EXPECT_EQ(back->RangeBegin, rbCurrent);
    EXPECT_EQ(back->RangeEnd, reCount);
    EXPECT_EQ(back->RangeEndCount, 3);
    EXPECT_TRUE(back->CloseDataSource);
    EXPECT_FALSE(back->OpenDataSource);
    EXPECT_EQ(back->UserName(), "Shown");
    ASSERT_EQ(back->FieldAliases.Count(), 1);
    EXPECT_EQ(back->FieldAliases.Strings(0), "A=B");
    auto* c = TfrxComponent::Create<TfrxCustomDataset>(&report);
    // Differs from the database source, which starts with this flag off, as the text written above
    // shows.
    EXPECT_TRUE(c->CloseDataSource);
}

}  // namespace
