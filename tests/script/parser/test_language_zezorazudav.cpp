// ZezorAzudav sources and the intermediate trees (or first errors) they give.
// Line ends are significant: every source line ends with CR LF.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/runtime/script.h"
#include "tests/script/parser/language_cases.h"

namespace {

using qrep_langtest::TCase;

// Checks what the ZezorAzudav grammar makes of short programs. Each row pairs a source with the
// tree it should give or, after "!", an error message and its line:column, so accepted and
// rejected text share one table. A single helper call runs the table, while imports are tested on
// their own because they also need a callback that supplies unit text. The first row, whose third
// value is true, spells out positions, which the other trees leave out. A leaf's position lies
// just past its token: x starts at 1:1 but gives node:x@1:2, while an expr shows start and end,
// 1:5-1:6 for the 1.
const TCase kCases[] = {
    {"x = 1\n  y(2)\n",
     "compoundstmt@1:1(assignstmt@1:1(dsgn@1:1(node:x@1:2) expr@1:5-1:6(number:1@1:6)) "
     "callstmt@2:3(dsgn@2:3(node:y@2:4 expr@2:5-2:6(number:2@2:6))))",
     true},

    // Declarations.
    {"Dim a, b[3, 2] As Integer = 5, c As decimal\n",
     "compoundstmt(var(ident:a) var(ident:b array(dim(expr(number:3)) dim(expr(number:2))) type:Integer "
     "init(expr(number:5))) var(ident:c type:decimal))"},
    {"Sub P(ByRef a, ByVal b As Integer, c = 1)\n  Exit\nEnd Sub\nFunction F(x) As Integer\n  Return x * 2\n"
     "End Function\nsub Q\nend sub\n",
     "compoundstmt(procedure(name:P parameters(varparams var(ident:a) var(ident:b type:Integer) "
     "var(ident:c init(expr(number:1)))) compoundstmt(exit) exit) function(name:F parameters(var(ident:x)) "
     "type:Integer compoundstmt(return(expr(dsgn(node:x) op:* number:2))) exit) procedure(name:Q exit))"},

    // Statements.
    {"If a Then b = 1\nIf a Then b : c\n",
     "compoundstmt(ifstmt(expr(dsgn(node:a)) thenstmt(assignstmt(dsgn(node:b) expr(number:1)))) "
     "ifstmt(expr(dsgn(node:a)) thenstmt(callstmt(dsgn(node:b)) callstmt(dsgn(node:c)))))"},
    {"If a Then\n  b\nElseIf c Then\n  d\nElse\n  e\nEnd If\nIf a Then\nEnd If\n",
     "compoundstmt(ifstmt(expr(dsgn(node:a)) thenstmt(compoundstmt(callstmt(dsgn(node:b)))) "
     "elsestmt(ifstmt(expr(dsgn(node:c)) thenstmt(compoundstmt(callstmt(dsgn(node:d)))) "
     "elsestmt(compoundstmt(callstmt(dsgn(node:e))))))) ifstmt(expr(dsgn(node:a))))"},
    {"Select Case x\nCase 1, 2..3:\n  y = 1\nCase 4 : z\nCase Else :\n  w\nEnd Select\n",
     "compoundstmt(casestmt(expr(dsgn(node:x)) caseselector(set(expr(number:1) expr(number:2) range:. "
     "expr(number:3)) compoundstmt(assignstmt(dsgn(node:y) expr(number:1)))) caseselector(set(expr(number:4)) "
     "compoundstmt(callstmt(dsgn(node:z)))) compoundstmt(callstmt(dsgn(node:w)))))"},
    {"Do\n  a\nLoop Until b\nDo\nLoop While c\n",
     "compoundstmt(repeatstmt(compoundstmt(callstmt(dsgn(node:a))) expr(dsgn(node:b))) "
     "repeatstmt(compoundstmt expr(dsgn(node:c)) inverse:))"},
    {"While a < 3\n  a = a + 1\nWend\nFor i = 1 To 10 Step 2\n  Continue\nNext\nFor j = 0 To n\nNext\n",
     "compoundstmt(whilestmt(expr(dsgn(node:a) op:< number:3) compoundstmt(assignstmt(dsgn(node:a) "
     "expr(dsgn(node:a) op:+ number:1)))) vbforstmt(ident:i expr(number:1) expr(number:10) expr(number:2) "
     "compoundstmt(continue)) vbforstmt(ident:j expr(number:0) expr(dsgn(node:n))))"},
    {"Try\n  a\nCatch\n  b\nEnd Try\nTry\nFinally\nEnd Try\nWith p.q\n  r = 1\nEnd With\n",
     "compoundstmt(trystmt(compoundstmt(callstmt(dsgn(node:a))) exceptstmt(compoundstmt(callstmt(dsgn(node:b))))) "
     "trystmt(compoundstmt finallystmt(compoundstmt)) with(dsgn(node:p node:q) compoundstmt(assignstmt(dsgn(node:r) "
     "expr(number:1)))))"},
    {"Set a = New T(1) : Delete a : Break : Return\n\nx += 1 : x -= 1 : x *= 2 : x /= 2 : x++ : x--\n",
     "compoundstmt(assignstmt(assignstmt(dsgn(node:a) expr(new(dsgn(node:T expr(number:1)))))) delete(dsgn(node:a)) "
     "break return assignstmt(dsgn(node:x) modificator:+ expr(number:1)) assignstmt(dsgn(node:x) modificator:- "
     "expr(number:1)) assignstmt(dsgn(node:x) modificator:* expr(number:2)) assignstmt(dsgn(node:x) "
     "modificator:/ expr(number:2)) callstmt(dsgn(node:x) modificator:+) callstmt(dsgn(node:x) modificator:-))"},
    // A line that is no statement ends the statement loop; the text left
    // unread is an error where it starts, not a silently shorter program.
    {"x = 1\n)\ny = 2\n", "! Statement expected @ 2:1"},
    // A missing name is marked term: the statement loop forgets that error,
    // and the unread rest is reported instead.
    {"x = 1\nDim 1\ny = 2\n", "! Statement expected @ 2:1"},

    // Expressions.
    {"x = a >= b <> c <= d > e < f = g In h Is i\n",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:>= dsgn(node:b) op:<> dsgn(node:c) op:<= "
     "dsgn(node:d) op:> dsgn(node:e) op:< dsgn(node:f) op:= dsgn(node:g) op:in dsgn(node:h) op:is dsgn(node:i))))"},
    {"x = -a + b - c & d Or e Xor f * g / h \\ i Mod j And k\n",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:unminus dsgn(node:a) op:+ dsgn(node:b) op:- dsgn(node:c) "
     "op:strcat dsgn(node:d) op:or dsgn(node:e) op:xor dsgn(node:f) op:* dsgn(node:g) op:/ dsgn(node:h) op:div "
     "dsgn(node:i) op:mod dsgn(node:j) op:and dsgn(node:k))))"},
    {"x = Not a And Not (b) : y = [1, 2] : z = AddressOf f.g(1)[2] : w = <a>\n",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:not dsgn(node:a) op:and op:not op:( expr(dsgn(node:b)) op:))) "
     "assignstmt(dsgn(node:y) expr(set(expr(number:1) expr(number:2)))) assignstmt(dsgn(node:z) "
     "expr(dsgn(addr:AddressOf node:f node:g expr(number:1) node:[ expr(number:2)))) assignstmt(dsgn(node:w) "
     "expr(dsgn(node:Get expr(string:'a')))))"},
    {"x = 0x1F + 1.5e2 + \"a\"\"b\" + \"c\"#65\n",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:$1F op:+ number:1.5e2 op:+ string:'a\"b' op:+ "
     "string:'cA')))"},
    // Comments, continuation lines and blank lines.
    {"' comment\nx = 1 _\n  + /\\ note /\\ 2 ' trailing\nrem another\n\ny = 2 rem end\n",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:1 op:+ number:2)) assignstmt(dsgn(node:y) expr(number:2)))"},

    // Every error text the grammar has, at its position.
    {"Dim 1\n", "! Identifier expected @ 1:5", true},
    {"Imports x\n", "! Identifier expected @ 1:9"},
    {"Dim a As 1\n", "! Identifier expected @ 1:10"},
    {"For 1 = 1 To 2\nNext\n", "! Identifier expected @ 1:5"},
    {"Sub ()\nEnd Sub\n", "! Identifier expected @ 1:5"},
    {"Function ()\nEnd Function\n", "! Identifier expected @ 1:10"},
    {"x =\n", "! Expression expected @ 1:4", true},
    {"If Then\n", "! Expression expected @ 1:4"},
    {"x = a[]\n", "! Expression expected @ 1:7"},
    {"Set 1\n", "! Expression expected @ 1:5"},
    {"Delete 1\n", "! Expression expected @ 1:8"},
    {"x = New 1\n", "! Expression expected @ 1:9"},
    {"Do\nLoop Until\n", "! Expression expected @ 2:11"},
    {"x = 1 2\n", "! End of line expected @ 1:7", true},
    {"If a Then b Else c\n", "! End of line expected @ 1:13"},
    {"Select Case x\nCase 1\n  y\nEnd Select\n", "! ':' expected @ 2:7"},
    {"Select Case x\nCase 1: y\nCase Else\nEnd Select\n", "! ':' expected @ 3:10"},
    {"x = (1\n", "! ')' expected @ 1:7"},
    {"Sub P(a\nEnd Sub\n", "! ')' expected @ 1:8"},
    {"x = a[1\n", "! ']' expected @ 1:8"},
    {"Dim a[1\n", "! ']' expected @ 1:8"},
    {"For i 1 To 2\nNext\n", "! '=' expected @ 1:7"},
    {"For i = 1 2\nNext\n", "! 'TO' expected @ 1:11"},
    {"If a Then\n  b\n", "! 'END' expected @ 3:1"},
    {"If a b\n", "! 'THEN' expected @ 1:6"},
    {"If a Then\nElseIf b c\nEnd If\n", "! 'THEN' expected @ 2:10"},
    {"Do\nLoop x\n", "! 'WHILE' expected @ 2:6"},
    {"Select x\n", "! 'CASE' expected @ 1:8"},
    {"Select Case x\nCase 1: y\nEnd Case\n", "! 'SELECT' expected @ 3:5"},
    {"Try\n  a\nEnd Try\n", "! 'FINALLY' or 'CATCH' expected @ 3:1"},
    {"x = <a]\n", "! '>' expected @ 1:7"},
    {"While a\n  b\nEnd\n", "! 'WEND' expected @ 3:1"},
    {"For i = 1 To 2\nEnd\n", "! 'NEXT' expected @ 2:1"},
    {"With a\n  b\nEnd Sub\n", "! 'WITH' expected @ 3:5"},
    {"Try\nCatch\nEnd Sub\n", "! 'TRY' expected @ 3:5"},
    {"Sub P\nEnd Function\n", "! 'SUB' expected @ 2:5"},
    {"Function F\nEnd Sub\n", "! 'FUNCTION' expected @ 2:5"},
    {"Select Case x\nCase 1: y\nCase )\nEnd Select\n", "! 'ELSE' expected @ 3:6"},
    {"If a Then\nEnd Sub\n", "! 'IF' expected @ 2:5"},
};

