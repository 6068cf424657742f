// Rule-by-rule checks of the memory table: row layout, record ids, loading
// mode, the data-file loader's less common forms, value order and Lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "memtable/mem_data.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
using V = FixtureValue;
using W = TDataFileFixtureWriter;

// Loads into the fields the table already has; the tests that use it add their fields and open the
// table first.
void Load(TdxMemData& t, const std::string& bytes) {
    TMemoryStream s(bytes);
    t.LoadFromDataStream(s);
}

// Header (version 1) and a catalogue, built by hand.
struct Image {
    std::string b;
    explicit Image(int columns) {
        // The header is 3 letters, an 8-byte version and the column count. The count is not
        // adjusted later, so it must equal the number of Col calls that follow.
        b = "Ver";
        W::putF64(b, 1.0);
        W::putI32(b, columns);
    }
    Image& Col(const std::string& name, int16_t code, int32_t size) {
        W::putI32(b, size);
        W::putI16(b, code);
        // The stored length counts the closing zero byte, so a name of one letter is written as 2.
        W::putI16(b, static_cast<int16_t>(name.size() + 1));
        b += name;
        b += '\0';
        return *this;
    }
    Image& I32(int32_t v) { W::putI32(b, v); return *this; }
    Image& Byte(uint8_t v) { b += static_cast<char>(v); return *this; }
    Image& Raw(const std::string& s) { b += s; return *this; }
};

// Pins the row layout that code reading rows directly depends on: each stored field takes one
// presence byte followed by its value, with no padding between fields.
TEST(MemTableAudit, SlotsAreCumulativeWithOnePresenceByteEach) {
    struct { TFieldType type; int size; int width; } fields[] = {
        {ftString, 20, 21}, {ftSmallint, 0, 2}, {ftInteger, 0, 4}, {ftWord, 0, 2}, {ftBoolean, 0, 2},
        {ftFloat, 0, 8}, {ftCurrency, 0, 8}, {ftBCD, 0, 34}, {ftDate, 0, 4}, {ftTime, 0, 4},
        {ftDateTime, 0, 8}, {ftAutoInc, 0, 4}, {ftLargeint, 0, 8}};
    TdxMemData t;
    std::vector<TField*> made;
    for (size_t i = 0; i < std::size(fields); ++i)
        made.push_back(AddField(t, "f" + std::to_string(i), fields[i].type, fields[i].size));
    // Having no slot, the memo takes no room in the row. It comes last, so the offsets checked
    // below do not show this.
    AddField(t, "memo", ftMemo);  // no slot
    t.Open();
    TFieldSlot slot;
    ASSERT_TRUE(t.FieldSlot(*t.RecIdField(), slot));
    EXPECT_EQ(slot.PresenceOffset, 0);
    EXPECT_EQ(slot.Size, 4);
    // RecId fills bytes 0 to 4: its presence byte and a 4-byte value. The string of 20 then has
    // its presence byte at 5 and 21 value bytes from 6, one more than its length. The next field
    // starts at 5 + 21 + 1 = 27.
    int offset = 5;
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(t.FieldSlot(*made[i], slot)) << i;
        EXPECT_EQ(slot.Size, fields[i].width) << i;
        EXPECT_EQ(slot.PresenceOffset, offset) << i;
        EXPECT_EQ(slot.ValueOffset, offset + 1) << i;
        offset += fields[i].width + 1;
    }
}

TEST(MemTableAudit, RecIdComponentIsNamedAfterTheTable) {
    TdxMemData t;
    ASSERT_EQ(t.FieldCount(), 1);
    EXPECT_EQ(t.RecIdField()->FieldName(), "RecId");
    EXPECT_EQ(t.RecIdField()->Name(), "RecId");
    t.SetName("Orders");
    EXPECT_EQ(t.RecIdField()->Name(), "OrdersRecId");
    // The owner's lookup by name must find the field under its new name, not only report the name
    // on the field.
    EXPECT_EQ(t.FindComponent("OrdersRecId"), t.RecIdField());
}

