// The core library as a script sees it: result kinds, var parameters,
// variant arrays, and the failures a script can catch.
#include <gtest/gtest.h>

#include <mutex>

#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "tests/script/runtime/script_support.h"
#include "tests/support/locale_guard.h"

namespace {

// The rows hold pointers to string literals and own nothing. The loop that reads a row decides
// what out means: FloatingPointFaultsRaise compares its first table with r.raised, so those texts
// have no line end, while the other loops compare out with r.out.
struct Case {
    const char* body;  // statements of a main block
    const char* out;   // its WriteLn lines, each ended by "\n", or the message raised
};

// Builds a whole program around the statements, so a row can use s, i, v, a, e, y, m and d without
// declaring them. The kinds matter: VarType on the Variants v and a shows what a function
// returned, which a typed variable would hide by converting it. The helper adds the closing
// semicolon, so a body must not depend on being the last text of the program.
ScriptRun RunBody(const char* body) {
    // The first piece is made a std::string because two plain literals cannot be joined with +. An
    // error position in r.pos counts from the start of this composed source, not from the start of
    // the body.
    const std::string source = std::string("var s: String; i: Integer; v, a: Variant; e: Extended;\n"
                                           "y, m, d: Word;\nbegin ") + body + "; end.";
    return RunScript("RiroreVazuru", source);
}

// Pins the kind and the text of results together. The expected texts use a decimal comma and
// day.month.year dates, so they depend on the regional settings RunScript works with as well as on
// the functions.
TEST(LibraryAudit, ResultsAsAScriptSeesThem) {
    // Some rows worked through: Round takes a half to the even neighbour, so 2.5 gives 2 and 3.5
    // gives 4. Chr keeps the low byte, 321 - 256 = 65, which is 'A'. Length(12.5) counts the text
    // "12,5", four characters. DecodeDate fills y, m and d, and 2024 * 10000 + 3 * 100 + 5 is
    // 20240305. DayOfWeek(-1.5) drops the fraction toward zero, so day -1 gives 6, the day before
    // day 0, which gives 7. '$FFFFFFFF' is read as 32 bits and becomes -1.
    const Case cases[] = {
        {"v := Int(2.7); WriteLn(VarType(v)); WriteLn(v)", "5\n2\n"},  // declared Integer, floating value
        {"v := Abs(-3); WriteLn(VarType(v))", "5\n"},
        {"WriteLn(Round(2.5)); WriteLn(Round(3.5)); WriteLn(Round(-2.5)); WriteLn(Trunc(-2.7))", "2\n4\n-2\n-2\n"},
        {"WriteLn(Frac(-2.5))", "-0,5\n"},
        {"i := 5; Inc(i); WriteLn(i); Dec(i); Dec(i, 10); WriteLn(i)", "6\n-5\n"},
        {"v := Null; Inc(v); WriteLn(VarType(v))", "1\n"},  // variant addition: Null stays Null
        {"WriteLn(StrToInt(' 12')); WriteLn(StrToInt('-$10')); WriteLn(StrToInt('$FFFFFFFF'))", "12\n-16\n-1\n"},
        {"WriteLn(DateTimeToStr(EncodeDate(2024, 3, 5)))", "05.03.2024\n"},
        {"DecodeDate(EncodeDate(2024, 3, 5), y, m, d); WriteLn(y * 10000 + m * 100 + d)", "20240305\n"},
        {"WriteLn(Format('%5.1f|%-4d|%x', [2.25, 7, 255]))", "  2,3|7   |FF\n"},
        {"WriteLn(Chr(321) + IntToStr(Ord('AB')))", "A65\n"},
        {"WriteLn(Length(12.5))", "4\n"},
        {"WriteLn(CompareText('abc', 'ABC')); WriteLn(CompareText('a', 'b') < 0)", "0\nTrue\n"},
        {"WriteLn(ExtractFilePath('c:temp.fr3') + '|' + ExtractFilePath('c:\\qrep\\temp.fr3') + '|' +"
         " ExtractFilePath('/home/u/a.fr3') + '|' + ExtractFilePath('a.fr3') + '|')",
         "c:|c:\\qrep\\|/home/u/||\n"},
        {"WriteLn(VarType(Application))", "3\n"},
        {"v := 12; WriteLn(ValidInt(v)); v := 1.5; WriteLn(ValidFloat(v)); WriteLn(ValidInt('$1F'))", "True\nTrue\nTrue\n"},
        {"WriteLn(Ord(Uppercase(Chr(184)))); WriteLn(Ord(Lowercase(Chr(192)))); WriteLn(Ord(NameCase(Chr(226))))",
         "168\n224\n194\n"},
        {"WriteLn(DayOfWeek(-1.5)); WriteLn(DayOfWeek(0)); WriteLn(DayOfWeek(2))", "6\n7\n2\n"},
        {"WriteLn(Trim(Chr(9) + ' a b ' + Chr(0)) + '|')", "a b|\n"},  // an object reference is held as an integer
        {"WriteLn(VarType(VarArrayCreate([0, 1], varVariant)) = varArray or varVariant)", "True\n"},
    };
    for (const Case& c : cases) {
        // Each row is a program of its own, so values left in v or i by one row cannot influence
        // the next.
        ScriptRun r = RunBody(c.body);
        // A row that does not compile ends the test here, while a wrong result below is recorded
        // and the loop goes on. The body is added to each message because the rows carry no other
        // name.
        ASSERT_TRUE(r.compiled) << c.body << ": " << r.error << " @ " << r.pos;
        // Checked before the output, since an uncaught error also cuts the output short and
        // explains the mismatch that follows.
        EXPECT_EQ(r.raised, "") << c.body;
        EXPECT_EQ(r.out, c.out) << c.body;
    }
}

// Bounds come in pairs, low and high, and both ends count: [1, 10] makes 10 elements. [0, 1, 0, 2]
// makes two rows of three, so Length(a[1]) is 3 and a[1, 2] + a[0, 2] is 7 + 0.
TEST(LibraryAudit, VariantArrays) {
    // The last rows show that SetLength on a Variant depends on what it holds: text is cut or
    // padded as text, so 'abcdef' becomes 'ab', while an unassigned one turns into an array of
    // Variants. The typed String s stays text, and length 0 is allowed.
    const Case cases[] = {
        {"a := VarArrayCreate([1, 10], varVariant); WriteLn(Length(a))", "10\n"},
        // Elements start as the element kind's empty value.
        {"a := VarArrayCreate([0, 2], varInteger); WriteLn(a[0] + 1); WriteLn(VarType(a[2]))", "1\n3\n"},
        {"a := VarArrayCreate([0, 1], varDouble); WriteLn(VarType(a[1]))", "5\n"},
        {"a := VarArrayCreate([0, 1], varString); WriteLn('[' + a[1] + ']')", "[]\n"},
        {"a := VarArrayCreate([0, 1], varBoolean); WriteLn(a[0])", "False\n"},
        {"a := VarArrayCreate([0, 1], varVariant); WriteLn(VarType(a[0]))", "0\n"},
        {"a := VarArrayCreate([0, 1, 0, 2], varInteger); WriteLn(Length(a[1])); a[1, 2] := 7; WriteLn(a[1, 2] + a[0, 2])", "3\n7\n"},
        // An unassigned Variant is no text: it becomes an array of L elements.
        {"SetLength(v, 3); WriteLn(VarType(v) = varArray or varVariant); WriteLn(Length(v))", "True\n3\n"},
        {"v := Null; SetLength(v, 2); WriteLn(Length(v))", "2\n"},
        {"v := 'abcdef'; SetLength(v, 2); WriteLn(v)", "ab\n"},
        {"SetLength(s, 3); WriteLn(Length(s)); SetLength(s, 0); WriteLn(Length(s))", "3\n0\n"},
    };
    for (const Case& c : cases) {
        ScriptRun r = RunBody(c.body);
        ASSERT_TRUE(r.compiled) << c.body << ": " << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "") << c.body;
        EXPECT_EQ(r.out, c.out) << c.body;
    }
}