// Hands over the whole table at once, so a new row needs no new test. Expressions come out flat,
// in source order and without precedence: "a < 3" gives dsgn, op:< and number side by side, and
// brackets show up as op:( and op:) leaves. Empty bodies differ by construct: an empty If has no
// thenstmt and an empty For no compoundstmt, yet an empty Do or Try keeps a bare compoundstmt.
// What stands before a mistake can change the error: "Dim 1" alone gives Identifier expected @
// 1:5, but after "x = 1" it gives Statement expected @ 2:1.
TEST(LanguageZezorAzudav, SourcesGiveTheirTrees) {
    qrep_langtest::ExpectTrees("ZezorAzudav", kCases);
}

// Covers both outcomes of an import through one shared callback: unit text that parses is embedded
// in the importing script's tree, and unit text that fails makes the whole build fail. The unit
// names are quoted strings here, since a bare name is refused, as the table row "Imports x" shows
// with its error at 1:9.
TEST(LanguageZezorAzudav, ImportedUnits) {
    const std::map<std::string, std::string> units = {{"u.vb", "u = 1\n"}, {"bad.vb", "u = (\n"}};
    // The callback fills text with the source stored under the requested name, which arrives
    // without the quotes written in the script. The lookup is exact, and at() throws for a name
    // that is not in the map, so a wrongly passed name cannot pass for an empty unit. The lambda
    // captures units by reference, so the map has to outlive each build that uses the callback.
    TfsGetUnitEvent get = [&](TfsScript*, const AnsiString& name, AnsiString& text) { text = units.at(name); };
    // The unit sits under uses as a complete program with its own compoundstmt and types, and the
    // importing script's statements follow as siblings of uses rather than inside it. The expected
    // text for the importing script itself starts at compoundstmt, with no program or types around
    // it. The u in "x = u" is a plain dsgn node, with no link to the assignment in the unit.
    EXPECT_EQ(qrep_langtest::BuildTree("ZezorAzudav", "Imports \"u.vb\"\nx = u\n", false, get, nullptr),
              "compoundstmt(uses:u.vb(program(compoundstmt(assignstmt(dsgn(node:u) expr(number:1))) "
              "types(decimal:extended))) assignstmt(dsgn(node:x) expr(dsgn(node:u))))");
    EXPECT_EQ(qrep_langtest::BuildTree("ZezorAzudav", "x = 1\nImports \"bad.vb\"\n", false, get, nullptr),
              "! Expression expected @ 1:6 in bad.vb");
}

}  // namespace
