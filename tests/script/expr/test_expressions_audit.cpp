// Expressions, rule by rule: literals, type rules, operator grouping,
// designator errors and evaluation details.
#include <gtest/gtest.h>

#include "platform/component.h"
#include "script/expr/expression_cache.h"
#include "tests/script/runtime/script_support.h"

namespace {

// Pins down the rules of script expressions by running small programs and comparing their whole
// output, or the compile error, with the expected text. Most tests hand Check a table; W turns a
// bare expression into a Pascal program, while cases in other languages are written out in full.
// Host objects, variables and routines are declared by a setup callback that goes along to
// RunScript. The last two tests work on TfsScript objects directly, to see how the expression
// cache and Evaluate behave around a running script.
struct Case {
    const char* language;
    const char* program;
    const char* out;  // WriteLn lines; "!" then a compile error
};

// The output is compared as it stands, so each WriteLn in a program needs its own line feed in the
// table. A case that unexpectedly fails to compile leaves Check at the ASSERT_TRUE, and the cases
// after it do not run.
void Check(const std::vector<Case>& cases, const std::function<void(TfsScript&)>& setup = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.program);
        ScriptRun r = RunScript(c.language, c.program, setup);
        if (c.out[0] == '!') {
            EXPECT_FALSE(r.compiled);
            EXPECT_EQ(r.error, c.out + 1);
            continue;
        }
        ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// The tables store only the c_str() pointer of the string returned here. That temporary lives
// until the full Check call ends, so a table using W must be written inside the call; kept in a
// variable first, its pointers would dangle.
std::string W(const std::string& e) { return "begin WriteLn(" + e + ") end."; }

// An integer literal keeps its low 32 bits, read as signed: 4294967296 gives 0, and 4294967295,
// with all 32 bits set, gives -1. A decimal literal above 9223372036854775807 becomes a floating
// point number, which the comparisons with 1e18 and 1e19 show. Hex has no such way out: sixteen
// digits are accepted, and seventeen are a compile error.
TEST(ExpressionsAudit, Literals) {
    Check({
        {P, W("4294967296").c_str(), "0\n"},
        {P, W("4294967295").c_str(), "-1\n"},
        {P, W("$FFFFFFFF").c_str(), "-1\n"},
        {P, W("$100000001").c_str(), "1\n"},
        {P, W("9223372036854775807").c_str(), "-1\n"},
        {P, W("9223372036854775808 > 1e18").c_str(), "True\n"},
        {P, W("18446744073709551617 > 1e19").c_str(), "True\n"},
        {P, W("2.5").c_str(), "2,5\n"},
        {P, W("''").c_str(), "\n"},
        {P, W("$FFFFFFFFFFFFFFFF").c_str(), "-1\n"},
        {P, W("$1FFFFFFFFFFFFFFFF").c_str(), "!'$1FFFFFFFFFFFFFFFF' is not a valid floating point value"},
        {P, W("1.5e2").c_str(), "150\n"},
        {C, "{ WriteLn(0x100000002); }", "2\n"},
    });
}

// The / operator gives Extended even for two integers, so 7 / 2 cannot go into an Integer, while 7
// div 2 can. One fractional operand on either side is enough to make a sum Extended. Booleans can
// be combined with and or xor but not added or ordered. That is why v = 1 > 0 fails: it groups as
// (v = 1) > 0, a Boolean against a number.
TEST(ExpressionsAudit, TypeRules) {
    Check({
        {P, "var i: Integer; begin i := 2.5 end.", "!Incompatible types: 'Integer', 'Extended'"},
        {P, "var i: Integer; begin i := 1 + 2.5 end.", "!Incompatible types: 'Integer', 'Extended'"},
        {P, "var i: Integer; begin i := 2.5 + 1 end.", "!Incompatible types: 'Integer', 'Extended'"},
        {P, "var i: Integer; begin i := 7 / 2 end.", "!Incompatible types: 'Integer', 'Extended'"},
        {P, "var i: Integer; begin i := 7 div 2; WriteLn(i) end.", "3\n"},
        {P, "var b: Boolean; begin b := 1 < 2; WriteLn(b) end.", "True\n"},
        {P, "var s: String; begin s := 1 < 2 end.", "!Incompatible types: 'String', 'Boolean'"},
        {P, W("True < False").c_str(), "!Incompatible types"},
        {P, W("True + True").c_str(), "!Incompatible types"},
        {P, W("True and True").c_str(), "True\n"},
        {P, W("True xor False").c_str(), "True\n"},
        {P, W("1 = True").c_str(), "!Incompatible types"},
        {P, W("True = 1").c_str(), "!Incompatible types"},
        {P, W("'a' in ['a', 'b']").c_str(), "True\n"},
        {P, W("'a' - 'b'").c_str(), "!Incompatible types"},
        {P, W("'a' and 'b'").c_str(), "!Incompatible types"},
        {P, W("'a' + 'b' = 'ab'").c_str(), "True\n"},
        {P, W("1 + 'a'").c_str(), "!Incompatible types"},
        {P, W("2.5 = 'a'").c_str(), "!Incompatible types"},
        {P, W("1.5 < 2").c_str(), "True\n"},
        {P, W("7 mod 2 = 1").c_str(), "True\n"},
        {P, "var v: Variant; begin v := 'x'; WriteLn(v = 1 > 0) end.", "!Incompatible types"},
        {P, "var v: Variant; begin v := 'x'; WriteLn('a' + v) end.", "ax\n"},
        {P, "var v: Variant; begin v := 2; WriteLn(True and (v > 1)) end.", "True\n"},
        {P, "var a: Int64; i: Integer; begin a := 7; i := a / 2 end.", "!Incompatible types: 'Integer', 'Extended'"},
        {P, "var a: Int64; begin a := 7; a := a + 2.5 end.", "!Incompatible types: 'Int64', 'Extended'"},
        {P, "var a: Int64; f: Double; begin a := 7; f := a / 2; WriteLn(f); f := 2.5 * a; WriteLn(f) end.",
         "3,5\n17,5\n"},
        {P, "var a, b: array[0..1] of Integer; begin WriteLn(a = b) end.", "True\n"},
        {P, "var a: array[0..1] of Integer; begin WriteLn(a + 1) end.", "!Incompatible types"},
    });
}

// The shifts rank with multiplication, and so does and, while or ranks with addition. So 1 shl 2 +
// 1 is 4 + 1 = 5 and not 8, 1 + 2 shl 2 is 1 + 8 = 9 and not 12, and 6 or 1 and 2 is 6 or 0 = 6,
// where plain left to right would give 2.
TEST(ExpressionsAudit, Grouping) {
    Check({
        {P, W("2 * 3 + 4 * 5").c_str(), "26\n"},
        {P, W("2 + 3 * 4 - 5").c_str(), "9\n"},
        {P, W("100 div 10 div 5").c_str(), "2\n"},
        {P, W("2 - 3 + 4").c_str(), "3\n"},
        {P, W("-(2 + 3) * 2").c_str(), "-10\n"},
        {P, W("- 2 - 3").c_str(), "-5\n"},
        {P, W("not (1 > 2) and (2 > 1)").c_str(), "True\n"},
        {P, W("((((7))))").c_str(), "7\n"},
        {P, W("(1 + 2) * (3 + 4)").c_str(), "21\n"},
        {P, W("3 in [1..3] = True").c_str(), "True\n"},
        {P, W("1 shl 2 + 1").c_str(), "5\n"},
        {P, W("1 + 2 shl 2").c_str(), "9\n"},
        {P, W("6 or 1 and 2").c_str(), "6\n"},
        {J, "WriteLn(10 - 2 - 3);", "5\n"},
        {B, "WriteLn(10 - 2 - 3)\n", "5\n"},
    });
}

// Stored in a Variant, a range takes three slots with Null in the middle one: in [1..3, 9] index 1
// is Null and 9 sits at index 3. Code that indexes such an array has to allow for this, though the
// in operator still treats the slots as a range, so 2 is found and 4 is not.
TEST(ExpressionsAudit, SetsAndInOnArrays) {
    Check({
        {P, W("1 in [1..3]").c_str(), "True\n"},
        {P, W("3 in [1..3]").c_str(), "True\n"},
        {P, W("0 in [1..3]").c_str(), "False\n"},
        {P, W("4 in [1..3]").c_str(), "False\n"},
        {P, W("9 in [1..3, 9]").c_str(), "True\n"},
        {P, W("5 in [1..3, 5..7]").c_str(), "True\n"},
        {P, W("4 in [1..3, 5..7]").c_str(), "False\n"},
        {P, "var v: Variant; begin v := [1..3, 9]; WriteLn(2 in v); WriteLn(9 in v); WriteLn(4 in v); "
            "WriteLn(v[3]); WriteLn(v[1] = Null) end.", "True\nTrue\nFalse\n9\nTrue\n"},
    });
}

TEST(ExpressionsAudit, DesignatorErrors) {
    TComponent obj;
    TComponent* child = TComponent::Create<TComponent>(&obj);
    // The name is what lets a script reach the child as Obj.Kid.
    child->SetName("Kid");
    auto setup = [&](TfsScript& s) {
        s.DeclareObject("Obj", &obj);
        // Declaring a variable with an unknown class is accepted; the error appears only when an
        // expression asks for one of its members.
        s.DeclareVariable("Odd", "TNoSuchClass", Variant::Null());
    };
    // An undeclared name is a compile error in Pascal, but in the J case it compiles and prints an
    // empty line. Argument count and argument types are checked when compiling as well. A
    // parameter with a default may be left out: f(1) is 1 + 5 = 6. In fact(5) each level needs its
    // own n after the inner call returns, or the product would not reach 120.
    Check({
        {P, W("Nope").c_str(), "!Undeclared identifier: 'Nope'"},
        {J, "WriteLn(Nope);", "\n"},
        {P, "var s: String; begin WriteLn(s.Length) end.", "!Strings doesn't have properties or methods"},
        {P, "var i: Integer; begin WriteLn(i[1]) end.", "!Array type required"},
        {P, W("Obj[1]").c_str(), "!Class TComponent does not have a default property"},
        {P, W("Obj.Nothing").c_str(), "!Undeclared identifier: 'Nothing'"},
        {P, W("Obj.Kid.Name").c_str(), "Kid\n"},
        {P, W("Odd.Name").c_str(), "!Unknown type: 'TNoSuchClass'"},
        {P, W("Copy('abc')").c_str(), "!Not enough actual parameters"},
        {P, W("Copy('abc', 1, 2, 3)").c_str(), "!Too many actual parameters"},
        {P, W("Copy('abc', 'x', 2)").c_str(), "!Incompatible types: 'Integer', 'String'"},
        {P, "function f(a: Integer; b: Integer = 5): Integer; begin Result := a + b end; "
            "begin WriteLn(f(1)); WriteLn(f(1, 2)) end.", "6\n3\n"},
        {P, "procedure inc2(var x: Integer); begin x := x + 2 end; var n: Integer; "
            "begin n := 1; inc2(n); WriteLn(n) end.", "3\n"},
        {P, "function fact(n: Integer): Integer; begin if n <= 1 then Result := 1 "
            "else Result := n * fact(n - 1) end; begin WriteLn(fact(5)) end.", "120\n"},
        {P, W("TComponent(Obj).Name = ''").c_str(), "True\n"},
    }, setup);
}
// A list can be indexed directly or through Strings, and a write through l[0] shows up in
// l.Strings[0]; Strings without an index is a compile error. The @ operator gives the variable's
// name as text, not an address. Both new and delete refuse a variable that is not of a class type.
TEST(ExpressionsAudit, ClassesWithNewDeleteAndIs) {
    TComponent obj;
    auto setup = [&](TfsScript& s) { s.DeclareObject("Obj", &obj); };
    Check({
        {P, "var l: TStringList; begin l := TStringList.Create; l.Add('a'); l.Add('b'); WriteLn(l[1]); "
            "WriteLn(l.Strings[0]); l[0] := 'z'; WriteLn(l.Strings[0]); WriteLn(l.Count); l.Free end.",
         "b\na\nz\n2\n"},
        {P, "var l: TStringList; begin l := TStringList.Create; WriteLn(l.Strings) end.", "!Index required"},
        {P, W("Obj is TComponent").c_str(), "True\n"},
        {P, W("Obj is TStringList").c_str(), "False\n"},
        {P, W("1 is TComponent").c_str(), "!Incompatible types"},
        {P, "var l: TStringList; begin l := TStringList.Create; with l do begin Add('q'); WriteLn(Count) end; "
            "l.Free end.", "1\n"},
        {P, "var i: Integer; begin i := 3; WriteLn(@i) end.", "i\n"},
        {C, "{ TStringList l = new TStringList; l.Add(\"a\"); WriteLn(l.Count); delete l; }", "1\n"},
        {C, "{ int i; i = new i; }", "!Class type required"},
        {C, "{ int i; delete i; }", "!Class type required"},
        {J, "var l = new TStringList; l.Add(\"a\"); WriteLn(l.Count);", "1\n"},
        {B, "Dim l\nl = new TStringList\nl.Add(\"a\")\nWriteLn(l.Count)\n", "1\n"},
    }, setup);
}

// The variable being assigned also appears on the right, on either side of the operator, and the
// operand order has to survive: 10 - x with x = 3 is 7 and not -7, and "a" + s must put the a in
// front. The last line runs 12 + 5 = 17, then 16, then 32.
TEST(ExpressionsAudit, ShortenedAssignments) {
    Check({
        {C, "{ int x = 3; x = 10 - x; WriteLn(x); x = 2 * x; WriteLn(x); x = x - 1 - 1; WriteLn(x); "
            "x += 5; x -= 1; x *= 2; WriteLn(x); }", "7\n14\n12\n32\n"},
        {C, "{ string s = \"b\"; s = \"a\" + s; WriteLn(s); s = s + \"c\"; WriteLn(s); }", "ab\nabc\n"},
        {P, "var v: Variant; begin v := 'b'; v := 'a' + v; WriteLn(v); v := 2; v := 10 - v; WriteLn(v) end.",
         "ab\n8\n"},
    });
}
// The variables have no declared type, so "&" is decided by the value on its left at run time. The
// string "a" makes it join and the number 1 gives a1; a number on the left makes it add, and the
// string "2" on the right is converted, so 1 & w is 3.
TEST(ExpressionsAudit, StrCatDependsOnTheLeftValue) {
    Check({
        {B, "Dim v\nv = \"a\"\nWriteLn(v & 1)\n", "a1\n"},
        {B, "Dim v\nv = \"a\"\nWriteLn(v & 2.5)\n", "a2,5\n"},
        {B, "Dim w\nw = \"2\"\nWriteLn(1 & w)\n", "3\n"},
        {B, "Dim w\nw = 2\nWriteLn(w & 3)\n", "5\n"},
    });
}
TEST(ExpressionsAudit, LateBindingAndImplicitVariables) {
    TComponent obj;
    obj.SetName("Top");
    // Held is a Variant that already contains an object when the script is compiled. Its members
    // are looked up then, so Held.Nothing is a compile error, while the variables below get their
    // object only at run time.
    auto setup = [&](TfsScript& s) { s.DeclareVariable("Held", "Variant", Variant(static_cast<TObject*>(&obj))); };
    // Inside with on a Variant, a declared variable wins over a member of the same name, so Count
    // prints 7; without one, the name goes to the object. A name first assigned inside a J or B
    // routine can be read outside it. In f(3) each recursive call has its own k, otherwise the
    // inner calls would leave 0 and not 3.
    Check({
        {P, "var v: Variant; begin v := TStringList.Create; v.Add('x'); v.Add('y'); WriteLn(v.Count); "
            "WriteLn(v[1]); v.Free end.", "2\ny\n"},
        {P, "var v: Variant; begin v := TStringList.Create; with v do begin Add('a'); WriteLn(Count) end; "
            "v.Free end.", "1\n"},
        {P, "var v: Variant; Count: Integer; begin Count := 7; v := TStringList.Create; "
            "with v do WriteLn(Count); v.Free end.", "7\n"},
        {P, W("Held.Name").c_str(), "Top\n"},
        {P, W("Held.Nothing").c_str(), "!Undeclared identifier: 'Nothing'"},
        {J, "function f() { x = 5; } f(); WriteLn(x);", "5\n"},
        {B, "Sub f\nq = 4\nEnd Sub\nf\nWriteLn(q + 1)\n", "5\n"},
        {P, "function f(n: Integer): Integer; var k: Integer; begin k := n; if n > 0 then f(n - 1); "
            "Result := k end; begin WriteLn(f(3)) end.", "3\n"},
    }, setup);
}
// A routine taking its arguments as text receives each argument's source;
// an argument left to its default has none (the report's aggregates read an
// empty text as "not given").
TEST(ExpressionsAudit, ArgumentsAsText) {
    auto setup = [](TfsScript& s) {
        // The macrofunction keyword is what makes the arguments arrive as source text. For an
        // omitted B that text is empty, not the declared default 0.
        s.DeclareMethod("macrofunction Txt(A: Variant; B: Variant = 0): String",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                            return Variant("[" + a[0].AsString() + "|" + a[1].AsString() + "]");
                        });
    };
    // Spaces around an argument are dropped and those inside it are kept. A nested call arrives as
    // the text Txt(2), not as its result [2|], and names such as t and q need not be declared.
    Check({
        {P, W("Txt(1 + 2 * (3), 'x')").c_str(), "[1 + 2 * (3)|'x']\n"},
        {P, "var s: String;\nbegin\n  WriteLn(Txt(  s[1]  ))\nend.", "[s[1]|]\n"},
        {C, "{ int x; WriteLn(Txt(x == 1, Txt(2))); }", "[x == 1|Txt(2)]\n"},
        {B, "WriteLn(Txt(\"s\" & t))\n", "[\"s\" & t|]\n"},
        {J, "WriteLn(Txt(-q));", "[-q|]\n"},
    }, setup);
}
// A var parameter bound to an array element writes back to that element: a[2] goes from 5 to 7.
// Assigning to a string position outside 1 to the length changes nothing, and neither does
// assigning an empty string to a valid one, so s stays abc.
TEST(ExpressionsAudit, WritesThroughDesignators) {
    Check({
        {P, "procedure inc2(var x: Integer); begin x := x + 2 end; var a: array[1..2] of Integer; "
            "begin a[2] := 5; inc2(a[2]); WriteLn(a[2]) end.", "7\n"},
        {P, "procedure up(var c: String); begin c := 'Q' end; var s: String; "
            "begin s := 'abc'; up(s); WriteLn(s) end.", "Q\n"},
        {P, "var l: TStringList; begin l := TStringList.Create; l.Add('a'); l.Strings[0] := 'q'; "
            "WriteLn(l[0]); l.Free end.", "q\n"},
        {P, "var s: String; begin s := 'abc'; s[0] := 'x'; s[4] := 'y'; s[1] := ''; WriteLn(s); "
            "WriteLn(s[0] = '') end.", "abc\nTrue\n"},
        {P, "function f(n: Integer): Integer; begin Result := n * 2 end; "
            "begin WriteLn(f(f(f(1)))) end.", "8\n"},
    });
}
}  // namespace

