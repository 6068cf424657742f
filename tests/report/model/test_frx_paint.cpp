// Each kind painted on a small bitmap: pixels where the fill, the frame and
// the lines must be, and white where nothing may be.
#include <gtest/gtest.h>

#include "platform/graphics/canvas.h"
#include "report/model/frx_band.h"
#include "report/model/frx_kept_objects.h"
#include "report/model/frx_page.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

// The lowest byte holds red and the highest of the three holds blue, so 0x0000FF is red and
// 0xFF0000 is blue.
constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

class PaintTest : public BandTest {
protected:
    // The new object goes onto the fixture's Band, and the tests neither delete it nor paint the
    // band. A test may therefore create several objects at the same place without one showing in
    // the picture of another.
    template <class T>
    T* Obj(Extended l, Extended t, Extended w, Extended h) {
        T* v = TfrxComponent::Create<T>(Band);
        v->SetBounds(l, t, w, h);
        return v;
    }
    // With scale 1 and no offset, a pixel has the same coordinates as the object, so the tests can
    // read expected positions straight from the bounds.
    static TBitmap& Paint(TBitmap& b, TfrxView* v, Extended scale = 1) {
        v->Paint(b.Canvas(), scale, scale, 0, 0);
        return b;
    }
};

TEST_F(PaintTest, FillAndFrame) {
    auto* m = Obj<TfrxMemoView>(10, 10, 40, 30);
    m->Color = kGreen;
    m->Frame()->Typ = 15;
    m->Frame()->SetColor(kRed);
    TBitmap b(80, 60);
    Paint(b, m);
    EXPECT_EQ(b.Pixel(30, 25), kGreen);  // inside
    EXPECT_EQ(b.Pixel(10, 25), kRed);    // left side
    // The frame lies on the bounds themselves: the right side is at 10 + 40 = 50 and the bottom at
    // 10 + 30 = 40.
    EXPECT_EQ(b.Pixel(50, 25), kRed);    // right side
    EXPECT_EQ(b.Pixel(30, 10), kRed);    // top
    EXPECT_EQ(b.Pixel(30, 40), kRed);    // bottom
    EXPECT_EQ(b.Pixel(5, 5), kWhite);
    EXPECT_EQ(b.Pixel(60, 50), kWhite);
}

TEST_F(PaintTest, ScaleAndOffsetMoveTheObject) {
    auto* m = Obj<TfrxMemoView>(10, 10, 20, 10);
    m->Color = kBlue;
    TBitmap b(100, 80);
    // Bounds are scaled first and shifted afterwards. Vertically the object covers 7 + 2 * 10 = 27
    // to 7 + 2 * 20 = 47, so the samples at 28 and 46 are just inside.
    m->Paint(b.Canvas(), 2, 2, 5, 7);
    EXPECT_EQ(b.Pixel(26, 28), kBlue);  // 5 + 2 * 10 .. 5 + 2 * 30
    EXPECT_EQ(b.Pixel(64, 46), kBlue);
    EXPECT_EQ(b.Pixel(24, 28), kWhite);
    EXPECT_EQ(b.Pixel(67, 28), kWhite);
}

TEST_F(PaintTest, NothingForAnEmptyOrInvisibleFrame) {
    // Each case takes away one thing a frame needs and leaves the other two usable, so a white
    // edge can only come from the value named.
    struct TCase {
        const char* Name;
        int Typ;
        Extended Width;
        TColor Color;
    } cases[] = {{"width 0", 15, 0, kRed}, {"no colour", 15, 1, clNone}, {"no sides", 0, 1, kRed}};
    for (const TCase& c : cases) {
        auto* m = Obj<TfrxMemoView>(10, 10, 40, 30);
        m->Frame()->Typ = static_cast<TfrxFrameTypes>(c.Typ);
        m->Frame()->SetWidth(c.Width);
        m->Frame()->SetColor(c.Color);
        TBitmap b(80, 60);
        Paint(b, m);
        // These are the middles of the left, right, top and bottom sides, the places where a
        // visible frame would leave its colour.
        for (auto [x, y] : {std::pair{10, 25}, {50, 25}, {30, 10}, {30, 40}}) EXPECT_EQ(b.Pixel(x, y), kWhite) << c.Name;
    }
}

