// The text drawer painting on small bitmaps: text pixels inside the boxes
// that alignment, rotation, justification and tags put them in.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/canvas.h"
#include "report/model/frx_band.h"
#include "report/model/frx_draw_text.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

// Holds inclusive pixel bounds. The edges start inverted, so the first pixel sets all four through
// min and max.
struct TBox {
    int X0 = INT_MAX, Y0 = INT_MAX, X1 = -1, Y1 = -1, Count = 0;
    bool Empty() const { return Count == 0; }
};

// TColor keeps red in the low byte, so 0x0000FF is red. With clNone one channel below 160 is
// enough, so pure red counts as dark too. A named colour needs all three channels within 59: a
// half-covered red edge on white (255, 128, 128) is ink for clNone but not for red.
bool Inked(TColor c, TColor want) {
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (want == clNone) return r < 160 || g < 160 || b < 160;
    const int wr = want & 0xFF, wg = (want >> 8) & 0xFF, wb = (want >> 16) & 0xFF;
    return std::abs(r - wr) < 60 && std::abs(g - wg) < 60 && std::abs(b - wb) < 60;
}

// The box of the pixels in that colour (clNone: any dark one).
TBox InkBox(TBitmap& b, TColor want = clNone, int FromY = 0, int ToY = INT_MAX) {
    TBox box;
    // ToY is exclusive, so adjoining bands share no row. Both ends are clamped to the bitmap, and
    // a band wholly below it gives an empty box.
    for (int y = std::max(0, FromY); y < std::min(b.Height(), ToY); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (Inked(b.Pixel(x, y), want)) {
                box.X0 = std::min(box.X0, x);
                box.Y0 = std::min(box.Y0, y);
                box.X1 = std::max(box.X1, x);
                box.Y1 = std::max(box.Y1, y);
                ++box.Count;
            }
    return box;
}

// The default rectangle leaves 10 pixels free on each side of a 120 by 70 bitmap, so text that
// strays out of it still leaves ink to be found.
struct TDraw {
    int Size = 10;
    bool Tags = false, Clipped = true, RTL = false;
    int Rotation = 0;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    TfrxRect Rect{10, 10, 110, 60};
    TColor Color = clBlack;
};

// The box returned covers dark ink on the whole bitmap, not just in o.Rect. Nothing is cleared
// first, so a second call on the same bitmap would also count the earlier text.
TBox Draw(TBitmap& b, const TDraw& o, const std::u16string& text) {
    TfrxDrawText d;
    TGraphicFont f;
    f.SetSize(o.Size);
    f.SetColor(o.Color);
    d.SetFont(f);
    d.SetOptions(true, o.Tags, o.Rotation, true, o.Clipped, false, o.RTL);
    d.SetGaps(0, 0, 2);
    // Scale 1 and one rectangle for both output and layout keep the expected positions in plain
    // bitmap pixels.
    d.SetDimensions(1, 1, 1, o.Rect, o.Rect);
    TWideStrings t;
    t.SetText(text);
    d.SetText(t);
    d.DrawText(b.Canvas(), o.HAlign, o.VAlign);
    return InkBox(b);
}

TEST(DrawTextPaint, HorizontalAndVerticalAlignment) {
    // The bounds leave a few pixels of slack around the text. Centred vertically, the 10 rows of
    // "Hi" fall around the middle, (10 + 60) / 2 = 35, so about 30 to 40, well within 27 to 45.
    struct Row {
        TfrxHAlign H;
        TfrxVAlign V;
        int X0Min, X1Max, Y0Min, Y1Max;
    };
    // Rectangle 10..110 by 10..60; "Hi" is about 12 by 10 pixels.
    const Row rows[] = {
        {haLeft, vaTop, 10, 30, 10, 26},     {haRight, vaTop, 90, 110, 10, 26},
        {haCenter, vaTop, 50, 70, 10, 26},   {haLeft, vaBottom, 10, 30, 44, 60},
        {haLeft, vaCenter, 10, 30, 27, 45},  {haRight, vaBottom, 90, 110, 44, 60},
    };
    for (const Row& r : rows) {
        TBitmap b(120, 70);
        TDraw o;
        o.HAlign = r.H;
        o.VAlign = r.V;
        const TBox box = Draw(b, o, u"Hi");
        // An empty box would pass all four checks below, with X0 and Y0 at INT_MAX and X1 and Y1
        // at -1, so it has to stop the test here.
        ASSERT_FALSE(box.Empty());
        EXPECT_GE(box.X0, r.X0Min) << int(r.H) << int(r.V);
        EXPECT_LE(box.X1, r.X1Max) << int(r.H) << int(r.V);
        EXPECT_GE(box.Y0, r.Y0Min) << int(r.H) << int(r.V);
        EXPECT_LE(box.Y1, r.Y1Max) << int(r.H) << int(r.V);
    }
}

TEST(DrawTextPaint, RightToLeftReadingStartsAtTheRight) {
    TBitmap b(120, 70);
    TDraw o;
    // HAlign stays haLeft, so the reading direction alone must move the text to the right edge.
    o.RTL = true;
    const TBox box = Draw(b, o, u"Hi");
    ASSERT_FALSE(box.Empty());
    EXPECT_GE(box.X0, 90);
    EXPECT_LE(box.X1, 110);
}

TEST(DrawTextPaint, Rotation) {
    struct Row {
        int Angle;
        bool Tall;  // the text runs up or down
        int X0Min, X1Max, Y0Min, Y1Max;
    };
    // Rectangle 10..60 by 10..110; top-aligned, left-aligned text.
    const Row rows[] = {
        {90, true, 10, 28, 60, 110},   // from the bottom left corner upward
        {270, true, 42, 60, 10, 60},   // from the top right corner downward
        {180, false, 10, 60, 92, 110},  // upside down at the bottom
    };
    for (const Row& r : rows) {
        TBitmap b(70, 120);
        TDraw o;
        o.Rotation = r.Angle;
        o.Rect = r.Angle == 180 ? TfrxRect{10, 10, 60, 110} : TfrxRect{10, 10, 60, 110};
        const TBox box = Draw(b, o, u"Rotated");
        ASSERT_FALSE(box.Empty()) << r.Angle;
        // Compares two truth values: a box higher than it is wide must go with Tall, and a wide
        // one with an unturned or upside-down line.
        EXPECT_EQ(box.Y1 - box.Y0 > box.X1 - box.X0, r.Tall) << r.Angle;
        EXPECT_GE(box.X0, r.X0Min) << r.Angle;
        EXPECT_LE(box.X1, r.X1Max) << r.Angle;
        EXPECT_GE(box.Y0, r.Y0Min) << r.Angle;
        EXPECT_LE(box.Y1, r.Y1Max) << r.Angle;
    }
    // Any other angle: a slanted run, inside the rectangle.
    TBitmap b(120, 120);
    TDraw o;
    o.Rotation = 45;
    o.Rect = {10, 10, 110, 110};
    const TBox box = Draw(b, o, u"Slanted");
    ASSERT_FALSE(box.Empty());
    // A level line of this size is too low to pass this, and an upright one too narrow to pass the
    // next check, so both together show a real slant.
    EXPECT_GT(box.Y1 - box.Y0, 20);
    EXPECT_GT(box.X1 - box.X0, 20);
    EXPECT_GE(box.X0, 10);
    EXPECT_LE(box.Y1, 110);
}

TEST(DrawTextPaint, JustifiedLinesFillTheWidthButTheLast) {
    TBitmap b(120, 80);
    TDraw o;
    o.HAlign = haBlock;
    o.Rect = {10, 10, 110, 80};
    // The box of the whole text says nothing about single lines, so it is dropped and the bitmap
    // is scanned again in bands.
    Draw(b, o, u"a b c d e f g h i j k l m n o p q r s t u v w x y z");
    // The bands are half open: rows 10 to 24 for the first line, 25 to 39 for the second, and the
    // search for the last line starts at row 40.
    const int step = 15;  // line step at this scale
    const TBox first = InkBox(b, clNone, 10, 10 + step);
    const TBox second = InkBox(b, clNone, 10 + step, 10 + 2 * step);
    ASSERT_FALSE(first.Empty());
    EXPECT_LE(first.X0, 12);
    EXPECT_GE(first.X1, 105);
    EXPECT_GE(second.X1, 105);
    // The last line of the paragraph stays at the left.
    int lastTop = 10 + 2 * step;
    TBox last = InkBox(b, clNone, lastTop, lastTop + step);
    // Moves down one band at a time until the next one is blank. It must end, because bands below
    // the bitmap are empty. Had the text taken just two lines, last would be empty and the
    // assertion after the loop would say so.
    while (!InkBox(b, clNone, lastTop + step, lastTop + 2 * step).Empty()) {
        lastTop += step;
        last = InkBox(b, clNone, lastTop, lastTop + step);
    }
    ASSERT_FALSE(last.Empty());
    EXPECT_LE(last.X0, 12);
    EXPECT_LT(last.X1, 90);
}

TEST(DrawTextPaint, TagsChangeColourWeightAndPlace) {
    {
        TBitmap b(120, 40);
        TDraw o;
        o.Tags = true;
        Draw(b, o, u"<font color=\"#FF0000\">RED</font> black");
        // The tag writes red first (#FF0000), while TColor has it in the low byte. The limit of 45
        // also shows that the colour ends at the closing tag and does not run on into the black
        // word.
        const TBox red = InkBox(b, 0x0000FF);
        ASSERT_FALSE(red.Empty());
        EXPECT_LT(red.X1, 45);
    }
    TBitmap plain(120, 40), bold(120, 40);
    // Tags are on for both words, so the bold markup is the sole difference. Both start at the
    // same left edge, so a larger X1 means a wider word.
    TDraw o;
    o.Tags = true;
    const TBox p = Draw(plain, o, u"Weight");
    const TBox w = Draw(bold, o, u"<b>Weight</b>");
    EXPECT_GT(w.Count, p.Count);
    EXPECT_GT(w.X1, p.X1);
    // A subscript sits lower than the text before it; a superscript is not lowered.
    TBitmap sub(120, 40), sup(120, 40);
    // The letter x has no descender, so the lowest ink row marks where the run stands. The
    // subscript must end at least 4 rows below the superscript.
    Draw(sub, o, u"<sub>xx</sub>");
    Draw(sup, o, u"<sup>xx</sup>");
    EXPECT_GT(InkBox(sub).Y1, InkBox(sup).Y1 + 3);
}

TEST(DrawTextPaint, ClippedTextStaysInItsRectangle) {
    TBitmap b(120, 60);
    TDraw o;
    // At 20 points the font is about 27 pixels high (20 x 96 / 72), more than the 20 rows of the
    // rectangle, and the lines are too wide for it as well. Clipping is on by default in TDraw.
    o.Size = 20;
    o.Rect = {10, 10, 40, 30};
    const TBox box = Draw(b, o, u"WWWWWW\r\nWWWWW\r\nWWW");
    ASSERT_FALSE(box.Empty());
    EXPECT_GE(box.X0, 10);
    // The right and bottom edges are exclusive here: column 39 and row 29 are the last that may
    // hold ink.
    EXPECT_LT(box.X1, 40);
    EXPECT_GE(box.Y0, 10);
    EXPECT_LT(box.Y1, 30);
}

class MemoTextPaint : public BandTest {};

TEST(DrawTextPaint, PrintersTakeTheirFontHeightFromTheirResolution) {
    // PixelSize is what the drawer leaves in the canvas font after drawing. The rows are chosen so
    // that the two rules give different numbers: at 300 dpi the resolution would give 42, not 84,
    // and at scale 12.5 the screen rule would give 167, not 83.
    struct Row {
        int Dpi;  // 0: a bitmap
        double ScaleY, PrintScale;
        int PrinterPPI;
        double PixelSize;
    };
    const Row rows[] = {
        {0, 6.3, 1, 0, 84},      // a screen: 10 x 6.3 x 96 / 72
        {600, 6.3, 1, 0, 83},    // a printer: 600 x 10 x 1 / 72
        {1200, 12.5, 0.5, 0, 83},
        {300, 6.3, 1, 0, 84},    // coarser than the layout: as a screen
        {0, 6.3, 1, 600, 83},    // a resolution given outright
    };
    const std::string path = testing::TempDir() + "qrep_draw_text_ppi.pdf";
    for (const Row& r : rows) {
        // One of the two is created per row. Both are declared outside the branch so that the
        // canvas reference stays valid until the check.
        std::unique_ptr<TBitmap> bitmap;
        std::unique_ptr<TPdfDocument> pdf;
        if (r.Dpi) pdf = std::make_unique<TPdfDocument>(path, 50, 50, r.Dpi);
        else bitmap = std::make_unique<TBitmap>(200, 100);
        TCanvas& canvas = pdf ? pdf->Canvas() : bitmap->Canvas();
        TfrxDrawText d;
        // The size is left at its default, which the expected heights take to be 10 points.
        TGraphicFont f;
        d.SetFont(f);
        d.SetOptions(true, false, 0, true, true, false, false);
        d.SetGaps(0, 0, 2);
        const TfrxRect out{0, 0, 180, 90}, layout{0, 0, 100, 50};
        d.SetDimensions(r.ScaleY, r.ScaleY, r.PrintScale, out, layout, r.PrinterPPI);
        TWideStrings t;
        t.SetText(u"Text");
        d.SetText(t);
        d.DrawText(canvas, haLeft, vaTop);
        EXPECT_EQ(canvas.Font.PixelSize, r.PixelSize) << r.Dpi << " " << r.ScaleY;
    }
}

// What a text drawn in a font of that character set looks like.
std::vector<TColor> Painted(int Charset, bool UseDefaultCharset, const std::u16string& Text) {
    TBitmap b(60, 24);
    TfrxDrawText d;
    TGraphicFont f;
    f.SetCharset(Charset);
    d.SetFont(f);
    d.SetOptions(true, false, 0, true, true, false, false);
    d.SetGaps(0, 0, 2);
    const TfrxRect r{2, 2, 58, 22};
    d.SetDimensions(1, 1, 1, r, r);
    d.SetUseDefaultCharset(UseDefaultCharset);
    TWideStrings t;
    t.SetText(Text);
    d.SetText(t);
    d.DrawText(b.Canvas(), haLeft, vaTop);
    // Holds the whole picture row by row. All bitmaps here are 60 by 24, so equal lists mean equal
    // pictures, position and edge shading included.
    std::vector<TColor> pixels;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) pixels.push_back(b.Pixel(x, y));
    return pixels;
}