namespace {
TEST(ExpressionsAudit, CacheKeepsNamesAndHidesTheMainFlag) {
    UseTestFormats();
    TfsScript a, b;
    a.LoadModules();
    b.LoadModules();
    a.DeclareVariable("X", "Integer", Variant(int32_t{1}));
    b.DeclareVariable("X", "Integer", Variant(int32_t{2}));
    b.DeclareVariable("Y", "Integer", Variant(int32_t{3}));
    // Starts as true so that the later check for false also proves that Probe ran.
    bool mainDuringCall = true;
    a.DeclareMethod("function Probe: Integer", [&](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array&) {
        mainDuringCall = a.IsMainProgram;
        return Variant(int32_t{0});
    });
    // The lambda has no return statement, so its Variant result type must be spelled out.
    a.DeclareMethod("function Boom: Integer", [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array&) -> Variant {
        throw Exception("boom");
    });
    TfsExpressionCache cache(&a);
    AnsiString error;
    EXPECT_EQ(cache.Calc("X", &a, error).AsInteger(), 1);
    // Compiled once: the name found then stays, whatever the parent now.
    EXPECT_EQ(cache.Calc("X", &b, error).AsInteger(), 1);
    // Y exists only in b, so this text compiles only with b as the parent; X is then b's 2, and 2
    // + 3 gives 5.
    EXPECT_EQ(cache.Calc("X + Y", &b, error).AsInteger(), 5);
    EXPECT_EQ(error, "");
    // The flag is set by hand so that the checks can tell a restored value from one that was
    // merely left false. It must be false during the call and true again afterwards, also when
    // Boom throws.
    a.IsMainProgram = true;
    EXPECT_EQ(cache.Calc("Probe", &a, error).AsInteger(), 0);
    EXPECT_FALSE(mainDuringCall);
    EXPECT_TRUE(a.IsMainProgram);
    EXPECT_TRUE(cache.Calc("Boom + 1", &a, error).IsNull());
    EXPECT_EQ(error, "boom");
    EXPECT_TRUE(a.IsMainProgram);
    EXPECT_TRUE(cache.Calc("Nope", &a, error).IsNull());
    EXPECT_EQ(error, "Error in expression 'Nope': Undeclared identifier: 'Nope'");
    // A failed compile keeps what was compiled before it.
    EXPECT_EQ(cache.Calc("X + Y", &b, error).AsInteger(), 5);
    EXPECT_EQ(cache.Calc("X", &a, error).AsInteger(), 1);
    // The four are X, X + Y, Probe and Boom + 1, numbered 0 to 3. Boom + 1 compiled and is kept
    // although running it threw; Nope did not compile and uses no number.
    EXPECT_EQ(cache.Count(), 4);
    EXPECT_NE(cache.Script().Find("fr3f3"), nullptr);
    EXPECT_EQ(cache.Script().Find("fr3f4"), nullptr);
}
}  // namespace

