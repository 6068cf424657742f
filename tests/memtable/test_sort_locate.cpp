/*
 * Sorts and searches an in-memory table and checks which records come out, in what order, and
 * where the cursor ends up. Tests built on the fixture share one ten-record table and name records
 * by id, which follows insertion order from 1. Text goes in as ANSI and is turned back into UTF-8
 * before it is compared with the literals. The later tests build their own tables for value types,
 * NaN and mixed alphabets that the shared data does not hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "tests/support/table_fixture.h"

namespace {
// The literals here are UTF-8 while the table compares ANSI text, so field values and search keys
// alike pass through this; a raw literal with Cyrillic letters would not match.
Variant A(const char* utf8) { return Variant(Utf8ToAnsi(utf8)); }

// Ids follow the order of the names: "Иванов" is 1, "иванов" 5, the null name 7 and "Ё" 10. Ages
// repeat 20, 21, 22, so 20 belongs to ids 1, 4, 7 and 10. Adding or moving a name shifts the ids
// that the tests below spell out.
struct People : ::testing::Test {
    void SetUp() override {
        name = AddField(t, "name", ftString, 20);
        age = AddField(t, "age", ftInteger);
        t.Open();
        const char* names[] = {"Иванов", "петров", "Ива", "Сидоров", "иванов", "Яковлев", "", "Аникин", "Борисов", "Ё"};
        // An empty literal is stored as null, not as empty text; the nulls-first and null-key
        // tests depend on that record.
        for (int i = 0; i < 10; ++i)
            AddRecord(t, {names[i][0] ? A(names[i]) : Variant::Null(), Variant(20 + i % 3)});
    }
    std::string Current() { return AnsiToUtf8(name->AsString()); }
    TdxMemData t;
    TField* name = nullptr;
    TField* age = nullptr;
};

TEST_F(People, LocaleAwareSortNullsFirst) {
    t.SetSortOptions(soCaseInsensitive);
    t.SetSortedField("name");
    std::vector<std::string> got = Column(t, "name");
    // Stops the test here on a wrong count, since the checks below index up to 9.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], "");  // null
    EXPECT_EQ(got[1], "Аникин");
    EXPECT_EQ(got[9], "Яковлев");
    // Equal values (ignoring case) keep the order of their ids.
    auto ids = RecIds(t);
    auto pos = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    // Ids 1 and 5 differ only in case, so they tie under this option.
    EXPECT_LT(pos(1), pos(5));
    t.SetSortOptions(soCaseInsensitive | soDesc);
    ids = RecIds(t);
    // Descending order mirrors the whole sequence, ties included: id 5 now precedes id 1 and the
    // null moves to the end. The sort field was not set again, so changing the options alone must
    // reorder the table.
    EXPECT_GT(pos(1), pos(5));
    EXPECT_EQ(Column(t, "name").back(), "");
}

TEST_F(People, SortByIntegerTiesByRecId) {
    t.SetSortedField("age");
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 4, 7, 10, 2, 5, 8, 3, 6, 9}));
    t.SetSortOptions(soDesc);
    // The exact reverse of the list above: within age 22 the ids run 9, 6, 3.
    EXPECT_EQ(RecIds(t), (std::vector<int>{9, 6, 3, 8, 5, 2, 10, 7, 4, 1}));
}

TEST_F(People, LocateByRecIdMovesToThatRecord) {
    EXPECT_TRUE(t.Locate("RecId", Variant(5), 0));
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_FALSE(t.Locate("RecId", Variant(50), 0));
    // A failed search leaves the cursor on the record found before it.
    EXPECT_EQ(t.RecNo(), 5);
}

TEST_F(People, LocateOptionsOnText) {
    // For keys that must not be found, the last member is ignored.
    struct Case { const char* key; TLocateOptions opts; bool found; const char* at; };
    const Case cases[] = {
        {"иванов", 0, true, "иванов"},
        {"ИВАНОВ", loCaseInsensitive, true, "Иванов"},
        {"ИВАНОВ", 0, false, ""},
        {"Ив", loPartialKey, true, "Иванов"},
        {"Иванова", loPartialKey, false, ""},
        {"Ива", loPartialKey, true, "Иванов"},
        {"пЕт", loPartialKey | loCaseInsensitive, true, "петров"},
    };
    for (const Case& c : cases) {
        // Every case starts from the first record, so one search cannot influence the next. Where
        // several records fit, the earliest is expected: partial "Ива" stops at "Иванов", id 1,
        // although id 3 equals the key exactly.
        t.First();
        EXPECT_EQ(t.Locate("name", A(c.key), c.opts), c.found) << c.key;
        if (c.found) {
            EXPECT_EQ(Current(), c.at) << c.key;
        }
    }
}

TEST_F(People, PartialKeyNeedsValueAtLeastAsLongAsKey) {
    TdxMemData u;
    TField* n = AddField(u, "n", ftString, 10);
    u.Open();
    AddRecord(u, {A("К")});
    AddRecord(u, {A("Ко")});
    // The first record, "К", is only a beginning of the key. A comparison limited to the shorter
    // length would stop there; the right answer is the second record.
    EXPECT_TRUE(u.Locate("n", A("Ко"), loPartialKey));
    EXPECT_EQ(AnsiToUtf8(n->AsString()), "Ко");
}

TEST_F(People, NullKeyFindsFirstNull) {
    EXPECT_TRUE(t.Locate("name", Variant::Null(), 0));
    EXPECT_EQ(t.RecNo(), 7);
}

TEST_F(People, SeveralKeyFields) {
    // The array holds one value per field, in the order of the field list.
    EXPECT_TRUE(t.Locate("name;age", Variant(Variant::Array{A("иванов"), Variant(21)}), 0));
    EXPECT_EQ(t.RecNo(), 5);
    // Id 1 has age 20 but is spelled "Иванов", and without the case option it does not match.
    EXPECT_FALSE(t.Locate("name;age", Variant(Variant::Array{A("иванов"), Variant(20)}), 0));
}

TEST_F(People, BinarySearchPathAgreesWithScan) {
    // With the sort field and a matching case rule Locate searches; check it
    // finds the same records as the scan does without sorting.
    std::vector<std::pair<std::string, int>> expected;
    const char* keys[] = {"Иванов", "иванов", "Ё", "Яковлев", "Нет"};
    // This pass runs unsorted and stores ten results, five keys for each option, with -1 for a key
    // not found. The sorted pass must loop in the same order, because it reads them back by
    // position.
    for (TLocateOptions opts : {TLocateOptions(0), TLocateOptions(loCaseInsensitive)}) {
        for (const char* k : keys) {
            bool f = t.Locate("name", A(k), opts);
            expected.push_back({k, f ? t.RecIdField()->AsInteger() : -1});
        }
    }
    size_t i = 0;
    for (TLocateOptions opts : {TLocateOptions(0), TLocateOptions(loCaseInsensitive)}) {
        // The sort's case rule has to follow the search's, otherwise the sorted order could not
        // serve the search.
        t.SetSortOptions(opts & loCaseInsensitive ? soCaseInsensitive : 0);
        t.SetSortedField("name");
        for (const char* k : keys) {
            bool f = t.Locate("name", A(k), opts);
            int id = f ? t.RecIdField()->AsInteger() : -1;
            if (opts & loCaseInsensitive) {
                // Any record equal ignoring case may come first in sort order.
                EXPECT_EQ(f, expected[i].second != -1) << k;
                if (f) {
                    EXPECT_TRUE(SameText(name->AsString(), Utf8ToAnsi(k))) << k;
                }
            } else {
                // Each key present matches one record when case counts, so the ids themselves can
                // be compared.
                EXPECT_EQ(id, expected[i].second) << k;
            }
            ++i;
        }
        t.SetSortedField("");
    }
}

TEST_F(People, IndexGivesTheSameAnswers) {
    TdxMemIndex* ix = t.Indexes().Add();
    ix->SetFieldName("age");
    EXPECT_TRUE(t.Locate("age", Variant(22), 0));
    EXPECT_EQ(t.RecIdField()->AsInteger(), 3);
    // Added after the index exists, so the index has to take in new records as well.
    AddRecord(t, {A("Новый"), Variant(99)});
    EXPECT_TRUE(t.Locate("age", Variant(99), 0));
    EXPECT_EQ(Current(), "Новый");
    // Puts the cursor on id 3 so that Delete removes it; age 22 must then lead to id 6, the next
    // record with that age.
    t.Locate("RecId", Variant(3), 0);
    t.Delete();
    EXPECT_TRUE(t.Locate("age", Variant(22), 0));
    EXPECT_EQ(t.RecIdField()->AsInteger(), 6);
}

TEST_F(People, UnknownKeyFieldRaises) {
    try {
        t.Locate("name;nope", Variant(1), 0);
        FAIL();
    } catch (const EDatabaseError& e) {
        // The message quotes the whole field list, not just the unknown part.
        EXPECT_EQ(e.Message(), "Field 'name;nope' not found");
    }
}

TEST_F(People, LookupReturnsValueWithoutMoving) {
    t.SetRecNo(2);
    EXPECT_EQ(t.Lookup("RecId", Variant(4), "name").AsString(), Utf8ToAnsi("Сидоров"));
    // A record that exists but holds null gives null, unlike an absent key, which is checked
    // below.
    EXPECT_EQ(t.Lookup("RecId", Variant(7), "name").IsNull(), true);
    EXPECT_EQ(t.Lookup("RecId", Variant(4), "age").AsInteger(), 20);
    EXPECT_EQ(t.RecNo(), 2);
    // Absent keys: empty text for a string result, False otherwise.
    Variant s = t.Lookup("RecId", Variant(99), "name");
    EXPECT_EQ(s.Type(), TVarType::varString);
    EXPECT_EQ(s.AsString(), "");
    Variant b = t.Lookup("RecId", Variant(99), "age");
    EXPECT_EQ(b.Type(), TVarType::varBoolean);
    EXPECT_FALSE(b.AsBoolean());
}

TEST(SortCompare, ValueKindsByType) {
    TdxMemData t;
    TField* w = AddField(t, "w", ftWord);
    TField* d = AddField(t, "d", ftDateTime);
    TField* b = AddField(t, "b", ftBCD);
    t.Open();
    AddRecord(t, {Variant(int32_t(40000)), Variant::FromDate(2.5), Variant(Currency{-5})});
    AddRecord(t, {Variant(int32_t(3)), Variant::FromDate(-1.5), Variant(Currency{70000})});
    AddRecord(t, {Variant::Null(), Variant::FromDate(2.25), Variant(Currency{0})});
    // Read as a signed 16-bit number, 40000 would be -25536 and sort below 3.
    t.SetSortedField("w");  // unsigned: 40000 is above 3
    EXPECT_EQ(RecIds(t), (std::vector<int>{3, 2, 1}));
    t.SetSortedField("d");
    // 2.25 and 2.5 share a day, so this order also needs the time part.
    EXPECT_EQ(RecIds(t), (std::vector<int>{2, 3, 1}));
    t.SetSortedField("b");
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 3, 2}));
    (void)w; (void)d; (void)b;
}
}  // namespace

namespace {
// NaN is neither less than nor greater than a number, so a plain comparison would treat it as
// equal to all of them and break the consistent order a sort needs.
TEST(SortCompare, NaNSortsAfterNumbersAndKeepsTheOrderSound) {
    TdxMemData t;
    TField* f = AddField(t, "f", ftFloat);
    t.Open();
    const double nan = std::nan("");
    // Ids 1, 4, 7 and so on get NaN, 67 in all, scattered among 133 numbers from 0 to 16.
    for (int i = 0; i < 200; ++i) AddRecord(t, {i % 3 == 0 ? Variant(nan) : Variant(double(i % 17))});
    t.SetSortedField("f");
    std::vector<double> got;
    for (t.First(); !t.Eof(); t.Next()) got.push_back(f->AsFloat());
    ASSERT_EQ(got.size(), 200u);
    auto firstNan = std::find_if(got.begin(), got.end(), [](double d) { return std::isnan(d); });
    EXPECT_TRUE(std::is_sorted(got.begin(), firstNan));
    EXPECT_TRUE(std::all_of(firstNan, got.end(), [](double d) { return std::isnan(d); }));
    // The value 16 sits right before the NaN block, so a search that misjudges NaN could miss it.
    EXPECT_TRUE(t.Locate("f", Variant(16.0), 0));
}
}  // namespace

namespace {
TEST(SortOrder, LatinBeforeCyrillicInTheTable) {
    TdxMemData t;
    AddField(t, "name", ftString, 20);
    t.Open();
    for (const char* w : {"яблоко", "Zebra", "арбуз", "apple", "Ёж", "Banana"}) AddRecord(t, {A(w)});
    // One list serves both options, since no two words differ by case alone. Plain code order
    // would fail it: "Banana" would precede "apple", and "Ёж" would precede "арбуз".
    for (int opts : {0, int(soCaseInsensitive)}) {
        t.SetSortOptions(opts);
        t.SetSortedField("name");
        EXPECT_EQ(Column(t, "name"), (std::vector<std::string>{"apple", "Banana", "Zebra", "арбуз", "Ёж", "яблоко"}))
            << opts;
    }
}
}  // namespace
