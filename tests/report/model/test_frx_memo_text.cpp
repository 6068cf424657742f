/*
 * Follows a memo's text from template to shown result: bracketed expressions are cut out,
 * calculated by the report's evaluator, formatted and put back, or a data field takes the
 * template's place. Most memo tests go through Show, which runs one printing in the order
 * BeforePrint, GetData, AfterPrint. Further tests cover what a printing leaves behind (the value,
 * the highlight, suppressed repeats, errors), the hand-over of surplus text to a second memo, and
 * charset conversion. The free functions for expanding, formatting and page macros are also called
 * directly.
 */
#include <gtest/gtest.h>

#include "memtable/mem_data.h"
#include "model_fixture.h"
#include "platform/exception.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_memo_text.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "tests/support/table_fixture.h"

namespace {

class MemoTextTest : public BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        AddField(Table, "name", ftString, 20);
        AddField(Table, "price", ftFloat);
        AddField(Table, "qty", ftInteger);
        AddField(Table, "note", ftMemo);
        Table.Open();
        // The zero quantity serves the HideZeros test, and the line break in the note shows that
        // breaks inside a field survive.
        AddRecord(Table, {Variant(AnsiString("pen")), Variant(1234.5), Variant(0), Variant(AnsiString("a\r\nb"))});
        Ds.SetName("Dset");
        Ds.SetDataSet(&Table);
        Report.AddDataset(&Ds);
        Ds.First();
        Report.ScriptText()->SetText("begin end.");
        ASSERT_TRUE(Report.Evaluator()->PrepareScript());
        Memo = Add<TfrxMemoView>(Band, "Memo1");
        Memo->SetBounds(0, 0, 200, 200);
    }
    // The memo's text after one printing of Template.
    std::string Show(const char* Template) {
        Memo->SetText(Utf8ToWide(Template));
        Memo->BeforePrint();
        Memo->GetData();
        // The expanded text is copied before AfterPrint closes the printing that BeforePrint
        // opened.
        std::string shown = WideToUtf8(Memo->Text());
        Memo->AfterPrint();
        // One closing line break is cut off so that expectations can be written without it; breaks
        // inside the text stay.
        if (shown.size() >= 2 && shown.ends_with("\r\n")) shown.resize(shown.size() - 2);
        return shown;
    }
    TdxMemData Table;
    TfrxDBDataset Ds;
    TfrxMemoView* Memo = nullptr;
};

TEST_F(MemoTextTest, BracketsExpand) {
    // The temporary wrapper writes through the pointer into the report's own variables, so Sum1
    // stays set after this statement.
    TfrxVariables(&Report.Variables()).Set("Sum1", Variant(5));
    struct TCase { const char* Template; const char* Shown; };
    // In "[1+23" the evaluator gets 1+2, hence 3. The character before the precision in a #n tag
    // is the decimal separator: %2,2f gives 3,14 and %2.3f gives 3.142. A #b tag names the false
    // text first. A # inside quotes starts no format, and the page macros stay in the text, in one
    // spelling, until drawing.
    for (TCase c : {TCase{"Total: [Sum1] RUB", "Total: 5 RUB"},
                    {"no brackets", "no brackets"},
                    {"[Dset.\"name\"]/[1+1]", "pen/2"},
                    {"[IIF(1 = 1, '[a]', ']')]", "[a]"},
                    {"ends with [", "ends with ["},
                    {"[1+1] [", "2 ["},
                    {"[1+23", "3"},              // unbalanced: the rest less its last character
                    {"[3.14159 #n%2,2f]", "3,14"},
                    {"[3.14159 #n%2.3f]", "3.142"},
                    {"[45000 #dd.mm.yyyy]", "15.03.2023"},
                    {"[1=1 #bNo,Yes]|[1=2 #bNo,Yes]", "Yes|No"},
                    {"[IIF(1 = 1, 'a #n', 'b')]", "a #n"},
                    {"[TotalPages#] of [TOTALPAGES#]", "[TotalPages#] of [TotalPages#]"},
                    {"[COPYNAME#]", "[CopyName#]"}}) {
        // Caught per template, so that one failing expression is reported with its text and the
        // remaining cases still run.
        try {
            EXPECT_EQ(Show(c.Template), c.Shown) << c.Template;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Template << ": " << e.Message();
        }
    }
}