TEST(MemTableAudit, LoadingModeSilencesOnlyTheAfterEvents) {
    std::string path = WriteTempFile("audit_events.txt", "qty\r\n1\r\n2\r\n");
    TdxMemData t;
    AddField(t, "qty", ftInteger);
    t.Open();
    std::map<std::string, int> seen;
    auto note = [&](const char* what) { return [&seen, what](TDataSet*) { ++seen[what]; }; };
    t.BeforeInsert = note("BeforeInsert");
    t.BeforePost = note("BeforePost");
    t.BeforeScroll = note("BeforeScroll");
    t.AfterInsert = note("AfterInsert");
    t.AfterPost = note("AfterPost");
    t.OnNewRecord = note("OnNewRecord");
    t.AfterOpen = note("AfterOpen");
    t.AfterClose = note("AfterClose");
    // The handlers are attached after Open, so what is counted comes from the load alone, with two
    // data rows in the file.
    t.LoadFromDelimitedFile(path);
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(seen["BeforeInsert"], 2);
    EXPECT_EQ(seen["BeforePost"], 2);
    // Only a lower bound is checked, as the load may move the cursor more often than once per row.
    EXPECT_GE(seen["BeforeScroll"], 2);
    // OnNewRecord is silent too, so defaults set in that event are not applied to loaded rows.
    for (const char* silent : {"AfterInsert", "AfterPost", "OnNewRecord", "AfterOpen", "AfterClose"})
        EXPECT_EQ(seen[silent], 0) << silent;
}

TEST(MemTableAudit, IndexKeepsItsOwnSortOptionsButSearchesWithTheTables) {
    TdxMemData t;
    TField* n = AddField(t, "n", ftInteger);
    t.Open();
    for (int v : {5, 1, 4, 2}) AddRecord(t, {Variant(v)});
    TdxMemIndex* ix = t.Indexes().Add();
    ix->SetFieldName("n");
    EXPECT_EQ(ix->FieldName(), "n");
    EXPECT_EQ(ix->SortOptions(), 0);
    // The descending option is set on the index alone; the table's own options are not touched in
    // this test. A search that mixed up the two directions could miss values that are there.
    ix->SetSortOptions(soDesc);
    EXPECT_EQ(ix->SortOptions(), soDesc);
    // Each stored value is looked for, so a search going the wrong way from the middle would fail
    // for at least one of them.
    for (int v : {5, 1, 4, 2}) {
        EXPECT_TRUE(t.Locate("n", Variant(v), 0)) << v;
        EXPECT_EQ(n->AsInteger(), v);
    }
    // 3 falls between the stored 2 and 4, so the search has to end without a match instead of
    // settling on a neighbour.
    EXPECT_FALSE(t.Locate("n", Variant(3), 0));
}

TEST(MemTableAudit, LookupGivesBlobContentAsTextAndChecksKeyFieldsFirst) {
    TdxMemData t;
    AddField(t, "k", ftInteger);
    AddField(t, "memo", ftMemo);
    t.Open();
    // The table is still empty, so the error comes from checking the key field's name and not from
    // a search through records.
    EXPECT_THROW(t.Lookup("nope", Variant(1), "memo"), EDatabaseError);
    AddRecord(t, {Variant(1), Variant(AnsiString("text"))});
    AddRecord(t, {Variant(2)});
    EXPECT_EQ(t.Lookup("k", Variant(1), "memo").AsString(), "text");
    // The record is found but its memo is null. The result is an empty string, not a null Variant,
    // so callers cannot tell an empty memo from a missing one this way.
    Variant empty = t.Lookup("k", Variant(2), "memo");
    EXPECT_EQ(empty.Type(), TVarType::varString);
    EXPECT_EQ(empty.AsString(), "");
    // A result field that does not exist gives False without a search.
    EXPECT_FALSE(t.Lookup("nope", Variant(1), "missing").AsBoolean());
}

