// Memo text and text layout rule by rule: inline formats, value formatting,
// data-bound texts in other character sets, tag forms, syllable breaks and
// the measuring formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "memtable/mem_data.h"
#include "model_fixture.h"
#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/font_advances.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_draw_text.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_memo_text.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "tests/support/table_fixture.h"

namespace {

class MemoAuditTest : public BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        AddField(Table, "name", ftString, 20);
        AddField(Table, "note", ftMemo);
        AddField(Table, "word", ftString, 20);
        Table.Open();
        AddRecord(Table, {Variant(AnsiString("pen")), Variant(AnsiString("\xE8\xE0")), Variant(AnsiString("\xE8"))});
        Ds.SetName("Dset");
        Ds.SetDataSet(&Table);
        Report.AddDataset(&Ds);
        Ds.First();
        Report.ScriptText()->SetText("begin end.");
        ASSERT_TRUE(Report.Evaluator()->PrepareScript());
        Memo = Add<TfrxMemoView>(Band, "Memo1");
        Memo->SetBounds(0, 0, 200, 200);
    }
    void TearDown() override { Memo->SetDataSet(nullptr); }
    std::string Show(const char* Template) {
        Memo->SetText(Utf8ToWide(Template));
        Memo->BeforePrint();
        Memo->GetData();
        std::string shown = WideToUtf8(Memo->Text());
        Memo->AfterPrint();
        while (shown.ends_with("\r\n")) shown.resize(shown.size() - 2);
        return shown;
    }
    TdxMemData Table;
    TfrxDBDataset Ds;
    TfrxMemoView* Memo = nullptr;
};

TEST_F(MemoAuditTest, InlineFormats) {
    struct TCase { const char* Template; const char* Shown; };
    for (TCase c : {TCase{"[3.14159 #n%2-2f]", "3-14"},      // "-" is a separator too, the last one counts
                    {"[3.14159 #n%2.2f]", "3.14"},
                    {"[5 #]", "5"},                        // an empty suffix keeps the text kind
                    {"[5 #x]", "5"},
                    {"[1=1 #B]", ""},                      // no comma: nothing for True
                    {"[1=2 #bNo]", "No"},
                    {"[0.5 #t hh:nn]", " 12:00"},
                    {"[1 #bNo,Yes]", "No"}}) {              // only True takes the second text
        try {
            EXPECT_EQ(Show(c.Template), c.Shown) << c.Template;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Template << ": " << e.Message();
        }
    }
}

TEST_F(MemoAuditTest, ValueFormatting) {
    struct TCase { TfrxFormatKind Kind; const char* FormatStr; const char* Dec; const char* Th; Variant Value; const char* Shown; };
    const TCase cases[] = {
        {fkNumeric, "%d", "", "", Variant(2.5), "2"},          // as an integer, halves to even
        {fkNumeric, "%u", "", "", Variant(3.5), "4"},
        {fkNumeric, "%g", "", "", Variant(0.5), "0,5"},
        {fkNumeric, "%.2n", ".", "'", Variant(1234567.891), "1'234'567.89"},
        {fkNumeric, "%.2n", "", "'", Variant(1234.5), "1'234,50"},
        {fkNumeric, "%.2f", "..", "", Variant(1.5), "1,50"},  // a separator of two characters is ignored
        {fkNumeric, "0.00", ",", "", Variant(1.5), "1,50"},   // the system's own: nothing to change
        {fkDateTime, "yyyy-mm-dd", "", "", Variant(AnsiString("15.03.2023")), "2023-03-15"},
        {fkBoolean, "No,Yes", "", "", Variant(1), "No"},
        {fkBoolean, "No,Yes", "", "", Variant::Null(), ""},
        {fkText, "", "", "", Variant(2.5), "2,5"},
        {fkDateTime, "dd.mm.yyyy", "", "", Variant(AnsiString("not a date")), "not a date"},
    };
    for (const TCase& c : cases) {
        TfrxFormat f;
        f.Kind = c.Kind;
        f.FormatStr = c.FormatStr;
        f.DecimalSeparator = c.Dec;
        f.ThousandSeparator = c.Th;
        EXPECT_EQ(WideToUtf8(frxFormatValue(c.Value, f)), c.Shown) << c.FormatStr << " " << c.Value.AsString();
    }
}

