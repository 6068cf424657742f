// Expressions: operators, precedence, types and their compile-time checks.
#include <gtest/gtest.h>

#include "tests/script/runtime/script_support.h"

namespace {

// Runs expressions and short programs in the script languages and compares the printed text, or
// the compile error, with what is expected. Check walks a table of cases, has Program wrap each
// expression in a WriteLn call shaped for its language, and hands the result to RunScript. Tests
// that need declarations, loops or several statements call RunScript directly with a whole
// program. Host objects and variables reach a script through an optional setup callback.
std::string Program(const std::string& language, const std::string& expr) {
    if (language == P) return "begin WriteLn(" + expr + ") end.";
    if (language == C) return "{ WriteLn(" + expr + "); }";
    if (language == B) return "WriteLn(" + expr + ")\n";
    return "WriteLn(" + expr + ");";
}

struct Case {
    const char* language;
    const char* expr;
    const char* out;  // without the line feed; "!" then a compile error
};

// An expected compile error ends the case early, as there is no output to compare. ASSERT_TRUE
// returns from Check, so a case that unexpectedly fails to compile also skips the rest of its
// table, while a failed EXPECT lets the next case run.
void Check(const std::vector<Case>& cases, const std::function<void(TfsScript&)>& setup = {}) {
    for (const Case& c : cases) {
        // All cases share the same checks below, so the trace is what tells which language and
        // expression failed.
        SCOPED_TRACE(std::string(c.language) + ": " + c.expr);
        ScriptRun r = RunScript(c.language, Program(c.language, c.expr), setup);
        if (c.out[0] == '!') {
            EXPECT_FALSE(r.compiled);
            // The + 1 steps over the "!" marker, leaving the bare message.
            EXPECT_EQ(r.error, c.out + 1);
            continue;
        }
        ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.out, std::string(c.out) + "\n");
    }
}

// Operators of equal rank group from the left: 10 - 4 - 3 is 3 and not 9, 100 div 7 mod 4 is 14
// mod 4 = 2, and 18 / 3 / 2 is 3 and not 12.
TEST(Expressions, PrecedenceAndGrouping) {
    Check({
        {P, "1 + 2 * 3", "7"}, {P, "(1 + 2) * 3", "9"}, {P, "10 - 4 - 3", "3"}, {P, "2 * (3 + (4 - 1)) * 2", "24"},
        {P, "not True = False", "True"}, {P, "-2 * 3", "-6"}, {P, "1 + 2 < 4", "True"}, {P, "100 div 7 mod 4", "2"},
        {C, "1 + 2 * 3", "7"}, {C, "(1 + 2) * 3", "9"}, {C, "!(1 == 2)", "True"},
        {B, "2 + 3 * 4", "14"}, {B, "(2 + 3) * 4", "20"},
        {J, "18 / 3 / 2", "3"}, {J, "-(2 + 3)", "-5"},
    });
}

// Source literals use a decimal point but results print with a comma, so 1 + 2.5 reads 3,5. The
// factor 46341 is the smallest whose square, 2147488281, passes the 32-bit limit of 2147483647.
// The literal 4294967297 is 2^32 + 1, so its low 32 bits leave 1, whereas the same size reached by
// arithmetic is kept whole.
TEST(Expressions, ArithmeticOperators) {
    Check({
        {P, "7 / 2", "3,5"}, {P, "7 div 2", "3"}, {P, "-7 mod 3", "-1"}, {P, "1 + 2.5", "3,5"},
        {P, "1 shl 4", "16"}, {P, "256 shr 2", "64"}, {P, "6 and 3", "2"}, {P, "6 or 3", "7"}, {P, "6 xor 3", "5"},
        {P, "not 0", "-1"}, {P, "2147483647 + 1", "2147483648"}, {P, "$FF", "255"}, {P, "1.5e2", "150"},
        // Integers past 32 bits go on in 64 bits.
        {P, "65536 * 65536", "4294967296"}, {P, "-2147483647 - 10", "-2147483657"}, {P, "46341 * (0 - 46341)", "-2147488281"},
        {P, "(65536 * 65536) * 2", "8589934592"},
        // A literal beyond 32 bits keeps its low 32 bits.
        {P, "4294967297", "1"},
        {C, "7 % 3", "1"}, {C, "5 << 1", "10"}, {C, "5 >> 1", "2"}, {C, "6 ^ 3", "5"}, {C, "0x10", "16"},
        {C, "7 div 2", "3"},
        {B, "7 \\ 2", "3"}, {B, "7 Mod 2", "1"}, {B, "0x10", "16"},
        {J, "7 % 4", "3"}, {J, "0x1f", "31"},
    });
}