TEST(ExpandTextTest, WhatEachBracketedPartHandsToTheEvaluator) {
    struct TCase { const char* Text; const char* Delimiters; const char* Out; };
    // The callback wraps what it receives in braces, which makes the cut visible. Brackets nest
    // and those inside quotes do not count. In "[a[b]" two open and one closes, so the rest "a[b]"
    // loses its last character and "a[b" is handed on. An opening bracket at the very end stays as
    // text, and a delimiter setting without both halves switches expansion off.
    for (TCase c : {TCase{"a[x]b", "[,]", "a{x}b"},
                    {"[[X]]", "[,]", "{[X]}"},
                    {"[IIF(a, \"x]\", 'y]')]", "[,]", "{IIF(a, \"x]\", 'y]')}"},
                    {"['it''s]'] [b]", "[,]", "{'it''s]'} {b}"},
                    {"[\"a'b]\"]", "[,]", "{\"a'b]\"}"},
                    {"[]", "[,]", "{}"},
                    {"x[", "[,]", "x["},
                    {"[abc", "[,]", "{ab}"},
                    {"[a[b]", "[,]", "{a[b}"},
                    {"]x[", "[,]", "]x["},
                    {"<%1%><%2%>", "<%,%>", "{1}{2}"},
                    {"[a]", "", "[a]"},
                    {"[a]", "[", "[a]"}})
        EXPECT_EQ(WideToUtf8(frxExpandText(Utf8ToWide(c.Text), c.Delimiters,
                                           [](const WideString& e) { return u"{" + e + u"}"; })),
                  c.Out)
            << c.Text;
    // inserted text is not expanded again
    EXPECT_EQ(WideToUtf8(frxExpandText(u"[a][b]", "[,]", [](const WideString&) { return WideString(u"[z]"); })),
              "[z][z]");
}

TEST_F(MemoTextTest, OtherDelimitersAndNoExpressions) {
    Memo->SetExpressionDelimiters("<%,%>");
    // Once the delimiters change, square brackets are plain text: 1+1 is calculated in the first
    // place and left alone in the second.
    EXPECT_EQ(Show("a <%1+1%> [1+1]"), "a 2 [1+1]");
    Memo->SetExpressionDelimiters("[,]");
    Memo->AllowExpressions = false;
    EXPECT_EQ(Show("[1+1]"), "[1+1]");
}

TEST_F(MemoTextTest, FormatKinds) {
    struct TCase { TfrxFormatKind Kind; const char* FormatStr; const char* Dec; const char* Th; Variant Value; const char* Shown; };
    const TCase cases[] = {
        {fkText, "", "", "", Variant(AnsiString("abc")), "abc"},
        {fkText, "", "", "", Variant::Null(), ""},
        {fkNumeric, "#,##0.00", "", "", Variant(1234.5), "1\xC2\xA0" "234,50"},
        {fkNumeric, "#,##0.00", ".", ",", Variant(1234.5), "1,234.50"},
        {fkNumeric, "0.0", "", "", Variant(2.25), "2,3"},
        {fkNumeric, "%d", "", "", Variant(42), "42"},
        {fkNumeric, "%5.1f", "", "", Variant(2.25), "  2,3"},
        {fkNumeric, "%2.2f", ".", "", Variant(3.14159), "3.14"},
        {fkNumeric, "%d", "", "", Variant(AnsiString("oops")), "oops"},  // a failing format shows the text
        {fkDateTime, "dd.mm.yyyy", "", "", Variant::FromDate(45000), "15.03.2023"},
        {fkDateTime, "hh:nn", "", "", Variant::FromDate(0.75), "18:00"},
        {fkBoolean, "No,Yes", "", "", Variant(true), "Yes"},
        {fkBoolean, "No,Yes", "", "", Variant(false), "No"},
        {fkBoolean, "No,Yes", "", "", Variant(AnsiString("True?")), "No"},
    };
    // Empty separators fall back to a decimal comma and a no-break space (the bytes C2 A0) between
    // thousands. Halves round away from zero, so 2.25 with one decimal gives 2,3. The time 0.75 is
    // three quarters of a day, 18:00. The text "True?" does not count as true and gives the first
    // word, No.
    for (const TCase& c : cases) {
        TfrxFormat f;
        f.Kind = c.Kind;
        f.FormatStr = c.FormatStr;
        f.DecimalSeparator = c.Dec;
        f.ThousandSeparator = c.Th;
        EXPECT_EQ(WideToUtf8(frxFormatValue(c.Value, f)), c.Shown) << c.FormatStr << " " << c.Value.AsString();
    }
}

