// Exactness checks of the tokenizer, the grammar matcher and the four
// grammar texts, rule by rule, in tables.
#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "script/parser/fs_xml.h"
#include "script/parser/il_parser.h"
#include "script/parser/language_registry.h"
#include "script/parser/parser.h"
#include "script/runtime/script.h"
#include "tests/script/parser/language_cases.h"

namespace {
const std::string kHeader = "<?xml version=\"1.0\"?>";

struct Built {
    bool ok;
    std::string doc, message, position;
};

Built Build(const std::string& language, const std::string& source) {
    TfsScript script;
    script.SyntaxType = language;
    script.Lines = source;
    TfsILParser p(&script);
    Built b{p.BuildIL(), "", script.ErrorMessage, script.ErrorPosition};
    if (b.ok) b.doc = p.ILText().substr(kHeader.size());
    return b;
}

// A grammar of our own, with two error texts and an empty types element.
std::string Lang(const std::string& rules, const std::string& settings = "") {
    static int n = 0;
    std::string name = "@audit" + std::to_string(++n);
    RegisterLanguage(name, "<?xml version=\"1.0\"?><language><parser>" + settings +
                               "<keywords><begin/></keywords><errors><err1 text=\"one\"/><err2 text=\"two\"/>"
                               "</errors></parser><types/><empty/>" + rules + "</language>");
    return name;
}

enum Op { Word, Ident, Number, Quoted, Symbol, LineEnd, Blanks, Bracketed };

std::string Read(TfsParser& p, Op op) {
    switch (op) {
        case Word: return p.ReadWord();
        case Ident: return p.ReadIdentifier();
        case Number: return p.ReadNumber();
        case Quoted: return p.ReadQuoted();
        case Symbol: p.SkipBlanks(); return p.ReadSymbol();
        case LineEnd: return p.ReadLineEnd() ? "1" : "";
        case Blanks: p.SkipBlanks(); return "";
        case Bracketed: return p.ReadBracketed();
    }
    return {};
}

// One read from the start of each text, with the position after it.
TEST(ParserAudit, TokenizerReadsAtTheEdges) {
    struct Case {
        const char* language;
        const char* text;
        Op op;
        const char* token;
        int position;
    };
    const Case cases[] = {
        // a comment opener on the last character is no comment
        {"RiroreVazuru", " {", Symbol, "{", 3},
        {"RiroreVazuru", "(*x*)(* y", Blanks, "", 10},
        // the first block comment is tried before the second
        {"RiroreVazuru", "{ (* }x", Word, "x", 8},
        // a line comment after a statement stops before the carriage return
        {"ZezorAzudav", "x rem note\r\ny", Word, "x", 2},
        {"ZezorAzudav", " rem note\r\ny", LineEnd, "1", 12},
        // "rem" is a plain, case-sensitive prefix
        {"ZezorAzudav", "REM note", Word, "REM", 4},
        // a continuation, then blanks before its line end
        {"ZezorAzudav", "_   \r\n\r\nx", Word, "x", 10},
        {"ZezorAzudav", "_ x", Word, "x", 4},
        // in languages where line ends are blanks there is no line end token
        {"JScript", " \r\n", LineEnd, "", 1},
        // numbers
        {"RiroreVazuru", "1.e5", Number, "1", 2},
        {"RiroreVazuru", "1e+", Number, "1", 2},
        {"RiroreVazuru", "2E+10;", Number, "2E+10", 6},
        {"RiroreVazuru", "  7", Number, "7", 4},
        {"R++Edizor", "0x", Number, "", 1},
        {"R++Edizor", "0X1", Number, "0", 2},
        {"R++Edizor", "12", Number, "12", 3},
        {"ZezorAzudav", "0xfF", Number, "$fF", 5},
        // strings: pieces join only when written together
        {"RiroreVazuru", "#65#$42'c'", Quoted, "'ABc'", 11},
        {"RiroreVazuru", "'a'#65 'b'", Quoted, "'aA'", 7},
        {"RiroreVazuru", "'a'#x", Quoted, "'a'", 4},
        {"RiroreVazuru", "\"x\"", Quoted, "", 1},
        {"R++Edizor", "#0x41\"b\"", Quoted, "'Ab'", 9},
        {"R++Edizor", "\"\\X41\\N\\q\"", Quoted, "'A\nq'", 11},
        {"R++Edizor", "\"a\"\"b\"", Quoted, "'ab'", 7},
        {"JScript", "'a'", Quoted, "", 1},
        // a control character other than the tab ends the scan: no string
        {"RiroreVazuru", "'a\x01'", Quoted, "", 1},
        {"RiroreVazuru", "'a", Quoted, "", 1},
        // punctuation ranges
        {"", "@", Symbol, "@", 2},
        {"", "`", Symbol, "`", 2},
        {"", "/", Symbol, "/", 2},
        {"", "\x7f", Symbol, "", 1},
        {"", "\xab", Symbol, "", 1},
        // references count both kinds of bracket, and quotes hide them
        {"", "a]b>", Bracketed, "a", 2},
        {"", "\"'\">", Bracketed, "\"'\"", 4},
        {"", "'\"'>", Bracketed, "'\"'", 4},
    };
    for (const Case& c : cases) {
        TfsScript script;
        TfsILParser il(&script);
        if (*c.language) il.LoadLanguage(c.language);
        TfsParser& p = il.Parser();
        p.SetText(c.text);
        SCOPED_TRACE(std::string(c.language) + " [" + c.text + "]");
        EXPECT_EQ(Read(p, c.op), c.token);
        EXPECT_EQ(p.Position(), c.position);
    }
}

TEST(ParserAudit, LineColumnOfEveryPosition) {
    TfsParser p;
    p.SetText("\na\n\n");
    EXPECT_EQ(p.LineStarts(), (std::vector<int>{0, 1, 3, 4}));
    const char* want[] = {"1:1", "2:1", "2:2", "3:1", "4:1"};
    for (int pos = 1; pos <= 5; ++pos) {
        p.SetPosition(pos);
        EXPECT_EQ(p.LineColumn(), want[pos - 1]) << pos;
    }
    EXPECT_EQ(p.LineColumnToPosition(3, 2), 4);
    EXPECT_EQ(p.LineColumnToPosition(1, 4), 5);
    p.SetText("");
    EXPECT_EQ(p.LineColumn(), "1:1");
    EXPECT_EQ(p.LineColumnToPosition(1, 2), -1);
}

// Group elements other than rules and token elements return at once: their
// own `add` and `node` do nothing; a loop's last, partial pass keeps what it
// read; a delimited loop keeps a trailing delimiter.
TEST(ParserAudit, GroupElementsFollowTheMatchingSteps) {
    struct Case {
        const char* rules;
        const char* source;
        const char* doc;  // inside <program>, before <types/>; "" when it fails
    };
    const Case cases[] = {
        {"<program><switch node=\"w\" add=\"x\"><ident add=\"i\"/></switch></program>", "a",
         "<i text=\"a\" pos=\"1:2\"/>"},
        {"<program><optional node=\"w\"><ident add=\"i\"/></optional></program>", "a", "<i text=\"a\" pos=\"1:2\"/>"},
        {"<program><loop node=\"w\"><ident add=\"i\"/></loop></program>", "a b",
         "<i text=\"a\" pos=\"1:2\"/><i text=\"b\" pos=\"1:4\"/>"},
        // pass two reads b, then fails at ";": b stays read and emitted
        {"<program><loop><ident add=\"i\"/><char text=\";\"/></loop><number add=\"n\"/></program>", "a; b 1",
         "<i text=\"a\" pos=\"1:2\"/><i text=\"b\" pos=\"1:5\"/><n text=\"1\" pos=\"1:7\"/>"},
        // a trailing delimiter is consumed by the pass that failed after it
        {"<program><loop text=\",\"><ident add=\"i\"/></loop><char text=\";\" add=\"s\"/></program>", "a, ;",
         "<i text=\"a\" pos=\"1:2\"/><s text=\";\" pos=\"1:5\"/>"},
        // a delimiter other than the one expected ends the loop before it
        {"<program><loop text=\",\"><ident add=\"i\"/></loop><char text=\";\" add=\"s\"/></program>", "a ;",
         "<i text=\"a\" pos=\"1:2\"/><s text=\";\" pos=\"1:4\"/>"},
        // a pass that reads nothing ends the loop
        {"<program><loop><optional><ident add=\"i\"/></optional></loop><number add=\"n\"/></program>", "1",
         "<n text=\"1\" pos=\"1:2\"/>"},
        // an optional group that fails half way gives back what it read, not what it emitted
        {"<program><optional><ident add=\"i\"/><char text=\";\"/></optional><ident add=\"j\"/></program>", "a",
         "<i text=\"a\" pos=\"1:2\"/><j text=\"a\" pos=\"1:2\"/>"},
        // a non-top element with node closes it before its own add and children
        {"<program><sequence node=\"w\" add=\"x\" addtext=\"t\"><ident add=\"i\"/></sequence></program>", "a",
         "<w pos=\"1:1\"/><x text=\"t\" pos=\"1:1\"/><i text=\"a\" pos=\"1:2\"/>"},
        // a top-level rule with add emits an empty leaf before its children
        {"<program><r/></program><r add=\"x\"><ident add=\"i\"/></r>", "a",
         "<x text=\"\" pos=\"1:1\"/><i text=\"a\" pos=\"1:2\"/>"},
        // rule references ignore the case of the rule name
        {"<program><ITEM/></program><item><ident add=\"i\"/></item>", "a", "<i text=\"a\" pos=\"1:2\"/>"},
        // a token element's text compares with the token ignoring case
        {"<program><keyword text=\"Begin\" add=\"k\"/></program>", "bEGIN", "<k text=\"bEGIN\" pos=\"1:6\"/>"},
        {"<program><number text=\"$1f\" add=\"n\"/></program>", "$1F", "<n text=\"$1F\" pos=\"1:4\"/>"},
        {"<program><string text=\"'ab'\" add=\"s\"/></program>", "'AB'", "<s text=\"'AB'\" pos=\"1:5\"/>"},
        // ident refuses keywords, keyword takes any word
        {"<program><keyword add=\"k\"/><keyword add=\"k\"/></program>", "begin x",
         "<k text=\"begin\" pos=\"1:6\"/><k text=\"x\" pos=\"1:8\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " / " + c.source);
        Built b = Build(Lang(c.rules), c.source);
        EXPECT_EQ(b.ok, *c.doc != 0) << b.message << " " << b.position;
        if (*c.doc) {
            EXPECT_EQ(b.doc, "<program>" + std::string(c.doc) + "<types/></program>");
        }
    }
}

// The first error counts; loops forget it only after more than one pass.
TEST(ParserAudit, ErrorsAreRecordedOnceAndForgottenOnlyByLoops) {
    struct Case {
        const char* rules;
        const char* source;
        const char* message, *position;
    };
    const Case cases[] = {
        // a switch records its own error, after those of its alternatives
        {"<program><switch err=\"err1\"><number err=\"err2\"/><string/></switch></program>", "x", "two", "1:1"},
        {"<program><switch err=\"err1\"><number/><string/></switch></program>", "  x", "one", "1:3"},
        // an optionalswitch records none
        {"<program><optionalswitch err=\"err1\"><number/></optionalswitch><char text=\";\" err=\"err2\"/></program>",
         "x", "two", "1:1"},
        // a loop element never records its own error
        {"<program><loop err=\"err1\"><number/></loop></program>", "x", "", ""},
        // a rule reference records the reference's error
        {"<program><r err=\"err2\"/></program><r><number/></r>", "x", "two", "1:1"},
        // skip="1" forgets an error met looking for a further pass, after two passes only
        {"<program><loop skip=\"1\"><number/><char text=\";\" err=\"err2\"/></loop></program>", "1", "two", "2:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " / " + c.source);
        Built b = Build(Lang(c.rules), c.source);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.message, c.message);
        EXPECT_EQ(b.position, c.position);
    }
}
// What the four grammars make of the constructs their edge cases name.
TEST(ParserAudit, LanguagesAtTheirEdges) {
    struct Case {
        const char* language;
        const char* source;
        const char* expected;  // tree, or "! message @ line:column"
    };
    const Case cases[] = {
        // an angle-bracket reference is a call of Get with the text quoted
        {"RiroreVazuru", "begin x := <Dset.\"f\"> + 1 end.",
         "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:Get expr(string:'Dset.\"f\"')) op:+ number:1)))"},
        {"JScript", "x = <a<b>>;", "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:Get expr(string:'a<b>')))))"},
        {"RiroreVazuru", "begin x := <a end.", "! '>' expected @ 2:1"},
        // two-character operators only without blanks inside
        {"RiroreVazuru", "begin x := a <= b end.", "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:<= dsgn(node:b))))"},
        {"RiroreVazuru", "begin x := a < = b end.", "! ';' expected @ 1:14"},
        {"R++Edizor", "{ x = a != b; }", "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:<> dsgn(node:b))))"},
        {"R++Edizor", "{ x = a << 2; }", "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:shl number:2)))"},
        // hexadecimal numbers reach the tree with "$"
        {"R++Edizor", "{ x = 0x1F; }", "compoundstmt(assignstmt(dsgn(node:x) expr(number:$1F)))"},
        {"RiroreVazuru", "begin x := $1F end.", "compoundstmt(assignstmt(dsgn(node:x) expr(number:$1F)))"},
        // only R++Edizor is case-sensitive
        {"R++Edizor", "{ While (a) b(); }", "! ';' expected @ 1:13"},
        {"JScript", "WHILE (a) b();", "compoundstmt(whilestmt(expr(dsgn(node:a)) callstmt(dsgn(node:b))))"},
        {"ZezorAzudav", "WHILE a\nb\nwEnD\n", "compoundstmt(whilestmt(expr(dsgn(node:a)) compoundstmt(callstmt(dsgn(node:b)))))"},
        // ZezorAzudav: statements end at a line end or ":", "_" continues a line
        {"ZezorAzudav", "a = 1 : b = _\n 2\n",
         "compoundstmt(assignstmt(dsgn(node:a) expr(number:1)) assignstmt(dsgn(node:b) expr(number:2)))"},
        {"ZezorAzudav", "a = 1 b = 2\n", "! End of line expected @ 1:7"},
        {"ZezorAzudav", "a = 1 ' note\nrem whole line\nb = 2\n",
         "compoundstmt(assignstmt(dsgn(node:a) expr(number:1)) assignstmt(dsgn(node:b) expr(number:2)))"},
        {"ZezorAzudav", "a = \"x\" & 1\n",
         "compoundstmt(assignstmt(dsgn(node:a) expr(string:'x' op:strcat number:1)))"},
        // ZezorAzudav routines end with an empty exit wrapper
        {"ZezorAzudav", "Sub P\nEnd Sub\n", "compoundstmt(procedure(name:P exit))"},
        // do-while loops carry an inverse leaf
        {"JScript", "do x++; while (x < 3);",
         "compoundstmt(repeatstmt(callstmt(dsgn(node:x) modificator:+) expr(dsgn(node:x) op:< number:3) inverse:))"},
        // RiroreVazuru: text after the final point is not read
        {"RiroreVazuru", "begin end. )))", "compoundstmt"},
        // strings: doubled quotes, codes joined, escapes
        {"RiroreVazuru", "begin s := 'it''s'#13#10'x' end.",
         "compoundstmt(assignstmt(dsgn(node:s) expr(string:'it's\r\nx')))"},
        {"R++Edizor", "{ s = \"a\\tb\\x41\"; }", "compoundstmt(assignstmt(dsgn(node:s) expr(string:'atbA')))"},
        // leaf texts pass through the document text: references are decoded
        {"JScript", "s = \"a&#66;c&quot;\";", "compoundstmt(assignstmt(dsgn(node:s) expr(string:'aBc\"')))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.source);
        EXPECT_EQ(qrep_langtest::BuildTree(c.language, c.source, false, {}, nullptr), c.expected);
    }
}
}  // namespace

namespace {
// An item takes the copy of one of its own descendants: the source is read
// before the item's old children go.
TEST(ParserAudit, AssignFromOwnDescendant) {
    TfsXMLItem root("r", "k=\"1\"");
    TfsXMLItem* a = root.Add("a", "x=\"2\"");
    a->Add("b")->Add("c");
    root.Add("d");
    root.Assign(*a);
    EXPECT_EQ(root.Name(), "a");
    EXPECT_EQ(root.Prop("x"), "2");
    ASSERT_EQ(root.Count(), 1);
    EXPECT_EQ(root.Items(0)->Name(), "b");
    ASSERT_EQ(root.Items(0)->Count(), 1);
    EXPECT_EQ(root.Items(0)->Items(0)->Name(), "c");
    EXPECT_EQ(root.Items(0)->Parent(), &root);
}
}  // namespace
