// Host binding: declared functions, classes with published and registered
// members, enumerations, events, components and automation members.
#include <gtest/gtest.h>

#include "platform/rtti.h"
#include "tests/script/runtime/script_support.h"

namespace {
// The values run from 0 to 2, and a script sees them as numbers: reading toMid writes 1, and
// assigning 2 stores toHigh.
enum TTone : uint8_t { toLow, toMid, toHigh };

// The host object that scripts work on. Most fields are published by Describe through member
// pointers, while FOnClick and Log are reached just by the callbacks that DeclareWidget registers.
class TWidget : public TComponent {
public:
    const char* ClassName() const override { return "TWidget"; }
    int FCount = 1;
    bool FEnabled = true;
    int FFlag = 2;  // a Boolean stored as a number
    double FRatio = 0.5;
    AnsiString FCaption = "cap";
    char FKey = 'k';
    TTone FTone = toMid;
    // A script reads this 64-bit property as Null, which the published property test expects from
    // "W.Big = Null".
    int64_t FBig = 7;
    Variant FValue;
    // Set by the event's attach callback and null while no handler is attached. The widget does
    // not own the adapter and must not delete it.
    TfsNotifyEvent* FOnClick = nullptr;
    // Collects the member names as the callbacks receive them, which shows that they arrive in
    // upper case and, for indexed properties, with ".GET" or ".SET" added.
    std::vector<AnsiString> Log;
};

// Gives TTestForm an ancestor registered as TForm for the component test.
class TForm : public TComponent {
public:
    const char* ClassName() const override { return "TForm"; }
};
class TTestForm : public TForm {
public:
    const char* ClassName() const override { return "TTestForm"; }
};

void Describe() {
    // The registration is the initializer of a static, so it runs on the first call and later
    // calls skip it. Every test can therefore ask for it without registering the classes again.
    static const bool once = [] {
        // The names stand in the order of the values from 0, so their order must follow the
        // enumeration.
        RegisterEnum<TTone>("TTone", {"toLow", "toMid", "toHigh"});
        // Describing Flag as a Boolean enumeration makes the stored number 2 read as True in
        // scripts, although the field is an int.
        RegisterClass<TWidget, TComponent>("TWidget")
            .Property("Count", &TWidget::FCount)
            .Property("Enabled", &TWidget::FEnabled)
            .Property("Flag", &TWidget::FFlag).AsEnum(EnumInfoFor<bool>())
            .Property("Ratio", &TWidget::FRatio)
            .Property("Caption", &TWidget::FCaption)
            .Property("Key", &TWidget::FKey)
            .Property("Tone", &TWidget::FTone)
            .Property("Big", &TWidget::FBig)
            .Property("Value", &TWidget::FValue)
            .Method("OnChange");
        RegisterClass<TForm, TComponent>("TForm");
        RegisterClass<TTestForm, TForm>("TTestForm");
        return true;
    }();
    (void)once;
}

class HostBinding : public ::testing::Test {
protected:
    // Runs before each test body, so the class information that DeclareWidget and the component
    // test ask for is already filled in.
    void SetUp() override { Describe(); }

