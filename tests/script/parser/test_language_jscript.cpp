// JScript sources and the intermediate trees (or first errors) they give.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/runtime/script.h"
#include "tests/script/parser/language_cases.h"

namespace {

using qrep_langtest::TCase;

// Each row pairs a source with the text BuildTree gives for it: the rendered tree, or "! message @
// line:column" for the first error. Rows ending in true with a tree show how positions count. A
// leaf carries the column just after its token, so i in column 5 of the first source gives
// ident:i@1:6, while dsgn, expr and statement nodes carry the column where they start, and expr
// adds its end, as in 1:9-1:20. Errors point at the start of the text that did not fit. When a
// one-line source stops too early, as "{ a();" does, that point is 2:1.
const TCase kCases[] = {
    {"var i = 2 * (i + 1);\nf(i);",
     "compoundstmt@1:1(var@1:5(ident:i@1:6 init@1:7(expr@1:9-1:20(number:2@1:10 op:*@1:12 op:(@1:14 "
     "expr@1:14-1:19(dsgn@1:14(node:i@1:15) op:+@1:17 number:1@1:19) op:)@1:20))) "
     "callstmt@2:1(dsgn@2:1(node:f@2:2 expr@2:3-2:4(dsgn@2:3(node:i@2:4)))))",
     true},
    {"", "compoundstmt"},

    // Declarations.
    {"var a, b[3, 2], c = \"s\"; function f(x, &y) { return x + y; } function g() { }",
     "compoundstmt(var(ident:a) var(ident:b array(dim(expr(number:3)) dim(expr(number:2)))) "
     "var(ident:c init(expr(string:'s'))) function(name:f parameters(var(ident:x) var(varparam:& ident:y)) "
     "compoundstmt(return(expr(dsgn(node:x) op:+ dsgn(node:y))))) function(name:g parameters compoundstmt))"},

    // Statements.
    {"if (a) b = 1; else { c(); } if (a) {}",
     "compoundstmt(ifstmt(expr(dsgn(node:a)) thenstmt(assignstmt(dsgn(node:b) expr(number:1))) "
     "elsestmt(compoundstmt(callstmt(dsgn(node:c))))) ifstmt(expr(dsgn(node:a)) thenstmt(compoundstmt)))"},
    {"switch (x) { case 1, 2..3: y = 1; case 4: {} default: z(); }",
     "compoundstmt(casestmt(expr(dsgn(node:x)) caseselector(set(expr(number:1) expr(number:2) range:. "
     "expr(number:3)) assignstmt(dsgn(node:y) expr(number:1))) caseselector(set(expr(number:4)) compoundstmt) "
     "callstmt(dsgn(node:z))))"},
    {"do x++; while (x < 3); while (a) a--;",
     "compoundstmt(repeatstmt(callstmt(dsgn(node:x) modificator:+) expr(dsgn(node:x) op:< number:3) inverse:) "
     "whilestmt(expr(dsgn(node:a)) callstmt(dsgn(node:a) modificator:-)))"},
    {"for (i = 0; i < 10; i += 1) {} for (var j = 0; j; j++) k(); for (; a; ) {}",
     "compoundstmt(cppforstmt(assignstmt(dsgn(node:i) expr(number:0)) expr(dsgn(node:i) op:< number:10) "
     "assignstmt(dsgn(node:i) modificator:+ expr(number:1)) compoundstmt) cppforstmt(var(ident:j "
     "init(expr(number:0))) expr(dsgn(node:j)) callstmt(dsgn(node:j) modificator:+) callstmt(dsgn(node:k))) "
     "cppforstmt(empty expr(dsgn(node:a)) empty compoundstmt))"},
    {"try { a(); } finally { b(); } try c(); except d();\nwith (p.q) r = 1; delete p; break; continue; return",
     "compoundstmt(trystmt(compoundstmt(callstmt(dsgn(node:a))) finallystmt(compoundstmt(callstmt(dsgn(node:b))))) "
     "trystmt(callstmt(dsgn(node:c)) exceptstmt(callstmt(dsgn(node:d)))) with(dsgn(node:p node:q) "
     "assignstmt(dsgn(node:r) expr(number:1))) delete(dsgn(node:p)) break continue return)"},
    {"x = 1; x -= 2; x *= 3; x /= 4; WHILE (a) {}",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:1)) assignstmt(dsgn(node:x) modificator:- expr(number:2)) "
     "assignstmt(dsgn(node:x) modificator:* expr(number:3)) assignstmt(dsgn(node:x) modificator:/ expr(number:4)) "
     "whilestmt(expr(dsgn(node:a)) compoundstmt))"},
    // Text that is no statement ends the statement loop and is an error.
    {"a(); ) b();", "! Statement expected @ 1:6"},

    // Expressions.
    {"x = a >= b <= c > d < e == f != g in h is i;",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:>= dsgn(node:b) op:<= dsgn(node:c) op:> "
     "dsgn(node:d) op:< dsgn(node:e) op:= dsgn(node:f) op:<> dsgn(node:g) op:in dsgn(node:h) op:is dsgn(node:i))))"},
    {"x = -a + b - c || d ^ e * f / g div h % i && j << k >> l;",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:unminus dsgn(node:a) op:+ dsgn(node:b) op:- dsgn(node:c) "
     "op:or dsgn(node:d) op:xor dsgn(node:e) op:* dsgn(node:f) op:/ dsgn(node:g) op:div dsgn(node:h) op:mod "
     "dsgn(node:i) op:and dsgn(node:j) op:shl dsgn(node:k) op:shr dsgn(node:l))))"},
    {"x = !a && !(b); y = [1, 2..3]; z = new T(1); w = <a.b>; v = &a.b[1, 2][3](4);",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:not dsgn(node:a) op:and op:not op:( expr(dsgn(node:b)) op:))) "
     "assignstmt(dsgn(node:y) expr(set(expr(number:1) expr(number:2) range:. expr(number:3)))) "
     "assignstmt(dsgn(node:z) expr(new(dsgn(node:T expr(number:1))))) "
     "assignstmt(dsgn(node:w) expr(dsgn(node:Get expr(string:'a.b')))) "
     "assignstmt(dsgn(node:v) expr(dsgn(addr:& node:a node:b node:[ expr(number:1) expr(number:2) node:[ "
     "expr(number:3) expr(number:4)))))"},
    {"x = 0x1F + 1.5 + 2e3 + \"a\\\"b\\n\" + \"\\x41\";",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:$1F op:+ number:1.5 op:+ number:2e3 op:+ string:'a\"b\n' "
     "op:+ string:'A')))"},
    {"// one\n/* two\n */ a(); // three", "compoundstmt(callstmt(dsgn(node:a)))"},

    // Every error text the grammar has, at its position.
    {"import x;", "! Identifier expected @ 1:8", true},
    {"x = ;", "! Expression expected @ 1:5", true},
    {"function () {}", "! Expression expected @ 1:10"},
    {"var a[];", "! Expression expected @ 1:7"},
    {"delete 1;", "! Expression expected @ 1:8"},
    {"with (1) a();", "! Expression expected @ 1:7"},
    {"if () a();", "! Expression expected @ 1:5"},
    {"x = a[];", "! Expression expected @ 1:7"},
    {"for (;;) a();", "! Expression expected @ 1:7"},
    {"switch (x) { case 1 a(); }", "! ':' expected @ 1:21"},
    {"switch (x) { case 1: a(); default a(); }", "! ':' expected @ 1:35"},
    {"do a(); while (b) c();", "! ';' expected @ 1:19"},
    {"for (i = 0) a();", "! ';' expected @ 1:11"},
    {"for (i = 0; i) a();", "! ';' expected @ 1:14"},
    {"x = (1;", "! ')' expected @ 1:7"},
    {"if (a b();", "! ')' expected @ 1:7"},
    {"function f(a {}", "! ')' expected @ 1:14"},
    {"with (a b();", "! ')' expected @ 1:9"},
    {"x = f(1;", "! ')' expected @ 1:8"},
    {"do a(); while (b;", "! ')' expected @ 1:17"},
    {"x = a[1;", "! ']' expected @ 1:8"},
    {"x = [1;", "! ']' expected @ 1:7"},
    {"var a[1;", "! ']' expected @ 1:8"},
    {"switch (x) case 1: a();", "! '{' expected @ 1:12"},
    {"{ a();", "! '}' expected @ 2:1"},
    {"switch (x) { case 1: a(); )", "! '}' expected @ 1:27"},
    {"if a;", "! '(' expected @ 1:4"},
    {"while a;", "! '(' expected @ 1:7"},
    {"switch x {}", "! '(' expected @ 1:8"},
    {"do a(); while b;", "! '(' expected @ 1:15"},
    {"for i;", "! '(' expected @ 1:5"},
    {"do a(); until (b);", "! 'WHILE' expected @ 1:9"},
    {"try a(); b();", "! 'FINALLY' or 'EXCEPT' expected @ 1:10"},
    {"x = <a];", "! '>' expected @ 1:7"},
};

