// The report's evaluation rules, case by case: variables and their
// categories, name resolution order, error texts, script set-up in every
// language, event calls.
#include <gtest/gtest.h>

#include "memtable/mem_data.h"
#include "model_fixture.h"
#include "platform/exception.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_variables.h"
#include "tests/support/table_fixture.h"

namespace {

// The expected values rest on this one record: name "pen" and qty 4, reached in expressions as
// Dset. So qty * 2 + 1 is 9.
class EvaluatorAudit : public ModelTest {
protected:
    // The fields are defined before the table opens and the record is added after it. First comes
    // last, to place the dataset on that record before an expression reads it.
    void SetUp() override {
        ModelTest::SetUp();
        AddField(Table, "name", ftString, 20);
        AddField(Table, "qty", ftInteger);
        Table.Open();
        AddRecord(Table, {Variant(AnsiString("pen")), Variant(4)});
        Ds.SetName("Dset");
        Ds.SetDataSet(&Table);
        Report.AddDataset(&Ds);
        Ds.SetReportRef(&Report);
        Ds.First();
    }
    // A failed ASSERT in a helper returns from the helper alone, so the calling test still runs
    // on. The error list is checked before it is indexed because it may be empty.
    void Prepare(const char* script = "begin end.") {
        Report.ScriptText()->SetText(script);
        ASSERT_TRUE(Report.Evaluator()->PrepareScript()) << (Report.Errors().empty() ? "" : Report.Errors()[0]);
    }
    // Evaluates the expression for its error text. Other exception types are not caught and fail
    // the test, and an expression that succeeds gives a text that matches none of the expected
    // ones.
    AnsiString Message(const char* expr) {
        try {
            Report.Calc(expr);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "no error";
    }
    // Members are destroyed in reverse order, so the report goes first, while the dataset and the
    // table it refers to still exist.
    TdxMemData Table;
    TfrxDBDataset Ds;
    TfrxReport Report;
};

TEST(VariablesAudit, AVariableAddedToAMissingCategoryStartsIt) {
    TfrxVariables v;
    // The leading blank makes this entry a category; the category list gives the name without it.
    v.Add(" Cat1");
    v.Add("A", Variant(1));
    v.AddVariable("Cat2", "B", Variant(2));
    EXPECT_EQ(v.GetCategoriesList(), (std::vector<AnsiString>{"Cat1", "Cat2"}));
    EXPECT_EQ(v.GetVariablesList("Cat1"), (std::vector<AnsiString>{"A"}));
    EXPECT_EQ(v.GetVariablesList("Cat2"), (std::vector<AnsiString>{"B"}));
    // Cat2 is now the last category, so simply appending C would put it there. It has to go in at
    // the end of Cat1.
    v.AddVariable("Cat1", "C", Variant(3));
    EXPECT_EQ(v.GetVariablesList("Cat1"), (std::vector<AnsiString>{"A", "C"}));
    // Categories count as entries too: two of them and A, B and C.
    EXPECT_EQ(v.Count(), 5);
}

TEST(VariablesAudit, NamesCompareIgnoringCaseInTheCodePage) {
    TfrxVariables v;
    v.Set("\xD6\xE5\xED\xE0", Variant(1));  // "Цена"
    v.Set("\xD6\xC5\xCD\xC0", Variant(2));  // "ЦЕНА": the same variable
    ASSERT_EQ(v.Count(), 1);
    // A third spelling, all in small letters. They lie 0x20 above their capitals (0xD6 and 0xF6),
    // outside ASCII, so folding ASCII letters alone would not match them.
    EXPECT_EQ(v.Get("\xF6\xE5\xED\xE0").AsInteger(), 2);
    v.DeleteVariable("\xD6\xC5\xCD\xC0");
    EXPECT_EQ(v.Count(), 0);
}

TEST(VariablesAudit, FileKeepsOrderNamesAndValues) {
    TfrxVariables v;
    v.Add(" Cat");
    // Quotes, angle brackets and the ampersand have a meaning in XML, so they come back unchanged
    // only if they are escaped on saving.
    v.Add("Quoted", Variant(AnsiString("'a \"b\" <c> & d'")));
    v.Add("Lines", Variant(AnsiString("one\r\ntwo")));
    v.Add("Num", Variant(12));
    const std::string text = v.SaveToText();
    EXPECT_NE(text.find("<variables"), std::string::npos) << text;
    EXPECT_NE(text.find("<item Name=\" Cat\""), std::string::npos) << text;
    TfrxVariables back;
    back.Add("Gone");  // loading replaces the list
    back.LoadFromText(text);
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.Items(i)->Name, v.Items(i)->Name);
    EXPECT_EQ(back.Get("Quoted").AsString(), "'a \"b\" <c> & d'");
    EXPECT_EQ(back.Get("Lines").AsString(), "one\r\ntwo");
    // Compared as text, so the test makes no claim about the type of the number after loading.
    EXPECT_EQ(back.Get("Num").AsString(), "12");
    // Membership follows from position in the list, so keeping the order also keeps the three
    // variables in their category.
    EXPECT_EQ(back.GetVariablesList("Cat"), (std::vector<AnsiString>{"Quoted", "Lines", "Num"}));
}

TEST(VariablesAudit, ANameLookingLikeAnAttributeStillSavesAReadableFile) {
    TfrxVariables v;
    // The name holds the text of an attribute, so code that searched for "Value=" instead of
    // parsing the quotes would cut it in the wrong place.
    v.Add("X Value=", Variant(AnsiString("1")));
    v.Add("Y", Variant(AnsiString("2")));
    TfrxVariables back;
    ASSERT_NO_THROW(back.LoadFromText(v.SaveToText()));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0)->Name, "X Value=");
    EXPECT_EQ(back.Get("Y").AsString(), "2");
}

