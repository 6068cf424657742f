// Rule-by-rule checks of the interpreter and the host binding: statement
// semantics, the host's call interface, declare operations and accessors.
#include <gtest/gtest.h>

#include "platform/rtti.h"
#include "tests/script/runtime/script_support.h"

namespace {


TEST(RuntimeAudit, StatementSemantics) {
    RunScriptCases({
        // Compound reductions keep the order of non-commutative operators.
        {P, "var i: Integer; x: Extended; v: Variant; c: Char; begin i := 10; i := i - 2 + 1; WriteLn(i); "
            "i := 3 - i; WriteLn(i); i := 2 * i; WriteLn(i); x := 3; x := 6 / x; WriteLn(x); x := x / 4 * 2; WriteLn(x); "
            "v := 'b'; v := 'a' + v; WriteLn(v); v := v + 'c'; WriteLn(v); c := 'z'; c := 'y' + c; WriteLn(c) end.",
         "9\n-6\n-12\n2\n1\nab\nabc\nyz\n"},
        // Continue inside try-finally still runs the finally part.
        {P, "var i: Integer; begin for i := 1 to 3 do try if i = 2 then continue; WriteLn(i) finally WriteLn('f') end end.",
         "1\nf\nf\n3\nf\n"},
        // Exit inside a loop inside a routine leaves the routine only.
        {P, "procedure p; var i: Integer; begin for i := 1 to 5 do begin if i = 3 then exit; WriteLn(i) end; "
            "WriteLn('no') end; begin p; WriteLn('after') end.", "1\n2\nafter\n"},
        // A for loop stores integers into a floating variable; the end is read once.
        {P, "var x: Extended; n: Integer; begin n := 2; for x := 1 to n do n := 7; WriteLn(x); WriteLn(n) end.", "2\n7\n"},
        {P, "var i: Integer; begin i := 9; for i := 3 downto 5 do WriteLn('never'); WriteLn(i) end.", "9\n"},
        // Fractional and negative steps; the variable keeps the last value stored.
        {B, "For x = 0 To 1 Step 0.5\n WriteLn(x)\nNext\nWriteLn(x)\nFor k = 5 To 1 Step -2\n WriteLn(k)\nNext\nWriteLn(k)\n",
         "0\n0,5\n1\n1\n5\n3\n1\n1\n"},
        {B, "For k = 1 To 0\n WriteLn(k)\nNext\nWriteLn(\"done\")\n", "done\n"},
        // Repeat runs its body at least once.
        {P, "var i: Integer; begin i := 5; repeat WriteLn(i) until True end.", "5\n"},
        // A continue in a repeat body skips to the condition.
        {P, "var i: Integer; begin i := 0; repeat i := i + 1; if i = 2 then continue; WriteLn(i) until i >= 3 end.",
         "1\n3\n"},
        // Case on a string selector with no match and no else does nothing.
        {P, "begin case 'q' of 'a': WriteLn('a') end; WriteLn('end') end.", "end\n"},
        // Multi-dimension arrays.
        {P, "var a: array[1..2, 0..2] of Integer; i, j: Integer; begin for i := 1 to 2 do for j := 0 to 2 do "
            "a[i, j] := i * 10 + j; WriteLn(a[2, 1]); WriteLn(a[1, 2]) end.", "21\n12\n"},
        {C, "{ int a[3]; a[0] = 5; a[2] = 7; WriteLn(a[0] + a[2]); }", "12\n"},
        // One size n gives 0 to n-1 in every language.
        {P, "var a: array[3] of Integer; b: array[1..2, 2] of Integer; begin a[0] := 5; a[2] := 7; WriteLn(a[0] + a[2]); "
            "b[2, 1] := 4; b[1, 0] := 1; WriteLn(b[2, 1] + b[1, 0]) end.", "12\n5\n"},
        {B, "Dim a[3]\na[0] = 1\na[2] = 2\nWriteLn(a[0] + a[2])\n", "3\n"},
        // Characters of a string, read and written.
        {P, "var s: String; begin s := 'abc'; WriteLn(s[2]); s[2] := 'X'; WriteLn(s) end.", "b\naXc\n"},
        // An exception caught in a routine leaves its names to the handler.
        {P, "procedure p; var i: Integer; begin try i := StrToInt('z') except WriteLn(ExceptionMessage) end end; "
            "begin p; WriteLn('ok') end.", "'z' is not a valid integer value\nok\n"},
        // Compound forms and increments on elements and members read and write the target once.
        {C, "{ int a[2]; a[1] = 3; a[1] += 4; a[1]++; WriteLn(a[1]); a[0] -= 2; a[0]--; WriteLn(a[0]); }", "8\n-3\n"},
        {J, "var v = 4; v /= 8; WriteLn(v); v *= 4; WriteLn(v);", "0,5\n2\n"},
        // The end of a step loop is read once.
        {B, "n = 2\nFor i = 1 To n\n n = 9\nNext\nWriteLn(i)\n", "2\n"},
        // A "return" with a value assigns Result and leaves.
        {C, "int f(int a) { if (a > 0) return 1; return 2; } { WriteLn(f(1)); WriteLn(f(-1)); }", "1\n2\n"},
        {B, "Function F(a)\n If a Then\n  Return 10\n End If\n Return 20\nEnd Function\nWriteLn(F(True))\nWriteLn(F(False))\n",
         "10\n20\n"},
    });
}

TEST(RuntimeAudit, InitialValuesAndGroups) {
    TfsScript s;
    ScriptRun r = RunScript(P, "var b: Boolean; t: String; ch: Char; v: Variant; i: Integer; x: Extended; "
                               "a, d: Integer = 4; begin end.", {}, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    Variant b = s.FindVariable("b")->GetValue();
    ASSERT_NE(b.IfBoolean(), nullptr);
    EXPECT_FALSE(*b.IfBoolean());
    EXPECT_EQ(s.FindVariable("t")->GetValue().AsString(), "");
    ASSERT_NE(s.FindVariable("ch")->GetValue().IfString(), nullptr);
    EXPECT_TRUE(s.FindVariable("v")->GetValue().IsNull());
    EXPECT_EQ(s.FindVariable("i")->GetValue().AsInteger(), 0);
    EXPECT_EQ(s.FindVariable("x")->GetValue().AsDouble(), 0.0);
    // Names before the type share what follows the type.
    EXPECT_EQ(s.FindVariable("a")->GetValue().AsInteger(), 4);
    EXPECT_EQ(s.FindVariable("d")->GetValue().AsInteger(), 4);

    // Type first: a name takes only what follows it.
    TfsScript c;
    r = RunScript(C, "int a, b = 2, e; { }", {}, &c);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(c.FindVariable("a")->GetValue().AsInteger(), 0);
    EXPECT_EQ(c.FindVariable("b")->GetValue().AsInteger(), 2);
    EXPECT_EQ(c.FindVariable("e")->GetValue().AsInteger(), 0);
}

TEST(RuntimeAudit, CompileErrors) {
    const struct {
        const char* language;
        const char* source;
        const char* message;
    } cases[] = {
        {C, "#define K 1\n{ K++; }", "Left side cannot be assigned to"},
        {P, "begin x := 1 end.", "Undeclared identifier: 'x'"},
        {P, "var i: Integer; begin with i do i := 1 end.", "Class type required"},
        {P, "const k = 1; k = 2; begin end.", "Identifier redeclared: 'k'"},
        {P, "procedure p(a: Integer); var a: Integer; begin end; begin end.", "Identifier redeclared: 'a'"},
        {P, "var b: Boolean; begin for b := 1 to 2 do end.", "For loop variable must be numeric variable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.source);
        ScriptRun r = RunScript(c.language, c.source);
        EXPECT_FALSE(r.compiled);
        EXPECT_EQ(r.error, c.message);
    }
}

TEST(RuntimeAudit, LineHookSkipsBreakContinueAndWith) {
    TfsScript s;
    std::vector<std::string> lines;
    ScriptRun r = RunScript(P, "var i: Integer;\nbegin\ni := 0;\nwhile i < 1 do\nbegin\ni := i + 1;\nbreak\nend;\n"
                               "if i = 1 then\ni := 2\nend.",
                            [&](TfsScript& sc) {
                                sc.OnRunLine = [&](TfsScript*, const AnsiString&, const AnsiString& pos) {
                                    lines.push_back(pos.substr(0, pos.find(':')));
                                };
                            }, &s);
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(lines, (std::vector<std::string>{"3", "4", "6", "9", "10"}));
    EXPECT_TRUE(s.IsCodeLine(6, ""));
    EXPECT_FALSE(s.IsCodeLine(5, ""));
}

TEST(RuntimeAudit, HostCallInterface) {
    TfsScript s;
    ScriptRun r = RunScript(P, "var g: Integer; function none: Integer; begin end; "
                               "function two(a: Integer; b: String): String; begin Result := b + IntToStr(a); a := 0 end; "
                               "begin end.", {}, &s);
    ASSERT_TRUE(r.compiled) << r.error;
    // A function that sets no result gives an unassigned value.
    EXPECT_TRUE(s.CallFunction("none", Variant::Null()).IsEmpty());
    // Fewer arguments than parameters: the rest keep what they held.
    EXPECT_EQ(s.CallFunction("two", Variant(Variant::Array{Variant(int32_t{5}), Variant("x")})).AsString(), "x5");
    Variant args(Variant::Array{Variant(int32_t{7}), Variant("y")});
    s.CallFunctionByRef("two", args);
    EXPECT_EQ(args[0].AsInteger(), 0);  // every parameter is written back
    // A variable, not a routine.
    EXPECT_TRUE(s.CallFunction("g", Variant::Null()).IsNull());
    // SetVariableValue writes an existing variable or declares a Variant one.
    s.SetVariableValue("g", Variant(int32_t{3}));
    EXPECT_EQ(s.FindVariable("g")->GetValue().AsInteger(), 3);
    s.SetVariableValue("fresh", Variant("v"));
    ASSERT_NE(s.FindVariable("fresh"), nullptr);
    EXPECT_EQ(s.FindVariable("fresh")->Typ, fvtVariant);
    // A local script finds names of its parent; FindLocal does not.
    auto* two = dynamic_cast<TfsProcVariable*>(s.FindLocal("two"));
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two->Program()->FindVariable("g"), nullptr);
    EXPECT_EQ(two->Program()->FindLocal("g"), nullptr);
    EXPECT_NE(two->Program()->FindLocal("Result"), nullptr);
}

TEST(RuntimeAudit, ReentryThroughTheHostKeepsLocals) {
    TfsScript s;
    ScriptRun r = RunScript(P, "function f(n: Integer): Integer; var k: Integer; begin k := n; "
                               "if n > 0 then Result := Again(n - 1) + k else Result := 0; if k <> n then Result := -1000 end; "
                               "begin WriteLn(f(4)) end.", [&](TfsScript& sc) {
        sc.DeclareMethod("function Again(n: Integer): Integer",
                         [&](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                             return sc.CallFunction("f", Variant(Variant::Array{a[0]}));
                         });
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "10\n");
}

TEST(RuntimeAudit, HostErrorsAreCaughtByTryExcept) {
    ScriptRun r = RunScript(P, "begin try Fail; WriteLn('no') except WriteLn(ExceptionMessage); WriteLn(ExceptionClassName) end; "
                               "Fail end.", [](TfsScript& s) {
        s.DeclareMethod("procedure Fail", [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array&) -> Variant {
            throw EConvertError("host says no");
        });
    });
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "host says no\nEConvertError\n");
    EXPECT_EQ(r.raised, "host says no");  // outside a try it propagates
}

TEST(RuntimeAudit, ATerminatedScriptRunsAgain) {
    TfsScript s;
    int lines = 0;
    std::string out;
    ScriptRun r = RunScript(P, "procedure p; begin WriteLn('p') end; begin p; p end.", [&](TfsScript& sc) {
        DeclareWriteLn(sc, out);
        sc.OnRunLine = [&](TfsScript*, const AnsiString&, const AnsiString&) {
            if (++lines == 2) sc.Terminate();
        };
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(out, "");
    s.OnRunLine = nullptr;
    s.Execute();
    EXPECT_EQ(out, "p\np\n");
}

TEST(RuntimeAudit, ClearKeepsModulesAndResetsErrors) {
    TfsScript s;
    s.LoadModules();
    s.Lines = "begin x := 1 end.";
    EXPECT_FALSE(s.Compile());
    EXPECT_FALSE(s.ErrorMessage.empty());
    s.Clear();
    EXPECT_EQ(s.ErrorMessage, "");
    EXPECT_EQ(s.ErrorPosition, "");
    EXPECT_NE(s.FindVariable("IntToStr"), nullptr);
    EXPECT_TRUE(s.ModulesLoaded());
}

// ---- host binding ----

enum TAuditTone : uint8_t { atLow, atHigh };

class TAuditThing : public TComponent {
public:
    const char* ClassName() const override { return "TAuditThing"; }
    int FFlag = 2;
    int64_t FBig = 7;
    TAuditTone FTone = atHigh;
    char FKey = 'k';
};

void DescribeThing() {
    static const bool once = [] {
        RegisterEnum<TAuditTone>("TAuditTone", {"atLow", "atHigh"});
        RegisterClass<TAuditThing, TComponent>("TAuditThing")
            .Property("Flag", &TAuditThing::FFlag).AsEnum(EnumInfoFor<bool>())
            .Property("Big", &TAuditThing::FBig)
            .Property("Tone", &TAuditThing::FTone)
            .Property("Key", &TAuditThing::FKey);
        return true;
    }();
    (void)once;
}

TEST(HostBindingAudit, PublishedPropertyTypesAndAccess) {
    DescribeThing();
    TfsScript s;
    s.LoadModules();
    TfsClassVariable* c = s.DeclareClass(&ClassInfoFor<TAuditThing>(), "TComponent");
    ASSERT_NE(c, nullptr);
    const struct {
        const char* name;
        TfsVarType type;
        const char* typeName;
    } cases[] = {
        {"Flag", fvtBool, "Boolean"}, {"Big", fvtInt, "Integer"}, {"Tone", fvtEnum, "TAuditTone"}, {"Key", fvtChar, "Char"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TfsCustomHelper* h = c->Find(k.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Typ, k.type);
        EXPECT_EQ(h->TypeName, k.typeName);
    }
    TAuditThing t;
    std::string out;
    DeclareWriteLn(s, out);
    s.DeclareObject("T", &t);
    s.Lines = "begin WriteLn(T.Flag); T.Flag := True; T.Big := 99; T.Key := ''; end.";
    ASSERT_TRUE(s.Compile()) << s.ErrorMessage;
    s.Execute();
    EXPECT_EQ(out, "True\n");
    EXPECT_EQ(t.FFlag, 1);   // True is written as 1
    EXPECT_EQ(t.FBig, 7);    // 64-bit properties ignore writes
}

TEST(HostBindingAudit, DeclareOperationsKeepExistingItems) {
    TfsScript s;
    s.LoadModules();
    TfsCustomVariable* v = s.DeclareVariable("Thing", "Integer", Variant(int32_t{1}));
    s.DeclareType("Thing", fvtFloat);
    EXPECT_EQ(s.FindVariable("Thing"), v);
    EXPECT_EQ(s.DeclareConstant("Thing", "String", Variant("x")), v);
    EXPECT_EQ(s.DeclareClass("Thing", ""), nullptr);
    EXPECT_EQ(s.FindVariable("Thing"), v);
    EXPECT_EQ(v->GetValue().AsInteger(), 1);
    // Enumeration constants: read-only, counted from 0 or as bits.
    s.DeclareEnum("TE", " eA ,eB, eC ");
    s.DeclareEnumSet("TS", "sA, sB, sC, sD");
    EXPECT_EQ(s.FindVariable("eC")->GetValue().AsInteger(), 2);
    EXPECT_TRUE(s.FindVariable("eC")->IsReadOnly);
    EXPECT_EQ(s.FindVariable("sD")->GetValue().AsInteger(), 8);
    EXPECT_EQ(s.FindVariable("TE")->Typ, fvtEnum);
}

TEST(HostBindingAudit, DeclarationTexts) {
    TfsScript s;
    s.LoadModules();
    s.DeclareConstant("Dflt", "Integer", Variant(int32_t{12}));
    const struct {
        const char* text;
        const char* name;
        TfsVarType type;
        bool macro;
        int params, required;
    } cases[] = {
        {"function Copy(s: String; from, count: Integer): String", "Copy", fvtString, false, 3, 3},
        {"procedure Inc(var i: Integer; incr: Integer = 1)", "Inc", fvtVariant, false, 2, 1},
        {"macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "IIF", fvtVariant, true, 3, 3},
        {"function F(const a: Integer; b: Extended = -1.5; c: String = 'q'; d: Integer = Dflt): Boolean", "F", fvtBool,
         false, 4, 1},
        {"function NoArgs: Integer", "NoArgs", fvtInt, false, 0, 0},
        {"function G(a: TSomething): TOther", "G", fvtClass, false, 1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        auto m = fsParseDeclaration(k.text, &s);
        EXPECT_EQ(m->Name(), k.name);
        EXPECT_EQ(m->Typ, k.type);
        EXPECT_EQ(m->IsMacro, k.macro);
        EXPECT_EQ(m->ParamCount(), k.params);
        EXPECT_EQ(m->RequiredParamCount(), k.required);
    }
    auto f = fsParseDeclaration("function F(const a: Integer; b: Extended = -1.5; c: String = 'q'; d: Integer = Dflt): Boolean", &s);
    EXPECT_FALSE(f->Params(0)->IsVarParam);
    EXPECT_EQ(f->Params(1)->DefValue.AsDouble(), -1.5);
    EXPECT_EQ(f->Params(2)->DefValue.AsString(), "q");
    EXPECT_EQ(f->Params(3)->DefValue.AsInteger(), 12);
    auto g = fsParseDeclaration("function G(a: TSomething): TOther", &s);
    EXPECT_EQ(g->TypeName, "TOther");
    EXPECT_EQ(g->Params(0)->Typ, fvtClass);
    auto inc = fsParseDeclaration("procedure Inc(var i: Integer; incr: Integer = 1)", &s);
    EXPECT_TRUE(inc->Params(0)->IsVarParam);
    EXPECT_EQ(inc->Params(1)->DefValue.AsInteger(), 1);
}

TEST(HostBindingAudit, MethodCallsAndIndexedProperties) {
    TfsScript s;
    std::vector<std::string> calls;
    ScriptRun r = RunScript(P, "var n: Integer; begin WriteLn(NoCb(1)); n := 1; Bump(n); WriteLn(n); "
                               "WriteLn(Grid[2, 'b']); Grid[3, 'c'] := 'v' end.", [&](TfsScript& sc) {
        sc.DeclareMethod("function NoCb(a: Integer): Integer", TfsCallMethodEvent());
        sc.DeclareMethod("procedure Bump(var k: Integer)",
                         [&](TObject* obj, TfsClassVariable*, const AnsiString& name, Variant::Array& a) {
                             calls.push_back(std::string(name) + (obj ? " obj" : " nil"));
                             a[0] = Variant(a[0].AsInteger() + 10);
                             return Variant::Null();
                         });
        TfsClassVariable* c = sc.DeclareClass("TGridLike", "");
        c->AddIndexProperty("Cells", "Integer, String", "String",
                            [&](TObject*, TfsClassVariable*, const AnsiString& name, Variant::Array& a) {
                                std::string e = name;
                                for (const Variant& v : a) e += " " + std::string(v.AsString());
                                calls.push_back(e);
                                return Variant("got");
                            });
        c->AddDefaultProperty("Cell", "Integer, String", "String",
                              [&](TObject*, TfsClassVariable*, const AnsiString& name, Variant::Array& a) {
                                  std::string e = name;
                                  for (const Variant& v : a) e += " " + std::string(v.AsString());
                                  calls.push_back(e);
                                  return Variant("dflt");
                              });
        sc.DeclareVariable("Grid", "TGridLike", Variant::Null());
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "0\n11\ndflt\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"BUMP nil", "CELL.GET 2 b", "CELL.SET 3 c v"}));
}

TEST(HostBindingAudit, MacroArgumentsAreSourceText) {
    ScriptRun r = RunScript(P, "var k: Integer; begin k := 2; WriteLn(Show(k  *  3, 'a' + 'b')) end.", [](TfsScript& s) {
        s.DeclareMethod("macrofunction Show(A, B: Variant): String",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                            return Variant(a[0].AsString() + "|" + a[1].AsString());
                        });
    });
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "k  *  3|'a' + 'b'\n");
}
TEST(HostBindingAudit, DefaultPropertyIsTakenOverWhenTheClassIsDeclared) {
    TfsScript s;
    ScriptRun r = RunScript(P, "var a: TLate; b: TEarly; begin WriteLn(a[1]) end.", [](TfsScript& sc) {
        TfsClassVariable* base = sc.DeclareClass("TBaseList", "");
        sc.DeclareClass("TEarly", "TBaseList");
        base->AddDefaultProperty("Items", "Integer", "Integer",
                                 [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                                     return Variant(a[0].AsInteger() + 1);
                                 }, true);
        sc.DeclareClass("TLate", "TBaseList");
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(s.FindClass("TLate")->DefProperty, s.FindClass("TBaseList")->DefProperty);
    EXPECT_EQ(s.FindClass("TEarly")->DefProperty, nullptr);
}

TEST(HostBindingAudit, AnEventDoesNotCallARoutineThatIsRunning) {
    TfsScript s;
    TfsNotifyEvent* adapter = nullptr;
    ScriptRun r = RunScript(P, "var n: Integer; procedure h(Sender: TObject); begin n := n + 1; Fire end; begin end.",
                            [&](TfsScript& sc) {
                                sc.DeclareMethod("procedure Fire", [&](TObject*, TfsClassVariable*, const AnsiString&,
                                                                       Variant::Array&) {
                                    adapter->DoEvent(nullptr);
                                    return Variant::Null();
                                });
                            }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    TfsNotifyEvent ev(nullptr, dynamic_cast<TfsProcVariable*>(s.FindVariable("h")));
    adapter = &ev;
    ev.DoEvent(nullptr);
    EXPECT_EQ(s.FindVariable("n")->GetValue().AsInteger(), 1);
}
TEST(RuntimeAudit, ErrorsInUsedUnitsNameTheUnit) {
    TfsScript s;
    ScriptRun r = RunScript(P, "uses 'lib';\nbegin end.", [](TfsScript& sc) {
        sc.OnGetUnit = [](TfsScript*, const AnsiString&, AnsiString& text) { text = "begin\n  y := 1\nend."; };
    }, &s);
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.error, "Undeclared identifier: 'y'");
    EXPECT_EQ(r.pos, "2:3");
    EXPECT_EQ(s.ErrorUnitName, "lib");
}

TEST(RuntimeAudit, TheLineHookGetsTheRunningScript) {
    TfsScript s;
    std::vector<TfsScript*> senders;
    ScriptRun r = RunScript(P, "procedure p; begin WriteLn(1) end;\nbegin p end.", [&](TfsScript& sc) {
        sc.OnRunLine = [&](TfsScript* sender, const AnsiString&, const AnsiString&) { senders.push_back(sender); };
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error;
    auto* p = dynamic_cast<TfsProcVariable*>(s.FindVariable("p"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(senders, (std::vector<TfsScript*>{&s, p->Program()}));
}

TEST(HostBindingAudit, RegisteredPropertiesGetUpperCaseNames) {
    std::vector<std::string> names;
    ScriptRun r = RunScript(P, "begin Obj.Level := Obj.Level + 1 end.", [&](TfsScript& sc) {
        TfsClassVariable* c = sc.DeclareClass("TLevelled", "");
        c->AddProperty("Level", "Integer",
                       [&](TObject*, TfsClassVariable* cls, const AnsiString& name) {
                           names.push_back("get " + std::string(name) + " " + std::string(cls->Name()));
                           return Variant(int32_t{1});
                       },
                       [&](TObject*, TfsClassVariable*, const AnsiString& name, const Variant& v) {
                           names.push_back("set " + std::string(name) + " " + std::string(v.AsString()));
                       });
        sc.DeclareVariable("Obj", "TLevelled", Variant::Null());
    });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(names, (std::vector<std::string>{"get LEVEL TLevelled", "set LEVEL 2"}));
}

TEST(HostBindingAudit, ExtendedIdentifierCharactersInDeclarations) {
    TfsScript s;
    s.LoadModules();
    s.ExtendedIdentChars = true;
    // "Сумма" in code page 1251.
    const AnsiString name = "\xD1\xF3\xEC\xEC\xE0";
    auto m = fsParseDeclaration("function " + name + "(\xE0: Integer): Integer", &s);
    EXPECT_EQ(m->Name(), name);
    ASSERT_EQ(m->ParamCount(), 1);
    EXPECT_EQ(m->Params(0)->Name(), "\xE0");
}
}  // namespace