TEST(DrawTextPaint, EightBitOutputThroughTheCodePageOfTheCharacterSet) {
    // Text drawn in Charset must look exactly like Shown drawn in character set 1, so no stored
    // pictures are needed. Ж in set 0, for instance, must paint the same pixels as a question
    // mark.
    struct Row {
        int Charset;
        bool UseDefaultCharset;
        const char16_t *Text, *Shown;
    };
    // One character each: the layout places characters by their own widths.
    const Row rows[] = {
        {0, false, u"Ж", u"?"},    // Western: no Cyrillic letters
        {0, false, u"é", u"é"},
        {204, false, u"é", u"?"},  // Cyrillic: no accented Latin ones
        {204, false, u"Ж", u"Ж"},
        {0, true, u"Ж", u"Ж"},     // the memo keeps the default character set
        {1, false, u"Ж", u"Ж"},    // the default character set
        {161, false, u"Ж", u"?"},  // Greek: no Cyrillic letters
        {161, false, u"α", u"α"},
        {128, false, u"Ж", u"Ж"},  // a double-byte set, not converted here: drawn as it is
    };
    for (const Row& r : rows)
        EXPECT_EQ(Painted(r.Charset, r.UseDefaultCharset, r.Text), Painted(1, false, r.Shown))
            << r.Charset << " " << r.UseDefaultCharset;
    // Guards the table above: if the font drew both characters alike, the rows that expect a
    // question mark would prove nothing.
    EXPECT_NE(Painted(1, false, u"Ж"), Painted(1, false, u"?"));
}