TEST_F(EvaluatorAudit, HostAnswersComeInTheirPlace) {
    Prepare();
    // An object built on the report's list writes through to it, so what is set here is seen by
    // Calc.
    TfrxVariables vars(&Report.Variables());
    vars.Set("Both", Variant(1));
    std::vector<AnsiString> asked;
    // A handler answers by assigning v. Leaving v alone means the name is passed on to the next
    // rule.
    Report.Evaluator()->OnGetValue = [&](const AnsiString& n, Variant& v) {
        asked.push_back("old " + n);
        if (SameText(n, "Both") || SameText(n, "Page")) v = Variant(AnsiString("host"));
    };
    Report.Evaluator()->OnNewGetValue = [&](TObject*, const AnsiString& n, Variant& v) {
        asked.push_back("new " + n);
        if (SameText(n, "NewOnly")) v = Variant(7);
    };
    EXPECT_EQ(Report.Calc("Page").AsString(), "1");     // system variables come before the host
    EXPECT_EQ(Report.Calc("Both").AsString(), "host");  // the host before report variables
    EXPECT_EQ(Report.Calc("NewOnly").AsInteger(), 7);
    // Page is absent because it was settled before the handlers. Both stops at the old handler,
    // and NewOnly goes through the old one to the new one.
    EXPECT_EQ(asked, (std::vector<AnsiString>{"old Both", "old NewOnly", "new NewOnly"}));
    // The first hook wins over everything, an empty answer passes on.
    Report.Evaluator()->OnGetValueHook = [](const AnsiString& n, Variant& v) {
        if (n == "Page") v = Variant(42);
        return true;
    };
    EXPECT_EQ(Report.Calc("Page").AsInteger(), 42);
    // The hook returned true here but left the value empty, so the field is still looked up.
    EXPECT_EQ(Report.Calc("Dset.\"name\"").AsString(), "pen");
    // A hook that declines leaves nothing behind for the later rules.
    Report.Evaluator()->OnGetValueHook = [](const AnsiString&, Variant& v) {
        v = Variant(AnsiString("stale"));
        return false;
    };
    EXPECT_EQ(Report.Calc("Both").AsString(), "host");
    // The old handler does not answer NewOnly, so a leftover "stale" would show up here instead of
    // 7.
    EXPECT_EQ(Report.Calc("NewOnly").AsInteger(), 7);
    TfrxVariables(&Report.Variables()).Set("Plain", Variant(3));
    EXPECT_EQ(Report.Calc("Plain").AsInteger(), 3);
}