TEST_F(MemoTextTest, HideZeros) {
    Memo->HideZeros = true;
    // A numeric zero is hidden, while the text '0' in the next check is shown as it is.
    EXPECT_EQ(Show("[0]"), "");
    EXPECT_EQ(Show("['0']"), "0");
    // The zero's place becomes empty, but the literal text around it stays.
    EXPECT_EQ(Show("[0.0]|[1]"), "|1");
}

TEST_F(MemoTextTest, DataBoundMemos) {
    Memo->SetDataSet(&Ds);
    Memo->DataField = "name";
    // With a dataset and field set, the field's value replaces the template.
    EXPECT_EQ(Show("ignored"), "pen");
    Memo->DataField = "price";
    Memo->DisplayFormat()->Kind = fkNumeric;
    Memo->DisplayFormat()->FormatStr = "0.00";
    EXPECT_EQ(Show(""), "1234,50");
    Memo->DataField = "qty";
    Memo->HideZeros = true;
    EXPECT_EQ(Show(""), "");
    // The numeric format set for the price is still in force; a text that is no number comes
    // through it unchanged.
    Memo->DataField = "note";
    EXPECT_EQ(Show(""), "a\r\nb");
}

TEST_F(MemoTextTest, DataBoundTextsBreakIntoLinesWhereverTheBreakIs) {
    struct TCase {
        const char* Value;
        int Lines;
    };
    // The breaks sit at offsets 7, 8, 15 and 23, on both sides of multiples of eight, and come as
    // CR LF, lone LF and lone CR. A break at the very end opens no further line, and an empty
    // value has no lines.
    const TCase cases[] = {
        {"one", 1}, {"0123456789abcdef", 1}, {"0123456\r\n", 1}, {"01234567\n89", 2}, {"0123456789abcde\rX", 2},
        {"a\nb\nc", 3}, {"0123456789abcdef0123456\nz", 2}, {"", 0},
    };
    TdxMemData table;
    AddField(table, "text", ftString, 60);
    table.Open();
    // Records go in the order of the cases, so the printing loop can walk the dataset and the
    // array in step.
    for (const TCase& c : cases) AddRecord(table, {Variant(Utf8ToAnsi(c.Value))});
    TfrxDBDataset ds;
    ds.SetName("Lines");
    ds.SetDataSet(&table);
    Report.AddDataset(&ds);
    Memo->SetDataSet(&ds);
    Memo->DataField = "text";
    ds.First();
    for (const TCase& c : cases) {
        Memo->BeforePrint();
        Memo->GetData();
        EXPECT_EQ(Memo->Memo()->Count(), c.Lines) << c.Value;
        Memo->AfterPrint();
        ds.Next();
    }
    // The dataset is a local, while the memo lives on in the fixture's report, so the link is cut
    // before ds goes away.
    Memo->SetDataSet(nullptr);
}

TEST_F(MemoTextTest, TheCurrentObjectIsPutBack) {
    for (const char* outer : {"", "Outer"}) {
        Report.CurObject = outer;
        // The handler answers the unknown name x with the object current at that moment, so the
        // shown text tells what was set during the calculation.
        Report.OnCalc = [this](const AnsiString&) { return Variant(Report.CurObject); };
        EXPECT_EQ(Show("[x]"), "Memo1");
        EXPECT_EQ(Report.CurObject, outer);
        Report.OnCalc = nullptr;
    }
}

TEST_F(MemoTextTest, HighlightSeesTheValue) {
    Memo->Highlight()->Condition = "Value > 3";
    struct TCase { const char* Template; bool Active; };
    // The condition sees the value of the last expression: in "[1] [7]" that is 7, which passes,
    // although 1 would not.
    for (TCase c : {TCase{"[5]", true}, {"[2]", false}, {"[1] [7]", true}}) {
        Show(c.Template);
        EXPECT_EQ(Memo->Highlight()->Active, c.Active) << c.Template;
    }
    // The last case left the highlight active, so this also shows that a printing without a
    // condition switches it off.
    Memo->Highlight()->Condition.clear();
    Show("[5]");
    EXPECT_FALSE(Memo->Highlight()->Active);
}

