// RiroreVazuru sources and the intermediate trees (or first errors) they give.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/runtime/script.h"
#include "tests/script/parser/language_cases.h"

namespace {

using qrep_langtest::TCase;

// Some results are easy to misread. In "begin x : = 1 end." an equals sign does stand at the
// reported column 11, but ":=" must be written without a gap. In "[1.]" the first dot already
// starts a range, so a second one is expected at column 15. After a dot a keyword is a plain name,
// so a.end gives node:end. Quoted and # parts that touch form one string, as 'a'#13#10'b' does,
// and text after the final "end." is not parsed. An empty branch leaves no item behind: "1: ;"
// gives a caseselector with only its set.
const TCase kCases[] = {
    // Declarations.
    {"var i: Integer;\nbegin i := 2 * (i + 1) end.",
     "var@1:5(ident:i@1:6 type:Integer@1:15) compoundstmt@2:1(assignstmt@2:7(dsgn@2:7(node:i@2:8) "
     "expr@2:12-2:23(number:2@2:13 op:*@2:15 op:(@2:17 expr@2:17-2:22(dsgn@2:17(node:i@2:18) op:+@2:20 "
     "number:1@2:22) op:)@2:23)))",
     true},
    {"program P;\nconst c = 5; s = 'x';\nvar a, b: Integer; d: Variant = -1;\nbegin end.",
     "const(ident:c expr(number:5)) const(ident:s expr(string:'x')) var(ident:a ident:b type:Integer) "
     "var(ident:d type:Variant init(expr(op:unminus number:1))) compoundstmt"},
    // A single bound is first tried as "low..high": the failed attempt's
    // expression stays, as lines of elements without a node do.
    {"var m: array[0..9, 3] of String; e: array of Integer;\nbegin end.",
     "var(ident:m array(dim(expr(number:0) expr(number:9)) dim(expr(number:3) expr(number:3))) type:String) "
     "var(ident:e array type:Integer) compoundstmt"},
    {"procedure P(a: Integer; var b, c: String; const d: Integer = 1);\nvar x: Integer;\nbegin end;\n"
     "function F: Integer;\nbegin Result := 1 end;\nbegin end.",
     "procedure(name:P parameters(var(ident:a type:Integer) varparams var(ident:b ident:c type:String) "
     "var(ident:d type:Integer init(expr(number:1)))) var(ident:x type:Integer) compoundstmt) "
     "function(name:F type:Integer compoundstmt(assignstmt(dsgn(node:Result) expr(number:1)))) compoundstmt"},
    {"procedure P;\n  procedure Q; begin end;\nbegin Q end;\nbegin P end.",
     "procedure(name:P procedure(name:Q compoundstmt) compoundstmt(callstmt(dsgn(node:Q)))) "
     "compoundstmt(callstmt(dsgn(node:P)))"},

    // Statements.
    {"begin if a = 1 then b := 2 else c; if a then begin end; if a then else end.",
     "compoundstmt(ifstmt(expr(dsgn(node:a) op:= number:1) thenstmt(assignstmt(dsgn(node:b) expr(number:2))) "
     "elsestmt(callstmt(dsgn(node:c)))) ifstmt(expr(dsgn(node:a)) thenstmt(compoundstmt)) "
     "ifstmt(expr(dsgn(node:a)) thenstmt elsestmt))"},
    {"begin case x of 1, 2..3: y := 1; 4: z else w end end.",
     "compoundstmt(casestmt(expr(dsgn(node:x)) caseselector(set(expr(number:1) expr(number:2) range:. "
     "expr(number:3)) assignstmt(dsgn(node:y) expr(number:1))) caseselector(set(expr(number:4)) "
     "callstmt(dsgn(node:z))) callstmt(dsgn(node:w))))"},
    {"begin case x of 1: ; end end.",
     "compoundstmt(casestmt(expr(dsgn(node:x)) caseselector(set(expr(number:1)))))"},
    {"begin repeat a; b until a > 1; while a < 2 do break end.",
     "compoundstmt(repeatstmt(callstmt(dsgn(node:a)) callstmt(dsgn(node:b)) expr(dsgn(node:a) op:> number:1)) "
     "whilestmt(expr(dsgn(node:a) op:< number:2) break))"},
    {"begin for i := 1 to 10 do continue; FOR i := 10 DownTo 1 DO exit end.",
     "compoundstmt(forstmt(ident:i expr(number:1) expr(number:10) continue) "
     "forstmt(ident:i expr(number:10) downto:DownTo expr(number:1) exit))"},
    {"begin try a; b finally c end; try a except b; c end end.",
     "compoundstmt(trystmt(callstmt(dsgn(node:a)) callstmt(dsgn(node:b)) finallystmt(callstmt(dsgn(node:c)))) "
     "trystmt(callstmt(dsgn(node:a)) exceptstmt(callstmt(dsgn(node:b)) callstmt(dsgn(node:c)))))"},
    {"begin with p, q.r do s(1, 'a'); t(); begin ; ; end end.",
     "compoundstmt(with(dsgn(node:p) dsgn(node:q node:r) callstmt(dsgn(node:s expr(number:1) expr(string:'a')))) "
     "callstmt(dsgn(node:t)) compoundstmt)"},
    {"BEGIN X := 1; Y(X) END.", "compoundstmt(assignstmt(dsgn(node:X) expr(number:1)) callstmt(dsgn(node:Y expr(dsgn(node:X)))))"},

    // Expressions: every operator, operand kind and designator part.
    {"begin x := a >= b = c <> d <= e in f is g < h > i end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a) op:>= dsgn(node:b) op:= dsgn(node:c) op:<> "
     "dsgn(node:d) op:<= dsgn(node:e) op:in dsgn(node:f) op:is dsgn(node:g) op:< dsgn(node:h) op:> dsgn(node:i))))"},
    {"begin x := -a + b - c or d XOR e * f / g div h mod i and j shl k shr l end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:unminus dsgn(node:a) op:+ dsgn(node:b) op:- dsgn(node:c) "
     "op:or dsgn(node:d) op:xor dsgn(node:e) op:* dsgn(node:f) op:/ dsgn(node:g) op:div dsgn(node:h) op:mod "
     "dsgn(node:i) op:and dsgn(node:j) op:shl dsgn(node:k) op:shr dsgn(node:l))))"},
    {"begin x := not a and not (b or c); y := [1, 2..3, a] end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(op:not dsgn(node:a) op:and op:not op:( expr(dsgn(node:b) op:or "
     "dsgn(node:c)) op:))) assignstmt(dsgn(node:y) expr(set(expr(number:1) expr(number:2) range:. expr(number:3) "
     "expr(dsgn(node:a))))))"},
    {"begin x := @a.b[1, 2].c(3)[4]; y := a.end end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(addr:@ node:a node:b node:[ expr(number:1) expr(number:2) "
     "node:c expr(number:3) node:[ expr(number:4)))) assignstmt(dsgn(node:y) expr(dsgn(node:a node:end))))"},
    {"begin x := <Data.\"F\"> + <a<b>c> end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:Get expr(string:'Data.\"F\"')) op:+ "
     "dsgn(node:Get expr(string:'a<b>c')))))"},
    {"begin x := 1 + $1F + 1.5 + 2.5e3 + 1E+2 + 3e-1 + 0.25 end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:1 op:+ number:$1F op:+ number:1.5 op:+ number:2.5e3 op:+ "
     "number:1E+2 op:+ number:3e-1 op:+ number:0.25)))"},
    {"begin x := 'it''s' + 'a'#13#10'b' + #65 + #$42 + '' end.",
     "compoundstmt(assignstmt(dsgn(node:x) expr(string:'it's' op:+ string:'a\r\nb' op:+ string:'A' op:+ "
     "string:'B' op:+ string:'')))"},
    {"{ one } (* two *) // three\nbegin { x := 1 } (* { *) x // := 2\n := 3 end. { unclosed",
     "compoundstmt(assignstmt(dsgn(node:x) expr(number:3)))"},
    {"begin x := a; end. y := +",
     "compoundstmt(assignstmt(dsgn(node:x) expr(dsgn(node:a))))"},
    // Loose ends the grammar lets through: an empty argument list, a trailing
    // comma in it, an empty parameter list (the missing name's error is
    // marked term and forgotten by the declaration loop around it).
    {"begin a(1, ); b[] end.", "compoundstmt(callstmt(dsgn(node:a expr(number:1))) callstmt(dsgn(node:b node:[)))"},
    {"function G(): Boolean; begin end;\nbegin end.", "function(name:G parameters type:Boolean compoundstmt) compoundstmt"},
    // An operator without its right operand ends the expression before it.
    {"begin x := (1 + ) end.", "! ')' expected @ 1:15"},
    // After a designator ".." reads as a field selector: no word follows.
    {"begin x := [a..b] end.", "! Identifier expected @ 1:15"},

    // Every error text the grammar has, at its position.
    {"program ;\nbegin end.", "! Identifier expected @ 1:9", true},
    {"var a: 5;\nbegin end.", "! Identifier expected @ 1:8"},
    {"begin x.1 end.", "! Identifier expected @ 1:9"},
    {"begin for 1 := 1 to 2 do end.", "! Identifier expected @ 1:11"},
    {"procedure ; begin end; begin end.", "! Identifier expected @ 1:11"},
    {"function F: ; begin end; begin end.", "! Identifier expected @ 1:13"},
    {"const = 1;\nbegin end.", "! Identifier expected @ 1:7"},
    {"begin x := end.", "! Expression expected @ 1:12", true},
    {"begin x := () end.", "! Expression expected @ 1:13"},
    {"begin x := not ; end.", "! Expression expected @ 1:16"},
    {"begin if then a end.", "! Expression expected @ 1:10"},
    {"const c = ;\nbegin end.", "! Expression expected @ 1:11"},
    {"var a: array[] of Integer;\nbegin end.", "! Expression expected @ 1:14"},
    {"var a: Integer =;\nbegin end.", "! Expression expected @ 1:17"},
    {"begin with 1 do a end.", "! Expression expected @ 1:12"},
    {"var a Integer;\nbegin end.", "! ':' expected @ 1:7", true},
    {"begin case x of 1 y end end.", "! ':' expected @ 1:19"},
    {"begin for i = 1 to 2 do end.", "! ':' expected @ 1:13"},
    {"function F; begin end; begin end.", "! ':' expected @ 1:11"},
    {"var a: Integer\nbegin end.", "! ';' expected @ 2:1", true},
    {"begin a b end.", "! ';' expected @ 1:9"},
    {"program P begin end.", "! ';' expected @ 1:11"},
    {"const c = 1 begin end.", "! ';' expected @ 1:13"},
    {"procedure P begin end; begin end.", "! ';' expected @ 1:13"},
    {"procedure P; begin end begin end.", "! ';' expected @ 1:24"},
    {"begin end", "! '.' expected @ 2:1", true},
    {"begin x := [1.] end.", "! '.' expected @ 1:15"},
    {"begin x := (1 end.", "! ')' expected @ 1:15"},
    {"begin x := a(1 end.", "! ')' expected @ 1:16"},
    {"procedure P(a: Integer; begin end; begin end.", "! ')' expected @ 1:25"},
    {"begin x := a[1 end.", "! ']' expected @ 1:16"},
    {"begin x := [1 end.", "! ']' expected @ 1:15"},
    {"var a: array[1 of Integer;\nbegin end.", "! ']' expected @ 1:16"},
    {"begin x : = 1 end.", "! '=' expected @ 1:11", true},
    {"const c 1;\nbegin end.", "! '=' expected @ 1:9"},
    {"begin for i : = 1 to 2 do end.", "! '=' expected @ 1:15"},
    {"x := 1.", "! 'BEGIN' expected @ 1:1", true},
    {"var a: Integer; end.", "! 'BEGIN' expected @ 1:17"},
    {"begin case x of 1: y ) end.", "! 'END' expected @ 1:22"},
    {"begin try a finally b ) end.", "! 'END' expected @ 1:23"},
    {"begin case x 1: y end end.", "! 'OF' expected @ 1:14"},
    {"var a: array[1] Integer;\nbegin end.", "! 'OF' expected @ 1:17"},
    {"begin if a b end.", "! 'THEN' expected @ 1:12"},
    {"begin repeat a end.", "! 'UNTIL' expected @ 1:16"},
    {"begin for i := 1 until 2 do a end.", "! 'TO' or 'DOWNTO' expected @ 1:18"},
    {"begin while a b end.", "! 'DO' expected @ 1:15"},
    {"begin for i := 1 to 2 a end.", "! 'DO' expected @ 1:23"},
    {"begin with a b end.", "! 'DO' expected @ 1:14"},
    {"begin try a end end.", "! 'FINALLY' or 'EXCEPT' expected @ 1:13"},
    {"begin x := <a] end.", "! '>' expected @ 1:14"},
};

// The expected trees are whole strings, so a change in how the grammar nests or names its items
// shows up in many rows at once. Compare such rows with the other language tables before editing
// them: while loops and assignments, for example, share their item names across languages, whereas
// the for loop here is forstmt and not cppforstmt.
TEST(LanguageRiroreVazuru, SourcesGiveTheirTrees) {
    // The first argument is the registered name of the grammar, which must match the first entry
    // in the registry test. No unit callback is passed here, so sources that name units belong in
    // the test below.
    qrep_langtest::ExpectTrees("RiroreVazuru", kCases);
}

// The units a.pas and b.pas use each other, so following each uses clause blindly would never end.
// The expected trees show that a unit already taken in is not taken in again: it appears once in
// the whole document, and a second mention leaves nothing behind, not even an empty uses item.
// Which unit ends up inside the other depends on the main source, as the first two checks show.
// The last two tell an error inside a unit from one in the main source.
TEST(LanguageRiroreVazuru, UsedUnitsAreIncludedOnce) {
    // Each unit is a complete program with its own closing "begin end.", as the grammar has no
    // separate form for units. The var u in a.pas and the call v in b.pas serve as marks, so the
    // expected tree shows which unit's content landed where. The text of c.pas is valid, so an
    // error in a source that uses it can only come from that source.
    const std::map<std::string, std::string> units = {
        {"a.pas", "uses 'b.pas';\nvar u: Integer;\nbegin end."},
        {"b.pas", "uses 'a.pas';\nbegin v end."},
        {"bad.pas", "begin v := end."},
        {"c.pas", "begin end."},
    };
    // Serves unit texts from the map, which is captured by reference and so has to live as long as
    // the callback is used. Names are matched exactly as written in the source, extension
    // included, and an unknown one makes at() throw std::out_of_range. The script argument is left
    // unnamed because the text does not depend on it.
    TfsGetUnitEvent get = [&](TfsScript*, const AnsiString& name, AnsiString& text) { text = units.at(name); };
    // Both units are named by the main source, yet only b.pas stands at the top, with a.pas nested
    // inside it through its own uses clause. The mention of b.pas within a.pas leaves no trace, so
    // the program of a.pas starts directly with its var. Each nested program closes with its own
    // types item, while that of the main program is left out by BuildTree.
    EXPECT_EQ(qrep_langtest::BuildTree("RiroreVazuru", "uses 'a.pas', 'b.pas';\nbegin end.", false, get, nullptr),
              "uses:b.pas(program(uses:a.pas(program(var(ident:u type:Integer) compoundstmt types)) "
              "compoundstmt(callstmt(dsgn(node:v))) types)) compoundstmt");
    EXPECT_EQ(qrep_langtest::BuildTree("RiroreVazuru", "uses 'a.pas';\nbegin end.", true, get, nullptr),
              "uses:a.pas(program(uses:b.pas(program(compoundstmt@2:1(callstmt@2:7(dsgn@2:7(node:v@2:8))) types)) "
              "var@2:5(ident:u@2:6 type:Integer@2:15) compoundstmt@3:1 types)) compoundstmt@2:1");
    // In "begin v := end." the word end starts at column 12, where an expression is wanted. The
    // line number is 1 because it counts inside bad.pas, and the "in bad.pas" ending comes from
    // the unit name that the script reports together with the error.
    EXPECT_EQ(qrep_langtest::BuildTree("RiroreVazuru", "uses 'bad.pas';\nbegin end.", false, get, nullptr),
              "! Expression expected @ 1:12 in bad.pas");
    // The closing quote of 'c.pas' is in column 12, so begin in column 14 is the first text that
    // is not the required semicolon. There is no "in" ending, which shows that the error is
    // charged to the main source and not to the unit it has just named.
    EXPECT_EQ(qrep_langtest::BuildTree("RiroreVazuru", "uses 'c.pas' begin end.", false, get, nullptr),
              "! ';' expected @ 1:14");
}

}  // namespace