TEST_F(EvaluatorAudit, GlobalVariablesAreNotEvaluated) {
    Prepare();
    frxGlobalVariables().Set("AuditG", Variant(AnsiString("1 + 1")));
    // The global value comes back as the text it is, while the same text in a report variable is
    // worked out to 2.
    EXPECT_EQ(Report.Calc("AuditG").AsString(), "1 + 1");
    TfrxVariables(&Report.Variables()).Set("AuditG", Variant(AnsiString("1 + 1")));
    EXPECT_EQ(Report.Calc("AuditG").AsInteger(), 2);  // the report's own comes first
    // The global list outlives this test, so the entry is removed to keep it from later ones.
    frxGlobalVariables().DeleteVariable("AuditG");
}

TEST_F(EvaluatorAudit, ScriptVariablesButNotRoutines) {
    Prepare("var Counter: Integer; procedure Proc; begin end; function Fn: Integer; begin Result := 5 end;\n"
            "begin Counter := 3 end.");
    // Preparing compiles but does not run the main block; Counter gets its 3 here.
    Report.Evaluator()->Script()->Execute();
    Variant v;
    EXPECT_TRUE(Report.Evaluator()->GetValue("Counter", v));
    EXPECT_EQ(v.AsString(), "3");
    // A routine's name is no value: even the function without parameters is not called.
    EXPECT_FALSE(Report.Evaluator()->GetValue("Proc", v));
    EXPECT_FALSE(Report.Evaluator()->GetValue("Fn", v));
    // The script's Get and a bracketed name reach it too.
    EXPECT_EQ(Report.Calc("Get('Counter')").AsString(), "3");
    EXPECT_EQ(Report.Calc("<Counter> + 1").AsString(), "4");
    // The streamed text is evaluated just when the check fails, so the first error is not read
    // from an empty list.
    EXPECT_TRUE(Report.Errors().empty()) << Report.Errors()[0];
}

TEST_F(EvaluatorAudit, RoutinesReadTheirOwnVariables) {
    Prepare("var X, Res, Outer: Variant;\n"
            "procedure Inner(Sender: TfrxComponent); begin Outer := X end;\n"
            "procedure P(Sender: TfrxComponent); var X: Variant; begin X := 5; Res := X; Inner(nil); end;\n"
            "begin X := 1; P(nil) end.");
    // The main block sets the global X to 1. P then sets its own X to 5 and copies it to Res,
    // while Inner, called from P, still sees the global X, so Outer is 1.
    Report.Evaluator()->Script()->Execute();
    EXPECT_EQ(Report.Calc("Res").AsString(), "5");
    EXPECT_EQ(Report.Calc("Outer").AsString(), "1");
    Report.Evaluator()->DoNotifyEvent(&Report, "P", true);
    EXPECT_EQ(Report.Calc("Res").AsString(), "5");
    EXPECT_EQ(Report.Calc("Outer").AsString(), "1");
    EXPECT_TRUE(Report.Errors().empty()) << Report.Errors()[0];
}