TEST_F(MemoAuditTest, DataBoundTextsInTheFontsCharacterSet) {
    Memo->SetDataSet(&Ds);
    Memo->UseDefaultCharset = false;
    struct TCase { int Charset; const char* Note; };
    // Large texts are read in the code page of the locale the character set
    // stands for; sets without one read in the ANSI page.
    for (TCase c : {TCase{1, "иа"}, {204, "иа"}, {238, "čŕ"}, {161, "θΰ"}, {0, "иа"}, {77, "иа"}}) {
        Memo->Font()->SetCharset(c.Charset);
        Memo->DataField = "note";
        EXPECT_EQ(Show(""), c.Note) << c.Charset;
    }
    Memo->Font()->SetCharset(238);
    Memo->UseDefaultCharset = true;
    EXPECT_EQ(Show(""), "иа");
    // A format that fails on a text shows it through the font's code page,
    // as the text kind does.
    Memo->UseDefaultCharset = false;
    Memo->DataField = "word";
    EXPECT_EQ(Show(""), "č");
    Memo->DisplayFormat()->Kind = fkNumeric;
    Memo->DisplayFormat()->FormatStr = "0.00";
    EXPECT_EQ(Show(""), "č");
    TfrxVariables(&Report.Variables()).Set("B", Variant(AnsiString("'\xE8'")));
    Memo->SetDataSet(nullptr);
    Memo->DataField.clear();
    EXPECT_EQ(Show("[<B>]"), "č");
}

TEST_F(MemoAuditTest, DataBoundNumbersFormatAndStringsDoNotHide) {
    Memo->SetDataSet(&Ds);
    Memo->DataField = "name";
    Memo->HideZeros = true;
    Memo->DisplayFormat()->Kind = fkNumeric;
    Memo->DisplayFormat()->FormatStr = "0.00";
    EXPECT_EQ(Show(""), "pen");  // not a number: the plain text
    Memo->DisplayFormat()->Kind = fkText;
    EXPECT_EQ(Show("[Dset.\"name\"]"), "pen");
}

TEST_F(MemoAuditTest, MacrosAfterTheInlineFormat) {
    EXPECT_EQ(Show("[totalpages#] [CopyName#]"), "[TotalPages#] [CopyName#]");
    EXPECT_EQ(Show("[TOTALPAGES# #n%d]"), "[TotalPages#]");
}

// --- text layout ---

struct TSetup {
    int Size = 10;
    Extended Width = 200, Height = 100;
    bool Tags = false, WordBreak = false;
    int Rotation = 0;
    Extended ParagraphGap = 0, CharSpacing = 0, LineSpacing = 2;
};

void Prepare(TfrxDrawText& d, const TSetup& s, const std::u16string& text) {
    TGraphicFont f;
    f.SetName("Arial");
    f.SetSize(s.Size);
    d.SetFont(f);
    d.SetOptions(true, s.Tags, s.Rotation, true, true, s.WordBreak, false);
    d.SetGaps(s.ParagraphGap, s.CharSpacing, s.LineSpacing);
    const TfrxRect r{0, 0, s.Width, s.Height};
    d.SetDimensions(1, 1, 1, r, r);
    TWideStrings t;
    t.SetText(text);
    d.SetText(t);
}

std::vector<std::u16string> Lines(TfrxDrawText& d) {
    std::vector<std::u16string> out;
    for (int i = 0; i < d.WrappedLines().Count(); ++i) out.push_back(d.WrappedLines().Get(i));
    return out;
}

