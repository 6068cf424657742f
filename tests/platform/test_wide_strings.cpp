/*
 * Checks TWideStrings, a list of UTF-16 lines in which each line carries its own flags. Text goes
 * in through SetText or through single-line edits and comes out through Text, which ends every
 * line with CR LF. Indexes outside the list must raise EStringListError and leave the list as it
 * was. A list of one line is tested separately against lists that grew or shrank to the same
 * content, since lines and flags must match however they were stored.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/wide_strings.h"

namespace {

std::vector<WideString> Lines(const TWideStrings& s) {
    std::vector<WideString> out;
    for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
    return out;
}

TEST(WideStringsTest, SetTextSplitsAtEveryLineBreak) {
    struct Case { std::u16string text; std::vector<WideString> lines; };
    const Case cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a\r\nb\r\n", {u"a", u"b"}},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\rb\nc\u2028d", {u"a", u"b", u"c", u"d"}},
        {u"a\n\rb", {u"a", u"", u"b"}},   // LF CR is two breaks
        {u"\r\n", {u""}},
        {u"\r\n\r\n", {u"", u""}},
        {u"Привет\r", {u"Привет"}},
    };
    for (const auto& c : cases) {
        TWideStrings s;
        // The old line with its flag shows that SetText replaces everything, also when the new
        // text is empty.
        s.Add(u"old", TWideStrings::FirstLine);
        s.SetText(c.text);
        EXPECT_EQ(Lines(s), c.lines);
        for (int i = 0; i < s.Count(); ++i) EXPECT_EQ(s.Flags(i), 0);
    }
}

TEST(WideStringsTest, TextEndsEveryLineWithCrLf) {
    TWideStrings s;
    EXPECT_EQ(s.Text(), u"");
    s.Add(u"a");
    s.Add(u"");
    s.Add(u"b");
    EXPECT_EQ(s.Text(), u"a\r\n\r\nb\r\n");
    TWideStrings back;
    back.SetText(s.Text());
    // The round trip works because the final CR LF ends "b" without adding an empty line. Equality
    // covers flags too, and they are zero on both sides.
    EXPECT_EQ(back, s);
}

TEST(WideStringsTest, PutAppendsAtCountAndRejectsOutside) {
    TWideStrings s;
    s.Put(0, u"first");
    // An index equal to Count appends; below Count, as in the next call, Put replaces the line.
    s.Put(1, u"second");
    s.Put(0, u"changed");
    EXPECT_EQ(Lines(s), (std::vector<WideString>{u"changed", u"second"}));
    // With two lines, 2 would still append, so 3 is the first index too high.
    for (int bad : {-1, 3}) {
        try {
            s.Put(bad, u"x");
            FAIL() << bad;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), "Wide String Out of Bounds");
        }
    }
    // Reading has no such allowance: Get, Flags and Delete already reject an index equal to Count.
    EXPECT_THROW(s.Get(2), EStringListError);
    EXPECT_THROW(s.Get(-1), EStringListError);
    EXPECT_THROW(s.Flags(2), EStringListError);
    EXPECT_THROW(s.Delete(2), EStringListError);
    // The start is valid, but a run of two from index 1 would need a line at index 2.
    EXPECT_THROW(s.Delete(1, 2), EStringListError);
    EXPECT_THROW(s.Delete(-1, 1), EStringListError);
    EXPECT_THROW(s.Insert(3, u"x"), EStringListError);
    EXPECT_EQ(s.Count(), 2);
}

TEST(WideStringsTest, FlagsFollowTheirLines) {
    TWideStrings s;
    EXPECT_EQ(s.Add(u"b", TWideStrings::LastLine), 0);
    s.Insert(0, u"a", TWideStrings::FirstLine);
    // Insert at Count is allowed and adds the line at the end.
    s.Insert(2, u"c");
    EXPECT_EQ(s.Flags(0), TWideStrings::FirstLine);
    EXPECT_EQ(s.Flags(1), TWideStrings::LastLine);
    s.Put(1, u"B");  // keeps the flags
    EXPECT_EQ(s.Flags(1), TWideStrings::LastLine);
    // The remaining lines move down with their flags, so "B" is now at 0 and "c" at 1.
    s.Delete(0);
    EXPECT_EQ(s.Get(0), u"B");
    s.SetFlags(1, 3);
    EXPECT_EQ(s.Flags(1), 3);
    TWideStrings other;
    other.Add(u"B", TWideStrings::LastLine);
    other.Add(u"c");
    EXPECT_FALSE(other == s);  // flags differ
    other.SetFlags(1, 3);
    EXPECT_TRUE(other == s);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}

TEST(WideStringsTest, DeletesARunOfLines) {
    TWideStrings s;
    s.SetText(u"a\r\nb\r\nc\r\nd");
    // A run of zero lines is valid and removes nothing.
    s.Delete(1, 0);
    EXPECT_EQ(s.Count(), 4);
    s.Delete(1, 2);
    EXPECT_EQ(s.Text(), u"a\r\nd\r\n");
    s.Delete(0, 2);
    EXPECT_EQ(s.Count(), 0);
}

// One line is held apart from the list; every step must see the same lines
// whichever way the list came to hold them.
TEST(WideStringsTest, OneLineBehavesAsAListOfOne) {
    TWideStrings one;
    one.Add(u"only line, longer than a short string", TWideStrings::FirstLine);
    // Reaches the same single line by shrinking from two, so equality must not depend on how the
    // list came to one line.
    TWideStrings shrunk;
    shrunk.SetText(u"x\r\nonly line, longer than a short string");
    shrunk.Delete(0);
    shrunk.SetFlags(0, TWideStrings::FirstLine);
    EXPECT_TRUE(one == shrunk);
    EXPECT_EQ(one.Text(), u"only line, longer than a short string\r\n");

    // Adding or inserting the list's own line copies it before the list grows.
    TWideStrings self = one;
    self.Add(self.Get(0));
    // The text comes from the list itself, and the insertion shifts that very line while it is
    // being copied.
    self.Insert(0, self.Get(1), TWideStrings::LastLine);
    EXPECT_EQ(Lines(self), std::vector<WideString>(3, u"only line, longer than a short string"));
    // Add copied the text but not the flags, giving FirstLine, 0; the insertion then put LastLine
    // in front.
    EXPECT_EQ(self.Flags(0), TWideStrings::LastLine);
    EXPECT_EQ(self.Flags(1), TWideStrings::FirstLine);
    EXPECT_EQ(self.Flags(2), 0);

    TWideStrings s = one;
    s.Put(0, u"changed");
    EXPECT_EQ(s.Flags(0), TWideStrings::FirstLine);
    // Index 1 equals Count, so Put has to grow the list from one line to two and keep the first.
    s.Put(1, u"second");
    EXPECT_EQ(Lines(s), (std::vector<WideString>{u"changed", u"second"}));
    s = one;
    s.Insert(0, u"before");
    EXPECT_EQ(Lines(s), (std::vector<WideString>{u"before", u"only line, longer than a short string"}));
    // Both forms of Delete must leave the same empty list when they remove its only line.
    for (int run : {0, 1}) {
        s = one;
        if (run) s.Delete(0, 1);
        else s.Delete(0);
        EXPECT_EQ(s.Count(), 0);
        EXPECT_TRUE(s == TWideStrings());
        EXPECT_THROW(s.Get(0), EStringListError);
        s.Add(u"again");
        // The removed line had FirstLine set, and that flag must not reach the line added after
        // it.
        EXPECT_EQ(s.Flags(0), 0);
        EXPECT_EQ(s.Text(), u"again\r\n");
    }
    // Moves are tried with one line and with three. The source must be empty afterwards and able
    // to take a new value, which the assignment before the second move relies on.
    for (const TWideStrings* from : {&one, &self}) {
        TWideStrings source = *from, moved(std::move(source));
        EXPECT_TRUE(moved == *from);
        EXPECT_EQ(source.Count(), 0);
        source = *from;
        TWideStrings assigned;
        assigned = std::move(source);
        EXPECT_TRUE(assigned == *from);
        EXPECT_EQ(source.Count(), 0);
    }
    EXPECT_THROW(one.Delete(0, 2), EStringListError);
    EXPECT_THROW(one.Get(1), EStringListError);
    EXPECT_FALSE(one == TWideStrings());
}

}  // namespace
