// R++Edizor sources and the intermediate trees (or first errors) they give.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/runtime/script.h"
#include "tests/script/parser/language_cases.h"

namespace {

using qrep_langtest::TCase;

// Several rows differ from their JScript twins. Keywords are matched by case, so "{ If (a) b; }"
// reads as a call If(a), and the missing semicolon is reported at b in column 10. The first and
// last clauses of a for loop are wrapped in a compoundstmt, even when empty. Neighbouring index
// brackets are merged: &a.b[1][2, 3](4) has one "node:[" followed by four expressions, where
// JScript starts a new "node:[" for its second bracket. A lone semicolon leaves an empty item, and
// hexadecimal numbers come out in the $ form, 0x1F as $1F.
const TCase kCases[] = {
    // Declarations.
    {"#define N 10\nint x = 1, y[2];\nint f(int a) { return a * N; }\n{ x = f(2); }",
     "const(ident:N expr(number:10)) var(type:int ident:x init(expr(number:1)) ident:y array(dim(expr(number:2)))) "
     "function(type:int name:f parameters(var(type:int ident:a)) compoundstmt(return(expr(dsgn(node:a) op:* "
     "dsgn(node:N))))) compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:f expr(number:2)))))"},
    {"int a[3][2], m[2, 3];\nvoid g(int a, float &b, int c = 1) { }\n{ }",
     "var(type:int ident:a array(dim(expr(number:3)) dim(expr(number:2))) ident:m array(dim(expr(number:2)) "
     "dim(expr(number:3)))) function(type:void name:g parameters(var(type:int ident:a) "
     "var(type:float varparam:& ident:b) var(type:int ident:c init(expr(number:1)))) compoundstmt) compoundstmt"},
    {"void h() { }\n{ int i; bool b = true; }",
     "function(type:void name:h parameters compoundstmt) compoundstmt(var(type:int ident:i) "
     "var(type:bool ident:b init(expr(dsgn(node:true)))))"},

    // Statements.
    {"{\n  x += 1;\n}",
     "compoundstmt@1:1(assignstmt@2:3(dsgn@2:3(node:x@2:4) modificator:+@2:6 expr@2:8-2:9(number:1@2:9)))", true},
    {"{ x = 1; x += 1; x -= 2; x *= 3; x /= 4; x++; x--; f(); ; }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:1)) assignstmt(dsgn(node:x) modificator:+ expr(number:1)) "
     "assignstmt(dsgn(node:x) modificator:- expr(number:2)) assignstmt(dsgn(node:x) modificator:* expr(number:3)) "
     "assignstmt(dsgn(node:x) modificator:/ expr(number:4)) callstmt(dsgn(node:x) modificator:+) "
     "callstmt(dsgn(node:x) modificator:-) callstmt(dsgn(node:f)) empty)"},
    {"{ delete p; return; return x; break; continue; exit; }",
     "compoundstmt(delete(dsgn(node:p)) return return(expr(dsgn(node:x))) break continue exit)"},
    {"{ if (a) b(); else { } if (a) { } }",
     "compoundstmt(ifstmt(expr(dsgn(node:a)) thenstmt(callstmt(dsgn(node:b))) elsestmt(compoundstmt)) "
     "ifstmt(expr(dsgn(node:a)) thenstmt(compoundstmt)))"},
    {"{ switch (x) { case 1, 2..3, a..b: y = 1; case 4: ; default: z(); } }",
     "compoundstmt(casestmt(expr(dsgn(node:x)) caseselector(set(expr(number:1) expr(number:2) range:. "
     "expr(number:3) expr(dsgn(node:a)) range:. expr(dsgn(node:b))) assignstmt(dsgn(node:y) expr(number:1))) "
     "caseselector(set(expr(number:4)) empty) callstmt(dsgn(node:z))))"},
    {"{ do x++; while (x < 3); do { } ; while (a); while (a) a--; }",
     "compoundstmt(repeatstmt(callstmt(dsgn(node:x) modificator:+) expr(dsgn(node:x) op:< number:3) inverse:) "
     "repeatstmt(compoundstmt expr(dsgn(node:a)) inverse:) whilestmt(expr(dsgn(node:a)) "
     "callstmt(dsgn(node:a) modificator:-)))"},
    {"{ for (i = 0, int j = 1; i < 10; i++, j += 2) ; for (; a; ) { } }",
     "compoundstmt(cppforstmt(compoundstmt(assignstmt(dsgn(node:i) expr(number:0)) var(type:int ident:j "
     "init(expr(number:1)))) expr(dsgn(node:i) op:< number:10) compoundstmt(callstmt(dsgn(node:i) modificator:+) "
     "assignstmt(dsgn(node:j) modificator:+ expr(number:2))) empty) cppforstmt(compoundstmt(empty) "
     "expr(dsgn(node:a)) compoundstmt(empty) compoundstmt))"},
    {"{ try { a(); } finally { b(); } try { } except { } }",
     "compoundstmt(trystmt(compoundstmt(callstmt(dsgn(node:a))) finallystmt(compoundstmt(callstmt(dsgn(node:b))))) "
     "trystmt(compoundstmt exceptstmt(compoundstmt)))"},
    // Only lower-case words are keywords.
    {"{ IF(a); Return; }", "compoundstmt(callstmt(dsgn(node:IF expr(dsgn(node:a)))) callstmt(dsgn(node:Return)))"},

    // Expressions.
    {"{ x = a >= b <= c > d < e == f != g in h is i; }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:>= dsgn(node:b) op:<= dsgn(node:c) op:> "
     "dsgn(node:d) op:< dsgn(node:e) op:= dsgn(node:f) op:<> dsgn(node:g) op:in dsgn(node:h) op:is dsgn(node:i))))"},
    {"{ x = -a + b - c || d ^ e * f / g div h % i && j << k >> l; }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:unminus dsgn(node:a) op:+ dsgn(node:b) op:- dsgn(node:c) "
     "op:or dsgn(node:d) op:xor dsgn(node:e) op:* dsgn(node:f) op:/ dsgn(node:g) op:div dsgn(node:h) op:mod "
     "dsgn(node:i) op:and dsgn(node:j) op:shl dsgn(node:k) op:shr dsgn(node:l))))"},
    {"{ x = !a && !(b); y = [1, 2..3]; z = new T(1); w = <a.b>; }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:not dsgn(node:a) op:and op:not op:( expr(dsgn(node:b)) op:))) "
     "assignstmt(dsgn(node:y) expr(set(expr(number:1) expr(number:2) range:. expr(number:3)))) "
     "assignstmt(dsgn(node:z) expr(new(dsgn(node:T expr(number:1))))) "
     "assignstmt(dsgn(node:w) expr(dsgn(node:Get expr(string:'a.b')))))"},
    {"{ x = &a.b[1][2, 3](4).c(); }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(addr:& node:a node:b node:[ expr(number:1) expr(number:2) "
     "expr(number:3) expr(number:4) node:c))))"},
    {"{ x = 0x1F + 1.5 + 2e3 + 7; }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:$1F op:+ number:1.5 op:+ number:2e3 op:+ number:7)))"},
    {"{ x = \"a\\\"b\\n\" + \"\\t\\x41\\\\\" + \"c\"\"d\" + \"e\"#65; }",
     "compoundstmt(assignstmt(dsgn(node:x) expr(string:'a\"b\n' op:+ string:'tA\\' op:+ string:'cd' op:+ "
     "string:'eA')))"},
    {"// one\n/* two\n */ { /* { */ a(); // }\n }", "compoundstmt(callstmt(dsgn(node:a)))"},

    // Every error text the grammar has, at its position.
    {"#include x\n{}", "! Identifier expected @ 1:10", true},
    {"#define 1 2\n{}", "! Identifier expected @ 1:9"},
    {"void f(int) {}\n{}", "! Identifier expected @ 1:11"},
    {"{ x = ; }", "! Expression expected @ 1:7", true},
    {"{ delete 1; }", "! Expression expected @ 1:10"},
    {"{ x = new 1; }", "! Expression expected @ 1:11"},
    {"{ x = a[]; }", "! Expression expected @ 1:9"},
    {"int a[1, ];\n{}", "! Expression expected @ 1:10"},
    // The optional bound still notes its error.
    {"int c[];\n{}", "! Expression expected @ 1:7"},
    {"#define N\n{}", "! Expression expected @ 2:1"},
    {"{ if () ; }", "! Expression expected @ 1:7"},
    {"{ for (; ; ) ; }", "! Expression expected @ 1:10"},
    {"{ switch (x) { case 1 y(); } }", "! ':' expected @ 1:23"},
    {"{ switch (x) { case 1: ; default y(); } }", "! ':' expected @ 1:34"},
    {"{ a() }", "! ';' expected @ 1:7", true},
    {"int x\n{}", "! ';' expected @ 2:1"},
    {"{ do ; while (a) }", "! ';' expected @ 1:18"},
    {"{ for (i = 0) ; }", "! ';' expected @ 1:13"},
    {"{ If (a) b; }", "! ';' expected @ 1:10"},
    {"{ x = (1; }", "! ')' expected @ 1:9"},
    {"{ if (a b; }", "! ')' expected @ 1:9"},
    {"{ x = f(1; }", "! ')' expected @ 1:10"},
    {"void f(int a {}\n{}", "! ')' expected @ 1:14"},
    {"{ x = a[1; }", "! ']' expected @ 1:10"},
    {"{ x = a[1][2; }", "! ']' expected @ 1:13"},
    {"{ x = [1; }", "! ']' expected @ 1:9"},
    {"int a[1;\n{}", "! ']' expected @ 1:8"},
    {"a();", "! '{' expected @ 1:1", true},
    {"{ switch (x) case 1: ; }", "! '{' expected @ 1:14"},
    {"{ a();", "! '}' expected @ 2:1"},
    {"{ switch (x) { case 1: ; ) }", "! '}' expected @ 1:26"},
    {"{ if a; }", "! '(' expected @ 1:6"},
    {"{ while a; }", "! '(' expected @ 1:9"},
    {"{ switch x {} }", "! '(' expected @ 1:10"},
    {"{ do ; while a; }", "! '(' expected @ 1:14"},
    {"{ for i; }", "! '(' expected @ 1:7"},
    {"#DEFINE N 1\n{}", "! 'DEFINE' expected @ 1:2"},
    {"{ do ; until (a); }", "! 'WHILE' expected @ 1:8"},
    {"{ try { } a(); }", "! 'FINALLY' or 'EXCEPT' expected @ 1:11"},
    {"{ x = <a]; }", "! '>' expected @ 1:9"},
};

// The error rows cover each place where a text can be raised, not only each text. When the grammar
// gains a new spot that expects, say, a closing bracket, it needs a row of its own, since the same
// message at another position does not exercise it.
TEST(LanguageRppEdizor, SourcesGiveTheirTrees) {
    // The language is given by its registered name, which has to match the second entry in the
    // registry test exactly in content. Rows with #include are kept out of the table, except for
    // the malformed one, because a valid one needs a unit callback.
    qrep_langtest::ExpectTrees("R++Edizor", kCases);
}

// Covers what the table cannot: #include with a working source of units. One check takes a good
// unit and looks at where its program lands in the tree; the other puts a faulty unit second in a
// list and looks at how its error is reported.
TEST(LanguageRppEdizor, IncludedUnits) {
    // An included text must be a full program, so even u.h, which is there only for its
    // declaration, ends with an empty block. The text of v.h is broken on purpose: the call v
    // lacks its semicolon.
    const std::map<std::string, std::string> units = {{"u.h", "int u;\n{ }"}, {"v.h", "{ v }"}};
    // The map is captured by reference and must outlive the callback. The unit name arrives
    // without its quotes, so the keys are the bare names; a name missing from the map makes at()
    // throw std::out_of_range.
    TfsGetUnitEvent get = [&](TfsScript*, const AnsiString& name, AnsiString& text) { text = units.at(name); };
    // This grammar has type entries of its own, and each included program carries a rendered copy
    // of them. The string must agree with the R++Edizor copy expected in the registry test, so a
    // change to the type entries of the grammar has to be made in both places.
    const std::string types = "types(int:integer long:integer void:integer bool:boolean float:extended)";
    // The list of units ends with the line and needs no semicolon. The uses item stands next to
    // the main block and not inside it, and the types text appears once, for the unit, because
    // BuildTree drops the types item of the main program.
    EXPECT_EQ(qrep_langtest::BuildTree("R++Edizor", "#include \"u.h\"\n{ }", false, get, nullptr),
              "uses:u.h(program(var(type:int ident:u) compoundstmt " + types + ")) compoundstmt");
    // The valid u.h comes first and does not hide the fault in v.h. In "{ v }" the closing brace
    // stands in column 5, where the semicolon is wanted, so the error is 1:5 in v.h. Nothing of
    // the tree built from u.h is returned with it.
    EXPECT_EQ(qrep_langtest::BuildTree("R++Edizor", "#include \"u.h\", \"v.h\"\n{ }", false, get, nullptr),
              "! ';' expected @ 1:5 in v.h");
}

}  // namespace