// And binds tighter than = in the B cases: 1 = 1 And 2 = 3 groups as (1 = (1 And 2)) = 3, which
// ends by comparing a Boolean with a number. The parentheses in the case before it make both sides
// of And Boolean.
TEST(Expressions, ComparisonsAndBooleans) {
    Check({
        {P, "1 < 2", "True"}, {P, "2 <= 2", "True"}, {P, "3 >= 4", "False"}, {P, "1 <> 1", "False"},
        {P, "'abc' = 'abc'", "True"}, {P, "'a' < 'b'", "True"}, {P, "True and False", "False"},
        {P, "True or False", "True"}, {P, "True xor True", "False"},
        {C, "1 != 2", "True"}, {C, "2 == 2", "True"}, {C, "(1 < 2) && (2 < 3)", "True"}, {C, "(1 > 2) || (2 > 3)", "False"},
        {B, "1 <> 2", "True"}, {B, "(1 = 1) And (2 = 3)", "False"}, {B, "1 = 1 And 2 = 3", "!Incompatible types"}, {B, "Not (1 = 1) Or True", "True"},
        {J, "\"a\" == \"a\"", "True"}, {J, "1 != 1", "False"},
    });
}

// A doubled quote stands for one quote, and character codes such as #13#10 join onto a
// neighbouring literal without a plus sign. In the C case \x41 is the letter A.
TEST(Expressions, StringsAndConcatenation) {
    Check({
        {P, "'ab' + 'cd'", "abcd"}, {P, "'it''s'", "it's"}, {P, "'a'#13#10'b' = 'a' + #13#10 + 'b'", "True"},
        {C, "\"x\\x41\" + \"y\"", "xAy"},
        // "&" concatenates after a string and adds after a number.
        {B, "\"a\" & \"b\"", "ab"}, {B, "1 & 2", "3"},
        {J, "\"a\" + \"b\"", "ab"},
    });
}

// A set may mix single values and ranges, and both ends of a range belong to it: 5 is in [1, 3..5]
// and 6 is not.
TEST(Expressions, SetsAndIn) {
    Check({
        {P, "3 in [1, 3..5]", "True"}, {P, "5 in [1, 3..5]", "True"}, {P, "6 in [1, 3..5]", "False"},
        {P, "'b' in ['a'..'c']", "True"},
        {C, "2 in [1, 2]", "True"}, {B, "4 In [1, 2]", "False"}, {J, "1 in [0..2]", "True"},
    });
}

// With literals the types are known when compiling, so a bad mix is refused before anything runs.
// This covers "&" too: a string on the left does not convert a number literal on the right.
TEST(Expressions, TypeChecks) {
    Check({
        {P, "'a' = 1", "!Incompatible types"}, {P, "True + 1", "!Incompatible types"}, {P, "'a' * 2", "!Incompatible types"},
        {P, "-'a'", "!Incompatible types"}, {P, "not 'a'", "!Incompatible types"}, {C, "\"s\" - \"t\"", "!Incompatible types"},
        {B, "\"a\" & 1", "!Incompatible types"}, {J, "true && 1", "!Incompatible types"},
    });
}

// Object references: nil and Null stand for no object; an object-typed
// value that was never assigned is no object either.
TEST(Expressions, ObjectReferencesCompareWithNil) {
    // The setup callback registers the addresses of these two objects, so they have to outlive the
    // Check call.
    TComponent obj, other;
    auto setup = [&](TfsScript& s) {
        s.DeclareObject("Obj", &obj);
        s.DeclareObject("Other", &other);
        // NoObj holds Null and NilObj holds an empty object pointer; the cases below require the
        // two to compare equal to each other and to nil.
        s.DeclareVariable("NoObj", "TComponent", Variant::Null());
        s.DeclareVariable("NilObj", "TComponent", Variant(static_cast<TObject*>(nullptr)));
    };
    // Objects support equality tests only: Obj < nil is a compile error, and so is comparing an
    // object with the number 1.
    Check({
        {P, "Obj = nil", "False"}, {P, "Obj <> nil", "True"}, {P, "nil = Obj", "False"}, {P, "nil <> Obj", "True"},
        {P, "NoObj = nil", "True"}, {P, "NoObj <> nil", "False"}, {P, "nil = NoObj", "True"},
        {P, "NilObj = nil", "True"}, {P, "NilObj = Null", "True"}, {P, "NilObj = NoObj", "True"},
        {P, "Obj = Null", "False"}, {P, "NoObj = Null", "True"}, {P, "Obj = Obj", "True"}, {P, "Obj = Other", "False"},
        {P, "Obj <> Other", "True"}, {P, "(Obj <> nil) and (NoObj = nil)", "True"},
        {P, "Obj = 1", "!Incompatible types"}, {P, "Obj < nil", "!Incompatible types"},
        {C, "Obj == nil", "False"}, {C, "Obj != null", "True"}, {C, "null == NoObj", "True"}, {C, "NilObj != nil", "False"},
        {B, "Obj = nil", "False"}, {B, "Obj <> Null", "True"}, {B, "NoObj = nil", "True"}, {B, "NilObj <> Null", "False"},
        {J, "Obj == null", "False"}, {J, "Obj != nil", "True"}, {J, "NoObj == null", "True"}, {J, "Obj == Other", "False"},
          },
          setup);
}

