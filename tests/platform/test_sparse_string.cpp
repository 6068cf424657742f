/*
 * Checks that TSparseString, a string field the size of one pointer, acts like AnsiString in
 * assignment, comparison, concatenation and property access. A table of assignments drives one
 * parameterized test, while separate tests cover copies, moves, operators and publishing. The
 * checks look at storage as well as at values: the address from data() tells whether a block was
 * copied or handed over, and the address behind Str() tells whether an empty value uses the shared
 * string. The last test registers a class through DescribeClass first and then reaches its fields
 * by property name.
 */
#include <gtest/gtest.h>

#include "platform/rtti.h"
#include "platform/sparse_string.h"

namespace {

struct TAssignCase {
    const char* Name;
    // A plain function pointer takes only lambdas without captures, so a case must build its
    // source value inside the lambda.
    void (*Assign)(TSparseString&);
    // The view carries its own length, which lets EmbeddedZero expect three characters where a C
    // string would end after "a".
    std::string_view Expected;
    bool Appends = false;
};

const TAssignCase kAssignCases[] = {
    {"AnsiStringTemporary", [](TSparseString& s) { s = AnsiString("abc"); }, "abc"},
    {"AnsiStringLvalue", [](TSparseString& s) { const AnsiString v = "x y"; s = v; }, "x y"},
    {"StringView", [](TSparseString& s) { s = std::string_view("view"); }, "view"},
    {"Literal", [](TSparseString& s) { s = "lit"; }, "lit"},
    {"NullPointer", [](TSparseString& s) { s = static_cast<const char*>(nullptr); }, ""},
    {"EmptyAnsiString", [](TSparseString& s) { s = AnsiString(); }, ""},
    {"EmptyLiteral", [](TSparseString& s) { s = ""; }, ""},
    {"EmbeddedZero", [](TSparseString& s) { s = std::string_view("a\0b", 3); }, std::string_view("a\0b", 3)},
    {"Append", [](TSparseString& s) { s += "tail"; }, "tail", true},
    {"AppendEmpty", [](TSparseString& s) { s += ""; }, "", true},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TAssignCase;
// a failure then shows the case name instead of raw bytes.
void PrintTo(const TAssignCase& c, std::ostream* os) { *os << c.Name; }

class SparseStringAssign : public testing::TestWithParam<TAssignCase> {};

TEST_P(SparseStringAssign, HoldsTheValueAndFreesWhenEmpty) {
    const TAssignCase& c = GetParam();
    // From empty and from a set value: an assignment ends the same.
    for (const char* start : {"", "previous"}) {
        // Expected holds only the appended text: += "tail" on "previous" would give
        // "previoustail", so these cases run from the empty start alone.
        if (c.Appends && *start) continue;
        TSparseString s;
        s = start;
        c.Assign(s);
        const AnsiString expected(c.Expected);
        EXPECT_EQ(s.Str(), expected);
        EXPECT_EQ(s.size(), expected.size());
        EXPECT_EQ(s.empty(), expected.empty());
        EXPECT_EQ(std::string_view(s), expected);
        EXPECT_EQ(AnsiString(s.data(), s.size()), expected);
        // For "a\0b" this reads index 3, so the terminator must follow the full length and not the
        // first zero byte.
        EXPECT_EQ(s.c_str()[s.size()], '\0');
        // An empty value keeps no block: the field reads the shared empty string.
        if (expected.empty()) {
            // Addresses are compared, not text: the value must lead to the very object that a
            // fresh TSparseString returns.
            EXPECT_EQ(&s.Str(), &TSparseString().Str());
        }
    }
}

// The names become part of the test names, so each Name must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, SparseStringAssign, testing::ValuesIn(kAssignCases),
                         [](const testing::TestParamInfo<TAssignCase>& info) { return std::string(info.param.Name); });

TEST(SparseString, IsOnePointer) { EXPECT_EQ(sizeof(TSparseString), sizeof(void*)); }

TEST(SparseString, CopiesDeepAndMovesTheBlock) {
    TSparseString a;
    a = "value";
    TSparseString b(a);
    // Changing the copy and then finding "value" in the source shows that the two share no block.
    b += "!";
    EXPECT_EQ(a, "value");
    EXPECT_EQ(b, "value!");
    a = b;
    EXPECT_EQ(a, "value!");
    EXPECT_NE(a.data(), b.data());
    const TSparseString& self = a;
    a = self;  // self-assignment keeps the value
    EXPECT_EQ(a, "value!");

    // The address is taken before the first move and must survive both, from b to c and from c to
    // d, without a new block.
    const char* block = b.data();
    TSparseString c(std::move(b));
    EXPECT_EQ(c.data(), block);
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved-from field reads empty
    TSparseString d;
    d = std::move(c);
    EXPECT_EQ(d.data(), block);
}

TEST(SparseString, ComparesAndConcatenatesLikeAnsiString) {
    TSparseString s;
    s = "abc";
    const AnsiString same = "abc";
    const AnsiString other = "abd";
    TSparseString t;
    t = "abc";
    EXPECT_TRUE(s == same && same == s && s == "abc" && "abc" == s && s == std::string_view("abc") && s == t);
    EXPECT_TRUE(s != other && other != s && s != "" && s != TSparseString());
    EXPECT_TRUE(TSparseString() == "" && TSparseString() == AnsiString());
    EXPECT_EQ(s + "d", "abcd");
    EXPECT_EQ("<" + s, "<abc");
    EXPECT_EQ(same + s, "abcabc");
    EXPECT_EQ(AnsiString("x") + s, "xabc");
    EXPECT_EQ(s + same, "abcabc");
    const AnsiString& ref = s;
    EXPECT_EQ(ref, "abc");
    EXPECT_EQ(s.find('c'), 2u);
    EXPECT_EQ(s.substr(1), "bc");
    s.clear();
    EXPECT_TRUE(s.empty());
}

// Holds a sparse and a plain string side by side, so that their published properties can be
// compared.
class TSparseHolder : public TPersistent {
public:
    TSparseString FHint;
    AnsiString FPlain;
};

TEST(SparseString, PublishedLikeAnAnsiStringField) {
    // The static initializer runs once per process, so repeating the test does not register the
    // class again.
    static const bool once = [] {
        DescribeClass<TSparseHolder, TPersistent>("TSparseHolder")
            .Property("Hint", &TSparseHolder::FHint)
            .Property("Plain", &TSparseHolder::FPlain);
        return true;
    }();
    (void)once;
    TSparseHolder h;
    const TPropInfo* hint = GetPropInfo(h, "Hint");
    const TPropInfo* plain = GetPropInfo(h, "Plain");
    ASSERT_TRUE(hint && plain);
    EXPECT_EQ(hint->Kind(), plain->Kind());
    EXPECT_EQ(hint->Kind(), TPropKind::pkString);
    EXPECT_TRUE(hint->CanRead() && hint->CanWrite() && hint->IsStored(h));
    EXPECT_FALSE(hint->HasDefault());
    EXPECT_EQ(GetStrProp(h, "Hint"), "");
    SetStrProp(h, "Hint", "shown");
    EXPECT_EQ(h.FHint, "shown");
    EXPECT_EQ(hint->GetStr(h), "shown");
    SetStrProp(h, "Hint", "");
    EXPECT_TRUE(h.FHint.empty());
    // Reading a string property as an ordinal raises an error instead of attempting a conversion.
    EXPECT_THROW(hint->GetOrd(h), EPropertyError);
}

}  // namespace
