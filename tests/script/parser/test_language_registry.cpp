// The four built-in grammars as registered texts, and the helper the
// per-language tables use to turn a source into a comparable tree.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/parser/fs_xml.h"
#include "script/parser/il_parser.h"
#include "script/parser/language_registry.h"
#include "script/runtime/script.h"
#include "tests/script/parser/language_cases.h"

namespace qrep_langtest {

namespace {
// Appends one item and, by recursion, its children to out, so a caller can render several items
// into the same string. At most one value follows the name: text wins over type, and type over
// unit. A var with one ident child a comes out as var(ident:a).
void Render(const TfsXMLItem& item, bool positions, std::string& out) {
    out += item.Name();
    // The test is whether the property exists, not whether it holds anything. An item with an
    // empty text therefore still gets its colon, which is why do loops show "inverse:" in the
    // expected trees.
    if (item.HasProp("text"))
        out += ":" + item.Prop("text");
    else if (item.HasProp("type"))
        out += ":" + item.Prop("type");  // a types entry
    else if (item.HasProp("unit"))
        out += ":" + item.Prop("unit");
    // Items without a pos print no position even when positions are asked for. With both ends
    // present the form is expr@1:9-1:20.
    if (positions && item.HasProp("pos")) {
        out += "@" + item.Prop("pos");
        if (item.HasProp("pos1")) out += "-" + item.Prop("pos1");
    }
    // Returning here keeps childless items free of "()", so an empty block reads compoundstmt.
    if (item.Count() == 0) return;
    out += "(";
    for (int i = 0; i < item.Count(); ++i) {
        if (i) out += " ";
        Render(*item.Items(i), positions, out);
    }
    out += ")";
}
}  // namespace

// Parses source with the named grammar and returns one comparable string. A leading "!" marks a
// parse error and a leading "?" a document of unexpected shape; in both cases types is left as it
// was. Script and parser are local, so no state passes from one call to the next.
std::string BuildTree(const char* language, const std::string& source, bool positions,
                      const TfsGetUnitEvent& units, std::string* types) {
    TfsScript script;
    script.SyntaxType = language;
    script.Lines = source;
    // The callback has to be in place before BuildIL, since used units are fetched while the
    // source is parsed.
    script.OnGetUnit = units;
    TfsILParser parser(&script);
    if (!parser.BuildIL()) {
        std::string err = "! " + script.ErrorMessage + " @ " + script.ErrorPosition;
        // The unit name is added only when the error lies in a used unit; an error in the main
        // source ends with its position.
        if (!script.ErrorUnitName.empty()) err += " in " + script.ErrorUnitName;
        return err;
    }
    const TfsXMLItem* root = parser.ILDocument().Root();
    if (root->Name() != "program") return "? root " + root->Name();
    // The loop below drops the last child without looking at it, so this check makes sure that it
    // is the types item and not a piece of the program.
    if (root->Count() == 0 || root->Items(root->Count() - 1)->Name() != "types") return "? no types last";
    std::string out;
    // Top-level items are joined by a blank with no outer brackets, so a declaration and a block
    // give "var(...) compoundstmt".
    for (int i = 0; i + 1 < root->Count(); ++i) {
        if (i) out += " ";
        Render(*root->Items(i), positions, out);
    }
    if (types) {
        types->clear();
        Render(*root->Items(root->Count() - 1), false, *types);
    }
    return out;
}

}  // namespace qrep_langtest

namespace {

// What the tests expect of one built-in grammar. Types lists the bare entry names in the grammar
// text, without the types they stand for.
struct TBuiltin {
    const char* Name;
    std::string File;
    int Keywords;
    const char* Types;
};

// The compiled-in grammar texts with what each must hold.
std::vector<TBuiltin> Builtins() {
    const std::vector<TBuiltinLanguage>& l = BuiltinLanguages();
    return {
        {"RiroreVazuru", std::string(l.at(0).Grammar), 40, "types"},
        {"R++Edizor", std::string(l.at(1).Grammar), 19, "types(int long void bool float)"},
        {"ZezorAzudav", std::string(l.at(2).Grammar), 40, "types(decimal)"},
        {"JScript", std::string(l.at(3).Grammar), 22, "types"},
    };
}

// Element names that have a meaning of their own inside a rule. Any other name found there is
// taken as a reference to a rule, so a new kind of group or token must be added here.
const std::set<std::string> kGroupOrToken = {"char",     "keyword", "ident",    "number",         "string",
                                             "frstring", "eol",     "sequence", "switch",         "optionalswitch",
                                             "loop",     "optionalloop", "optional"};

TEST(BuiltinLanguages, RegisteredFirstInFixedOrder) {
    std::vector<AnsiString> list;
    LanguageList(list);
    // Stops the test on a shorter list, because begin() + 4 below would run past its end. Further
    // languages may follow the four.
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(std::vector<AnsiString>(list.begin(), list.begin() + 4),
              (std::vector<AnsiString>{"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"}));
    for (const TBuiltin& b : Builtins()) {
        EXPECT_EQ(LanguageGrammar(b.Name), b.File) << b.Name;
        // Lookup by name must ignore letter case.
        EXPECT_EQ(LanguageGrammar(AnsiLowerCase(b.Name)), b.File) << b.Name;
    }
}

// Every reference names a rule and every err an error text: a typo in a
// grammar would otherwise only show as "Invalid language definition" or a
// silently empty message on some rare input.
TEST(BuiltinLanguages, GrammarTextsAreSingleLineAndConsistent) {
    for (const TBuiltin& b : Builtins()) {
        SCOPED_TRACE(b.Name);
        const std::string& text = b.File;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><language text=\"", 0), 0u);
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
        EXPECT_EQ(text.find("> <"), std::string::npos);
        // The closing tag is 11 characters long.
        EXPECT_EQ(text.substr(text.size() - 11), "</language>");