int LayoutWidth(const std::u16string& s, int size = 10) {
    TFontAdvances& a = TFontAdvances::Get("Arial", static_cast<int>(std::nearbyint(size * 600.0 / 72)), 0);
    int w = 0;
    for (char16_t c : s) w += a.Advance(c);
    return w;
}

TEST(DrawTextAudit, SyllableRules) {
    struct TCase { const char16_t* Word; const char16_t* Room; std::vector<std::u16string> Lines; };
    const TCase cases[] = {
        // a double consonant before a vowel: the break goes between them
        {u"ванна", u"ванн-", {u"ван-", u"на"}},
        // a consonant before a sign does not end a syllable
        {u"семья", u"семь-", {u"се-", u"мья"}},
        // a vowel before Й neither
        {u"война", u"войн-", {u"вой-", u"на"}},
        // two letters and a vowel on each side
        {u"аорта", u"аорт-", {u"аор-", u"та"}},
        {u"стрела", u"стрел-", {u"стре-", u"ла"}},
    };
    for (const TCase& c : cases) {
        TfrxDrawText d;
        TSetup s;
        s.WordBreak = true;
        s.Width = (LayoutWidth(c.Room) + 1) / 6.25;
        Prepare(d, s, c.Word);
        EXPECT_EQ(Lines(d), c.Lines) << WideToUtf8(c.Word);
    }
}

TEST(DrawTextAudit, MeasuringFormulas) {
    struct TCase { int Size; Extended LineSpacing; int Lines; Extended Height; };
    for (TCase c : {TCase{10, 2, 3, 3 * (83 / 6.25 + 2)}, {10, -2, 3, 3 * (83 / 6.25 - 2) + 2}, {9, 0, 2, 2 * 75 / 6.25},
                    {15, 1, 1, 125 / 6.25 + 1}}) {
        TfrxDrawText d;
        TSetup s;
        s.Size = c.Size;
        s.LineSpacing = c.LineSpacing;
        std::u16string text = u"a";
        for (int i = 1; i < c.Lines; ++i) text += u"\r\na";
        Prepare(d, s, text);
        EXPECT_NEAR(static_cast<double>(d.CalcHeight()), static_cast<double>(c.Height), 1e-9) << c.Size;
        EXPECT_NEAR(static_cast<double>(d.LineHeight()), static_cast<double>(-d.FontHeight() / 6.25 + c.LineSpacing), 1e-9);
    }
    // The width: the widest line, with the spacing per character and the
    // paragraph gap on a paragraph's first line.
    TfrxDrawText d;
    TSetup s;
    s.CharSpacing = 1;
    s.ParagraphGap = 4;
    Prepare(d, s, u"ab\r\nabc");
    EXPECT_NEAR(static_cast<double>(d.CalcWidth()), (LayoutWidth(u"abc") + 3 * 6.25 + 4 * 6.25) / 6.25, 1e-9);
}

TEST(DrawTextAudit, RotationIsKeptModulo360) {
    TSetup s;
    s.Width = 20;
    s.Height = 300;
    TfrxDrawText a, b;
    s.Rotation = 90;
    Prepare(a, s, u"one two three four");
    s.Rotation = 450;
    Prepare(b, s, u"one two three four");
    EXPECT_EQ(Lines(a), Lines(b));
    EXPECT_EQ(Lines(a).size(), 1u);  // sideways the height is the width
    s.Rotation = -270;
    Prepare(b, s, u"one two three four");
    EXPECT_EQ(Lines(a), Lines(b));
}