TEST_F(EvaluatorAudit, ErrorTexts) {
    Prepare();
    struct TCase { const char* Expr; const char* Start; };
    // Naming TCase in the first row lets the type of the list be deduced; bare braces have none.
    // Just the start of each message is compared, so the detail after the colon is free to differ.
    for (TCase c : {TCase{"1 / 0", "Error in Calc expression: Floating point division by zero"},
                    {"2 *", "Error in Calc expression: Error in expression '2 *': "}})
        EXPECT_TRUE(Message(c.Expr).starts_with(c.Start)) << c.Expr << ": " << Message(c.Expr);
    EXPECT_TRUE(Report.Errors().empty()) << Report.Errors()[0];  // a direct call lists nothing
    // With a current object set, its name replaces the general prefix and the error is listed as
    // well as thrown.
    Report.CurObject = "Memo7";
    EXPECT_EQ(Message("1 / 0"), "Memo7: Floating point division by zero");
    ASSERT_EQ(Report.Errors().size(), 1u);
    EXPECT_EQ(Report.Errors()[0], "Memo7: Floating point division by zero");
    Report.CurObject.clear();
    // An unknown name given to Get does not throw: the result is null and the error goes to the
    // list, even with no current object.
    EXPECT_TRUE(Report.Calc("Get('NoSuch')").IsNull());
    EXPECT_EQ(Report.Errors().back(), "Unknown variable or datafield: NoSuch");
}

TEST_F(EvaluatorAudit, ABlankReportVariableIsEmptyText) {
    Prepare();
    TfrxVariables vars(&Report.Variables());
    // The text of a report variable is evaluated as an expression, but blank text is returned as
    // it stands, spaces included, instead of failing to parse. Null stays null and does not turn
    // into empty text.
    vars.Set("Blank", Variant(AnsiString("")));
    vars.Set("Spaces", Variant(AnsiString("  ")));
    vars.Set("Nul", Variant::Null());
    EXPECT_EQ(Report.Calc("Blank").AsString(), "");
    EXPECT_EQ(Report.Calc("Spaces").AsString(), "  ");
    EXPECT_EQ(Report.Calc("<Blank> + 'x'").AsString(), "x");
    EXPECT_TRUE(Report.Calc("Nul").IsNull());
    EXPECT_TRUE(Report.Errors().empty()) << Report.Errors()[0];
}

TEST_F(EvaluatorAudit, AFailingReportVariableIsNamedOnce) {
    Prepare();
    TfrxVariables(&Report.Variables()).Set("Bad", Variant(AnsiString("1 +")));
    // Reaches the bad variable directly, in brackets and through Get. The inner failure passes
    // through the outer expression, yet the prefix must appear once.
    for (const char* expr : {"Bad", "<Bad> * 2", "Get('Bad')"}) {
        const AnsiString m = Message(expr);
        EXPECT_TRUE(m.starts_with("Error in Calc expression: Error in expression '1 +': ")) << expr << ": " << m;
    }
    Report.CurObject = "Memo2";
    const AnsiString m = Message("<Bad> * 2");
    EXPECT_TRUE(m.starts_with("Memo2: Error in expression '1 +': ")) << m;
    // One entry, although the failure passes through both the variable and the expression that
    // uses it.
    ASSERT_EQ(Report.Errors().size(), 1u);
    EXPECT_EQ(Report.Errors()[0], m);
    Report.CurObject.clear();
}

TEST_F(EvaluatorAudit, ABadExpressionIsCompiledAgainAtItsNextUse) {
    Prepare();
    const AnsiString first = Message("3 +");
    EXPECT_EQ(Message("3 +"), first);
    // The failed expression is not kept, so its second use gives the same message as the first.
    // The valid one below adds the first entry.
    EXPECT_EQ(Report.Evaluator()->Cache().Count(), 0);
    EXPECT_EQ(Report.Calc("3 + 4").AsInteger(), 7);
    EXPECT_EQ(Report.Evaluator()->Cache().Count(), 1);
    Prepare();  // set-up empties the cache
    EXPECT_EQ(Report.Evaluator()->Cache().Count(), 0);
}