TEST_F(PaintTest, SidesWithTheirOwnColoursAndWidths) {
    auto* m = Obj<TfrxMemoView>(10, 10, 40, 30);
    m->Frame()->Typ = ftLeft | ftBottom;
    m->Frame()->LeftLine.Color = kBlue;
    m->Frame()->BottomLine.Color = kGreen;
    // The width is centred on the edge at y = 40, so five pixels reach from 38 to 42. The other
    // side is sampled at y = 20, well away from this thick line.
    m->Frame()->BottomLine.Width = 5;
    TBitmap b(80, 60);
    Paint(b, m);
    EXPECT_EQ(b.Pixel(10, 20), kBlue);
    EXPECT_EQ(b.Pixel(30, 38), kGreen);  // five wide around the bottom edge
    EXPECT_EQ(b.Pixel(30, 42), kGreen);
    EXPECT_EQ(b.Pixel(50, 20), kWhite);  // no right side
    EXPECT_EQ(b.Pixel(30, 10), kWhite);  // no top
}

TEST_F(PaintTest, DoubleAndDottedSides) {
    auto* d = Obj<TfrxMemoView>(10, 10, 40, 30);
    d->Frame()->Typ = ftTop;
    d->Frame()->SetStyle(fsDouble);
    d->Frame()->SetWidth(2);
    TBitmap b(80, 60);
    Paint(b, d);
    EXPECT_EQ(b.Pixel(30, 10), kBlack);  // outer line on the edge
    EXPECT_EQ(b.Pixel(30, 14), kBlack);  // inner line two widths in
    EXPECT_EQ(b.Pixel(30, 12), kWhite);  // gap between

    auto* dot = Obj<TfrxMemoView>(10, 10, 60, 30);
    dot->Frame()->Typ = ftTop;
    dot->Frame()->SetStyle(fsDot);
    TBitmap c(80, 60);
    Paint(c, dot);
    int black = 0, white = 0;
    // The range stays two pixels away from both ends of the line, at 10 and 70. Of its 56 pixels,
    // more than ten must be black and more than ten white, which leaves the exact dot pattern
    // open.
    for (int x = 12; x < 68; ++x) (c.Pixel(x, 10) == kBlack ? black : white)++;
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10);
}

TEST_F(PaintTest, ShadowAndHatch) {
    auto* m = Obj<TfrxMemoView>(10, 10, 40, 30);
    m->Frame()->DropShadow = true;
    m->Frame()->ShadowColor = kBlue;
    m->Color = kWhite;
    m->BrushStyle = bsHorizontal;
    m->Frame()->SetColor(kRed);
    TBitmap b(80, 60);
    Paint(b, m);
    // The object shrinks by the shadow width; the shadow fills the strip.
    EXPECT_EQ(b.Pixel(48, 30), kBlue);
    EXPECT_EQ(b.Pixel(30, 38), kBlue);
    EXPECT_EQ(b.Pixel(12, 38), kWhite);  // the bottom shadow starts a width in
    // The column crosses 22 rows. At least 2 and at most 19 may be red, which tells separate
    // horizontal lines from both a missing hatch and a solid fill.
    int red = 0;
    for (int y = 12; y < 34; ++y) red += b.Pixel(25, y) == kRed;
    EXPECT_GT(red, 1);  // hatch lines in the frame colour
    EXPECT_LT(red, 20);
}

TEST_F(PaintTest, LinesAndArrows) {
    auto* h = Obj<TfrxLineView>(10, 20, 60, 3);
    h->Frame()->SetColor(kRed);
    TBitmap b(80, 60);
    Paint(b, h);
    // A line that is not diagonal gives up the smaller extent: the height of 3 becomes 0, and the
    // line runs level at y = 20.
    EXPECT_EQ(h->Height(), 0);
    EXPECT_EQ(b.Pixel(40, 20), kRed);
    EXPECT_EQ(b.Pixel(40, 23), kWhite);

    // The line runs where x equals y. The pixel at (52, 50) is two columns off it, so only the
    // filled head near the end at (60, 60) can colour it.
    auto* diag = Obj<TfrxLineView>(0, 0, 60, 60);
    diag->Diagonal = true;
    diag->ArrowEnd = true;
    diag->ArrowSolid = true;
    diag->Frame()->SetColor(kBlue);
    TBitmap c(80, 80);
    Paint(c, diag);
    EXPECT_EQ(c.Pixel(30, 30), kBlue);
    EXPECT_EQ(c.Pixel(52, 50), kBlue);  // inside the filled arrow head, off the line
    EXPECT_EQ(c.Pixel(10, 40), kWhite);
}

