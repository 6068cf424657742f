// Routine calls, the host's call interface, and stopping a running script.
#include <gtest/gtest.h>

#include "tests/script/runtime/script_support.h"

namespace {

struct Case {
    const char* language;
    const char* source;
    const char* out;
};

TEST(Routines, CallsInEveryLanguage) {
    const Case cases[] = {
        // Called before its declaration; recursion keeps each level's locals.
        {P, "begin WriteLn(f(5)) end; function f(n: Integer): Integer; var k: Integer; begin k := n; "
            "if n <= 1 then Result := 1 else Result := f(n - 1) * k end.", ""},
        {P, "function f(n: Integer): Integer; var k: Integer; begin k := n; if n <= 1 then Result := 1 "
            "else begin Result := f(n - 1) * k; if k <> n then Result := -1 end end; begin WriteLn(f(5)) end.", "120\n"},
        {P, "procedure inc2(var x: Integer; by: Integer = 2); begin x := x + by end; var i: Integer; "
            "begin i := 1; inc2(i); inc2(i, 10); WriteLn(i) end.", "13\n"},
        {P, "procedure q; begin WriteLn('q') end; procedure p; begin q end; begin p; p() end.", "q\nq\n"},
        {P, "var a: String; procedure s(var t: String); begin t := t + '!' end; begin a := 'hi'; s(a); WriteLn(a) end.", "hi!\n"},
        {C, "int sq(int x) { return x * x; } void show(int v) { WriteLn(v); } { show(sq(7)); }", "49\n"},
        {C, "void twice(int &v) { v = v * 2; } { int a = 3; twice(a); WriteLn(a); }", "6\n"},
        {C, "int fact(int n) { if (n < 2) return 1; return n * fact(n - 1); } { WriteLn(fact(10)); }", "3628800\n"},
        {B, "Function Add(a, b)\n Return a + b\nEnd Function\nSub Hello(ByRef n)\n n = n + 1\nEnd Sub\n"
            "x = 1\nHello(x)\nWriteLn(Add(x, 40))\n", "42\n"},
        {J, "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } WriteLn(fib(15));", "610\n"},
        {J, "function inc(&x) { x = x + 1; } var k = 1; inc(k); inc(k); WriteLn(k);", "3\n"},
        // The address-of form gives the routine's name.
        {P, "procedure p; begin end; var s: String; begin s := @p; WriteLn(s) end.", "p\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.source);
        ScriptRun r = RunScript(c.language, c.source);
        if (!*c.out) {
            EXPECT_FALSE(r.compiled);  // a Pascal main block comes last
            continue;
        }
        ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Routines, CallFunctionAndByRef) {
    TfsScript s;
    ScriptRun r = RunScript(P, "var g: Integer; function add(a, b: Integer): Integer; begin Result := a + b; g := Result end; "
                               "procedure bump(var x: Integer); begin x := x + 1 end; begin end.", {}, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(s.CallFunction("add", Variant(Variant::Array{Variant(int32_t{2}), Variant(int32_t{3})})).AsInteger(), 5);
    EXPECT_EQ(s.FindVariable("g")->GetValue().AsInteger(), 5);
    Variant args(Variant::Array{Variant(int32_t{41})});
    s.CallFunctionByRef("bump", args);
    EXPECT_EQ(args[0].AsInteger(), 42);
    // Names that are no routine give Null.
    EXPECT_TRUE(s.CallFunction("g", Variant::Null()).IsNull());
    EXPECT_TRUE(s.CallFunction("nothing", Variant::Null()).IsNull());
}

TEST(Routines, CompilingAgainKeepsEarlierRoutines) {
    TfsScript s;
    ScriptRun r = RunScript(P, "function one: Integer; begin Result := 1 end; begin end.", {}, &s);
    ASSERT_TRUE(r.compiled);
    s.Lines = "function two: Integer; begin Result := one + 1 end; begin end.";
    ASSERT_TRUE(s.Compile()) << s.ErrorMessage;
    EXPECT_EQ(s.CallFunction("two", Variant::Null()).AsInteger(), 2);
    s.Clear();
    EXPECT_EQ(s.FindVariable("two"), nullptr);
    EXPECT_NE(s.FindVariable("Integer"), nullptr);  // modules stay
}

TEST(Routines, ClearItemsOfRemovesOneOwnersItems) {
    TfsScript s;
    s.LoadModules();
    int owner = 0;
    s.OwnerTag = &owner;
    s.DeclareVariable("Host", "Integer", Variant(int32_t{1}));
    s.OwnerTag = nullptr;
    s.DeclareVariable("Other", "Integer", Variant(int32_t{2}));
    s.ClearItemsOf(&owner);
    EXPECT_EQ(s.FindVariable("Host"), nullptr);
    EXPECT_NE(s.FindVariable("Other"), nullptr);
}

TEST(Routines, RunawayRecursionRaisesAndCanBeCaught) {
    ScriptRun r = RunScript(P, "procedure p; begin p end; begin p end.");
    EXPECT_EQ(r.raised, "Stack overflow");
    EXPECT_EQ(r.raisedPos, "1:20");
    r = RunScript(P, "procedure p; begin p end; begin try p except WriteLn(ExceptionMessage) end; WriteLn('alive') end.");
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "Stack overflow\nalive\n");
    r = RunScript(J, "function f(n) { return f(n + 1); } f(0);");
    EXPECT_EQ(r.raised, "Stack overflow");
}

TEST(Routines, RunTimeErrorsRaiseThePlatformTexts) {
    const struct {
        const char* source;
        const char* message;
        const char* pos;
    } cases[] = {
        {"var i: Integer;\nbegin\n  i := 1 div 0\nend.", "Division by zero", "3:3"},
        {"var i: Integer;\nbegin i := 2147483647; i := i + 1 end.", "Integer overflow", "2:24"},
        {"var x: Extended;\nbegin x := 1 / 0 end.", "Floating point division by zero", "2:7"},
        {"var x: Extended;\nbegin x := 0 / 0 end.", "Invalid floating point operation", "2:7"},
        {"var v: Variant; i: Integer;\nbegin v := 'abc'; i := v end.", "Invalid variant type conversion", "2:19"},
        {"var a: array[1..3] of Integer;\nbegin a[4] := 1 end.", "Variant or safe array index out of bounds", "2:7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptRun r = RunScript(P, c.source);
        ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, c.message);
        EXPECT_EQ(r.raisedPos, c.pos);
    }
}

TEST(Routines, TerminateStopsLoopsAndDeepCalls) {
    const char* sources[][2] = {
        {P, "var i: Integer; begin while True do i := i + 1 end."},
        {P, "procedure deep(n: Integer); begin if n > 0 then deep(n - 1) else while True do ; WriteLn('after') end; "
            "begin deep(50); WriteLn('main') end."},
        {C, "{ for (;1 == 1;) ; }"},
        {B, "Do\n x = 1\nLoop While True\n"},
        {J, "function f() { while (true) { } } f(); WriteLn(\"after\");"},
    };
    for (auto& src : sources) {
        SCOPED_TRACE(src[1]);
        TfsScript s;
        int lines = 0;
        ScriptRun r = RunScript(src[0], src[1], [&](TfsScript& script) {
            script.OnRunLine = [&lines, &script](TfsScript*, const AnsiString&, const AnsiString&) {
                if (++lines == 10000) script.Terminate();
            };
        }, &s);
        EXPECT_TRUE(r.compiled) << r.error;
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.out, "");
        EXPECT_LE(lines, 10002);
    }
}

TEST(Routines, CodeLinesAndLineHook) {
    TfsScript s;
    std::vector<std::string> seen;
    ScriptRun r = RunScript(P, "var i: Integer;\nbegin\n  i := 1;\n  WriteLn(i)\nend.", [&](TfsScript& script) {
        script.OnRunLine = [&seen](TfsScript*, const AnsiString&, const AnsiString& pos) { seen.push_back(pos); };
    }, &s);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"3:3", "4:3"}));
    EXPECT_TRUE(s.IsCodeLine(3, ""));
    EXPECT_FALSE(s.IsCodeLine(2, ""));
}

