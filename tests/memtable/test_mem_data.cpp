/*
 * Exercises the memory table through its data-set interface: opening, inserting, editing and
 * deleting, bookmarks, filtering, sorting, automatic numbers, blobs and delimited text files. Most
 * tests use a fixture with an open table of a string and an integer field, filled with numbered
 * records. Fields must be added before Open, and values can be set only between Insert, Append or
 * Edit and the Post or Cancel that ends it. Order is checked mainly by the record ids, which are
 * given in order of insertion and do not change when rows move.
 */
#include <gtest/gtest.h>

#include <climits>

#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "tests/support/table_fixture.h"

namespace {
// The field pointers belong to the table and stay usable while it exists; they read whichever
// record is current.
class MemDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        name = AddField(t, "name", ftString, 20);
        num = AddField(t, "num", ftInteger);
        t.Open();
    }
    // Record i holds "r" plus i and the number i, and in a fresh table its record id is i too, so
    // a position can be read back from either field.
    void Fill(int n) {
        for (int i = 1; i <= n; ++i) AddRecord(t, {Variant(AnsiString("r" + std::to_string(i))), Variant(i)});
    }
    TdxMemData t;
    TField* name = nullptr;
    TField* num = nullptr;
};

TEST(MemDataBasics, NewTableHasOnlyHiddenCalculatedRecId) {
    TdxMemData t;
    ASSERT_EQ(t.FieldCount(), 1);
    TField* f = t.Fields(0);
    EXPECT_EQ(f->FieldName(), "RecId");
    EXPECT_FALSE(f->Visible());
    EXPECT_TRUE(f->Calculated());
    EXPECT_EQ(f->DataType(), ftInteger);
    // The component name is the table's name followed by the field name, and it changes when the
    // table is renamed, while the field name stays RecId.
    t.SetName("mData_a");
    EXPECT_EQ(f->Name(), "mData_aRecId");
}

// Adding the field succeeds; the type is checked only at Open, which names the field in its
// message and leaves the table closed.
TEST(MemDataBasics, UnsupportedTypeFailsOpen) {
    TdxMemData t;
    AddField(t, "raw", ftBytes, 8);
    try {
        t.Open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Unsupported field type: raw");
    }
    EXPECT_FALSE(t.Active());
}

TEST_F(MemDataTest, AppendedRecordsGetIdsAndRecIds) {
    Fill(3);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 2, 3}));
    t.First();
    EXPECT_EQ(t.RecNo(), 1);
    t.Last();
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(name->AsString(), "r3");
}

// Bookmarks must follow their records, not positions: after the insert r2 and r3 have moved down
// one row, yet their marks still lead to them.
TEST_F(MemDataTest, InsertBeforeSecondKeepsBookmarks) {
    Fill(3);
    std::vector<TBookmark> marks;
    for (t.First(); !t.Eof(); t.Next()) marks.push_back(t.GetBookmark());
    t.First();
    t.Next();
    // A record being inserted shows the id it will get.
    t.Insert();
    EXPECT_EQ(t.RecIdField()->AsInteger(), 4);
    name->SetAsString("new");
    t.Post();
    TBookmark added = t.GetBookmark();
    // The new record sits second but has id 4, the next unused number, so ids do not reflect
    // position.
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 4, 2, 3}));
    const char* names[] = {"r1", "r2", "r3"};
    for (size_t i = 0; i < marks.size(); ++i) {
        t.GotoBookmark(marks[i]);
        EXPECT_EQ(name->AsString(), names[i]);
    }
    t.GotoBookmark(added);
    EXPECT_EQ(name->AsString(), "new");
    EXPECT_EQ(t.RecNo(), 2);
}