// Values that are no number are the platform's floating point faults, as
// for a division; a script catches them like any other error.
TEST(LibraryAudit, FloatingPointFaultsRaise) {
    // The fault arises while the argument of WriteLn is evaluated, so nothing is written before
    // the program ends. Ln tells two faults apart: a negative argument is an invalid operation,
    // zero is a division by zero.
    const Case cases[] = {
        {"e := -1; WriteLn(Sqrt(e))", "Invalid floating point operation"},
        {"e := -1; WriteLn(Ln(e))", "Invalid floating point operation"},
        {"e := 0; WriteLn(Ln(e))", "Floating point division by zero"},
        {"e := 1000; WriteLn(Exp(e))", "Floating point overflow"},
        {"WriteLn(Format('%d', [True]))", "Format '%d' invalid or incompatible with argument"},
        {"StrToInt('x')", "'x' is not a valid integer value"},
        {"RaiseException('stop here')", "stop here"},
    };
    for (const Case& c : cases) {
        ScriptRun r = RunBody(c.body);
        ASSERT_TRUE(r.compiled) << c.body << ": " << r.error << " @ " << r.pos;
        // Here out is the message and is compared with raised. The output must stay empty, which
        // shows that the statement did not go on with a substitute value.
        EXPECT_EQ(r.raised, c.out) << c.body;
        EXPECT_EQ(r.out, "") << c.body;
    }
    // The neighbours of the faults above. Exp(-1000) is too small for a floating value and becomes
    // 0 without an error, unlike the overflow of Exp(1000). In the last row the script catches the
    // error itself, so the message arrives as output and raised stays empty.
    const Case fine[] = {
        {"WriteLn(Sqrt(0)); WriteLn(Exp(-1000)); WriteLn(Ln(1)); WriteLn(Sqrt(2.25))", "0\n0\n0\n1,5\n"},
        {"try e := 0; Ln(e) except WriteLn(ExceptionMessage) end", "Floating point division by zero\n"},
    };
    for (const Case& c : fine) {
        ScriptRun r = RunBody(c.body);
        ASSERT_TRUE(r.compiled) << c.body << ": " << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "") << c.body;
        EXPECT_EQ(r.out, c.out) << c.body;
    }
}