TEST_F(PaintTest, Shapes) {
    // The bounds run from (10, 10) to (50, 40). The rectangle fills its corners, so its empty
    // point lies outside them; the other kinds are probed in the top left corner that their
    // outline cuts off.
    struct TCase {
        TfrxShapeKind Kind;
        std::pair<int, int> Filled, Empty;
    } cases[] = {
        {skRectangle, {12, 12}, {5, 5}},
        {skEllipse, {30, 25}, {11, 11}},
        {skTriangle, {30, 35}, {12, 12}},
        {skDiamond, {30, 25}, {12, 12}},
        {skRoundRectangle, {30, 25}, {10, 10}},
    };
    for (const TCase& c : cases) {
        auto* s = Obj<TfrxShapeView>(10, 10, 40, 30);
        s->Shape = c.Kind;
        s->Color = kGreen;
        TBitmap b(80, 60);
        Paint(b, s);
        EXPECT_EQ(b.Pixel(c.Filled.first, c.Filled.second), kGreen) << int(c.Kind);
        EXPECT_EQ(b.Pixel(c.Empty.first, c.Empty.second), kWhite) << int(c.Kind);
    }
    // The centre of a square lies on both diagonals and cannot tell them apart. The point (40, 20)
    // lies on the one rising to the right, so white there shows that the line falls from top left
    // to bottom right.
    auto* d = Obj<TfrxShapeView>(10, 10, 40, 40);
    d->Shape = skDiagonal2;
    TBitmap b(80, 60);
    Paint(b, d);
    EXPECT_EQ(b.Pixel(30, 30), kBlack);
    EXPECT_EQ(b.Pixel(40, 20), kWhite);
}

TEST_F(PaintTest, PictureDrawnInsideItsFrame) {
    auto* p = Obj<TfrxPictureView>(10, 10, 40, 30);
    TBitmap src(4, 4);
    src.Canvas().Brush = {kRed, bsSolid};
    src.Canvas().FillRect(0, 0, 4, 4);
    const std::string path = testing::TempDir() + "qrep_paint.png";
    src.SaveToFile(path);
    ASSERT_TRUE(p->Picture()->LoadFromFile(path));
    // The source is square and the bounds are not. Without the fixed ratio it stretches over the
    // whole 40 by 30 area, so a blue left edge must have been drawn on top of it.
    p->KeepAspectRatio = false;
    p->Frame()->Typ = 15;
    p->Frame()->SetColor(kBlue);
    TBitmap b(80, 60);
    Paint(b, p);
    EXPECT_EQ(b.Pixel(30, 25), kRed);
    EXPECT_EQ(b.Pixel(10, 25), kBlue);  // the frame goes over the picture
    EXPECT_EQ(b.Pixel(60, 25), kWhite);
}

TEST_F(PaintTest, MemoTextInk) {
    auto* m = Obj<TfrxMemoView>(0, 0, 100, 30);
    m->SetText(u"WWWW");
    m->Font()->SetColor(kBlue);
    TBitmap b(120, 40);
    Paint(b, m);
    // Anything not white counts as ink, which includes softened glyph edges. The limit is low
    // because the exact shapes depend on the font in use.
    int ink = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) ink += b.Pixel(x, y) != kWhite;
    EXPECT_GT(ink, 20);
    m->HAlign = haRight;
    TBitmap r(120, 40);
    Paint(r, m);
    int left = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) left += r.Pixel(x, y) != kWhite;
    EXPECT_EQ(left, 0);  // right-aligned text leaves the left part empty
}