    // The widget class with registered members besides its published ones.
    TfsClassVariable* DeclareWidget(TfsScript& s) {
        // Published properties come from the class information. The members added below exist just
        // in this script and need declaring again for every new one.
        TfsClassVariable* c = s.DeclareClass(&ClassInfoFor<TWidget>(), "TComponent");
        // The callback gets its arguments as an array, and what it leaves in a "var" slot goes
        // back to the script's variable. Twice(21, n) with n = 0 returns 42 and leaves n at 1.
        c->AddMethod("function Twice(n: Integer; var calls: Integer): Integer",
                     [](TObject* obj, TfsClassVariable*, const AnsiString& name, Variant::Array& a) {
                         static_cast<TWidget*>(obj)->Log.push_back(name);
                         a[1] = Variant(a[1].AsInteger() + 1);
                         return Variant(a[0].AsInteger() * 2);
                     });
        // The other calling protocol: the callback receives the method helper and reads the values
        // from its parameter items. An omitted argument already holds its default there, so Sum(1,
        // 2) gives 1 + 2 + 100 = 103.
        c->AddMethod("function Sum(a, b: Integer; c: Integer = 100): Integer",
                     [](TObject*, TfsClassVariable*, const AnsiString&, TfsMethodHelper* m) {
                         return Variant(m->Params(0)->FValue.AsInteger() + m->Params(1)->FValue.AsInteger() +
                                        m->Params(2)->FValue.AsInteger());
                     });
        // Shows a property computed from a field. Writing 10 stores 5 in FCount, and an odd value
        // loses its half in the integer division.
        c->AddProperty("Doubled", "Integer",
                       [](TObject* obj, TfsClassVariable*, const AnsiString&) {
                           return Variant(static_cast<TWidget*>(obj)->FCount * 2);
                       },
                       [](TObject* obj, TfsClassVariable*, const AnsiString&, const Variant& v) {
                           static_cast<TWidget*>(obj)->FCount = v.AsInteger() / 2;
                       });
        // With no write callback the property is read-only, and an assignment to it is refused at
        // compile time.
        c->AddProperty("Fixed", "String", [](TObject*, TfsClassVariable*, const AnsiString&) { return Variant("f"); });
        // One callback serves reading and writing, told apart by the ending of the name. On a
        // write the new value follows the indexes in the array, so Cell[2, 'b'] := 'val' arrives
        // as 2, b, val.
        c->AddIndexProperty("Cell", "Integer, String", "String",
                            [](TObject* obj, TfsClassVariable*, const AnsiString& name, Variant::Array& a) {
                                auto* w = static_cast<TWidget*>(obj);
                                AnsiString entry = name;
                                for (const Variant& v : a) entry += " " + v.AsString();
                                w->Log.push_back(entry);
                                // The indexes are joined in reverse, so Cell[1, 'a'] gives "a1"
                                // and a mix-up of their order would show.
                                return Variant(a[1].AsString() + a[0].AsString());
                            });
        // A default property can be used without its name: W[3] and W.Items[3] both reach this
        // callback and give 300.
        c->AddDefaultProperty("Items", "Integer", "Integer",
                              [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                                  return Variant(a[0].AsInteger() * 100);
                              }, true);
        // The first callback builds the adapter and hands its ownership to the caller; the second
        // stores a plain pointer to it, or null when the handler is taken away. The cast there is
        // valid because this event's first callback creates no other adapter type.
        c->AddEvent("OnClick",
                    [](TObject* obj, TfsProcVariable* h) { return std::make_unique<TfsNotifyEvent>(obj, h); },
                    [](TObject* obj, TfsCustomEvent* e) { static_cast<TWidget*>(obj)->FOnClick = static_cast<TfsNotifyEvent*>(e); });
        return c;
    }

    // Compiles and runs a program that sees the widget as W. With keep the script outlives the
    // call, which is needed when a handler is to be fired or a second program compiled afterwards.
    ScriptRun Run(const std::string& source, TWidget& w, TfsScript* keep = nullptr) {
        return RunScript(P, source, [&](TfsScript& s) {
            DeclareWidget(s);
            // A class with no members and no ancestor, so that an index on one of its variables
            // finds no default property to use.
            s.DeclareClass("TComponentLike", "");
            s.DeclareObject("W", &w);
        }, keep);
    }
};

TEST_F(HostBinding, PublishedPropertiesReadAndWrite) {
    TWidget w;
    // Each value is written out before it is changed, so the output shows the starting values and
    // the fields show the final ones. A string assigned to the character property keeps its first
    // character, and the ratio prints as "0,5" because RunScript sets a decimal comma.
    ScriptRun r = Run("begin WriteLn(W.Count); W.Count := W.Count + 41; WriteLn(W.Enabled); W.Enabled := False; "
                      "WriteLn(W.Flag); WriteLn(W.Ratio); W.Ratio := 2.25; WriteLn(W.Caption); W.Caption := 'new'; "
                      "WriteLn(W.Key); W.Key := 'xyz'; WriteLn(W.Tone); W.Tone := 2; WriteLn(W.Big = Null); "
                      "W.Value := 'v' end.", w);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "1\nTrue\nTrue\n0,5\ncap\nk\n1\nTrue\n");
    EXPECT_EQ(w.FCount, 42);
    EXPECT_FALSE(w.FEnabled);
    EXPECT_EQ(w.FRatio, 2.25);
    EXPECT_EQ(w.FCaption, "new");
    EXPECT_EQ(w.FKey, 'x');
    EXPECT_EQ(w.FTone, toHigh);
    EXPECT_EQ(w.FValue.AsString(), "v");
}