TEST(Expressions, ObjectsInVariantsAndVariablesCompareWithNil) {
    TComponent obj;
    auto setup = [&](TfsScript& s) { s.DeclareObject("Obj", &obj); };
    // Each program prints six comparisons and then the branch an if takes. The first three use a
    // variable of type TComponent and the next three a Variant; the J program has no typed
    // variable, so it tests v against both nil and null.
    const std::pair<const char*, const char*> programs[] = {
        {P, "var L: TComponent; v: Variant; begin WriteLn(L = nil); L := Obj; WriteLn(L <> nil); L := nil; "
            "WriteLn(L = nil); v := Obj; WriteLn(v = nil); WriteLn(v <> nil); v := nil; WriteLn(v = nil); "
            "if Obj = nil then WriteLn('nil') else WriteLn('set') end."},
        {C, "{ TComponent L; Variant v; WriteLn(L == nil); L = Obj; WriteLn(L != nil); L = nil; WriteLn(L == nil); "
            "v = Obj; WriteLn(v == nil); WriteLn(v != null); v = nil; WriteLn(v == nil); "
            "if (Obj == nil) WriteLn(\"nil\"); else WriteLn(\"set\"); }"},
        {B, "Dim L As TComponent\nDim v\nWriteLn(L = nil)\nL = Obj\nWriteLn(L <> nil)\nL = nil\nWriteLn(L = nil)\n"
            "v = Obj\nWriteLn(v = nil)\nWriteLn(v <> Null)\nv = nil\nWriteLn(v = nil)\n"
            "If Obj = nil Then\nWriteLn(\"nil\")\nElse\nWriteLn(\"set\")\nEnd If\n"},
        {J, "var v = Obj; WriteLn(v == null); WriteLn(v != nil); WriteLn(v == nil); WriteLn(v != null); v = nil; "
            "WriteLn(v == nil); WriteLn(v == null); if (Obj == null) WriteLn(\"nil\"); else WriteLn(\"set\");"},
    };
    // Entries pair with programs by position. The loop takes its length from programs, so a
    // program added there needs its text here, or expected[i] reads past the end.
    const char* const expected[] = {
        "True\nTrue\nTrue\nFalse\nTrue\nTrue\nset\n",
        "True\nTrue\nTrue\nFalse\nTrue\nTrue\nset\n",
        "True\nTrue\nTrue\nFalse\nTrue\nTrue\nset\n",
        // A plain variant holding nil is the number 0, which Null is not.
        "False\nTrue\nFalse\nTrue\nTrue\nFalse\nset\n",
    };
    for (size_t i = 0; i < std::size(programs); ++i) {
        SCOPED_TRACE(programs[i].first);
        ScriptRun r = RunScript(programs[i].first, programs[i].second, setup);
        ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.out, expected[i]);
    }
}

// A zero of either integer width converts to an empty object reference; another number or a string
// throws EVariantError instead of giving a wrong pointer.
TEST(Expressions, NilGoesWhereAnObjectIsExpected) {
    EXPECT_EQ(Variant(int32_t{0}).AsObject(), nullptr);
    EXPECT_EQ(Variant(int64_t{0}).AsObject(), nullptr);
    EXPECT_THROW(Variant(int32_t{5}).AsObject(), EVariantError);
    EXPECT_THROW(Variant("x").AsObject(), EVariantError);
    TComponent obj;
    // The integer 0 plays the part of nil here, matching what the conversions above accept.
    const Variant ref(static_cast<TObject*>(&obj)), nil(int32_t{0});
    EXPECT_TRUE(VarSameValue(Variant(static_cast<TObject*>(nullptr)), nil));
    EXPECT_FALSE(VarSameValue(ref, nil));
    EXPECT_FALSE(VarSameValue(nil, ref));
    EXPECT_TRUE(VarSameValue(ref, ref));
    // An object and a string have no order or equality to report, so the comparison throws and
    // does not just answer "different".
    EXPECT_THROW(VarCompare(ref, Variant("x")), EVariantError);
}