TEST(DrawTextAudit, CuttingPrefixesStyleAndColour) {
    TfrxDrawText d;
    TSetup s;
    s.Tags = true;
    s.Height = 15.28;
    struct TCase { const char16_t* Text; const char16_t* Rest; };
    for (TCase c : {TCase{u"a\r\nb", u"<font color=\"#000000\">b"},
                    {u"a\r\n<i><u><strike>b", u"<i><u><font color=\"#000000\">b"},
                    {u"<b><font color=\"#FF8000\">a\r\nb</font></b>", u"<b><font color=\"#FF8000\">b</font></b>"}}) {
        Prepare(d, s, c.Text);
        bool paraBreak = true;
        EXPECT_EQ(WideToUtf8(d.GetOutBoundsText(paraBreak)), WideToUtf8(c.Rest)) << WideToUtf8(c.Text);
        EXPECT_FALSE(paraBreak);
    }
}

}  // namespace

namespace {

TEST(DrawTextAudit, FontTagsNameThePlatformsColours) {
    struct TCase { const char16_t* Source; const char16_t* Visible; TColor Color; };
    const TCase cases[] = {
        {u"<font color=BtnFace>x</font>", u"x", clBtnFace},
        {u"<FONT COLOR=windowtext>x", u"x", clWindowText},
        {u"<font color=Maroon>x", u"x", 0x000080},
        {u"<font color=\"#0080FF\">x", u"x", 0xFF8000},
        {u"<font color=\"#\">x", u"<font color=\"#\">x", clBlack},  // three characters: no number
        {u"<font color=clRed>x", u"<font color=clRed>x", clBlack},  // "cl" goes in front of the name
        {u"<font  color=red>x", u"<font  color=red>x", clBlack},    // one space only
    };
    for (const TCase& c : cases) {
        TfrxDrawText d;
        TSetup s;
        s.Tags = true;
        Prepare(d, s, c.Source);
        ASSERT_EQ(d.WrappedLines().Count(), 1);
        EXPECT_EQ(WideToUtf8(d.WrappedLines().Get(0)), WideToUtf8(c.Visible));
        EXPECT_EQ(d.Tags().at(0).back().Color, c.Color) << WideToUtf8(c.Source);
    }
}

}  // namespace

namespace {

// Lines as the wrapping rules give them, from the advance table alone:
// break at the last space after the line start, else before the character
// that overflows, a first character that does not fit alone.
std::vector<std::u16string> ReferenceLines(const std::u16string& s, double width, double spacing, double gap) {
    TFontAdvances& a = TFontAdvances::Get("Arial", 83, 0);
    auto w = [&](size_t k) { return a.Advance(s[k]) + 6.25 * spacing; };
    std::vector<std::u16string> out;
    size_t start = 0;
    bool first = true;
    const size_t n = s.size();
    for (;;) {
        const double avail = 6.25 * width - (first ? 6.25 * gap : 0);
        double sum = 0;
        size_t i = start;
        while (i < n && sum + w(i) <= avail) sum += w(i++);
        if (i >= n) {
            out.push_back(s.substr(start));
            break;
        }
        size_t cand = std::u16string::npos;
        for (size_t k = start + 1; k <= i; ++k)
            if (s[k] == u' ') cand = k;
        size_t end, next;
        if (i == start) end = next = i + 1;
        else if (cand != std::u16string::npos) end = cand, next = cand + 1;
        else end = next = i;
        out.push_back(s.substr(start, end - start));
        start = next;
        first = false;
        if (start >= n) break;
    }
    return out;
}

TEST(DrawTextAudit, WrappingFollowsTheRulesForAnySpacing) {
    const std::u16string texts[] = {u"one two three four five six seven", u"abcdefghijklmnopqrstuvwxyz abc",
                                    u"a bb ccc dddd eeeee ffffff ggggggg", u"WWW WWW  WWW iii ... ,,,"};
    for (const auto& text : texts)
        for (double width : {15.0, 33.0, 47.5, 80.0})
            for (double spacing : {0.0, 1.0, 0.5, 2.25})
                for (double gap : {0.0, 6.0}) {
                    TfrxDrawText d;
                    TSetup s;
                    s.Width = width;
                    s.CharSpacing = spacing;
                    s.ParagraphGap = gap;
                    Prepare(d, s, text);
                    EXPECT_EQ(Lines(d), ReferenceLines(text, width, spacing, gap))
                        << WideToUtf8(text) << " width " << width << " spacing " << spacing << " gap " << gap;
                }
}

}  // namespace