TEST(Routines, EvaluateUsesTheScriptsNames) {
    TfsScript s;
    ScriptRun r = RunScript(P, "var x: Integer; begin x := 6 end.", {}, &s);
    ASSERT_TRUE(r.compiled);
    EXPECT_EQ(s.Evaluate("x * 7").AsInteger(), 42);
    EXPECT_FALSE(s.EvaluationFailed);
    EXPECT_EQ(s.Evaluate("x +").AsString(), "';' expected");
    EXPECT_TRUE(s.EvaluationFailed);
    s.SyntaxType = J;
    EXPECT_EQ(s.Evaluate("x + 1").AsInteger(), 7);
}

TEST(Routines, UsedUnitsCompileIntoTheScript) {
    TfsScript s;
    ScriptRun r = RunScript(P, "uses 'lib';\nbegin WriteLn(Twice(21)) end.", [](TfsScript& script) {
        script.OnGetUnit = [](TfsScript*, const AnsiString& name, AnsiString& text) {
            if (name == "lib") text = "function Twice(n: Integer): Integer; begin Result := n * 2 end;\nbegin end.";
        };
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.out, "42\n");
}
}  // namespace

namespace {
TEST(Routines, HugeArraysAndStringsAreScriptErrors) {
    ScriptRun r = RunScript(P, "var a: array[1..2000000000] of Integer; begin end.");
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.error, "Out of memory");
    r = RunScript(P, "var a: array[0..100000, 0..100000, 0..100000] of Integer; begin end.");
    EXPECT_EQ(r.error, "Out of memory");
    const size_t saved = TfsScript::MaxStringLength;
    TfsScript::MaxStringLength = 1000;
    r = RunScript(P, "var s: String; begin s := 'x'; while True do s := s + s end.");
    EXPECT_EQ(r.raised, "Out of memory");
    r = RunScript(J, "var s = \"x\"; while (true) s = s + s;");
    EXPECT_EQ(r.raised, "Out of memory");
    TfsScript::MaxStringLength = saved;
}
}  // namespace

namespace {
TEST(Routines, AnArrayReplacedDuringAnExpressionKeepsTheValueRead) {
    ScriptRun r = RunScript(P, "var a, b: array[1..2] of Integer; function g: Integer; begin a := b; Result := 1 end; "
                               "begin a[1] := 40; WriteLn(a[1] + g) end.");
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "41\n");
}
}  // namespace