TEST_F(HostBinding, RegisteredMembersAndBothCallingProtocols) {
    TWidget w;
    ScriptRun r = Run("var n: Integer; begin n := 0; WriteLn(W.Twice(21, n)); WriteLn(n); WriteLn(W.Sum(1, 2)); "
                      "WriteLn(W.Sum(1, 2, 3)); WriteLn(W.Doubled); W.Doubled := 10; WriteLn(W.Count); "
                      "WriteLn(W.Fixed) end.", w);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "42\n1\n103\n6\n2\n5\nf\n");
    // Twice is the single member used here that logs, and its name arrives in upper case however
    // the script or the declaration spells it.
    EXPECT_EQ(w.Log, (std::vector<AnsiString>{"TWICE"}));
    // A property without a write callback is read-only.
    EXPECT_EQ(Run("begin W.Fixed := 'x' end.", w).error, "Left side cannot be assigned to");
}

TEST_F(HostBinding, IndexedAndDefaultProperties) {
    TWidget w;
    ScriptRun r = Run("begin WriteLn(W.Cell[1, 'a']); W.Cell[2, 'b'] := 'val'; WriteLn(W[3]); WriteLn(W.Items[4]) end.", w);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "a1\n300\n400\n");
    // Both accesses went through the one callback, and the write carries its value as the third
    // argument.
    EXPECT_EQ(w.Log, (std::vector<AnsiString>{"CELL.GET 1 a", "CELL.SET 2 b val"}));
    // An indexed property that is not named as default handling requires its index, and leaving it
    // out is found at compile time.
    r = Run("begin WriteLn(W.Cell) end.", w);
    EXPECT_EQ(r.error, "Index required");
}

// TSpecial is declared with one member of its own and takes Count and the default property from
// TWidget, so D[2] gives 200. The object behind it is a plain TWidget; the cast affects just how
// the script looks up members.
TEST_F(HostBinding, AncestorsLendMembersAndTheirDefaultProperty) {
    TWidget w;
    ScriptRun r = RunScript(P, "var D: TSpecial; begin D := TSpecial(Obj); WriteLn(D.Count); WriteLn(D[2]); "
                               "WriteLn(D.Extra) end.", [&](TfsScript& s) {
        // TSpecial names TWidget as its ancestor, so the widget class is declared first.
        DeclareWidget(s);
        TfsClassVariable* d = s.DeclareClass("TSpecial", "TWidget");
        d->AddProperty("Extra", "Integer", [](TObject*, TfsClassVariable*, const AnsiString&) { return Variant(int32_t{9}); });
        s.DeclareVariable("Obj", "Variant", Variant(static_cast<TObject*>(&w)));
    });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "1\n200\n9\n");
}

TEST_F(HostBinding, WithIsAndTypeCasts) {
    TWidget w;
    // Covers both ways to reach a member: through the declared class, by "with" or a cast, and
    // through a Variant, where v.Count is looked up from the object it holds at run time.
    ScriptRun r = Run("var v: Variant; begin with W do begin Count := 5; Caption := 'w' end; WriteLn(W.Count); "
                      "WriteLn(W is TWidget); v := W; WriteLn(TWidget(v).Caption); WriteLn(v.Count) end.", w);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "5\nTrue\nw\n5\n");
}