// A wide text is stored as a character count, a presence byte and then two bytes per character.
// The integer column after it acts as a guard: if the loader took too many or too few bytes for
// the text, 10, 20 and 30 would be misread.
TEST(MemTableAudit, WideTextPresenceAndLength) {
    TdxMemData t;
    TField* w = AddField(t, "w", ftWideString, 10);
    TField* n = AddField(t, "n", ftInteger);
    t.Open();
    Image im(2);
    // Code 20 loads here because the table already has a field of that name to receive it.
    im.Col("w", 20, 8).Col("n", 3, 4);
    im.I32(1).Byte(1).Raw(std::string("x\0", 2)).Byte(1).I32(10);  // one character
    im.I32(3).Byte(2).Byte(1).I32(20);                              // presence 2: nothing follows
    im.I32(0).Byte(1).Byte(1).I32(30);                              // empty
    Load(t, im.b);
    ASSERT_EQ(t.RecordCount(), 3);
    t.First();
    EXPECT_EQ(w->AsWideString(), u"x");
    t.Next();
    EXPECT_TRUE(w->IsNull());
    EXPECT_EQ(n->AsInteger(), 20);
    t.Next();
    EXPECT_TRUE(w->IsNull());
    EXPECT_EQ(n->AsInteger(), 30);
}

// Mixes columns that match a field, repeat one or match none. A column that is not used must still
// be read past by its exact length, or each later column in the record would be misread.
TEST(MemTableAudit, LoaderBindingAndSkippingRules) {
    TdxMemData t;
    TField* a = AddField(t, "a", ftInteger);
    TField* inc = AddField(t, "inc", ftAutoInc);
    TField* blob = AddField(t, "blob", ftBlob);
    TField* s = AddField(t, "s", ftString, 3);
    t.Open();
    // Must match the nine columns listed below, RECID to s.
    Image im(9);
    im.Col("RECID", 3, 4)   // bound to RecId, which takes the record number instead
      .Col("a", 3, 4)
      .Col("A", 3, 4)       // a second column for the same field: ignored
      .Col("x0", 0, 2)      // unknown code: skipped as fixed
      .Col("x22", 22, 3)    // a code that maps to nothing: the same
      .Col("xw", 20, 0)     // unbound wide text
      .Col("inc", 12, 4)
      .Col("blob", 13, 0)
      .Col("s", 1, 4);
    // Writes one record in catalogue order. Fixed-size columns have a presence byte and then their
    // full size, even when the byte is 0. The blob and the string have a 4-byte length and no
    // presence byte.
    auto record = [&](int32_t recId, int32_t av, int32_t a2, uint8_t incFlag, int32_t incValue,
                      const std::string& blobBytes, const std::string& text) {
        im.Byte(1).I32(recId);
        im.Byte(2).I32(av);  // any non-zero presence byte is a value
        im.Byte(1).I32(a2);
        im.Byte(1).Raw("zz");
        im.Byte(0).Raw("zzz");
        // The count says 7 characters, but with presence 0 none are stored. A loader that skipped
        // 14 bytes here would lose its place.
        im.I32(7).Byte(0);  // presence 0: no text follows
        im.Byte(incFlag).I32(incValue);
        im.I32(static_cast<int32_t>(blobBytes.size())).Raw(blobBytes);
        // The length includes the closing zero byte and may exceed the size in the catalogue: the
        // first record stores 7 bytes in a column declared as 4.
        im.I32(static_cast<int32_t>(text.size())).Raw(text);
    };
    record(77, 1, -1, 1, 5, "b", std::string("abcdef\0", 7));
    record(78, 2, -2, 1, 3, "", std::string("\0", 1));
    record(79, 3, -3, 0, 0, "xy", std::string("q\0", 2));
    Load(t, im.b);
    ASSERT_EQ(t.RecordCount(), 3);
    // The ids 77 to 79 in the file are dropped and the records are numbered from 1.
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Column(t, "a"), (std::vector<std::string>{"1", "2", "3"}));
    // Loaded numbers stay even when not above the highest; a null one gets the next.
    EXPECT_EQ(Column(t, "inc"), (std::vector<std::string>{"5", "3", "6"}));
    t.First();
    EXPECT_EQ(blob->AsString(), "b");
    // The file holds "abcdef" but the field has room for 3 characters, so the rest is cut off
    // without an error.
    EXPECT_EQ(s->AsString(), "abc");
    t.Next();
    // A blob of length 0 and a string holding just its closing zero both load as null, not as
    // empty values.
    EXPECT_TRUE(blob->IsNull());
    EXPECT_TRUE(s->IsNull());
    t.Last();
    EXPECT_EQ(blob->AsString(), "xy");
    EXPECT_EQ(s->AsString(), "q");
    // Only the first field is given, so the automatic number is null and becomes 7, one above the
    // 6 handed out in the load. The record id likewise goes on from 3 to 4.
    AddRecord(t, {Variant(4)});
    t.Last();
    EXPECT_EQ(inc->AsInteger(), 7);
    EXPECT_EQ(t.RecIdField()->AsInteger(), 4);
    (void)a;
}