TEST_F(MemoTextPaint, MemoPaintsAndMeasuresThroughTheDrawer) {
    auto* m = TfrxComponent::Create<TfrxMemoView>(Band);
    m->SetBounds(10, 10, 100, 60);
    m->Font()->SetColor(0x0000FF);
    m->HAlign = haRight;
    m->SetText(u"one two three four five six seven");
    TBitmap b(130, 90);
    m->Paint(b.Canvas(), 1, 1, 0, 0);
    const TBox red = InkBox(b, 0x0000FF);
    ASSERT_FALSE(red.Empty());
    EXPECT_GE(red.X0, 12);
    EXPECT_LE(red.X1, 110);
    EXPECT_GE(red.Y0, 11);
    EXPECT_LE(red.Y1, 70);
    // Wrapped into lines of 15.28 pixels, plus the gaps.
    TfrxDrawText& d = frxDrawTextOf(m);
    // A memo inside a report uses the report's drawer, so the addresses are equal.
    EXPECT_EQ(&d, &Report.DrawText());
    int lines = 0;
    {
        // The drawer is shared, so the lock spans both setting the memo and reading its lines;
        // otherwise another user could change the text in between. The block ends before
        // CalcHeight, since std::mutex cannot be taken twice by one thread.
        std::lock_guard<std::mutex> g(d.Lock());
        d.SetMemo(*m, m->GetFont(), *m->Memo(), 1, 1, {});
        lines = d.WrappedLines().Count();
    }
    EXPECT_GT(lines, 1);
    // Four lines, for example, give 4 x 15.28 + 2 = 63.12, rounded to 63.
    EXPECT_EQ(static_cast<double>(m->CalcHeight()), std::round(lines * 15.28 + 2));
}

}  // namespace

