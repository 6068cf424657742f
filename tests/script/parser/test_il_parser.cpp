/*
 * Compiles short sources into intermediate trees and compares the document, error text and
 * position exactly. Grammar wraps a few rules into a full language definition, Lang registers it
 * under a fresh name, and Build runs a parser over a script and gathers the outcome in a Result.
 * Other tests use the built-in languages, units and the language registry itself. The registry is
 * shared by all scripts in the process, so a grammar registered in one test is still there in
 * later ones. Tests that reuse one script check what a build leaves behind for the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/exception.h"
#include "script/parser/il_parser.h"
#include "script/parser/language_registry.h"
#include "script/runtime/script.h"

namespace {
// On failure doc stays empty and the other fields hold the script's error. On success the error
// text, position and unit name are expected to be empty.
struct Result {
    bool ok;
    std::string doc;  // compact, without the declaration
    std::string message, position, unit;
};

// Build cuts this off by length without comparing it, so it must match the declaration the writer
// puts out.
const std::string kHeader = "<?xml version=\"1.0\"?>";

// Takes the caller's script so that a test can set a unit handler or include paths first and build
// several times with the same object. Exceptions, such as those for a bad grammar or a missing
// unit file, pass through to the test.
Result Build(TfsScript& script, const std::string& source) {
    script.Lines = source;
    TfsILParser p(&script);
    // Values in braces are evaluated from left to right, so BuildIL has finished before the error
    // fields are read. With a call in parentheses that order would not be guaranteed.
    Result r{p.BuildIL(), "", script.ErrorMessage, script.ErrorPosition, script.ErrorUnitName};
    if (r.ok) r.doc = p.ILText().substr(kHeader.size());
    return r;
}

// Makes a new script for each call, so no state carries over and several threads can call it at
// once.
Result Build(const std::string& language, const std::string& source) {
    TfsScript script;
    script.SyntaxType = language;
    return Build(script, source);
}

// A grammar of our own: the parser part (errors err1..err3) and rules.
std::string Grammar(const std::string& rules, const std::string& settings = "") {
    // The rules are pasted in as XML, so a "<" to be matched has to be written as "&#60;" in them.
    // Only begin and end are keywords here, and err1 to err3 give the messages "one", "two" and
    // "three" that the error tests expect.
    return "<?xml version=\"1.0\"?><language><parser>" + settings +
           "<keywords><begin/><end/></keywords><errors><err1 text=\"one\"/><err2 text=\"two\"/>"
           "<err3 text=\"three\"/></errors></parser><types><int type=\"integer\"/></types><empty/>" +
           rules + "</language>";
}

std::string Lang(const std::string& rules, const std::string& settings = "") {
    // The counter gives each grammar its own name, so no case replaces the rules of another. It
    // has no lock, so Lang must be called from one thread at a time. The leading "@" keeps the
    // names out of LanguageList.
    static int n = 0;
    std::string name = "@test" + std::to_string(++n);
    RegisterLanguage(name, Grammar(rules, settings));
    return name;
}

// Each program built from Grammar ends with a copy of the grammar's types, so this text must be
// kept the same as the types element there.
const std::string kTypes = "<types><int type=\"integer\"/></types>";

TEST(ILParser, GroupElementsAndEmission) {
    struct Case {
        const char* rules;
        const char* source;
        const char* doc;  // "" when the match fails
    };
    // Positions are line:column counted from 1. In " x + $1" the x is in column 2, so its leaf
    // carries 1:3, the place just after it. A node carries the place where its construct starts
    // instead.
    const Case cases[] = {
        // leaves carry the token and the position after it; addtext replaces the token
        {"<program><ident add=\"a\"/><char text=\"+\" add=\"op\" addtext=\"plus\"/><number add=\"n\"/></program>",
         " x + $1", "<a text=\"x\" pos=\"1:3\"/><op text=\"plus\" pos=\"1:5\"/><n text=\"$1\" pos=\"1:8\"/>"},
        // a node wraps what was emitted inside, at its first non-blank character
        {"<program><item/><item/></program><item node=\"w\"><ident add=\"i\"/></item>", "  a  b",
         "<w pos=\"1:3\"><i text=\"a\" pos=\"1:4\"/></w><w pos=\"1:6\"><i text=\"b\" pos=\"1:7\"/></w>"},
        // a failing node rule removes its output; the next alternative starts over
        {"<program><switch><x/><y/></switch></program><x node=\"x\"><ident add=\"i\"/><char text=\";\"/></x>"
         "<y node=\"y\"><ident add=\"i\"/><char text=\".\"/></y>",
         "a.", "<y pos=\"1:1\"><i text=\"a\" pos=\"1:2\"/></y>"},
        // without a node, the output of a failed element stays
        {"<program><optional><ident add=\"i\"/><char text=\";\"/></optional><ident add=\"j\"/></program>", "a",
         "<i text=\"a\" pos=\"1:2\"/><j text=\"a\" pos=\"1:2\"/>"},
        {"<program><optionalswitch><char text=\"-\"/></optionalswitch><ident add=\"i\"/></program>", "a",
         "<i text=\"a\" pos=\"1:2\"/>"},
        {"<program><switch><char text=\"-\"/></switch></program>", "a", ""},
        // loops: one or more, zero or more, with a delimiter
        {"<program><loop><ident add=\"i\"/></loop></program>", "a b", "<i text=\"a\" pos=\"1:2\"/><i text=\"b\" pos=\"1:4\"/>"},
        {"<program><loop><ident add=\"i\"/></loop></program>", "1", ""},
        {"<program><optionalloop><ident add=\"i\"/></optionalloop><number add=\"n\"/></program>", "1", "<n text=\"1\" pos=\"1:2\"/>"},
        {"<program><loop text=\",\"><ident add=\"i\"/></loop><number add=\"n\"/></program>", "a, b 1",
         "<i text=\"a\" pos=\"1:2\"/><i text=\"b\" pos=\"1:5\"/><n text=\"1\" pos=\"1:7\"/>"},
        {"<program><loop text=\",\"><ident/></loop><char text=\";\"/></program>", "a ;", "<>"},
        // char skip="0": no blanks before the character
        {"<program><char text=\":\"/><char text=\"=\" skip=\"0\" add=\"op\" addtext=\":=\"/></program>", ":=",
         "<op text=\":=\" pos=\"1:3\"/>"},
        {"<program><char text=\":\"/><char text=\"=\" skip=\"0\"/></program>", ": =", ""},
        // keyword compares ignoring case; ident refuses keywords
        {"<program><keyword text=\"BEGIN\" add=\"k\"/><ident add=\"i\"/></program>", "Begin x",
         "<k text=\"Begin\" pos=\"1:6\"/><i text=\"x\" pos=\"1:8\"/>"},
        {"<program><ident/></program>", "end", ""},
        // a reference element's own node and add apply after the rule
        {"<program><r node=\"n\" add=\"after\"/></program><r><ident add=\"i\"/></r>", "a",
         "<n pos=\"1:1\"><i text=\"a\" pos=\"1:2\"/></n><after text=\"\" pos=\"1:2\"/>"},
        // node="expr" carries the position after the construct too
        {"<program><e/></program><e node=\"expr\"><number add=\"n\"/></e>", " 12 ",
         "<expr pos=\"1:2\" pos1=\"1:4\"><n text=\"12\" pos=\"1:4\"/></expr>"},
        // an angle-bracket reference becomes a call of Get
        {"<program><char text=\"&#60;\"/><frstring/><char text=\"&#62;\"/></program>", "<Dset.\"f\">",
         "<dsgn pos=\"1:10\"><node text=\"Get\" pos=\"1:10\"/><expr pos=\"1:10\" pos1=\"1:10\">"
         "<string text=\"'Dset.&#34;f&#34;'\" pos=\"1:10\"/></expr></dsgn>"},
        // line ends as tokens
        {"<program><loop><ident add=\"i\"/><eol/></loop></program>", "a\r\n\r\nb\r\n",
         "<i text=\"a\" pos=\"1:2\"/><i text=\"b\" pos=\"3:2\"/>"},
        // text after a start rule that ends with a character of its own is
        // not examined; after any other start rule it is an error
        {"<program><ident add=\"i\"/><char text=\".\"/></program>", "a. )))", "<i text=\"a\" pos=\"1:2\"/>"},
        {"<program><ident add=\"i\"/></program>", "a )))", ""},
        {"<program><ident add=\"i\"/></program>", "a \r\n ", "<i text=\"a\" pos=\"1:2\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " / " + c.source);
        // Line ends are kept as tokens for all these cases because one of them matches eol.
        std::string lang = Lang(c.rules, "<skipeol text=\"0\"/>");
        Result r = Build(lang, c.source);
        std::string want = *c.doc ? "<program>" + std::string(c.doc) + kTypes + "</program>" : "";
        // An empty doc already stands for a failed match, so "<>" marks a match that succeeds
        // without any output of its own.
        if (std::string(c.doc) == "<>") want = "<program>" + kTypes + "</program>";
        EXPECT_EQ(r.ok, !want.empty()) << r.message;
        EXPECT_EQ(r.doc, want);
    }
}

TEST(ILParser, RecordsTheFirstErrorAtTheFirstNonBlank) {
    struct Case {
        const char* rules;
        const char* source;
        const char* message, *position;
    };
    const Case cases[] = {
        {"<program><ident err=\"err1\"/></program>", "\r\n   1", "one", "2:4"},
        // only the first error counts, even when later ones are met
        {"<program><optional><ident err=\"err1\"/></optional><number err=\"err2\"/></program>", "1", "one", "1:1"},
        {"<program><switch err=\"err3\"><number/><string/></switch></program>", " x", "three", "1:2"},
        // a match that succeeds with an error pending fails
        {"<program><optional><char text=\";\" err=\"err2\"/></optional></program>", "x", "two", "1:1"},
        // an error recorded by an element marked term is forgotten when it ends a loop after one pass
        {"<program><loop><item/></loop><char text=\".\" err=\"err3\"/></program>"
         "<item><ident err=\"err1\" term=\"1\"/><char text=\";\" err=\"err2\"/></item>",
         "a; b; .", "", ""},
        {"<program><loop><item/></loop><char text=\".\" err=\"err3\"/></program>"
         "<item><ident err=\"err1\" term=\"1\"/><char text=\";\" err=\"err2\"/></item>",
         "a; b .", "two", "1:6"},
        // ... but not after a single pass
        {"<program><loop><item/></loop></program><item><ident err=\"err1\" term=\"1\"/></item>", "1", "one", "1:1"},
        // loop skip="1" forgets any error met looking for a further pass
        {"<program><loop skip=\"1\"><ident/><char text=\";\" err=\"err2\"/></loop></program>", "a; b", "", ""},
        {"<program><loop><ident/><char text=\";\" err=\"err2\"/></loop></program>", "a; b", "two", "2:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " / " + c.source);
        Result r = Build(Lang(c.rules), c.source);
        // An empty message in the table means that the build must succeed.
        EXPECT_EQ(r.ok, !*c.message);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.position, c.position);
    }
}

TEST(ILParser, TheVariableAndCompoundStatementExample) {
    Result r = Build("RiroreVazuru", "var i: Integer;\nbegin i := 2 * (i + 1) end.");
    ASSERT_TRUE(r.ok) << r.message << " " << r.position;
    // The 2 is in column 12, so the outer expr starts at 2:12 while its number leaf carries 2:13.
    // The closing bracket is in column 22, which makes pos1 2:23. The inner expr starts after the
    // opening bracket and ends before the closing one; both brackets are op leaves of the outer
    // expr.
    EXPECT_EQ(r.doc,
              "<program>"
              "<var pos=\"1:5\"><ident text=\"i\" pos=\"1:6\"/><type text=\"Integer\" pos=\"1:15\"/></var>"
              "<compoundstmt pos=\"2:1\"><assignstmt pos=\"2:7\">"
              "<dsgn pos=\"2:7\"><node text=\"i\" pos=\"2:8\"/></dsgn>"
              "<expr pos=\"2:12\" pos1=\"2:23\"><number text=\"2\" pos=\"2:13\"/><op text=\"*\" pos=\"2:15\"/>"
              "<op text=\"(\" pos=\"2:17\"/>"
              "<expr pos=\"2:17\" pos1=\"2:22\"><dsgn pos=\"2:17\"><node text=\"i\" pos=\"2:18\"/></dsgn>"
              "<op text=\"+\" pos=\"2:20\"/><number text=\"1\" pos=\"2:22\"/></expr>"
              "<op text=\")\" pos=\"2:23\"/></expr>"
              "</assignstmt></compoundstmt><types/></program>");
}

TEST(ILParser, LeafTextPassesThroughTheDocumentText) {
    TfsScript script;
    script.Lines = "begin s := 'a&#66;c&quot;d<e>' end.";
    TfsILParser p(&script);
    ASSERT_TRUE(p.BuildIL());
    // The path goes through compoundstmt and assignstmt to its second child, expr; the first child
    // is the dsgn on the left of ":=".
    TfsXMLItem* expr = p.ILDocument().Root()->Items(0)->Items(0)->Items(1);
    // Escaping leaves "&" alone, so references that already stood in the source literal are
    // decoded when the attribute is read: "&#66;" comes back as B and "&quot;" as a quote.
    EXPECT_EQ(expr->Items(0)->Prop("text"), "'aBc\"d<e>'");
}

TEST(ILParser, LanguageDirectiveOnTheFirstLine) {
    TfsScript script;
    Result r = Build(script, "#language ZezorAzudav \r\nx = 1\r\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.doc.starts_with("<program><compoundstmt pos=\"2:1\"><assignstmt")) << r.doc;
    r = Build(script, "# LANGUAGE JScript");  // the last line: nothing left to match
    EXPECT_TRUE(r.ok);
    // Another word after "#" is not a directive, so the line goes to the parser as source and the
    // build fails.
    r = Build(script, "#other ZezorAzudav\r\nbegin end.");
    EXPECT_FALSE(r.ok);
}

TEST(ILParser, UnitsThroughTheHandler) {
    TfsScript script;
    std::vector<std::string> asked;
    // The keys are compared exactly, and the handler gets a name as the uses clause spells it.
    // "A.PAS" is the last one named, so that spelling is asked for, and the earlier 'a.pas' counts
    // as the same unit.
    std::map<std::string, std::string> units = {
        {"A.PAS", "uses 'b.pas';\r\nvar x: Integer;\r\nbegin end."},
        {"b.pas", "uses 'a.pas';\r\nvar y: Integer;\r\nbegin end."},
        {"bad.pas", "var : Integer;\r\nbegin end."},
        {"empty.pas", ""},
    };
    script.OnGetUnit = [&](TfsScript* sender, const AnsiString& name, AnsiString& text) {
        EXPECT_EQ(sender, &script);
        asked.push_back(name);
        text = units[name];
    };
    // Units go from the last named to the first, each once (names ignore
    // case), cycles included; each holds the unit's own document.
    Result r = Build(script, "uses 'a.pas', 'empty.pas', 'A.PAS';\r\nbegin end.");
    ASSERT_TRUE(r.ok) << r.message;
    // A.PAS comes first and pulls in b.pas before the list goes on. b.pas names a.pas again, which
    // is already known, so the cycle ends there, and empty.pas is asked for last.
    EXPECT_EQ(asked, (std::vector<std::string>{"A.PAS", "b.pas", "empty.pas"}));
    EXPECT_TRUE(r.doc.starts_with("<program><uses unit=\"A.PAS\"><program><uses unit=\"b.pas\"><program><var ")) << r.doc;
    EXPECT_EQ(r.unit, "");

    asked.clear();
    r = Build(script, "uses 'bad.pas';\r\nbegin end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Identifier expected");
    EXPECT_EQ(r.position, "1:5");
    EXPECT_EQ(r.unit, "bad.pas");
    // a later good compile forgets the unit name
    r = Build(script, "begin end.");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.unit, "");
}

TEST(ILParser, UnitsFromIncludePaths) {
    auto root = std::filesystem::temp_directory_path() / "qrep_il_units";
    // Folder "one" stays empty, so finding the unit proves that the search goes on to the next
    // path. create_directories accepts folders that already exist.
    std::filesystem::create_directories(root / "one");
    std::filesystem::create_directories(root / "two");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the build reads it.
    std::ofstream(root / "two" / "u.pas") << "var z: Integer;\nbegin end.";
    TfsScript script;
    // One path has no separator at its end and the other has one; the unit must be found through
    // the second.
    script.IncludePaths = {(root / "one").string(), (root / "two").string() + "/"};
    Result r = Build(script, "uses 'u.pas';\r\nbegin end.");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NE(r.doc.find("<uses unit=\"u.pas\"><program><var pos=\"1:5\"><ident text=\"z\""), std::string::npos);
    script.Lines = "uses 'missing.pas';\r\nbegin end.";
    TfsILParser p(&script);
    // A unit found in no path raises an exception instead of making BuildIL return false, which is
    // why the parser is called directly here.
    EXPECT_THROW(p.BuildIL(), EFOpenError);
    std::filesystem::remove_all(root);
}

TEST(ILParser, BadGrammarsAndLanguagesRaise) {
    TfsScript script;
    // Registering a grammar with an unknown rule raises nothing; the error comes when a script is
    // built with it.
    script.SyntaxType = Lang("<program><nosuchrule/></program>");
    script.Lines = "x";
    TfsILParser p(&script);
    try {
        p.BuildIL();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid language definition");
    }
    TfsILParser q(&script);
    try {
        // An unknown language name raises at once, with the name in the message.
        q.LoadLanguage("Klingon");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Language 'Klingon' not found");
    }
}

TEST(ILParser, DeepNestingIsAnErrorNotACrash) {
    std::string deep = "begin x := " + std::string(100000, '(') + "1" + std::string(100000, ')') + " end.";
    Result r = Build("RiroreVazuru", deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Nesting too deep");
    // Only the line is checked, since the column depends on how deep the parser goes before it
    // gives up.
    EXPECT_EQ(r.position.substr(0, 2), "1:");
    // moderate nesting still parses
    std::string fine = "begin x := " + std::string(100, '(') + "1" + std::string(100, ')') + " end.";
    EXPECT_TRUE(Build("RiroreVazuru", fine).ok);
}

TEST(ILParser, ExponentialBacktrackingIsCut) {
    // Each level tries its whole inner part twice: 2^n element matches.
    std::string lang = Lang(
        "<program><a/></program>"
        "<a><switch><sequence><b/><char text=\"+\"/></sequence><sequence><b/><char text=\"-\"/></sequence><ident/></switch></a>"
        "<b><char text=\"(\"/><a/></b>");
    // With 60 brackets and neither "+" nor "-" after the z, every level would run its inner part
    // twice, about 2^60 attempts. The build has to end with an error instead of running on.
    Result r = Build(lang, std::string(60, '(') + "z");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Source too complex");
    // A small case of the same grammar still matches: z is the ident, the inner level fails on "+"
    // and takes "-" on its second try, and the outer level takes "+".
    EXPECT_TRUE(Build(lang, "((z - +").ok);
}

TEST(ILParser, SourceLinesEndInCrLfWhateverTheyWereWritten) {
    TfsLines lines;
    // A lone LF, CR LF and a lone CR each end a line, which makes 4 lines, and the last one gets
    // its line end as well.
    lines = "a\nb\r\nc\rd";
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Text(), "a\r\nb\r\nc\r\nd\r\n");
    lines = "x\r\n";
    // A line end at the very end closes the line and does not open another, empty one.
    EXPECT_EQ(lines.Count(), 1);
    lines = "";
    EXPECT_EQ(lines.Text(), "");
    // so line ends count as tokens in ZezorAzudav even when written as LF only
    Result r = Build("ZezorAzudav", "x = 1\ny = 2\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NE(r.doc.find("<assignstmt pos=\"2:1\">"), std::string::npos);
}

TEST(ILParser, ParsesOnSeveralThreadsAtOnce) {
    const std::pair<const char*, const char*> sources[] = {
        {"RiroreVazuru", "var i: Integer;\nbegin for i := 1 to 3 do x := x + i end."},
        {"R++Edizor", "int i;\n{ for (i = 0; i < 3; i++) x += i; }"},
        {"ZezorAzudav", "For i = 1 To 3\n x = x + i\nNext\n"},
        {"JScript", "for (var i = 0; i < 3; i++) x += i;"},
    };
    std::vector<std::string> expected;
    // The expected documents are built on one thread first, so the parallel runs are compared with
    // undisturbed results.
    for (auto [lang, src] : sources) expected.push_back(Build(lang, src).doc);
    // The size is fixed before any thread starts, and each thread writes only its own element, so
    // the vector needs no lock.
    std::vector<std::string> got(16);
    std::vector<std::thread> threads;
    // Sixteen threads over four sources put four threads on each language. The index is captured
    // by value because the loop goes on changing it.
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) got[t] = Build(sources[t % 4].first, sources[t % 4].second).doc;
        });
    for (auto& t : threads) t.join();
    for (size_t t = 0; t < got.size(); ++t) {
        // A failed build gives an empty document, and two empty ones would compare equal, so this
        // check is needed beside the next.
        EXPECT_FALSE(expected[t % 4].empty());
        EXPECT_EQ(got[t], expected[t % 4]);
    }
}

TEST(LanguageRegistry, BuiltinsFirstReplaceInPlaceAndHiddenNames) {
    std::vector<AnsiString> list;
    LanguageList(list);
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(std::vector<AnsiString>(list.begin(), list.begin() + 4),
              (std::vector<AnsiString>{"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"}));
    // Names that begin with "@" can be registered and used but are not listed; Lang relies on
    // this.
    for (const AnsiString& n : list) EXPECT_NE(n[0], '@');
    // Registering the name again in another case replaces the text and keeps one entry under the
    // first spelling. Neither text is a grammar, which shows that registering stores it without
    // parsing.
    RegisterLanguage("Reg-Test", "one");
    RegisterLanguage("REG-TEST", "two");
    EXPECT_EQ(LanguageGrammar("reg-test"), "two");
    LanguageList(list);
    EXPECT_EQ(std::count(list.begin(), list.end(), "Reg-Test"), 1);
    EXPECT_THROW(LanguageGrammar("@none"), Exception);
}

TEST(ILParser, ReplacingAGrammarTakesEffect) {
    RegisterLanguage("@swap", Grammar("<program><ident add=\"a\"/></program>"));
    EXPECT_EQ(Build("@swap", "x").doc, "<program><a text=\"x\" pos=\"1:2\"/>" + kTypes + "</program>");
    // The same name now has another rule, so the next build must give b; anything kept from the
    // first grammar would still give a.
    RegisterLanguage("@swap", Grammar("<program><ident add=\"b\"/></program>"));
    EXPECT_EQ(Build("@swap", "x").doc, "<program><b text=\"x\" pos=\"1:2\"/>" + kTypes + "</program>");
}
}  // namespace