TEST_F(MemDataTest, BookmarkOfDeletedRecordIsNotFound) {
    Fill(3);
    t.First();
    TBookmark first = t.GetBookmark();
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 2);
    // After the first row is deleted the cursor stands on the record that took its place.
    EXPECT_EQ(name->AsString(), "r2");
    EXPECT_FALSE(t.BookmarkValid(first));
    try {
        t.GotoBookmark(first);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Bookmark not found");
    }
    // Deleting the last row moves the cursor back one.
    t.Last();
    t.Delete();
    EXPECT_EQ(name->AsString(), "r2");
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(MemDataTest, EditPostAndCancel) {
    Fill(2);
    t.First();
    t.Edit();
    name->SetAsString("changed");
    // Cancel drops the change and brings back the stored value, so the second Edit starts again
    // from "r1".
    t.Cancel();
    EXPECT_EQ(name->AsString(), "r1");
    t.Edit();
    name->SetAsString("changed");
    // Cleared and posted, the number is null both through IsNull and as a Variant; it does not
    // become 0.
    num->Clear();
    t.Post();
    EXPECT_EQ(name->AsString(), "changed");
    EXPECT_TRUE(num->IsNull());
    EXPECT_TRUE(num->Value().IsNull());
}

TEST_F(MemDataTest, SettingValueOutsideEditFails) {
    Fill(1);
    try {
        name->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
    }
}

TEST_F(MemDataTest, RecNoOutOfRangeIsIgnored) {
    Fill(3);
    t.SetRecNo(2);
    EXPECT_EQ(name->AsString(), "r2");
    // Record numbers run from 1 to the count, so with three records both 7 and 0 are out of range.
    // Neither raises an error or moves the cursor.
    t.SetRecNo(7);
    t.SetRecNo(0);
    EXPECT_EQ(t.RecNo(), 2);
}

TEST_F(MemDataTest, EventsFireInOrder) {
    std::vector<std::string> log;
    // The lambda returned keeps the name by value and the log by reference, so the log must
    // outlive each use of the table's events in this test.
    auto note = [&](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
    t.BeforeInsert = note("BeforeInsert");
    t.OnNewRecord = note("OnNewRecord");
    t.AfterInsert = note("AfterInsert");
    t.BeforePost = note("BeforePost");
    t.AfterPost = note("AfterPost");
    t.Append();
    name->SetAsString("a");
    t.Post();
    // OnNewRecord comes between the two insert events, so defaults set there are in place before
    // AfterInsert runs.
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost"}));
}

TEST(MemDataAutoInc, ZeroGetsNextNumberHigherValueStays) {
    TdxMemData t;
    TField* a = AddField(t, "a", ftAutoInc);
    t.Open();
    AddRecord(t, {Variant(int32_t(0))});
    AddRecord(t, {Variant(int32_t(10))});
    AddRecord(t, {Variant::Null()});
    AddRecord(t, {Variant(int32_t(5))});
    std::vector<int> got;
    for (t.First(); !t.Eof(); t.Next()) got.push_back(a->AsInteger());
    // The 0 becomes 1, and 10 is above the highest so far and stays. The null becomes 11. The 5 is
    // not above 11, so it is replaced by 12.
    EXPECT_EQ(got, (std::vector<int>{1, 10, 11, 12}));
    // Past the largest number a new record gets none.
    AddRecord(t, {Variant(int32_t(INT32_MAX))});
    // The highest number is now INT32_MAX and adding one would overflow, so the field is left null
    // and the post still succeeds.
    AddRecord(t, {Variant::Null()});
    t.Last();
    EXPECT_TRUE(a->IsNull());
}

TEST_F(MemDataTest, FilterViewRecountsAndRenumbers) {
    Fill(6);
    // The filter reads the field through the table, so the record being tested must be the current
    // one while the handler runs.
    t.SetOnFilterRecord([this](TDataSet*, bool& accept) { accept = num->AsInteger() % 2 == 0; });
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Column(t, "num"), (std::vector<std::string>{"2", "4", "6"}));
    // Record numbers count within the view: number 2 is the second accepted record, which holds 4.
    t.SetRecNo(2);
    EXPECT_EQ(num->AsInteger(), 4);
    t.SetRecNo(5);  // above the view's count: ignored
    EXPECT_EQ(t.RecNo(), 2);
    // A posted record that the filter rejects leaves the view.
    t.Edit();
    // 7 is odd, so the record that held 4 drops out and the view falls from 3 records to 2. It is
    // hidden, not deleted, as the count of 6 without the filter shows.
    num->SetAsInteger(7);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 2);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 6);
}