namespace {

// The leftmost dark pixel of the rows From..To, -1 when there is none.
int InkLeft(TBitmap& b, int From, int To) {
    int left = -1;
    for (int y = From; y < To; ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor c = b.Pixel(x, y);
            if ((c & 0xFF) < 128 && left < 0) left = x;
            if ((c & 0xFF) < 128) left = std::min(left, x);
        }
    return left;
}

TEST(DrawTextAudit, ParagraphGapIndentsTheFirstLineWhenLeftOrJustified) {
    struct TCase { TfrxHAlign Align; bool Indented; };
    for (TCase c : {TCase{haLeft, true}, {haBlock, true}, {haCenter, false}, {haRight, false}}) {
        int left[2] = {0, 0};
        int secondLeft[2] = {0, 0};
        for (int withGap = 0; withGap < 2; ++withGap) {
            TBitmap b(200, 60);
            TfrxDrawText d;
            TGraphicFont f;
            f.SetSize(10);
            d.SetFont(f);
            d.SetOptions(true, false, 0, true, true, false, false);
            d.SetGaps(withGap ? 20 : 0, 0, 2);
            const TfrxRect r{10, 10, 190, 60};
            d.SetDimensions(1, 1, 1, r, r);
            TWideStrings t;
            t.SetText(u"Hi\r\nHi");
            d.SetText(t);
            d.DrawText(b.Canvas(), c.Align, vaTop);
            left[withGap] = InkLeft(b, 10, 25);
            secondLeft[withGap] = InkLeft(b, 25, 40);
        }
        ASSERT_GE(left[0], 0);
        EXPECT_EQ(left[1] - left[0], c.Indented ? 20 : 0) << int(c.Align);
        // every source line is a paragraph of its own here
        EXPECT_EQ(secondLeft[1] - secondLeft[0], c.Indented ? 20 : 0) << int(c.Align);
    }
}

}  // namespace

namespace {

// The lowest dark pixel row, -1 when there is none.
int InkBottom(TBitmap& b) {
    for (int y = b.Height() - 1; y >= 0; --y)
        for (int x = 0; x < b.Width(); ++x)
            if ((b.Pixel(x, y) & 0xFF) < 128) return y;
    return -1;
}

TEST(DrawTextAudit, WysiwygSpreadsTheLayoutsLineStepsOverTheLines) {
    // Ten lines of 10 points with 2 pixels between: 15 device pixels a line,
    // 15.28 at the layout's resolution, so the layout is 3 pixels taller,
    // added in the 5th, 7th and 10th steps.
    int bottom[2] = {0, 0};
    for (int wysiwyg = 0; wysiwyg < 2; ++wysiwyg) {
        TBitmap b(60, 200);
        TfrxDrawText d;
        TGraphicFont f;
        f.SetSize(10);
        d.SetFont(f);
        d.SetOptions(true, false, 0, wysiwyg == 1, true, false, false);
        d.SetGaps(0, 0, 2);
        const TfrxRect r{10, 10, 50, 190};
        d.SetDimensions(1, 1, 1, r, r);
        TWideStrings t;
        t.SetText(u"H\r\nH\r\nH\r\nH\r\nH\r\nH\r\nH\r\nH\r\nH\r\nH");
        d.SetText(t);
        d.DrawText(b.Canvas(), haLeft, vaTop);
        bottom[wysiwyg] = InkBottom(b);
    }
    ASSERT_GT(bottom[0], 0);
    EXPECT_EQ(bottom[1] - bottom[0], 2);
}

}  // namespace
