// Report objects' fonts and frames as a report script sets them: the
// library's graphics classes reach the drawing layer's own objects through
// their published properties.
#include <gtest/gtest.h>

#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/support/locale_guard.h"

namespace {

struct ReportObjects : ::testing::Test {
    void SetUp() override {
        Page = TComponent::Create<TfrxReportPage>(&Report);
        // Scripts reach an object by its name, so "Memo1.Font" in the tests below depends on the
        // names set here.
        Page->SetName("Page1");
        Page->SetParent(&Report);
        Memo = TComponent::Create<TfrxMemoView>(&Report);
        Memo->SetName("Memo1");
        Memo->SetParent(Page);
    }
    // Runs the main block; the first error, if any.
    std::string Run(const std::string& body) {
        // Each body gets a font variable f, whether it uses it or not.
        Report.ScriptText()->SetText("var f: TFont;\nbegin\n" + body + "\nend.");
        // A failure without a recorded error gives "?", so that an empty result always means the
        // script ran to its end.
        if (!Report.Evaluator()->PrepareScript()) return Report.Errors().empty() ? "?" : Report.Errors()[0];
        try {
            Report.Evaluator()->Script()->Execute();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }
    // Declared before Report, so it is set up first and taken down after the report is destroyed.
    TLocaleGuard Locale;
    TfrxReport Report;
    TfrxReportPage* Page = nullptr;
    TfrxMemoView* Memo = nullptr;
};

TEST_F(ReportObjects, AScriptSetsAMemosFont) {
    ASSERT_EQ(Run("Memo1.Font.Style := [fsBold, fsItalic]; Memo1.Font.Color := clRed; Memo1.Font.Size := 14;"
                  " Memo1.Font.Name := 'Courier New';"),
              "");
    const TGraphicFont& f = Memo->GetFont();
    EXPECT_EQ(f.Style(), fsBold | fsItalic);
    // Colors keep red in the lowest byte, so red is 0x0000FF and blue, in the frame test below,
    // 0xFF0000.
    EXPECT_EQ(f.Color(), 0x0000FF);  // clRed
    EXPECT_EQ(f.Size(), 14);
    EXPECT_EQ(f.Name(), "Courier New");
}

TEST_F(ReportObjects, AScriptReadsAMemosFont) {
    Memo->Font()->SetStyle(fsUnderline);
    Memo->Font()->SetSize(12);
    ASSERT_EQ(Run("Memo1.Text := IntToStr(Memo1.Font.Style) + ' ' + IntToStr(Memo1.Font.Size) + ' ' +"
                  " IntToStr(Memo1.Font.Height);"),
              "");
    // A height is the negated size in pixels at 96 dots per inch: 12 * 96 / 72 = 16. The memo's
    // text comes back with a line end after its last line.
    EXPECT_EQ(WideToUtf8(Memo->Text()), std::to_string(fsUnderline) + " 12 -16\r\n");
}

TEST_F(ReportObjects, FontsCopyBetweenScriptAndReport) {
    Memo->Font()->SetName("Times New Roman");
    // The memo's text is set before f changes, so it shows the copied font. The second Assign then
    // carries the changes back: a height of -27 is 27 * 72 / 96 = 20.25 points, read as size 20.
    ASSERT_EQ(Run("f := TFont.Create; f.Assign(Memo1.Font); Memo1.Text := f.Name + ' ' + IntToStr(f.Height);"
                  " f.Height := -27; f.Style := [fsBold, fsItalic, fsUnderline]; f.Name := 'Courier New'; Memo1.Font.Assign(f);"),
              "");
    EXPECT_EQ(WideToUtf8(Memo->Text()), "Times New Roman -13\r\n");
    EXPECT_EQ(Memo->GetFont().Size(), 20);
    EXPECT_EQ(Memo->GetFont().Style(), fsBold | fsItalic | fsUnderline);
    EXPECT_EQ(Memo->GetFont().Name(), "Courier New");
}

// The mismatch surfaces as an error message from Run, not as a silent no-op.
TEST_F(ReportObjects, AFontTakesOnlyAFont) { EXPECT_EQ(Run("Memo1.Font.Assign(Memo1);"), "Cannot assign"); }

// A frame is no class a module declares: its type information makes it one.
TEST_F(ReportObjects, AScriptSetsAFramesWidthAndColor) {
    ASSERT_EQ(Run("Memo1.Frame.Width := 2.5; Memo1.Frame.Color := clBlue; Memo1.Color := clYellow;"
                  " Memo1.Text := FloatToStr(Memo1.Frame.Width);"),
              "");
    // Read from the drawing object itself, so the script's write must have reached it and not a
    // copy.
    EXPECT_DOUBLE_EQ(static_cast<double>(Memo->Frame()->Width()), 2.5);
    EXPECT_EQ(Memo->Frame()->Color(), 0xFF0000);  // clBlue
    EXPECT_EQ(WideToUtf8(Memo->Text()), "2,5\r\n");
}

}  // namespace