namespace {
// The script's own evaluation sees the locals of the routine that runs and
// reports no lines while it evaluates.
TEST(ExpressionsAudit, EvaluateInsideARoutine) {
    TfsScript s;
    // The -1 makes sure that a Peek which never ran cannot pass for one that saw no lines.
    int lines = 0, linesDuring = -1;
    Variant seen;
    auto setup = [&](TfsScript& sc) {
        // Counts each line the script reports; Peek compares the count before and after its
        // Evaluate call.
        sc.OnRunLine = [&](TfsScript*, const AnsiString&, const AnsiString&) { ++lines; };
        sc.DeclareMethod("procedure Peek", [&](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array&) {
            const int before = lines;
            // Needs both the local k of the running procedure p and the script's own function g:
            // 21 * 2 + (1 + 100) = 143. Calling g executes a statement, which would raise the line
            // count if reporting were still on.
            seen = sc.Evaluate("k * 2 + g(1)");
            linesDuring = lines - before;
            return Variant::Null();
        });
    };
    // The script is passed in so that its handler and its EvaluationFailed flag can be examined
    // after the run.
    ScriptRun r = RunScript(P, "function g(n: Integer): Integer;\nbegin\n  Result := n + 100\nend;\n"
                               "procedure p;\nvar k: Integer;\nbegin\n  k := 21;\n  Peek\nend;\nbegin\n  p\nend.",
                            setup, &s);
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(seen.AsInteger(), 143);
    EXPECT_EQ(linesDuring, 0);
    // Shows that lines were reported outside the evaluation; otherwise the zero above would prove
    // nothing.
    EXPECT_GT(lines, 0);
    // The handler must still be attached once the evaluation is over.
    EXPECT_TRUE(static_cast<bool>(s.OnRunLine));
    EXPECT_FALSE(s.EvaluationFailed);
}
}  // namespace
