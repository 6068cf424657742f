/*
 * Checks how TfsParser cuts text into tokens, both with its defaults and with the settings that
 * TfsILParser::LoadLanguage puts into it. A table drives the individual reads through one
 * dispatcher and compares the token with the position reached, since a read that finds nothing
 * returns an empty string and must leave the position alone. The remaining tests work on the
 * parser directly for keywords, identifier characters, resetting and the translation between
 * positions and line and column. Positions count from 1, so a fully read text ends one past its
 * length.
 */
#include <gtest/gtest.h>

#include "script/parser/il_parser.h"
#include "script/parser/parser.h"
#include "script/runtime/script.h"

namespace {
// Selects which parser call a table row makes. Blanks yields no token, so such a row is decided by
// its position alone.
enum Op { Word, Ident, Number, Quoted, Symbol, LineEnd, Blanks, Bracketed };

// One row of the table. In "  abc_1+" the word fills positions 3 to 7, so the expected position is
// 8, the first character not consumed.
struct Case {
    const char* language;  // "" for a tokenizer with its defaults
    const char* text;
    Op op;
    const char* token;     // for LineEnd: "1" when it succeeds
    int position;          // after the read
};

// Turns the differently typed reads into one string result so that the table can compare them all
// the same way.
std::string Read(TfsParser& p, Op op) {
    switch (op) {
        case Word: return p.ReadWord();
        case Ident: return p.ReadIdentifier();
        case Number: return p.ReadNumber();
        case Quoted: return p.ReadQuoted();
        case Symbol: return p.ReadSymbol();
        case LineEnd: return p.ReadLineEnd() ? "1" : "";
        case Blanks: p.SkipBlanks(); return "";
        case Bracketed: return p.ReadBracketed();
    }
    return {};
}

// Each case reads one token from the start of its text.
TEST(Tokenizer, ReadsTokensAsEachLanguageConfiguresIt) {
    // Comments of several styles may follow one another before a token, while a symbol is read
    // without skipping blanks. A number takes a dot or exponent only when digits follow: "1..5"
    // gives "1" and stops at 2, which leaves the range operator whole. Hexadecimal numbers come
    // back with "$" in either notation, and strings come back in single quotes whatever quote the
    // source used. Escapes count at their source length, so the six characters of "a\tb" with its
    // quotes end at position 7.
    const Case cases[] = {
        // comments and blanks
        {"RiroreVazuru", " (* a *) { b } // c\n x", Word, "x", 23},
        {"RiroreVazuru", "{ never closed x", Blanks, "", 17},
        {"RiroreVazuru", "{ a }{ b }(* c *)x", Word, "x", 19},
        {"R++Edizor", "/* a */ x", Word, "x", 10},
        {"ZezorAzudav", "x ' note\r\ny", Word, "x", 2},
        {"ZezorAzudav", "' whole line\r\ny", Blanks, "", 15},
        {"ZezorAzudav", "rem note\r\ny", Blanks, "", 11},
        {"ZezorAzudav", "remark\r\ny", Blanks, "", 9},
        {"ZezorAzudav", " ' after blank\r\ny", LineEnd, "1", 17},
        {"ZezorAzudav", "_\r\n  x", Word, "x", 7},
        {"ZezorAzudav", "_ ' note\r\n x", Word, "x", 13},
        {"ZezorAzudav", "\r\n\r\nx", LineEnd, "1", 5},
        {"RiroreVazuru", "\r\nx", LineEnd, "", 1},  // line ends are blanks there
        {"ZezorAzudav", "'", Blanks, "", 1},        // an opener on the last character is no comment
        // words and identifiers
        {"RiroreVazuru", "  abc_1+", Word, "abc_1", 8},
        {"RiroreVazuru", "1abc", Word, "", 1},
        {"RiroreVazuru", "BEGIN", Ident, "", 1},
        {"RiroreVazuru", "BEGIN", Word, "BEGIN", 6},
        {"R++Edizor", "While", Ident, "While", 6},
        {"R++Edizor", "while", Ident, "", 1},
        // punctuation
        {"", "+x", Symbol, "+", 2},
        {"", " +", Symbol, "", 1},
        {"", "a", Symbol, "", 1},
        {"", "~", Symbol, "~", 2},
        // numbers
        {"RiroreVazuru", "1..5", Number, "1", 2},
        {"RiroreVazuru", "12.5e-3x", Number, "12.5e-3", 8},
        {"RiroreVazuru", "12e", Number, "12", 3},
        {"RiroreVazuru", "3.x", Number, "3", 2},
        {"RiroreVazuru", "$1F", Number, "$1F", 4},
        {"RiroreVazuru", "$", Number, "", 1},
        {"R++Edizor", "0x1F;", Number, "$1F", 5},
        {"R++Edizor", "0x", Number, "", 1},
        {"R++Edizor", ".5", Number, "", 1},
        // strings
        {"RiroreVazuru", "'it''s'", Quoted, "'it's'", 8},
        {"RiroreVazuru", "'a'#13#10'b'", Quoted, "'a\r\nb'", 13},
        {"RiroreVazuru", "#$41#66", Quoted, "'AB'", 8},
        {"RiroreVazuru", "'a' 'b'", Quoted, "'a'", 4},
        {"RiroreVazuru", "'open\r\n'", Quoted, "", 1},
        {"RiroreVazuru", "'a'#", Quoted, "'a'", 4},
        {"RiroreVazuru", "'tab\there'", Quoted, "'tab\there'", 11},
        {"R++Edizor", "\"a\\tb\"", Quoted, "'atb'", 7},
        {"R++Edizor", "\"\\x41\\x\"", Quoted, "'A'", 9},
        {"R++Edizor", "\"\\n\\R\\\"\\\\\"", Quoted, "'\n\r\"\\'", 11},
        {"R++Edizor", "\"it's\"", Quoted, "'it's'", 7},
        {"R++Edizor", "\"\"\"\"", Quoted, "''", 5},  // no doubling with escapes
        {"R++Edizor", "\"abc\\", Quoted, "", 1},
        // angle-bracket references, read after the "<"
        {"", "Dset.\"a>b\"> x", Bracketed, "Dset.\"a>b\"", 11},
        {"", "a<b>[c]d> x", Bracketed, "a<b>[c]d", 9},
        {"", "'>'x>", Bracketed, "'>'x", 5},
        {"", "never closed", Bracketed, "never closed", 13},
    };
    for (const Case& c : cases) {
        // A new script and parser for every row keep one language's comment, quote and keyword
        // settings out of the next row.
        TfsScript script;
        TfsILParser il(&script);
        if (*c.language) il.LoadLanguage(c.language);
        // This is a reference into il, so il has to stay alive until the position has been
        // checked.
        TfsParser& p = il.Parser();
        p.SetText(c.text);
        SCOPED_TRACE(std::string(c.language) + " [" + c.text + "]");
        EXPECT_EQ(Read(p, c.op), c.token);
        EXPECT_EQ(p.Position(), c.position);
    }
}

// A reset restores the line-end setting and empties the keyword list, but case sensitivity
// survives it. The fields are first moved away from their defaults, as otherwise a reset that did
// nothing would pass too.
TEST(Tokenizer, DefaultsAndResetKeepCaseSensitivity) {
    TfsParser p;
    EXPECT_EQ(p.CommentLine1, "//");
    EXPECT_TRUE(p.CommentLine2.empty());
    EXPECT_EQ(p.CommentBlock2Open, "(*");
    EXPECT_EQ(p.StringQuotes, "'");
    EXPECT_TRUE(p.SkipEOL);
    EXPECT_FALSE(p.CaseSensitive);
    EXPECT_TRUE(p.IdentChars['_'] && p.IdentChars['z'] && p.IdentChars['0']);
    EXPECT_FALSE(p.IdentChars['$'] || p.IdentChars[0xC0]);
    p.CaseSensitive = true;
    p.SkipEOL = false;
    p.AddKeyword("x");
    p.ResetDefaults();
    EXPECT_TRUE(p.CaseSensitive);
    EXPECT_TRUE(p.SkipEOL);
    EXPECT_FALSE(p.IsKeyword("x"));
}

// Case is applied at lookup, not when a keyword is added: the same two entries match any spelling
// first and, once the flag changes, just the spelling they were added with.
TEST(Tokenizer, KeywordsCompareByCaseSetting) {
    TfsParser p;
    p.AddKeyword("begin");
    p.AddKeyword("End");
    EXPECT_TRUE(p.IsKeyword("BEGIN"));
    EXPECT_TRUE(p.IsKeyword("end"));
    EXPECT_FALSE(p.IsKeyword("beg"));
    p.CaseSensitive = true;
    EXPECT_FALSE(p.IsKeyword("BEGIN"));
    EXPECT_TRUE(p.IsKeyword("End"));
    EXPECT_FALSE(p.IsKeyword("end"));
}

TEST(Tokenizer, IdentifierCharactersFromTheGrammarAndExtended) {
    TfsParser p;
    // The given characters replace the default set, so "c" stops being part of a word and the read
    // ends after "ab".
    p.SetIdentChars("ab");
    p.SetText("abc");
    EXPECT_EQ(p.ReadWord(), "ab");

    TfsScript script;
    // The flag lets bytes such as 0xC0, which the default set excludes, form identifiers after the
    // language is loaded.
    script.ExtendedIdentChars = true;
    TfsILParser il(&script);
    il.LoadLanguage("RiroreVazuru");
    il.Parser().SetText("\xC0\xE1x1 ");
    EXPECT_EQ(il.Parser().ReadIdentifier(), "\xC0\xE1x1");
}

TEST(Tokenizer, LineColumnAndBack) {
    TfsParser p;
    p.SetText("ab\ncd\r\n\nx");
    EXPECT_EQ(p.LineStarts(), (std::vector<int>{0, 3, 7, 8}));
    const std::pair<int, const char*> cases[] = {{1, "1:1"}, {3, "1:3"}, {4, "2:1"}, {7, "2:4"}, {8, "3:1"}, {9, "4:1"}, {10, "4:2"}};
    for (auto [pos, lc] : cases) {
        p.SetPosition(pos);
        EXPECT_EQ(p.LineColumn(), lc) << pos;
    }
    // The column comes first here, the reverse of the "line:column" text. A line outside the text,
    // 0 or 5 of 4, gives -1.
    EXPECT_EQ(p.LineColumnToPosition(1, 2), 4);
    EXPECT_EQ(p.LineColumnToPosition(2, 4), 10);
    EXPECT_EQ(p.LineColumnToPosition(1, 0), -1);
    EXPECT_EQ(p.LineColumnToPosition(1, 5), -1);
}

TEST(Tokenizer, SkipBlanksSetsLastPositionAndFailedReadsStay) {
    TfsParser p;
    p.SetText("  x");
    // The number read meets two blanks and then a letter, so it fails and the position returns to
    // 1 instead of staying behind the blanks.
    EXPECT_EQ(p.ReadNumber(), "");
    EXPECT_EQ(p.Position(), 1);
    p.SkipBlanks();
    // The last position marks where the token begins after blanks, 3 here, while the current
    // position moves on to 4 once the word is read.
    EXPECT_EQ(p.LastPosition(), 3);
    EXPECT_EQ(p.ReadWord(), "x");
    EXPECT_EQ(p.LastPosition(), 3);
    EXPECT_EQ(p.ReadWord(), "");
    EXPECT_EQ(p.Position(), 4);
}
}  // namespace
