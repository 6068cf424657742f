/*
 * Checks that SplitLines takes CR LF, CR or LF as one line end in narrow and wide text, and that
 * JoinLines writes CR LF after every line, the last one included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_lines.h"

namespace {

// Copies each line the callback receives. Char is deduced from the view, so a std::string must be
// turned into a view before the call.
template <class Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> text) {
    std::vector<std::basic_string<Char>> out;
    SplitLines(text, [&](std::basic_string_view<Char> line) { out.emplace_back(line); });
    return out;
}

TEST(TextLines, EveryLineEndSplitsOnce) {
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // An end closes a line and does not open another, so "a\rb\nc\r\n" gives three lines, not
    // four.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"\n\r\n\r", {"", "", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two ends
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.lines) << c.text;
}

TEST(TextLines, WideTextAlsoEndsAtTheLineSeparator) {
    EXPECT_EQ(Split(std::u16string_view(u"a\u2028b\r\nc")), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    // The same code unit's low byte in 8-bit text is an ordinary character.
    EXPECT_EQ(Split(std::string_view("a(b")), std::vector<std::string>{"a(b"});
}

TEST(TextLines, JoinEndsEveryLineWithCrLf) {
    const std::vector<std::string> lines = {"a", "", "b"};
    EXPECT_EQ(JoinLines<char>(lines, [](const std::string& s) -> const std::string& { return s; }), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinLines<char>(std::vector<std::string>{}, [](const std::string& s) -> const std::string& { return s; }), "");
}

}  // namespace