TEST(MemTableAudit, LongTextSkippedExactlyToTheEnd) {
    TdxMemData t;
    TField* s = AddField(t, "s", ftString, 2);
    t.Open();
    Image im(1);
    im.Col("s", 1, 3);
    // 6 bytes are stored and the field keeps 2 of them, so the loader must step over the other 4,
    // which here run right up to the end of the data.
    im.I32(6).Raw(std::string("hello\0", 6));
    Load(t, im.b);
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(s->AsString(), "he");
    // Skipping to the very end counts as a complete record, not as data that broke off in the
    // middle of one.
    EXPECT_FALSE(t.LastLoadEnd().InsideRecord);
}

TEST(MemTableAudit, ValueOrderByType) {
    TdxMemData t;
    AddField(t, "si", ftSmallint);
    AddField(t, "li", ftLargeint);
    AddField(t, "bo", ftBoolean);
    AddField(t, "dt", ftDateTime);
    AddField(t, "tm", ftTime);
    t.Open();
    // Before 1899 a date-time number's fraction runs backwards; the order must not.
    TDateTime early6 = EncodeDate(1899, 12, 29) - EncodeTime(6, 0, 0, 0);
    // Day -1 at 6:00 is the number -1.25 and at 18:00 it is -1.75. Compared as plain numbers 18:00
    // would come first, though it is the later moment.
    TDateTime early18 = EncodeDate(1899, 12, 29) - EncodeTime(18, 0, 0, 0);
    AddRecord(t, {Variant(int32_t(-5)), Variant(int64_t(1) << 40), Variant(true), Variant::FromDate(early18),
                  Variant::FromDate(EncodeTime(12, 0, 0, 0))});
    AddRecord(t, {Variant(int32_t(3)), Variant(-(int64_t(1) << 40)), Variant(false), Variant::FromDate(early6),
                  Variant::FromDate(EncodeTime(1, 0, 0, 0))});
    AddRecord(t, {Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    // Each list gives the ids expected in ascending order. Id 3 leads in each because its values
    // are null and nulls sort first. For dt, id 2 (6:00) must then come before id 1 (18:00).
    struct { const char* field; std::vector<int> asc; } cases[] = {
        {"si", {3, 1, 2}}, {"li", {3, 2, 1}}, {"bo", {3, 2, 1}}, {"dt", {3, 2, 1}}, {"tm", {3, 2, 1}}};
    for (const auto& c : cases) {
        // The direction is set back first, as the previous case leaves it descending.
        t.SetSortOptions(0);
        t.SetSortedField(c.field);
        EXPECT_EQ(RecIds(t), c.asc) << c.field;
        // Descending reverses the whole order: nulls go last.
        t.SetSortOptions(soDesc);
        EXPECT_EQ(RecIds(t), std::vector<int>(c.asc.rbegin(), c.asc.rend())) << c.field;
        t.SetSortedField("");
    }
    // Searching has to follow the same date order as sorting, so the 6:00 value must lead to
    // record 2.
    EXPECT_TRUE(t.Locate("dt", Variant::FromDate(early6), 0));
    EXPECT_EQ(t.RecIdField()->AsInteger(), 2);
}

TEST(MemTableAudit, PartialKeyOnTheSortedFastPath) {
    TdxMemData t;
    TField* n = AddField(t, "n", ftString, 10);
    t.Open();
    // Added out of order on purpose; sorted they run K, Ka, Kaz, Kb, L.
    for (const char* v : {"Kb", "K", "Kaz", "L", "Ka"}) AddRecord(t, {Variant(AnsiString(v))});
    t.SetSortedField("n");
    EXPECT_TRUE(t.Locate("n", Variant(AnsiString("Ka")), loPartialKey));
    // Both "Ka" and "Kaz" begin with the key, and the first of them in sorted order must be found.
    EXPECT_EQ(n->AsString(), "Ka");
    EXPECT_TRUE(t.Locate("n", Variant(AnsiString("Kb")), loPartialKey));
    EXPECT_EQ(n->AsString(), "Kb");
    // "Kc" would stand between "Kb" and "L". The search ends next to "Kb", which does not begin
    // with the key, so that neighbour must be rejected.
    EXPECT_FALSE(t.Locate("n", Variant(AnsiString("Kc")), loPartialKey));
    // A longer stored key does not make a shorter value match.
    EXPECT_FALSE(t.Locate("n", Variant(AnsiString("Lx")), loPartialKey));
}

TEST(MemTableAudit, SettingRecNoPostsAnEditFirst) {
    TdxMemData t;
    TField* n = AddField(t, "n", ftInteger);
    t.Open();
    for (int v : {1, 2, 3}) AddRecord(t, {Variant(v)});
    t.SetRecNo(1);
    t.Edit();
    n->SetAsInteger(10);
    // Moving away ends the pending edit by posting it: the 10 is stored in the first record before
    // the cursor goes to the third. An unposted change would otherwise be lost or end up in the
    // wrong record.
    t.SetRecNo(3);
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(n->AsInteger(), 3);
    EXPECT_EQ(Column(t, "n"), (std::vector<std::string>{"10", "2", "3"}));
}

TEST(MemTableAudit, DelimitedLoadBindsOnlyStorableFields) {
    // The header has a RecId column, a name the table lacks and two real fields. Values are taken
    // by column position, so the unused columns must still be counted. The empty texts between
    // tabs become nulls.
    std::string path = WriteTempFile("audit_bind.txt", "RecId\tnope\tqty\tname\r\n9\tx\t\tab\r\n8\ty\t5\t\r\n");
    TdxMemData t;
    TField* qty = AddField(t, "qty", ftInteger);
    TField* name = AddField(t, "name", ftString, 5);
    t.Open();
    // This record must be gone afterwards: a load replaces the content and does not add to it.
    AddRecord(t, {Variant(1), Variant(AnsiString("old"))});
    t.LoadFromDelimitedFile(path);
    ASSERT_EQ(t.RecordCount(), 2);
    // Numbering starts again at 1, and the 9 and 8 in the file's RecId column are ignored.
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 2}));
    t.First();
    EXPECT_TRUE(qty->IsNull());
    EXPECT_EQ(name->AsString(), "ab");
    t.Next();
    EXPECT_EQ(qty->AsInteger(), 5);
    EXPECT_TRUE(name->IsNull());
}
}  // namespace