// A date value is written as a short date before it is tested, so its time
// of day does not matter; anything else is tested as text.
TEST(LibraryAudit, ValidDateOfDateValues) {
    // Date 45356 is 5 March 2024 and the .25 in stamp is six in the morning, the same moment the
    // third row builds from EncodeDate and EncodeTime. The plain number 12 has no date kind, so it
    // is tested as the text "12" and fails. Null, huge numbers, arrays and object references must
    // give False and must not raise.
    const Case cases[] = {
        {"WriteLn(ValidDate(stamp))", "True\n"},
        {"WriteLn(ValidDate(day))", "True\n"},
        {"v := EncodeDate(2024, 3, 5) + EncodeTime(6, 0, 0, 0); WriteLn(ValidDate(v))", "True\n"},
        {"WriteLn(ValidDate('05.03.2024')); WriteLn(ValidDate('31.02.2024')); WriteLn(ValidDate(''))",
         "True\nFalse\nFalse\n"},
        {"v := Null; WriteLn(ValidDate(v)); v := 12; WriteLn(ValidDate(v))", "False\nFalse\n"},
        {"v := 1e300; WriteLn(ValidDate(v)); v := -1e300; WriteLn(ValidDate(v))", "False\nFalse\n"},
        {"v := VarArrayCreate([0, 1], varVariant); WriteLn(ValidDate(v)); v := Application; WriteLn(ValidDate(v))",
         "False\nFalse\n"},
    };
    for (const Case& c : cases) {
        // RunBody is not used because these scripts need variables supplied by the host. The
        // callback declares them on the script object, and a body that names stamp or day compiles
        // only if they are known by then.
        ScriptRun r = RunScript("RiroreVazuru", std::string("var v: Variant; begin ") + c.body + "; end.", [](TfsScript& s) {
            s.DeclareVariable("stamp", "Variant", Variant::FromDate(45356.25));
            s.DeclareVariable("day", "Variant", Variant::FromDate(45356.0));
        });
        ASSERT_TRUE(r.compiled) << c.body << ": " << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "") << c.body;
        EXPECT_EQ(r.out, c.out) << c.body;
    }
}