namespace {

TEST_F(MemoTextPaint, APrinterFontFollowsThePrintScale) {
    auto* m = TfrxComponent::Create<TfrxMemoView>(Band);
    m->SetBounds(10, 10, 100, 20);
    m->SetText(u"Text");  // no bracket: the scale alone makes the state
    const std::string path = testing::TempDir() + "qrep_memo_print_scale.pdf";
    // 1200 x 10 x scale / 72; a screen-like canvas ignores the print scale.
    const struct {
        int Dpi;
        double PrintScale, Pixels;
    } rows[] = {{1200, 1, 167}, {1200, 0.5, 83}, {1200, 2, 333}, {96, 0.5, 13}};
    // 1200 x 10 / 72 is 166.7, so 167, and half of it 83. At 96 dpi a print scale of 0.5 would
    // give 7 if it counted; 13 shows that it does not.
    for (const auto& r : rows) {
        // Paint takes no print scale, so the memo has to be given it beforehand.
        m->SetDrawPages(1, 0, r.PrintScale);
        EXPECT_EQ(static_cast<double>(m->DrawPrintScale()), r.PrintScale);
        TPdfDocument pdf(path, 50, 50, r.Dpi);
        m->Paint(pdf.Canvas(), 1, 1, 0, 0);
        EXPECT_EQ(pdf.Canvas().Font.PixelSize, r.Pixels) << r.Dpi << " " << r.PrintScale;
    }
}

TEST_F(MemoTextPaint, AMemoOnAFinePdfPageTakesThePrintersFontHeight) {
    auto* m = TfrxComponent::Create<TfrxMemoView>(Band);
    m->SetBounds(10, 10, 100, 20);
    m->SetText(u"Text");
    const std::string path = testing::TempDir() + "qrep_memo_ppi.pdf";
    // At 6.3 times: 84 pixels high on a screen, 83 from 600 ppi.
    for (const auto& [dpi, pixels] : {std::pair{96, 84.0}, std::pair{600, 83.0}}) {
        TPdfDocument pdf(path, 50, 50, dpi);
        // The print scale is not set here, and 83 pixels is the height for a scale of 1.
        m->Paint(pdf.Canvas(), 6.3, 6.3, 0, 0);
        EXPECT_EQ(pdf.Canvas().Font.PixelSize, pixels) << dpi;
    }
}

TEST_F(MemoTextPaint, CalcWidthMeasuresTheTextUnwrapped) {
    auto* m = TfrxComponent::Create<TfrxMemoView>(Band);
    m->SetBounds(0, 0, 20, 20);
    m->SetText(u"a rather long line of text\r\nshort");
    auto* wide = TfrxComponent::Create<TfrxMemoView>(Band);
    // At 1000 pixels nothing has to wrap, while the first memo is 20 wide. Equal results show that
    // a memo's own width plays no part, and the check against 100 rules out a result cut to the
    // narrow one.
    wide->SetBounds(0, 0, 1000, 20);
    wide->SetText(m->Text());
    EXPECT_EQ(static_cast<double>(m->CalcWidth()), static_cast<double>(wide->CalcWidth()));
    EXPECT_GT(static_cast<double>(m->CalcWidth()), 100);
}

TEST(DrawTextOwner, EachReportHasItsOwnDrawer) {
    TfrxReport a, b;
    EXPECT_NE(&a.DrawText(), &b.DrawText());
    EXPECT_EQ(&a.DrawText(), &a.DrawText());
    // This memo belongs to no report, so it falls back to the global drawer, as a null component
    // does.
    TfrxMemoView loose;
    EXPECT_EQ(&frxDrawTextOf(&loose), &frxDrawText());
    EXPECT_EQ(&frxDrawTextOf(nullptr), &frxDrawText());
}

}  // namespace