// A Variant's content is converted when the code runs: the string '5' equals 5 and '5' + 1 gives
// 6. Null + 1 raises nothing and prints an empty line, hence the two line feeds at the end.
TEST(Expressions, VariantsCompareWithAnything) {
    ScriptRun r = RunScript(P, "var v: Variant; begin v := '5'; WriteLn(v = 5); WriteLn(v + 1); v := Null; "
                               "WriteLn(v = Null); WriteLn(v + 1) end.");
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "True\n6\nTrue\n\n");
}

// The calls leave their mark in n: hit adds 1 and one adds 10. After both if statements n is still
// 0, so hit was never called. 0 and one prints 0 whichever way it is evaluated, but n is then 10,
// so the right side did run.
TEST(Expressions, BooleanAndOrShortCircuitIntegerOnesDoNot) {
    ScriptRun r = RunScript(P, "var n: Integer; function hit: Boolean; begin n := n + 1; Result := True end; "
                               "function one: Integer; begin n := n + 10; Result := 1 end; "
                               "begin if False and hit then ; if True or hit then ; WriteLn(n); "
                               "WriteLn(0 and one); WriteLn(n) end.");
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "0\n0\n10\n");
}

TEST(Expressions, StringAndArrayIndexing) {
    Check({
        {P, "'x'", "x"},
    });
    // String positions start at 1, and reading s[9] in a string of three gives an empty string,
    // not an error. The sums are 1 + 4 + 9 = 14 and m[1, 2] = 1 * 10 + 2 = 12.
    ScriptRun r = RunScript(P, "var s: String; a: array[1..3] of Integer; m: array[0..1, 0..2] of Integer; i, j: Integer; "
                               "begin s := 'abc'; WriteLn(s[2]); s[3] := 'Z'; WriteLn(s); WriteLn(s[9] = ''); "
                               "for i := 1 to 3 do a[i] := i * i; WriteLn(a[1] + a[2] + a[3]); "
                               "for i := 0 to 1 do for j := 0 to 2 do m[i, j] := i * 10 + j; WriteLn(m[1, 2]) end.");
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.out, "b\nabZ\nTrue\n14\n12\n");
    // In C the declared number is a count: a[3] has the elements 0 to 2, and 5 + 7 gives 12.
    r = RunScript(C, "{ int a[3]; a[0] = 5; a[2] = 7; WriteLn(a[0] + a[2]); }");
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "12\n");
    // The forms a[1, 1] and a[1][1] reach the same element.
    r = RunScript(J, "var a[2, 2]; a[1, 1] = \"q\"; WriteLn(a[1][1]);");
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "q\n");
}

// Four dimensions compile, and the assignment of 5 raises nothing, yet the element still reads as
// Null.
TEST(Expressions, ArraysOfMoreThanThreeDimensionsReadNull) {
    ScriptRun r = RunScript(P, "var a: array[0..1, 0..1, 0..1, 0..1] of Integer; begin a[1, 1, 1, 1] := 5; "
                               "WriteLn(a[1, 1, 1, 1] = Null) end.");
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "True\n");
}

// A set assigned to a Variant becomes an array counted from 0, so v[1] is 20. Replacing v[2]
// leaves 20 in place, and the in operator finds it.
TEST(Expressions, VariantArraysFromSetsIndexLate) {
    ScriptRun r = RunScript(P, "var v: Variant; begin v := [10, 20, 30]; WriteLn(v[1]); v[2] := 5; WriteLn(v[2]); "
                               "WriteLn(20 in v) end.");
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "20\n5\nTrue\n");
}
}  // namespace

namespace {
// A chain of 500 additions must still work, while a far longer one has to end in an ordinary
// compile error.
TEST(Expressions, VeryLongOperatorChainsAreBounded) {
    std::string sum = "1";
    for (int i = 0; i < 500; ++i) sum += " + 1";
    ScriptRun r = RunScript(P, Program(P, sum));
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "501\n");
    // The text is extended, not restarted, so the second program holds 20500 additions.
    for (int i = 0; i < 20000; ++i) sum += " + 1";
    r = RunScript(P, Program(P, sum));
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.error, "Expression too complex");
}
}  // namespace