TEST_F(MemoTextTest, TheValueIsTheLastShown) {
    EXPECT_TRUE(Memo->Value().IsEmpty());
    Show("[1+1] [2+5]");
    EXPECT_EQ(Memo->Value().AsInteger(), 7);
    Memo->SetDataSet(&Ds);
    Memo->DataField = "name";
    Show("");
    EXPECT_EQ(Memo->Value().AsString(), "pen");
}

// Drawing tells the page count and copy number only to memos whose text
// can ask for them.
TEST_F(MemoTextTest, DrawingTellsThePageCountWhereTheTextCanUseIt) {
    struct TCase { const char* Name; const char* Text; int Total, CopyNo; };
    // M2 has no macro and keeps -1 and 0. M3 has its macro on the second line, so looking at the
    // first line alone would not be enough.
    for (TCase c : {TCase{"M1", "[TotalPages#]", 7, 2}, {"M2", "plain\r\ntext", -1, 0},
                    {"M3", "a\r\n[CopyName#]", 7, 2}}) {
        auto* m = Add<TfrxMemoView>(Band, c.Name);
        m->SetText(Utf8ToWide(c.Text));
        m->SetDrawPages(7, 2);
        EXPECT_EQ(m->DrawTotalPages(), c.Total) << c.Text;
        EXPECT_EQ(m->DrawCopyNo(), c.CopyNo) << c.Text;
    }
}

TEST_F(MemoTextTest, SuppressRepeated) {
    Memo->SuppressRepeated = true;
    std::vector<std::string> shown;
    // A text is compared with the one before it, not with everything printed so far: the second A
    // is blank, but the A after B shows again.
    for (const char* t : {"A", "A", "B", "A"}) shown.push_back(Show(t));
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "", "B", "A"}));
    // The last text was A, so without this reset the next A would be suppressed as a repeat.
    Memo->ResetSuppressed();
    EXPECT_EQ(Show("A"), "A");
}

TEST_F(MemoTextTest, FlowToHandsOnTheRest) {
    auto* next = Add<TfrxMemoView>(Band, "Memo2");
    Memo->SetFlowTo(next);
    Memo->SetHeight(Memo->InsetY() + 40);  // room for about two lines
    Show("l1\r\nl2\r\nl3\r\nl4\r\n[1+1]");
    // Printed again by hand, because Show has already run AfterPrint by the time it returns and
    // the split has to be read before that.
    Memo->BeforePrint();
    Memo->SetText(u"l1\r\nl2\r\nl3\r\nl4\r\n[1+1]");
    Memo->GetData();
    const int kept = Memo->Memo()->Count();
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, 5);
    // The five lines are shared out with none lost and none doubled.
    EXPECT_EQ(kept + next->Memo()->Count(), 5);
    // The rest arrives already expanded, with [1+1] as 2. Expressions are off in the next memo so
    // that brackets in the finished text are not calculated a second time.
    EXPECT_FALSE(next->AllowExpressions);
    EXPECT_EQ(WideToUtf8(next->Memo()->Get(next->Memo()->Count() - 1)), "2");
    Memo->AfterPrint();
}

TEST_F(MemoTextTest, FlowToGoesOnInsideAParagraph) {
    auto* next = Add<TfrxMemoView>(Band, "Memo2");
    Memo->SetFlowTo(next);
    Memo->SetWidth(Memo->InsetX() + 80);
    Memo->SetHeight(Memo->InsetY() + 32);  // two lines
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    Memo->BeforePrint();
    Memo->SetText(Utf8ToWide(text));
    Memo->GetData();
    const std::string kept = WideToUtf8(Memo->Memo()->Text()), rest = WideToUtf8(next->Memo()->Text());
    ASSERT_FALSE(rest.empty());
    // The paragraph goes on in the next memo: no line break where it was cut.
    EXPECT_TRUE(Memo->LastParaBreak);
    EXPECT_TRUE(next->FirstParaBreak);
    // The line lists may end their text with a break of their own; it is removed so that the two
    // parts can be joined directly.
    auto strip = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    };
    // Nothing is added between the parts, so the space at the cut has to survive on one side.
    EXPECT_EQ(strip(kept) + strip(rest), text);
    Memo->AfterPrint();
}