TEST_F(PaintTest, MemoFillsPageMacrosForTheDrawingOnly) {
    // The loops run over the size of the first bitmap, so both must have the same size.
    auto same = [](TBitmap& a, TBitmap& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
        return true;
    };
    Report.Evaluator()->Engine.TotalPages = 7;
    {
        // The braces release the lock straight after the write. It is taken again at the end of
        // the test, and a std::mutex still held by the same thread must not be locked twice.
        std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
        frxGlobalVariables().Set("CopyName0", Variant(AnsiString("Copy A")));
    }
    struct Case {
        const char16_t* Text;
        const char16_t* Shown;
    };
    // The cases cover a macro within other text, names in a different letter case, and two macros
    // on one line followed by a second line.
    for (const Case& c : {Case{u"of [TotalPages#] pages", u"of 7 pages"}, Case{u"[COPYNAME#]", u"Copy A"},
                          Case{u"[totalpages#]/[CopyName#]\r\nline 2", u"7/Copy A\r\nline 2"}}) {
        auto* m = Obj<TfrxMemoView>(0, 0, 120, 40);
        // The second memo holds the finished text, so the comparison needs no knowledge of how the
        // font draws it.
        auto* expected = Obj<TfrxMemoView>(0, 0, 120, 40);
        m->SetText(c.Text);
        expected->SetText(c.Shown);
        TBitmap got(130, 50), want(130, 50);
        Paint(got, m);
        Paint(want, expected);
        EXPECT_TRUE(same(got, want)) << WideToUtf8(c.Text);
        // Text read back has a line break after its last line, hence the one added to the expected
        // value.
        EXPECT_EQ(WideToUtf8(m->Memo()->Text()), WideToUtf8(WideString(c.Text) + u"\r\n"));  // the template stays
        // In the designer the macros show as written.
        m->SetIsDesigning(true);
        expected->SetIsDesigning(true);
        TBitmap designed(130, 50), literal(130, 50);
        Paint(designed, m);
        // The reference now holds the raw macro text and is in design mode too, so anything the
        // designer adds to the drawing appears in both pictures.
        expected->SetText(c.Text);
        Paint(literal, expected);
        EXPECT_TRUE(same(designed, literal)) << WideToUtf8(c.Text);
    }
    // The variable is global and would outlive this test. The loop uses only EXPECT checks, which
    // do not leave the function, so this clean-up is reached after a failure as well.
    std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
    frxGlobalVariables().DeleteVariable("CopyName0");
}

TEST_F(PaintTest, CheckBoxMarksItsState) {
    auto* c = TfrxComponent::Create<TfrxCheckBoxView>(Band);
    c->SetBounds(10, 10, 20, 20);
    // The state comes from attribute text, as a template would give it. Checked has not been given
    // at this point, and the box already paints as checked.
    c->KeepAttribute("CheckStyle", "csCross");
    TBitmap b(40, 40);
    Paint(b, c);
    EXPECT_EQ(b.Pixel(20, 20), kBlack);  // the cross meets in the middle
    c->KeepAttribute("Checked", "False");
    TBitmap e(40, 40);
    Paint(e, c);
    EXPECT_EQ(e.Pixel(20, 20), kWhite);
}

TEST_F(PaintTest, PageBackgroundAndFrameOverThePrintableArea) {
    // Page sizes are in millimetres and the bitmap is at 96 pixels per inch: the margin is 10 * 96
    // / 25.4 = 37.8 pixels, and the paper is about 151 wide, which fits into 160.
    Page->LeftMargin = Page->TopMargin = 10;
    Page->SetPaperWidth(40);
    Page->SetPaperHeight(40);
    Page->SetColor(kGreen);
    Page->Frame()->Typ = 15;
    TBitmap b(160, 160);
    Page->PaintPage(b.Canvas(), 1, 1, 0, 0);
    EXPECT_EQ(b.Pixel(20, 20), kWhite);  // in the margin
    EXPECT_EQ(b.Pixel(60, 60), kGreen);
    EXPECT_EQ(b.Pixel(38, 60), kBlack);  // left frame at the margin
    // No picture is set here, yet the flag also switches off the plain background colour.
    Page->BackPictureVisible = false;
    TBitmap none(160, 160);
    Page->PaintPage(none.Canvas(), 1, 1, 0, 0);
    EXPECT_EQ(none.Pixel(60, 60), kWhite);
}

}  // namespace