// Every draw outside 0 <= v < 1 writes an extra line, so the output equals the single "True" only
// if all 2000 draws are in range. Their sum should be near 1000 with a standard deviation of about
// 13, so the limits 800 and 1200 leave room for whatever seed Randomize picks.
TEST(LibraryAudit, RandomStaysBelowOne) {
    ScriptRun r = RunBody("Randomize; e := 0; for i := 1 to 2000 do begin v := Random;"
                      " if (v < 0) or (v >= 1) then WriteLn(v); e := e + v end;"
                      " WriteLn((e > 800) and (e < 1200))");
    ASSERT_TRUE(r.compiled) << r.error;
    // This also covers an error raised inside the loop, since the final WriteLn would then not be
    // reached.
    EXPECT_EQ(r.out, "True\n");
}

}  // namespace

namespace {

// The report's own functions and constants, as a report script sees them.
struct ReportLibrary : ::testing::Test {
    // Runs before each test, on a new fixture, so each test begins with one page and one memo. The
    // report is passed as the owner and SetParent builds the tree report, page, memo. The fixture
    // keeps plain pointers and deletes neither object. The name "Memo1" is the identifier the
    // scripts use, so renaming it here breaks their source.
    void SetUp() override {
        Page = TComponent::Create<TfrxReportPage>(&Report);
        Page->SetName("Page1");
        Page->SetParent(&Report);
        Memo = TComponent::Create<TfrxMemoView>(&Report);
        Memo->SetName("Memo1");
        Memo->SetParent(Page);
    }
    // Runs the main block; the first error, if any.
    std::string Run(const std::string& body) { return RunSource("begin\n" + body + "\nend."); }
    // Replaces the report's script, prepares it and executes it. The result is empty on success,
    // otherwise the newest preparation error or the message of the exception that ended the run.
    // Tests therefore use it both to demand success and to compare an expected error. Sources with
    // a var section come here directly, the others through Run.
    std::string RunSource(const std::string& source) {
        Report.ScriptText()->SetText(source);
        // The "?" keeps a failed preparation without a recorded error from looking like success.
        if (!Report.Evaluator()->PrepareScript()) return Report.Errors().empty() ? "?" : Report.Errors().back();
        try {
            Report.Evaluator()->Script()->Execute();
        } catch (const Exception& e) {
            // Only the library's Exception is turned into text. Other exception types leave this
            // function and fail the test.
            return e.Message();
        }
        return "";
    }
    // The memo's text ends each line with "\r\n", even when the script assigned a text without
    // one, so the expected values carry it.
    std::string Text() const { return WideToUtf8(Memo->Text()); }
    // Declared before Report, so it is constructed first and destroyed last, and the guard is in
    // force for the report's whole life.
    TLocaleGuard Locale;
    TfrxReport Report;
    TfrxReportPage* Page = nullptr;
    TfrxMemoView* Memo = nullptr;
};

TEST_F(ReportLibrary, FunctionsAndConstants) {
    struct TCase { const char* Body; const char* Text; };
    // The IIF rows would fail with a division by zero if both branches were evaluated. For the
    // dates, the .7 in 45000.7 is only a time of day and leaves the year at 2023. The lengths fit
    // 96 units to the inch: 96 / 2.54 is 37,7953 for a centimetre, and the 01 constants are a
    // tenth of each. The differences of 0 show that two names share one value.
    const TCase cases[] = {
        // Only the branch chosen is evaluated.
        {"Memo1.Text := IIF(1 = 1, 'yes', 1 / 0);", "yes\r\n"},
        {"Memo1.Text := IIF(1 = 2, 1 / 0, 'no');", "no\r\n"},
        {"Memo1.Text := IntToStr(DayOf(45000)) + ' ' + IntToStr(MonthOf(45000)) + ' ' + IntToStr(YearOf(45000.7));",
         "15 3 2023\r\n"},
        {"Memo1.Text := FloatToStr(fr1cm) + ' ' + FloatToStr(fr01cm) + ' ' + FloatToStr(fr1in) + ' ' + FloatToStr(fr01in);",
         "37,7953 3,77953 96 9,6\r\n"},
        {"Memo1.Color := clTransparent; Memo1.Text := IntToStr(Memo1.Color - clNone);", "0\r\n"},
        {"Memo1.Cursor := crHand; Memo1.Text := IntToStr(Memo1.Cursor - crHandPoint);", "0\r\n"},
        {"Memo1.Text := IntToStr(crFormat - crZoom);", "1\r\n"},
    };
    for (const TCase& c : cases) {
        // Clears the previous row's text, so a body that assigns nothing cannot pass on what is
        // left over.
        Memo->SetText(WideString());
        ASSERT_EQ(Run(c.Body), "") << c.Body;
        EXPECT_EQ(Text(), c.Text) << c.Body;
    }
}

}  // namespace