TEST_F(MemoTextTest, FailuresCarryTheObjectName) {
    try {
        Show("[1 / 0]");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Memo1: Floating point division by zero");
    }
    // The failure is both thrown and recorded in the report, and the current object is cleared
    // although the printing broke off.
    EXPECT_EQ(Report.Errors().back(), "Memo1: Floating point division by zero");
    EXPECT_TRUE(Report.CurObject.empty());
    // Emptied so that the check after the IIF templates sees their errors alone. The first IIF
    // picks the failing branch and gives an empty text; the second gives 2.
    Report.ClearErrors();
    EXPECT_EQ(Show("[IIF(1 = 1, 1 / 0, 2)]|[IIF(1 = 2, 1 / 0, 2)]"), "|2");  // swallowed
    EXPECT_TRUE(Report.Errors().empty());
    // The variable's text is itself calculated as an expression, so the message quotes '2 +' and
    // not the <Bad> of the template.
    TfrxVariables(&Report.Variables()).Set("Bad", Variant(AnsiString("2 +")));
    try {
        Show("[<Bad>]");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().starts_with("Memo1: Error in expression '2 +': ")) << e.Message();
    }
    Report.EngineOptions()->IgnoreDevByZero = true;
    EXPECT_NO_THROW(Show("[1 / 0]"));
    // The option covers division by zero; an empty expression still fails.
    EXPECT_THROW(Show("[]"), Exception);
}

TEST_F(MemoTextTest, FontCharsetConvertsTexts) {
    // The inner quotes make the variable's text a string literal holding the single byte E0, which
    // the font's charset then turns into a letter.
    TfrxVariables(&Report.Variables()).Set("B", Variant(AnsiString("'\xE0'")));
    Memo->Font()->SetCharset(1);  // default: the ANSI code page (1251)
    EXPECT_EQ(Show("[<B>]"), "\xD0\xB0");  // Cyrillic a
    Memo->Font()->SetCharset(0);  // ANSI_CHARSET: code page 1252
    EXPECT_EQ(Show("[<B>]"), "\xC3\xA0");  // a with grave
    // The font still has charset 0, yet the result is Cyrillic again: this flag outranks the
    // font's charset.
    Memo->UseDefaultCharset = true;
    EXPECT_EQ(Show("[<B>]"), "\xD0\xB0");
    struct TCase { int Charset, CodePage; };
    for (TCase c : {TCase{204, 1251}, {0, 1252}, {238, 1250}, {77, 10000}, {255, 866}, {128, 932}})
        EXPECT_EQ(frxCharsetCodePage(c.Charset), c.CodePage) << c.Charset;
}

TEST_F(MemoTextTest, EverySingleByteCharsetConverts) {
    Memo->UseDefaultCharset = false;
    struct TCase { int Charset; const char* Byte; const char* Utf8; };
    // The byte E0 alone gives a different letter under charsets 177, 255, 204 and 0, so a wrong
    // code page shows at once.
    for (TCase c : {TCase{238, "\xE8", "č"}, {161, "\xE1", "α"}, {162, "\xFD", "ı"}, {177, "\xE0", "א"},
                    {178, "\xC7", "ا"}, {186, "\xE8", "č"}, {163, "\xF0", "đ"}, {222, "\xA1", "ก"},
                    {255, "\xE0", "р"}, {77, "\x8A", "ä"}, {204, "\xE0", "а"}, {0, "\xE0", "à"},
                    // double-byte sets are not converted: the ANSI page reads them
                    {128, "\xE0", "а"}, {134, "\xE0", "а"}}) {
        TfrxVariables(&Report.Variables()).Set("B", Variant(AnsiString("'") + c.Byte + "'"));
        Memo->Font()->SetCharset(c.Charset);
        EXPECT_EQ(Show("[<B>]"), c.Utf8) << c.Charset;
    }
}

TEST(PageMacrosTest, FilledAtDrawing) {
    struct TCase { const char* Text; bool Ansi; const char* Out; };
    // Macros with # are found in whatever case they are written. The form without # is replaced
    // just when the Ansi flag is set.
    for (TCase c : {TCase{"[TotalPages#] / [totalpages#]", false, "7 / 7"}, {"[COPYNAME#]!", false, "Copy 2!"},
                    {"[TOTALPAGES]", false, "[TOTALPAGES]"}, {"[TOTALPAGES]", true, "7"}, {"none", false, "none"}})
        EXPECT_EQ(WideToUtf8(frxApplyPageMacros(Utf8ToWide(c.Text), 7, u"Copy 2", c.Ansi)), c.Out) << c.Text;
}

}  // namespace