TEST_F(HostBinding, MemberErrors) {
    TWidget w;
    // All of these are found while compiling, so the widget stays untouched. Sum takes two or
    // three arguments because its last parameter has a default, hence one is too few and four are
    // too many.
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"begin W.Nope := 1 end.", "Undeclared identifier: 'Nope'"},
        {"var i: Integer; begin i := W.Caption end.", "Incompatible types: 'Integer', 'String'"},
        {"var x: TNoClass; begin end.", "Unknown type: 'TNoClass'"},
        {"var i: Integer; begin with i do ; end.", "Class type required"},
        {"begin W.Sum(1) end.", "Not enough actual parameters"},
        {"begin W.Sum(1, 2, 3, 4) end.", "Too many actual parameters"},
        {"var s: String; begin s := @W.Caption end.", "Variable required"},
        {"var c: TComponentLike; begin WriteLn(c[1]) end.", "Class TComponentLike does not have a default property"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptRun r = Run(c.source, w);
        EXPECT_FALSE(r.compiled);
        EXPECT_EQ(r.error, c.error);
    }
    TfsScript s;
    // This reads an indexed Integer, where the similar row among the compile errors assigns to
    // one.
    ScriptRun r = RunScript(P, "var i: Integer; begin i := 1; WriteLn(i[1]) end.", {}, &s);
    EXPECT_EQ(r.error, "Array type required");
}