namespace {

// Every area's classes can be named by a report script, also where the
// report holds no object of them.
TEST_F(ReportLibrary, EveryAreasClassesAreDeclared) {
    // An empty program is enough, because preparing the script is what makes the declarations
    // searchable.
    ASSERT_EQ(Run(""), "");
    // This reference is used only until the next Run, which prepares the script again.
    const TfsScript& s = *Report.Evaluator()->Script();
    const char* const classes[] = {
        "TObject", "TPersistent", "TCollectionItem", "TCollection", "TList", "TStrings", "TStringList", "TStream",
        "TFileStream", "TMemoryStream", "TComponent", "TfsXMLItem", "TfsXMLDocument",
        "TFont", "TPen", "TBrush", "TCanvas", "TGraphic", "TPicture", "TMetafile", "TMetafileCanvas", "TBitmap",
        "TControl", "TWinControl", "TCustomControl", "TGraphicControl", "TGroupBox", "TLabel", "TEdit", "TMemo",
        "TCustomComboBox", "TComboBox", "TButton", "TCheckBox", "TRadioButton", "TCustomListBox", "TListBox",
        "TControlScrollBar", "TScrollingWinControl", "TScrollBox", "TCustomForm", "TForm", "TDataModule", "TApplication",
        "TCommonDialog", "TOpenDialog", "TSaveDialog", "TColorDialog", "TFontDialog", "TPrintDialog",
        "TPrinterSetupDialog", "TCustomIniFile", "TMemIniFile", "TIniFile",
        "TfrxComponent", "TfrxReportComponent", "TfrxView", "TfrxMemoView", "TfrxBand", "TfrxPage", "TfrxReportPage",
        "TfrxDataSet", "TfrxReport", "TfrxVariables", "TfrxStyles",
        "TfrxLabelControl", "TfrxEditControl", "TfrxMemoControl", "TfrxButtonControl", "TfrxCheckBoxControl",
        "TfrxRadioButtonControl", "TfrxListBoxControl", "TfrxComboBoxControl", "TfrxDateEditControl", "TfrxImageControl",
        "TfrxBevelControl", "TfrxPanelControl", "TfrxGroupBoxControl", "TfrxBitBtnControl", "TfrxSpeedButtonControl",
        "TfrxMaskEditControl", "TfrxCheckListBoxControl",
        "TChart", "TChartSeries", "TfrxSeriesItem", "TfrxSeriesData", "TfrxChartView",
        "TfrxRichView", "TfrxBarCodeView", "TfrxOLEView", "TfrxCustomCrossView", "TfrxCrossView", "TfrxDBCrossView",
        "TfrxCheckBoxView",
        "TField", "TFields", "TFieldDef", "TFieldDefs", "TDataSource", "TDataSet", "TParam", "TParams", "TfrxDBDataset",
        "TfrxCustomDatabase", "TfrxCustomDataset", "TfrxCustomTable", "TfrxParamItem", "TfrxParams", "TfrxCustomQuery",
        "TfrxDBLookupComboBox",
    };
    // Gathers all names that are not found, so one failure shows the full list instead of stopping
    // at the first.
    std::string missing;
    for (const char* c : classes)
        if (!s.FindClass(c)) missing += std::string(c) + " ";
    EXPECT_EQ(missing, "");
    // Looks at the same thing from the script's side: the class name compiles in an "is" test
    // although the report has no such object, and a memo is not one.
    EXPECT_EQ(Run("if Memo1 is TfrxCheckBoxView then Memo1.Text := 'x' else Memo1.Text := 'memo';"), "");
    EXPECT_EQ(Text(), "memo\r\n");
}

}  // namespace
namespace {

// The report's variables and the process-wide ones, read and written by
// name from a script.
TEST_F(ReportLibrary, VariablesByName) {
    // Assigning to an unknown name creates the variable, so Count is 2 and 'Name' has the
    // zero-based index 1. Reading 'Missing' gives an empty text and adds nothing, as the count of
    // 1 after the later deletion confirms.
    ASSERT_EQ(Run("Report.Variables['Total'] := 5; Report.Variables['Name'] := 'x';"
                  " Memo1.Text := IntToStr(Report.Variables['Total'] + 1) + ' ' + IntToStr(Report.Variables.Count) + ' ' +"
                  " IntToStr(Report.Variables.IndexOf('Name')) + ' ' + VarToStr(Report.Variables['Missing']);"),
              "");
    EXPECT_EQ(Text(), "6 2 1 \r\n");
    // Wraps the report's own collection to check that the script's writes are visible from C++.
    TfrxVariables vars(&Report.Variables());
    EXPECT_EQ(vars.Get("Total"), Variant(5));
    // A second program still finds the variables of the first: they belong to the report and
    // outlive the script.
    ASSERT_EQ(Run("Report.Variables.DeleteVariable('Total'); Memo1.Text := IntToStr(Report.Variables.Count);"), "");
    EXPECT_EQ(Text(), "1\r\n");

    ASSERT_EQ(Run("frxGlobalVariables['AuditGlobal'] := 'shared'; Memo1.Text := frxGlobalVariables['AuditGlobal'];"), "");
    EXPECT_EQ(Text(), "shared\r\n");
    {
        // The process-wide variables are shared, so direct access from C++ holds their lock. It is
        // taken after the script has finished and released at the end of this block.
        std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
        EXPECT_EQ(frxGlobalVariables().Get("AuditGlobal"), Variant("shared"));
        // The value would otherwise outlive the fixture and be seen by other tests in the same
        // process.
        frxGlobalVariables().DeleteVariable("AuditGlobal");
    }
}

TEST_F(ReportLibrary, StylesOfTheReport) {
    // The memo names the style before the style exists. Its look changes only when the script has
    // created "Bold" and calls Apply, which finds the views by this name.
    Memo->SetStyle("Bold");
    ASSERT_EQ(Run("Report.Styles.Add.Name := 'Bold'; Report.Styles.Find('Bold').Color := clRed;"
                  " Report.Styles.Find('Bold').Font.Size := 14; Report.Styles.Apply;"
                  " Memo1.Text := IntToStr(Report.Styles.Count) + ' ' + Report.Styles[0].Name;"),
              "");
    EXPECT_EQ(Text(), "1 Bold\r\n");
    // clRed has red in the lowest byte, hence 0x0000FF.
    EXPECT_EQ(Memo->Color, 0x0000FF);
    EXPECT_EQ(Memo->GetFont().Size(), 14);
    // With one style the only valid index is 0, and the error quotes the index that was asked for.
    EXPECT_EQ(Run("Memo1.Text := Report.Styles[1].Name;"), "List index out of bounds (1)");
    ASSERT_EQ(Run("Report.Styles.Clear; Memo1.Text := IntToStr(Report.Styles.Count);"), "");
    EXPECT_EQ(Text(), "0\r\n");
}

}  // namespace
namespace {

// The values of the report objects' enumerations and sets are names in
// report scripts, those of the objects they hold (a frame) too.
TEST_F(ReportLibrary, EnumerationValuesOfTheReportObjects) {
    // The script both assigns the names and compares one of them, so they are checked as values to
    // store and as operands. The C++ fields below confirm that each name maps to the matching
    // constant.
    ASSERT_EQ(Run("Memo1.HAlign := haCenter; Memo1.VAlign := vaBottom; Memo1.StretchMode := smMaxHeight;"
                  " Memo1.Frame.Typ := [ftLeft, ftTop]; Memo1.Frame.Style := fsDouble; Memo1.Align := baClient;"
                  " if Memo1.HAlign = haCenter then Memo1.Text := 'centred';"),
              "");
    EXPECT_EQ(Memo->HAlign, haCenter);
    EXPECT_EQ(Memo->VAlign, vaBottom);
    EXPECT_EQ(Memo->StretchMode, smMaxHeight);
    EXPECT_EQ(Memo->Align, baClient);
    EXPECT_EQ(Memo->Frame()->Style(), fsDouble);
    // The script's set [ftLeft, ftTop] is stored as a bit mask, so its members are joined with |.
    EXPECT_EQ(Memo->Frame()->Typ, ftLeft | ftTop);
    EXPECT_EQ(Text(), "centred\r\n");
    // A second preparation declares them again without complaint.
    EXPECT_EQ(Run("Memo1.HAlign := haRight;"), "");
    EXPECT_EQ(Memo->HAlign, haRight);
}

}  // namespace

