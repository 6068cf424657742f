/*
 * These tests run expressions through a report's evaluator and check the values, the exceptions
 * and the report's error list. The fixture opens a small table, puts a dataset over it and adds
 * that to the report; a test then prepares the script and calls Calc, whose result depends on the
 * dataset's current row. Names may come from fields, engine state, report variables, global
 * variables or the script. The global variables are shared by the whole process, so tests that set
 * them delete them again. The last test needs no report and works on a variable list alone.
 */
#include <gtest/gtest.h>

#include "memtable/mem_data.h"
#include "model_fixture.h"
#include "platform/exception.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_variables.h"
#include "tests/support/table_fixture.h"

namespace {

class EvaluatorTest : public ModelTest {
protected:
    // Fields are added before the table is opened, and records after. The first row has a value in
    // each field and the second is null throughout, so one call of Next moves a test from ordinary
    // values to nulls. The dataset's name is what expressions use, as in Dset."qty", and First
    // leaves each test on the row with the pen.
    void SetUp() override {
        ModelTest::SetUp();
        AddField(Table, "name", ftString, 20);
        AddField(Table, "price", ftFloat);
        AddField(Table, "qty", ftInteger);
        AddField(Table, "ok", ftBoolean);
        Table.Open();
        AddRecord(Table, {Variant(AnsiString("pen")), Variant(2.5), Variant(4), Variant(true)});
        AddRecord(Table, {Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
        Ds.SetName("Dset");
        Ds.SetDataSet(&Table);
        Report.AddDataset(&Ds);
        Ds.SetReportRef(&Report);
        Ds.First();
    }
    // Compiles the script but does not run its main block. The assertion leaves only this helper
    // and not the calling test, so after a failure the test goes on and may report further errors.
    void Prepare(const char* script = "begin end.") {
        Report.ScriptText()->SetText(script);
        ASSERT_TRUE(Report.Evaluator()->PrepareScript()) << (Report.Errors().empty() ? "" : Report.Errors()[0]);
    }
    std::string CalcText(const char* expr) { return Report.Calc(expr).AsString(); }
    // Members are destroyed in reverse order: the report goes first, then the dataset it lists,
    // then the table that dataset reads. Moving these lines would leave one of them pointing to
    // something already gone.
    TdxMemData Table;
    TfrxDBDataset Ds;
    TfrxReport Report;
};

TEST_F(EvaluatorTest, NamesResolveInOrder) {
    Prepare("var Page, Shadow: Variant; begin Shadow := 7; end.");
    // Preparing alone leaves Shadow unset. Running the main block gives the script's variable its
    // 7, which the last check of this test needs.
    Report.Evaluator()->Script()->Execute();
    TfrxVariables vars(&Report.Variables());
    vars.Set("Dset.\"name\"", Variant(AnsiString("variable")));  // a data field comes first
    vars.Set("Page", Variant(99));                               // a system variable comes first
    vars.Set("Shadow", Variant(1));  // a report variable before the script's, also inside the script
    frxGlobalVariables().Set("Shadow", Variant(2));
    frxGlobalVariables().Set("OnlyGlobal", Variant(3));
    struct TCase { const char* Expr; const char* Expect; };
    // The dataset holds "pen" and the engine's page is 1, and both win over report variables of
    // the same name. The qty of 4 gives 8. Shadow is 1 from the report both in brackets and bare,
    // so each sum is 2, although the script declares a Shadow of its own.
    for (TCase c : {TCase{"Dset.\"name\"", "pen"}, {"dset.\"NAME\"", "pen"}, {"Page", "1"}, {"Shadow", "1"},
                    {"OnlyGlobal", "3"}, {"<Dset.\"qty\"> * 2", "8"}, {"<Shadow> + 1", "2"}, {"Shadow + 1", "2"}})
        EXPECT_EQ(CalcText(c.Expr), c.Expect) << c.Expr;
    // Takes the layers off one at a time: without the report's 1 the global 2 shows, and without
    // that the script's 7.
    vars.DeleteVariable("Shadow");
    EXPECT_EQ(CalcText("Shadow"), "2");
    frxGlobalVariables().DeleteVariable("Shadow");
    EXPECT_EQ(CalcText("Shadow"), "7");
    frxGlobalVariables().DeleteVariable("OnlyGlobal");
}

TEST_F(EvaluatorTest, SystemVariables) {
    Prepare();
    TfrxEngineState& e = Report.Evaluator()->Engine;
    e.StartDate = 45000;
    e.StartTime = 0.5;
    e.Page = 3;
    e.PageIndex = 4;
    e.TotalPages = 6;
    e.TotalPagesPhys = 8;
    e.Line = 2;
    e.LineThrough = 12;
    frxGlobalVariables().Set("CopyName0", Variant(AnsiString("Copy")));
    struct TCase { const char* Name; Variant Expect; };
    // Most names read one engine field directly. Page# is the zero-based PageIndex plus one, so 4
    // gives 5, while Page gives the 3 of its own field. CopyName# is answered from the global
    // variable CopyName0, and LINE# shows that letter case does not matter.
    for (const TCase& c : {TCase{"Date", Variant::FromDate(45000)}, {"Time", Variant::FromDate(0.5)},
                           {"Page", Variant(3)}, {"Page#", Variant(5)}, {"TotalPages", Variant(6)},
                           {"TotalPages#", Variant(8)}, {"Line", Variant(2)}, {"LINE#", Variant(12)},
                           {"CopyName#", Variant(AnsiString("Copy"))}}) {
        Variant v;
        ASSERT_TRUE(Report.Evaluator()->GetValue(c.Name, v)) << c.Name;
        EXPECT_EQ(v.AsString(), c.Expect.AsString()) << c.Name;
    }
    frxGlobalVariables().DeleteVariable("CopyName0");
}

TEST_F(EvaluatorTest, ReportVariablesHoldingExpressions) {
    Prepare();
    TfrxVariables vars(&Report.Variables());
    // A string variable is itself evaluated as an expression, so Expr yields 5 and <Num> * <Expr>
    // yields 4 * 5 = 20. Text with a line break in it is returned as it stands, which keeps
    // multi-line values from being compiled.
    vars.Set("Expr", Variant(AnsiString("2 + 3")));
    vars.Set("Lines", Variant(AnsiString("2 + 3\r\nmore")));
    vars.Set("Num", Variant(4));
    EXPECT_EQ(Report.Calc("Expr").AsInteger(), 5);
    EXPECT_EQ(CalcText("Lines"), "2 + 3\r\nmore");
    EXPECT_EQ(Report.Calc("<Num> * <Expr>").AsInteger(), 20);
    vars.Set("Self1", Variant(AnsiString("<Self1> + 1")));  // refers to itself: an error, not a crash
    try {
        Report.Calc("Self1");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Report variable Self1 refers to itself"), std::string::npos) << e.Message();
    }
    // Neither variable names itself, so the loop is seen only by following one into the other.
    vars.Set("Chain1", Variant(AnsiString("<Chain2> + 1")));
    vars.Set("Chain2", Variant(AnsiString("<Chain1> + 1")));
    EXPECT_THROW(Report.Calc("Chain1"), Exception);
    EXPECT_EQ(Report.Calc("Expr").AsInteger(), 5);  // the depth is back at 0
}

TEST_F(EvaluatorTest, NullFieldsConvert) {
    Prepare();
    // Moves to the row of nulls. With conversion on, a null takes the empty value of its field's
    // type: 0, an empty string or False. With it off, the null itself comes through.
    Ds.Next();
    EXPECT_EQ(Report.Calc("Dset.\"price\"").AsInteger(), 0);
    EXPECT_EQ(Report.Calc("Dset.\"name\"").AsString(), "");
    EXPECT_EQ(Report.Calc("Dset.\"ok\"").AsBoolean(), false);
    Report.EngineOptions()->ConvertNulls = false;
    EXPECT_TRUE(Report.Calc("Dset.\"price\"").IsNull());
}

TEST_F(EvaluatorTest, ADataSourceOutsideTheListIsNoField) {
    Prepare();
    // It has a name and reads the same open table, so the missing entry in the report's list is
    // the only thing that makes the lookup fail.
    TfrxDBDataset other;
    other.SetName("Other");
    other.SetDataSet(&Table);
    Report.Calc("<Other.\"name\">");
    ASSERT_FALSE(Report.Errors().empty());
    EXPECT_EQ(Report.Errors().back(), "Unknown variable or datafield: Other.\"name\"");
}

TEST_F(EvaluatorTest, ErrorsAndTheirTexts) {
    Prepare();
    // An unknown name in brackets is resolved at run time: it gives Null and adds an error without
    // throwing. The same name without brackets fails to compile and throws.
    EXPECT_TRUE(Report.Calc("<Unknown1>").IsNull());
    ASSERT_FALSE(Report.Errors().empty());
    EXPECT_EQ(Report.Errors().back(), "Unknown variable or datafield: Unknown1");
    EXPECT_THROW(Report.Calc("Unknown1"), Exception);  // a bare name must be declared
    try {
        Report.Calc("1 +");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().starts_with("Error in Calc expression: Error in expression '1 +': ")) << e.Message();
    }
    // The name of the current object is put before a run-time error, so that the message tells
    // which object the expression belongs to.
    Report.CurObject = "Memo1";
    EXPECT_THROW(Report.Calc("1 / 0"), Exception);
    EXPECT_EQ(Report.Errors().back(), "Memo1: Floating point division by zero");
    Report.EngineOptions()->IgnoreDevByZero = true;
    EXPECT_NO_THROW(Report.Calc("1 / 0"));
    Report.CurObject.clear();
}

TEST_F(EvaluatorTest, EachTextCompiledOnce) {
    Prepare();
    for (int i = 0; i < 3; ++i) {
        Ds.First();
        for (; !Ds.Eof(); Ds.Next()) Report.Calc("<Dset.\"qty\"> + 1");
    }
    // Three passes over two rows make six evaluations but one cache entry, because the key is the
    // expression's text and not the row. The text that fails to compile below leaves no entry
    // behind.
    EXPECT_EQ(Report.Evaluator()->Cache().Count(), 1);
    EXPECT_THROW(Report.Calc("1 +"), Exception);
    EXPECT_EQ(Report.Evaluator()->Cache().Count(), 1);
}

TEST_F(EvaluatorTest, ReportFunctions) {
    Prepare("function Twice(X: Integer): Integer; begin Result := X * 2 end; begin end.");
    struct TCase { const char* Expr; const char* Expect; };
    // IIF evaluates only the branch it takes, so 1 / 0 in the other one does no harm. When the
    // chosen branch fails, the result is empty and no exception leaves Calc. Day 45000 is 15 March
    // 2023, and the .7 is a time of day that does not affect the year.
    for (TCase c : {TCase{"IIF(1 = 1, 'yes', 1 / 0)", "yes"}, {"IIF(1 = 2, 1 / 0, 'no')", "no"},
                    {"IIF(<Dset.\"qty\"> > 3, 'many', 'few')", "many"}, {"IIF(1 = 1, 1 / 0, 2)", ""},
                    {"DayOf(45000)", "15"}, {"MonthOf(45000)", "3"}, {"YearOf(45000.7)", "2023"}, {"Get('Dset.\"name\"')", "pen"},
                    {"Twice(<Dset.\"qty\">)", "8"}, {"Report.Calc('2 * 21')", "42"}})
        EXPECT_EQ(CalcText(c.Expr), c.Expect) << c.Expr;
    // Set creates the variable when it does not exist. It can then be read both bare and in
    // brackets.
    Report.Calc("Set('NewVar', 5)");
    EXPECT_EQ(Report.Calc("NewVar").AsInteger(), 5);
    EXPECT_EQ(Report.Calc("<NewVar> + 1").AsInteger(), 6);
}

TEST_F(EvaluatorTest, AggregatesWaitForTheEngine) {
    Prepare();
    // With no handler set, an aggregate gives 0 and adds an error, but does not throw.
    EXPECT_EQ(Report.Calc("SUM(<Dset.\"qty\">)").AsInteger(), 0);
    ASSERT_FALSE(Report.Errors().empty());
    EXPECT_EQ(Report.Errors().back(), msg::frxNoAggregates);
    AnsiString seen;
    // The handler gets the first argument as unevaluated text, so that it can be worked out for
    // each row, whereas band and flags arrive as values: 1 + 1 comes in as 2. The function name
    // arrives in capitals even when written as "count".
    Report.Evaluator()->OnAggregate = [&](const AnsiString& f, const AnsiString& e, const Variant& band, int flags) {
        seen = f + "|" + e + "|" + band.AsString() + "|" + std::to_string(flags);
        return Variant(11);
    };
    EXPECT_EQ(Report.Calc("SUM(<Dset.\"qty\"> * 2, 1 + 1, 3)").AsInteger(), 11);
    EXPECT_EQ(seen, "SUM|<Dset.\"qty\"> * 2|2|3");
    EXPECT_EQ(Report.Calc("COUNT()").AsInteger(), 11);
    EXPECT_EQ(seen, "COUNT||0|0");
    // Blank band and flags arguments are 0; quotes and nested calls keep
    // their commas.
    const std::pair<const char*, const char*> blanks[] = {
        {"SUM(<Dset.\"qty\">,,2)", "SUM|<Dset.\"qty\">|0|2"},
        {"count( , 1)", "COUNT||0|1"},
        {"COUNT(,)", "COUNT||0|0"},
        {"MAX(Copy(',,', 1, 1),  )", "MAX|Copy(',,', 1, 1)|0|0"},
        {"1 + sum( <Dset.\"qty\"> , , 3 )", "SUM|<Dset.\"qty\">|0|3"},
    };
    for (const auto& [expr, expect] : blanks) {
        // Emptied before each call, so that an expression that never reaches the handler cannot
        // pass on the text of the one before. In the MAX row only the last of five commas
        // separates arguments: two are inside quotes and two inside the call of Copy.
        seen.clear();
        EXPECT_NO_THROW(Report.Calc(expr)) << expr;
        EXPECT_EQ(seen, expect) << expr;
    }
}

TEST_F(EvaluatorTest, ScriptSetUpFailsOnCompileErrors) {
    // Calls PrepareScript directly, since the fixture's helper demands success. A compile error
    // comes back as False with an entry in the error list, not as an exception.
    Report.ScriptText()->SetText("begin x := ; end.");
    EXPECT_FALSE(Report.Evaluator()->PrepareScript());
    ASSERT_FALSE(Report.Errors().empty());
    EXPECT_TRUE(Report.Errors().back().starts_with("Script error at 1:")) << Report.Errors().back();
}

TEST_F(EvaluatorTest, ObjectsAndEventHandlers) {
    // The page and memo are in place before the script is compiled, because the handler refers to
    // Memo1 by name.
    auto* page = TComponent::Create<TfrxReportPage>(&Report);
    page->SetName("Page1");
    page->SetParent(&Report);
    auto* memo = TComponent::Create<TfrxMemoView>(&Report);
    memo->SetName("Memo1");
    memo->SetParent(page);
    Prepare("var Seen: String;\n"
            "procedure Handler(Sender: TfrxComponent); begin Seen := Sender.Name; Memo1.Text := 'from ' + Seen; end;\n"
            "function NotAProc(Sender: TfrxComponent): Integer; begin Seen := 'function'; Result := 1 end;\n"
            "begin end.");
    Report.Evaluator()->DoNotifyEvent(page, "Handler");  // not while the engine is idle
    EXPECT_EQ(CalcText("Seen"), "");
    // The last argument makes the handler run although the engine is idle. Its effects on both the
    // script variable and the memo stay after the call.
    Report.Evaluator()->DoNotifyEvent(page, "Handler", true);
    EXPECT_EQ(CalcText("Seen"), "Page1");
    EXPECT_EQ(CalcText("Page1.Name"), "Page1");
    EXPECT_EQ(WideToUtf8(memo->Text()), "from Page1\r\n");
    EXPECT_EQ(CalcText("Memo1.Text"), "from Page1\r\n");
    Report.Evaluator()->DoNotifyEvent(page, "");
    memo->OnBeforePrint = "Handler";
    std::vector<TObject*> hosted;
    Report.Evaluator()->OnBeforePrint = [&](TObject* o) { hosted.push_back(o); };
    // With the engine marked as running, the memo's own handler runs without being forced. The
    // host's callback is told of the memo too, and only once, as the call for after printing does
    // not reach it.
    Report.Evaluator()->Engine.Running = true;
    Report.Evaluator()->DoBeforePrint(memo);
    Report.Evaluator()->DoAfterPrint(memo);  // no routine named
    Report.Evaluator()->Engine.Running = false;
    EXPECT_EQ(hosted, std::vector<TObject*>{memo});
    EXPECT_EQ(CalcText("Seen"), "Memo1");
    // A function named as a handler is called too; its result is dropped.
    EXPECT_NO_THROW(Report.Evaluator()->DoNotifyEvent(page, "NotAProc", true));
    EXPECT_EQ(CalcText("Seen"), "function");
}

TEST(VariablesTest, CategoriesAndFiles) {
    TfrxVariables v;
    // A leading space marks an entry as a category, and the variables after it belong to it up to
    // the next such entry. The space is not part of the name that GetCategoriesList returns.
    v.Add(" Cat1");
    v.Add("A", Variant(1));
    v.Add(" Cat2");
    v.Add("B", Variant(2));
    v.AddVariable("Cat1", "C", Variant(3));
    // The name is matched without regard to case across all categories, so A stays in Cat1 with
    // its spelling and only takes the value 4.
    v.AddVariable("Cat2", "a", Variant(4));  // exists: only the value changes
    EXPECT_EQ(v.GetCategoriesList(), (std::vector<AnsiString>{"Cat1", "Cat2"}));
    EXPECT_EQ(v.GetVariablesList("Cat1"), (std::vector<AnsiString>{"A", "C"}));
    EXPECT_EQ(v.Get("a").AsInteger(), 4);
    EXPECT_TRUE(v.Get("none").IsNull());
    // A new name set without a category goes to the end of the list, which places D under Cat2.
    v.Set("D", Variant(5));
    EXPECT_EQ(v.Items(v.Count() - 1)->Name, "D");
    TfrxVariables back;
    back.LoadFromText(v.SaveToText());
    ASSERT_EQ(back.Count(), v.Count());
    EXPECT_EQ(back.Get("C").AsString(), "3");
    // Removes the category together with its variables. Of the six entries Cat1, A, C, Cat2, B and
    // D, the last three remain.
    v.DeleteCategory("Cat1");
    EXPECT_EQ(v.GetCategoriesList(), (std::vector<AnsiString>{"Cat2"}));
    EXPECT_EQ(v.Count(), 3);
}

}  // namespace