        TfsXMLDocument doc;
        doc.LoadFromString(text);
        const TfsXMLItem* root = doc.Root();
        ASSERT_EQ(root->Name(), "language");
        EXPECT_EQ(root->Prop("text"), b.Name);
        // Three fixed sections come first, and at least one further rule must follow them. Being
        // fatal, the check also guards the indexed reads below.
        ASSERT_GE(root->Count(), 4);
        EXPECT_EQ(root->Items(0)->Name(), "parser");
        EXPECT_EQ(root->Items(1)->Name(), "types");
        EXPECT_EQ(root->Items(2)->Name(), "empty");
        EXPECT_EQ(root->Items(2)->Count(), 0);

        std::string types;
        const TfsXMLItem* typesItem = root->Items(1);
        types = "types";
        // The first entry opens the bracket and later ones add a blank: int and long give
        // "types(int long", closed on the next line.
        for (int i = 0; i < typesItem->Count(); ++i) types += (i ? " " : "(") + typesItem->Items(i)->Name();
        if (typesItem->Count()) types += ")";
        EXPECT_EQ(types, b.Types);

        const TfsXMLItem* parser = root->Items(0);
        int kw = parser->Find("keywords");
        ASSERT_GE(kw, 0);
        EXPECT_EQ(parser->Items(kw)->Count(), b.Keywords);
        int er = parser->Find("errors");
        ASSERT_GE(er, 0);
        std::set<std::string> errors;
        for (int i = 0; i < parser->Items(er)->Count(); ++i) {
            const TfsXMLItem* e = parser->Items(er)->Items(i);
            EXPECT_FALSE(e->Prop("text").empty()) << e->Name();
            errors.insert(e->Name());
        }

        std::set<std::string> rules;
        // Starting at 2 skips parser and types, while empty counts as a rule that others may refer
        // to. A failed insert means that a second rule has the same name.
        for (int i = 2; i < root->Count(); ++i)
            EXPECT_TRUE(rules.insert(root->Items(i)->Name()).second) << "rule twice: " << root->Items(i)->Name();
        EXPECT_TRUE(rules.count("program"));

        // Walks all rule trees with an explicit stack. The visiting order does not matter, because
        // the rule and error names were collected in full beforehand.
        std::vector<const TfsXMLItem*> stack;
        for (int i = 2; i < root->Count(); ++i) stack.push_back(root->Items(i));
        while (!stack.empty()) {
            const TfsXMLItem* e = stack.back();
            stack.pop_back();
            // A direct child of the root is a definition, so its name is not checked as a
            // reference; its err property still is.
            bool isRule = e->Parent() == root;
            if (!isRule && !kGroupOrToken.count(e->Name())) {
                EXPECT_TRUE(rules.count(e->Name())) << "no rule " << e->Name();
            }
            if (e->HasProp("err")) {
                EXPECT_TRUE(errors.count(e->Prop("err"))) << "no error " << e->Prop("err");
            }
            for (int i = 0; i < e->Count(); ++i) stack.push_back(e->Items(i));
        }
    }
}

// The intermediate document keeps each type entry with its target, so int turns into int:integer
// through the type branch of Render. The sources are minimal programs without units, which is why
// an empty callback will do.
TEST(BuiltinLanguages, IntermediateDocumentEndsWithTypesCopy) {
    const std::map<std::string, std::string> sources = {
        {"RiroreVazuru", "begin end."}, {"R++Edizor", "{}"}, {"ZezorAzudav", "x = 1"}, {"JScript", ""}};
    const std::map<std::string, std::string> copies = {
        {"RiroreVazuru", "types"},
        {"R++Edizor", "types(int:integer long:integer void:integer bool:boolean float:extended)"},
        {"ZezorAzudav", "types(decimal:extended)"},
        {"JScript", "types"}};
    for (const TBuiltin& b : Builtins()) {
        std::string types;
        std::string tree = qrep_langtest::BuildTree(b.Name, sources.at(b.Name), false, {}, &types);
        // Only "!" is looked for here. A "?" result leaves types empty and so fails the comparison
        // that follows.
        EXPECT_EQ(tree.rfind("!", 0), std::string::npos) << b.Name << ": " << tree;
        EXPECT_EQ(types, copies.at(b.Name)) << b.Name;
    }
}

// Only the two Pascal- and C-like languages insist on declared variables.
TEST(BuiltinLanguages, DeclareVarsSetting) {
    const std::map<std::string, bool> expected = {
        {"RiroreVazuru", true}, {"R++Edizor", true}, {"ZezorAzudav", false}, {"JScript", false}};
    for (const auto& [name, declare] : expected) {
        // A fresh script and parser for each language keep the setting of one grammar from
        // carrying over to the next. Loading the grammar is enough; nothing is parsed.
        TfsScript script;
        TfsILParser parser(&script);
        parser.LoadLanguage(name);
        EXPECT_EQ(parser.DeclareVars(), declare) << name;
    }
}

}  // namespace