TEST_F(EvaluatorAudit, ExpressionsInEveryLanguage) {
    struct TCase { const char* Language; const char* Script; const char* Expr; const char* Expect; };
    for (TCase c : {TCase{"RiroreVazuru", "begin end.", "<Dset.\"qty\"> * 2 + 1", "9"},
                    {"R++Edizor", "{}", "<Dset.\"qty\"> * 2 + 1", "9"},
                    {"ZezorAzudav", "dim x", "<Dset.\"qty\"> * 2 + 1", "9"},
                    {"ZezorAzudav", "\r\n", "<Dset.\"qty\"> * 2 + 1", "9"},
                    {"JScript", "", "<Dset.\"qty\"> * 2 + 1", "9"},
                    {"JScript", "", "<Dset.\"name\"> + \"cil\"", "pencil"},
                    {"ZezorAzudav", "dim x", "<Dset.\"name\"> & \"cil\"", "pencil"}}) {
        // One report serves all the rows, so old errors are cleared; otherwise a failure could
        // show the message of an earlier language.
        Report.ClearErrors();
        Report.SetScriptLanguage(c.Language);
        Report.ScriptText()->SetText(c.Script);
        ASSERT_TRUE(Report.Evaluator()->PrepareScript()) << c.Language << ": " << Report.Errors()[0];
        // An exception is turned into a failure that names the language, and the remaining rows
        // still run.
        try {
            EXPECT_EQ(Report.Calc(c.Expr).AsString(), c.Expect) << c.Language;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Language << ": " << e.Message();
        }
    }
}

TEST_F(EvaluatorAudit, SetUpDeclaresTheReport) {
    // The page and the memo have to exist before Prepare, since set-up declares the report's
    // objects by name and the script uses Memo1.
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    Add<TfrxMemoView>(page, "Memo1");
    Prepare("var Kind: String;\n"
            "begin\n"
            "  if Self = nil then Kind := 'nil';\n"
            "  Kind := Kind + ' ' + Memo1.Name + ' ' + Report.Name;\n"
            "end.");
    // Set after compiling but before running. The script reads the name when it runs, so Kind
    // becomes "nil Memo1 Rep".
    Report.SetName("Rep");
    Report.Evaluator()->Script()->Execute();
    EXPECT_EQ(Report.Calc("Kind").AsString(), "nil Memo1 Rep");
    // Value is declared by set-up but is null until SetValueVariable gives it something.
    EXPECT_TRUE(Report.Calc("Value").IsNull());
    Report.Evaluator()->SetValueVariable(Variant(5));
    EXPECT_EQ(Report.Calc("Value + 1").AsInteger(), 6);
    // Prepared again, the report's declarations do not clash with themselves.
    Prepare("begin end.");
    EXPECT_EQ(Report.Calc("Memo1.Name").AsString(), "Memo1");
}

TEST_F(EvaluatorAudit, TheHostDeclaresMoreBeforeCompiling) {
    int calls = 0;
    Report.Evaluator()->OnDeclareScript = [&](TfsScript& s) {
        ++calls;
        // The signature text tells the script the name and types; the arguments then arrive in p
        // by position, so HostTwice(21) gives 42.
        s.DeclareMethod("function HostTwice(X: Integer): Integer",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            return Variant(p[0].AsInteger() * 2);
                        });
    };
    Prepare("var R: Integer; begin R := HostTwice(21) end.");
    Report.Evaluator()->Script()->Execute();
    EXPECT_EQ(Report.Calc("R").AsInteger(), 42);
    Prepare("begin end.");  // declared again for the next preparation
    EXPECT_EQ(Report.Calc("HostTwice(2)").AsInteger(), 4);
    // One call per preparation: evaluating expressions in between does not declare again.
    EXPECT_EQ(calls, 2);
}

TEST_F(EvaluatorAudit, AnUnknownNameInAScriptWithoutDeclarationsIsListed) {
    Report.SetScriptLanguage("JScript");
    Prepare("");
    // The unknown name raises no exception here; the result is null and the error is listed.
    EXPECT_TRUE(Report.Calc("Nowhere1").IsNull());
    ASSERT_FALSE(Report.Errors().empty());
    EXPECT_EQ(Report.Errors().back(), "Unknown variable or datafield: Nowhere1");
}