TEST_F(HostBinding, EventsCallScriptRoutines) {
    TWidget w;
    // The script is kept because the handler is fired after the run. Being declared after the
    // widget, it is also destroyed before it.
    TfsScript s;
    ScriptRun r = Run("procedure Clicked(Sender: TWidget); begin Sender.Count := Sender.Count + 10 end; "
                      "begin W.OnClick := 'Clicked' end.", w, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    ASSERT_NE(w.FOnClick, nullptr);
    // The host fires the event with the widget as sender, and the routine adds 10 to the initial
    // count of 1.
    w.FOnClick->DoEvent(&w);
    EXPECT_EQ(w.FCount, 11);

    // Assigning '0' detaches the handler, and the widget's pointer must become null instead of
    // still naming the old adapter.
    s.Lines = "begin W.OnClick := '0' end.";
    ASSERT_TRUE(s.Compile()) << s.ErrorMessage;
    s.Execute();
    EXPECT_EQ(w.FOnClick, nullptr);

    // The routine name is an ordinary string to the compiler, so an unknown one compiles and fails
    // when the assignment is executed.
    s.Lines = "begin W.OnClick := 'NoSuchRoutine' end.";
    ASSERT_TRUE(s.Compile()) << s.ErrorMessage;
    try {
        s.Execute();
        // Without this line a run that raises nothing would skip the catch block and pass.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Event handler must be a procedure");
    }
}

TEST_F(HostBinding, DeclareOperations) {
    TfsScript s;
    s.LoadModules();
    TfsCustomVariable* v = s.DeclareVariable("Level", "Integer", Variant(int32_t{3}));
    // Declaring a name again changes neither type nor value. The program below confirms it: Level
    // + Limit gives 3 + 9 = 12.
    EXPECT_EQ(s.DeclareVariable("Level", "String", Variant("x")), v);  // the existing item
    TfsCustomVariable* k = s.DeclareConstant("Limit", "Integer", Variant(int32_t{9}));
    EXPECT_TRUE(k->IsReadOnly);
    EXPECT_EQ(s.DeclareConstant("Limit", "Integer", Variant(int32_t{1})), k);
    // Types follow the same rule, so both calls return one item although they ask for different
    // base types.
    EXPECT_EQ(s.DeclareType("TMyInt", fvtInt), s.DeclareType("TMyInt", fvtFloat));
    // Members of an enumeration count up from 0, and blanks around the commas are ignored, so
    // ckBlue is 2. Members of an enumeration set are powers of two, so opC is 4.
    s.DeclareEnum("TColorKind", "ckRed, ckGreen ,ckBlue");
    s.DeclareEnumSet("TOptions", "opA,opB,opC");
    std::string out;
    DeclareWriteLn(s, out);
    // A macro function receives the source text of its arguments instead of their values: the
    // callback sees "1 + 2 = 3" and not True.
    s.DeclareMethod("macrofunction Text(E: Boolean; V: Variant): String",
                    [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                        return Variant(a[0].AsString() + "|" + a[1].AsString());
                    });
    // Defaults may be negative numbers, strings or declared constants. Pick without arguments
    // joins -5, dflt and 9, and Pick(1, 'x') takes just the last default.
    s.DeclareMethod("function Pick(a: Integer = -5; b: String = 'dflt'; c: Integer = Limit): String",
                    [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                        return Variant(a[0].AsString() + a[1].AsString() + a[2].AsString());
                    });
    // A method declared with an empty callback can still be called; the program below does so and
    // runs to its end.
    s.DeclareMethod("procedure NoCallback", TfsCallMethodEvent());
    s.Lines = "var c: TColorKind; begin c := ckBlue; WriteLn(c); WriteLn(opC); WriteLn(Level + Limit); "
              "WriteLn(Text(1 + 2 = 3, Level * 2)); WriteLn(Pick); WriteLn(Pick(1, 'x')); NoCallback end.";
    ASSERT_TRUE(s.Compile()) << s.ErrorMessage << " @ " << s.ErrorPosition;
    s.Execute();
    EXPECT_EQ(out, "2\n4\n12\n1 + 2 = 3|Level * 2\n-5dflt9\n1x9\n");
}

TEST_F(HostBinding, ComponentsOfFormLikeObjects) {
    TTestForm form;
    // Scripts find components by name, so the form and its button are both named before the form
    // is declared.
    form.SetName("Form1");
    auto* button = TComponent::Create<TWidget>(&form);
    button->SetName("Button1");
    button->FCaption = "Press";
    TfsScript s;
    ScriptRun r = RunScript(P, "begin WriteLn(Form1.Button1.Caption); Form1.Button1.Count := 3 end.", [&](TfsScript& script) {
        // The button's class has to be known to the script for Caption and Count to be found on
        // it.
        script.DeclareClass(&ClassInfoFor<TWidget>(), "TComponent");
        script.DeclareComponent(&form);
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "Press\n");
    EXPECT_EQ(button->FCount, 3);
    // A component of no form-like class declares nothing.
    TWidget plain;
    plain.SetName("Plain");
    TfsScript t;
    t.DeclareComponent(&plain);
    EXPECT_EQ(t.FindVariable("Plain"), nullptr);
}

TEST_F(HostBinding, AutomationMembersCompileAndRaiseWhenCalled) {
    // Lends its address to the automation Variant, and its value is not used.
    int dummy = 0;
    ScriptRun r = RunScript(P, "begin Excel.Visible := True end.", [&](TfsScript& s) {
        s.DeclareVariable("Excel", "Variant", Variant::FromDispatch(&dummy));
    });
    // The compiler accepts the unknown member because Excel is a Variant. The error comes when the
    // assignment runs.
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.raised, "Automation objects are not available on this platform");
}

TEST_F(HostBinding, ModulesLoadOnceAndUnload) {
    TfsScript s;
    // The second call must change nothing. Unloading then takes away what the modules had
    // declared, so even the basic type names are gone.
    s.LoadModules();
    s.LoadModules();
    EXPECT_TRUE(s.ModulesLoaded());
    EXPECT_NE(s.FindVariable("Integer"), nullptr);
    EXPECT_NE(s.FindVariable("__StringHelper"), nullptr);
    s.UnloadModules();
    EXPECT_FALSE(s.ModulesLoaded());
    EXPECT_EQ(s.FindVariable("Integer"), nullptr);
}

// Names are compared without case, and several items may share one. A lookup finds the newest, and
// removing it brings the older one back.
TEST_F(HostBinding, NewerItemsHideOlderOnesUntilRemoved) {
    TfsScript s;
    auto add = [&s](const char* name, int value) {
        auto v = std::make_unique<TfsVariable>(name, fvtInt, "Integer");
        v->FValue = Variant(int32_t{value});
        // The script takes over ownership, and the returned pointer stays usable until the item is
        // removed or cleared.
        return static_cast<TfsVariable*>(s.Add(name, std::move(v)));
    };
    auto value = [&s](const char* name) {
        auto* v = s.FindLocal(name);
        // Stands for a name that was not found; none of the values added here is negative.
        return v ? v->FValue.AsInteger() : -1;
    };
    add("Counter", 1);
    // Serves as a mark through its address alone, so it needs no value.
    int tag;
    s.OwnerTag = &tag;
    TfsVariable* second = add("COUNTER", 2);
    // Items are marked with the tag set at the moment they are added. Clearing it here keeps later
    // items out of the group.
    s.OwnerTag = nullptr;
    EXPECT_EQ(value("counter"), 2);
    s.Remove(second);
    EXPECT_EQ(value("Counter"), 1);
    s.OwnerTag = &tag;
    add("counter", 3);
    s.OwnerTag = nullptr;
    // Many names: every one is found after the table grows, none twice.
    for (int i = 0; i < 3000; ++i) add(("v" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(value("COUNTER"), 3);
    EXPECT_EQ(value("V0"), 0);
    EXPECT_EQ(value("v2999"), 2999);
    EXPECT_EQ(value("v3000"), -1);
    // Removes just the tagged item with value 3, so the first Counter shows again. It and the 3000
    // untagged names make the 3001 items counted below.
    s.ClearItemsOf(&tag);
    EXPECT_EQ(value("Counter"), 1);
    EXPECT_EQ(value("v1234"), 1234);
    EXPECT_EQ(s.ItemCount(), 3001);
}

TEST_F(HostBinding, LateBoundVariantMembers) {
    TWidget w;
    // The variable x has no declared class, so Count and Caption are looked up from the object it
    // holds when each line runs.
    ScriptRun r = RunScript("JScript", "var x = Obj; x.Count = 12; WriteLn(x.Caption);", [&](TfsScript& s) {
        DeclareWidget(s);
        s.DeclareVariable("Obj", "Variant", Variant(static_cast<TObject*>(&w)));
    });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "cap\n");
    EXPECT_EQ(w.FCount, 12);
}
}  // namespace

namespace {
// "new" and "delete" are checked while compiling: an untyped variable is no class to create from,
// and an Integer is nothing to delete.
TEST_F(HostBinding, ConstructorsNeedAClass) {
    ScriptRun r = RunScript("JScript", "var x = 1; var y = new x;", {});
    EXPECT_EQ(r.error, "Class type required");
    r = RunScript("R++Edizor", "{ int i; delete i; }", {});
    EXPECT_EQ(r.error, "Class type required");
}

TEST_F(HostBinding, NewAndDeleteThroughTObject) {
    // The host supplies the class but no object, so the instance the script works on is the one
    // its own "new" creates.
    ScriptRun r = RunScript("R++Edizor", "{ TWidget w = new TWidget; w.Count = 4; WriteLn(w.Count * 2); delete w; }",
                            [&](TfsScript& s) { DeclareWidget(s); });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "8\n");
}

TEST_F(HostBinding, VariableHookReplacesValuesRead) {
    ScriptRun r = RunScript(P, "begin WriteLn(Level); Level := 5; WriteLn(Level) end.", [](TfsScript& s) {
        s.OnGetVarValue = [](const AnsiString& name, TfsVarType, const Variant& old) {
            // Returning Null leaves the variable's own value in place, and anything else replaces
            // it for that read. The stored 1 therefore prints as "Level!", and after the
            // assignment the stored 5 prints unchanged.
            return old.AsInteger() == 5 ? Variant::Null() : Variant(name + "!");
        };
        s.DeclareVariable("Level", "Variant", Variant(int32_t{1}));
    });
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "Level!\n5\n");
}