TEST_F(MemDataTest, SortedFieldOrdersAndPlacesPostedRows) {
    for (int v : {3, 1, 2, 1}) AddRecord(t, {Variant(AnsiString("x")), Variant(v)});
    t.SetSortedField("num");
    // The values 3, 1, 2, 1 belong to ids 1 to 4. The two equal values stay in order of insertion,
    // id 2 before id 4.
    EXPECT_EQ(RecIds(t), (std::vector<int>{2, 4, 3, 1}));
    t.SetSortOptions(soDesc);
    // This is the exact reverse of the ascending order, ties included, so id 4 now comes before id
    // 2.
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 3, 4, 2}));
    t.SetSortOptions(0);
    AddRecord(t, {Variant(AnsiString("y")), Variant(0)});
    // The table is already sorted when the 0 is added, and the new record goes straight to its
    // sorted place at the top.
    EXPECT_EQ(Column(t, "num"), (std::vector<std::string>{"0", "1", "1", "2", "3"}));
    t.First();
    t.Edit();
    // Raising the first value from 0 to 9 must move that record to the end once it is posted.
    num->SetAsInteger(9);
    t.Post();
    EXPECT_EQ(Column(t, "num"), (std::vector<std::string>{"1", "1", "2", "3", "9"}));
}

TEST(MemDataValues, WideStringsAndBlobs) {
    TdxMemData t;
    TField* w = AddField(t, "w", ftWideString, 10);
    TField* m = AddField(t, "m", ftMemo);
    t.Open();
    t.Append();
    w->SetAsWideString(u"Привет");
    m->SetAsString("memo text");
    t.Post();
    t.Append();
    // Nothing was set, so the second record has a null in both fields.
    t.Post();
    t.First();
    EXPECT_EQ(w->AsWideString(), u"Привет");
    EXPECT_EQ(m->AsString(), "memo text");
    EXPECT_EQ(m->DisplayText(), "memo text");
    t.Next();
    EXPECT_TRUE(w->IsNull());
    EXPECT_TRUE(m->IsNull());
    // A null blob still yields a stream, one of size 0, so a reader can use it without first
    // testing for null.
    auto s = t.CreateBlobStream(m, TBlobStreamMode::bmRead);
    EXPECT_EQ(s->Size(), 0);
}

TEST(MemDataDelimited, SaveAndLoadRoundTrip) {
    TdxMemData t;
    AddField(t, "name", ftString, 10);
    AddField(t, "qty", ftInteger);
    AddField(t, "note", ftMemo);
    t.Open();
    AddRecord(t, {Variant(AnsiString("a b")), Variant(1), Variant(AnsiString("memo"))});
    AddRecord(t, {Variant::Null(), Variant(2)});
    // The file is created empty just to obtain a path; the save then replaces its content.
    std::string path = WriteTempFile("delimited.txt", "");
    t.SaveToDelimitedFile(path);
    // The first line holds the field names, lines end in CR LF, and the memo column is left out.
    // The null name is written as nothing before the tab, and on loading it becomes null again.
    EXPECT_EQ(ReadFileBytes(path), "name\tqty\r\na b\t1\r\n\t2\r\n");

    TdxMemData u;
    TField* name = AddField(u, "name", ftString, 10);
    AddField(u, "qty", ftInteger);
    u.Open();
    u.LoadFromDelimitedFile(path);
    EXPECT_EQ(u.RecordCount(), 2);
    EXPECT_EQ(Column(u, "qty"), (std::vector<std::string>{"1", "2"}));
    u.Last();
    EXPECT_TRUE(name->IsNull());
}

TEST(MemDataDelimited, RefusedValueEndsTheLoad) {
    // The first value is good, the second cannot be converted, and a good one follows it.
    std::string path = WriteTempFile("bad.txt", "qty\r\n1\r\nabc\r\n3\r\n");
    TdxMemData t;
    AddField(t, "qty", ftInteger);
    t.Open();
    EXPECT_THROW(t.LoadFromDelimitedFile(path), EConvertError);
    // Rows posted before the failure stay. The row with the bad value is not kept, and the 3 after
    // it is never reached.
    EXPECT_EQ(t.RecordCount(), 1);
}
}  // namespace