TEST_F(EvaluatorAudit, ScriptErrorNamesItsPlace) {
    Report.ScriptText()->SetText("begin\n  x := 1;\nend.");
    EXPECT_FALSE(Report.Evaluator()->PrepareScript());
    ASSERT_EQ(Report.Errors().size(), 1u);
    EXPECT_EQ(Report.Errors()[0], "Script error at 2:3: Undeclared identifier: 'x'");
}

TEST_F(EvaluatorAudit, EventArgumentsAreReadBack) {
    Prepare("procedure Ev(Sender: TfrxComponent; var Allow: Boolean; var Text: String);\n"
            "begin Allow := False; Text := Text + '!' end;\nbegin end.");
    // The values stand in the order of the routine's parameters: Sender, Allow, Text. After the
    // call the var parameters are copied back into this array.
    Variant::Array args{Variant(static_cast<TObject*>(&Report)), Variant(true), Variant(AnsiString("hi"))};
    Report.Evaluator()->DoParamEvent("Ev", args);  // the engine is idle: nothing runs
    EXPECT_TRUE(args[1].AsBoolean());
    // The last argument makes the event run although the engine is idle.
    Report.Evaluator()->DoParamEvent("Ev", args, true);
    EXPECT_FALSE(args[1].AsBoolean());
    EXPECT_EQ(args[2].AsString(), "hi!");
}

TEST_F(EvaluatorAudit, IifSwallowsAndShortCuts) {
    Prepare();
    TfrxVariables vars(&Report.Variables());
    vars.Set("Sum5", Variant(AnsiString("2 + 3")));
    vars.Set("Lines", Variant(AnsiString("a\r\nb")));
    // With a current object set, a failing expression would be listed, so the empty error list at
    // the end shows that IIF swallowed the failures.
    Report.CurObject = "Memo1";
    struct TCase { const char* Expr; const char* Expect; };
    // The branch not chosen is never evaluated, so its division by zero does no harm. A condition
    // that fails gives empty text. Sum5 is evaluated to 5, while Lines comes back as its plain
    // text.
    for (TCase c : {TCase{"IIF(True, 1, 1 div 0)", "1"}, {"IIF(False, 1 div 0, 2)", "2"},
                    {"IIF(1 / 0 = 1, 'a', 'b')", ""}, {"IIF(<Dset.\"qty\"> = 4, <Dset.\"name\">, '')", "pen"},
                    {"IIF(True, <Sum5>, 0)", "5"}, {"IIF(False, 0, <Lines>)", "a\r\nb"}})
        EXPECT_EQ(Report.Calc(c.Expr).AsString(), c.Expect) << c.Expr;
    EXPECT_TRUE(Report.Errors().empty()) << Report.Errors()[0];
    Report.CurObject.clear();
}

}  // namespace

#include "tests/report/engine/engine_fixture.h"

namespace {

class EvaluatorRunAudit : public EngineTest {};

TEST_F(EvaluatorRunAudit, EveryRunStartsAfresh) {
    auto* title = Band<TfrxReportTitle>("Title", 0, 20);
    TfrxMemoView* m = Memo(title, "Same", "A");
    // The memo prints the same text in both runs, so a last value remembered from the first would
    // blank it in the second.
    m->SuppressRepeated = true;
    Memo(title, "RunCount", "[Runs]", 0, 10, 110);
    // The main block adds one to Runs and the memo prints it. A value carried over from the first
    // run would print a different number in the second.
    Script({"var Runs: Integer;", "begin Runs := Runs + 1; end."});
    ASSERT_TRUE(Build()) << (R->Errors().empty() ? "" : R->Errors()[0]);
    // Taken before the second Build, so the two results can be compared without fixing what the
    // output has to be.
    const auto first = Dump(0);
    ASSERT_TRUE(Build()) << (R->Errors().empty() ? "" : R->Errors()[0]);
    EXPECT_EQ(Dump(0), first);
}

}  // namespace