namespace {

// A report script loads and shows other reports; its own report it cannot,
// since loading would free the objects the script is using.
TEST_F(ReportLibrary, LoadAndShowAnotherReport) {
    const std::string path = std::string(QREP_BINARY_DIR) + "/test_tmp/library_audit_other.fr3";
    {
        // The inner block destroys this report before the script runs, so the script can get the
        // page only from the saved file.
        TfrxReport other;
        TfrxReportPage* page = TComponent::Create<TfrxReportPage>(&other);
        page->SetName("OtherPage");
        page->SetParent(&other);
        other.SaveToFile(path);
    }
    // RunSource is used because r needs a var section. The path stands between single quotes in
    // the script, so it must not contain one. A missing file makes LoadFromFile return False
    // instead of raising, which the second condition relies on.
    ASSERT_EQ(RunSource("var r: TfrxReport;\nbegin r := TfrxReport.Create(nil);"
                        " if r.LoadFromFile('" + path + "') then Memo1.Text := 'loaded' else Memo1.Text := 'failed';"
                        " if not r.LoadFromFile('" + path + ".missing') then Memo1.Text := Memo1.Text + ' missing';"
                        " r.Free; end."),
              "");
    // The first assignment already ended its line, so reading the text back and adding ' missing'
    // puts that word on a second line.
    EXPECT_EQ(Text(), "loaded\r\n missing\r\n");
    // The refusal arrives as an ordinary script error, so the fixture's report and memo remain
    // usable for the next Run.
    EXPECT_EQ(Run("Report.LoadFromFile('" + path + "');"), "A report cannot load or show itself from its own script");
    EXPECT_EQ(Run("Report.ShowReport;"), "A report cannot load or show itself from its own script");
    std::remove(path.c_str());
}

}  // namespace