TEST_F(HostBinding, WithOnAVariantBindsLate) {
    TWidget w;
    // The compiler cannot know which class x holds, so the bare names Count and Caption in the
    // block are resolved on the object at run time.
    ScriptRun r = RunScript("JScript", "var x = Obj; with (x) { Count = 3; WriteLn(Caption); }", [&](TfsScript& s) {
        DeclareWidget(s);
        s.DeclareVariable("Obj", "Variant", Variant(static_cast<TObject*>(&w)));
    });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "cap\n");
    EXPECT_EQ(w.FCount, 3);
}

TEST_F(HostBinding, IntermediateUnitsFromTheHost) {
    ScriptRun r = RunScript(P, "uses 'lib';\nbegin WriteLn(Seven) end.", [](TfsScript& s) {
        // This source does not declare Seven, so the 7 printed must come from the intermediate
        // unit supplied below.
        s.OnGetUnit = [](TfsScript*, const AnsiString&, AnsiString& text) { text = "begin end."; };
        s.OnGetILUnit = [](TfsScript*, const AnsiString& name, AnsiString& il) {
            // The name arrives without the quotes of the "uses" clause.
            if (name == "lib")
                il = "<?xml version=\"1.0\"?><program><const pos=\"1:1\"><ident text=\"Seven\" pos=\"1:6\"/>"
                     "<expr pos=\"1:9\" pos1=\"1:10\"><number text=\"7\" pos=\"1:10\"/></expr></const><types/></program>";
        };
    });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.out, "7\n");
}
}  // namespace