// The grammar is picked by its registered name, so "JScript" has to stay the same as the name the
// registry test expects in fourth place. The table goes through in one call, which makes a new row
// enough to add a case.
TEST(LanguageJScript, SourcesGiveTheirTrees) {
    qrep_langtest::ExpectTrees("JScript", kCases);
}

// An imported unit shows up as a uses item that holds the unit's whole program. A JScript program
// is a single compoundstmt, so the uses item stands inside that block, ahead of the assignment; in
// the RiroreVazuru and R++Edizor trees it stands before the block instead.
TEST(LanguageJScript, ImportedUnits) {
    const std::map<std::string, std::string> units = {{"u.js", "var u = 1;"}, {"bad.js", "\nu = ;"}};
    // The callback hands over the unit's text through its last parameter. It captures the map by
    // reference, so the map must outlive each BuildTree call that uses it. A name that is not in
    // the map makes at() throw std::out_of_range, so a mistyped unit name fails the test loudly
    // instead of parsing an empty text.
    TfsGetUnitEvent get = [&](TfsScript*, const AnsiString& name, AnsiString& text) { text = units.at(name); };
    // The unit's program ends with its own types item, and it stays visible here because BuildTree
    // leaves out only the types item of the outermost program. The final nullptr means that outer
    // item is not asked for either.
    EXPECT_EQ(qrep_langtest::BuildTree("JScript", "import \"u.js\"; x = u;", false, get, nullptr),
              "compoundstmt(uses:u.js(program(compoundstmt(var(ident:u init(expr(number:1)))) types)) "
              "assignstmt(dsgn(node:x) expr(dsgn(node:u))))");
    // In "u = ;" the semicolon stands in column 5, where an expression should start, and the
    // leading line break makes that 2:5 within bad.js. The position belongs to the unit's own
    // text, and the result is the error alone, with nothing of the good u.js that follows in the
    // list.
    EXPECT_EQ(qrep_langtest::BuildTree("JScript", "import \"bad.js\", \"u.js\";", false, get, nullptr),
              "! Expression expected @ 2:5 in bad.js");
}

}  // namespace