namespace {
TEST_F(HostBinding, EventAdaptersPassArgumentsAndTakeBackVarParameters) {
    TfsScript s;
    // The main program is empty. The routines are called from the host afterwards, which is why
    // the script is kept.
    ScriptRun r = RunScript(P, "procedure Key(Sender: TObject; var Key: Integer; Shift: Integer); begin Key := Key + Shift end; "
                               "procedure Close(Sender: TObject; var Action: Integer); begin Action := 2 end; "
                               "procedure Resize(Sender: TObject; var W, H: Integer; var Ok: Boolean); "
                               "begin W := W * 2; Ok := H > 0 end; begin end.", {}, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    // Gives null when the name is missing or belongs to something other than a routine.
    auto proc = [&](const char* name) { return dynamic_cast<TfsProcVariable*>(s.FindVariable(name)); };
    TfsKeyEvent key(nullptr, proc("Key"));
    int k = 10;
    // The values of "var" parameters are copied back into the host's variables after the call: 10
    // + 5 leaves k at 15.
    key.DoEvent(nullptr, k, 5);
    EXPECT_EQ(k, 15);
    TfsCloseEvent close(nullptr, proc("Close"));
    int action = 0;
    close.DoEvent(nullptr, action);
    EXPECT_EQ(action, 2);
    TfsCanResizeEvent resize(nullptr, proc("Resize"));
    int w = 3, h = 1;
    bool ok = false;
    // Two of the three "var" parameters change: w becomes 6, and ok becomes True because h is 1.
    // This shows that each result returns to its own variable.
    resize.DoEvent(nullptr, w, h, ok);
    EXPECT_EQ(w, 6);
    EXPECT_TRUE(ok);
}

TEST_F(HostBinding, WithSeveralObjects) {
    TWidget a, b;
    b.FCaption = "second";
    // Both objects have Count and Caption, so the names go to B, the last one listed, and A must
    // keep its initial count.
    ScriptRun r = RunScript(P, "begin with A, B do begin Count := 7; WriteLn(Caption) end end.", [&](TfsScript& s) {
        DeclareWidget(s);
        s.DeclareObject("A", &a);
        s.DeclareObject("B", &b);
    });
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.out, "second\n");
    EXPECT_EQ(b.FCount, 7);  // the innermost object first
    EXPECT_EQ(a.FCount, 1);
}
}  // namespace

namespace {
// Host(3) calls the script's Down(2), which calls Host(2), and so on down to Host(0), so four
// calls of one declared function are active together. Their results add up to 3 + 2 + 1 + 0 = 6.
TEST_F(HostBinding, AHostFunctionCalledAgainWhileItRunsKeepsItsArguments) {
    TfsScript s;
    std::vector<int> seen;
    ScriptRun r = RunScript(P, "function Down(n: Integer): Integer; begin Result := Host(n) end; begin WriteLn(Host(3)) end.",
                            [&](TfsScript& script) {
        script.DeclareMethod("function Host(n: Integer): Integer",
                             [&script, &seen](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                                 int n = a[0].AsInteger();
                                 int below = n > 0 ? script.CallFunction("Down", Variant(Variant::Array{Variant(int32_t(n - 1))})).AsInteger() : 0;
                                 // The argument is read again from the array, not from n, because
                                 // the nested calls have used the same method in between. The
                                 // innermost call finishes first, so the order is 0, 1, 2, 3;
                                 // shared arguments would show up as repeated values.
                                 seen.push_back(a[0].AsInteger());
                                 return Variant(int32_t(below + n));
                             });
    }, &s);
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, "6\n");
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}
}  // namespace
