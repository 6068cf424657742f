/*
 * Draws on small bitmaps through their canvas and reads single pixels back to check shapes,
 * clipping, text and pictures. A new bitmap is expected to be white, so anything else counts as
 * ink. PDF output is checked through the bytes of the finished file, and the last test covers the
 * font object's size arithmetic and change notices without drawing.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphic_font.h"
#include "platform/graphics/picture.h"
#include "platform/stream.h"

namespace {

// Red is the low byte and blue the high one, which is why the picture test shifts by 16 to read
// blue.
constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Counts pixels that are not pure white, faint edge shades included. The right and bottom limits
// are excluded.
int Ink(TBitmap& b, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) n += b.Pixel(x, y) != kWhite;
    return n;
}

TEST(Canvas, FontsResolveToTheMetricCompatibleFamilies) {
    TBitmap b(1, 1);
    TCanvas& c = b.Canvas();
    const std::pair<const char*, const char*> cases[] = {
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (auto [name, family] : cases) {
        c.Font.Name = name;
        EXPECT_EQ(c.ResolvedFamily(), family) << name;
    }
    c.Font.Name = "Courier New";
    c.Font.PixelSize = 20;
    // In a proportional font four "i" would be narrower than four "W".
    EXPECT_DOUBLE_EQ(c.TextWidth(u"iiii"), c.TextWidth(u"WWWW"));  // fixed pitch
}

TEST(Canvas, FillsLinesAndRectangles) {
    TBitmap b(40, 40);
    TCanvas& c = b.Canvas();
    c.Brush = {kRed, bsSolid};
    c.FillRect(5, 5, 10, 10);
    c.Pen.Color = kBlue;
    c.Line(20, 0, 20, 39);
    c.Brush = {kRed, bsClear};
    c.Rectangle(25, 25, 35, 35);
    EXPECT_EQ(b.Pixel(5, 5), kRed);
    EXPECT_EQ(b.Pixel(9, 9), kRed);
    // FillRect leaves out its right and bottom limits: 5 to 10 colours pixels 5 to 9.
    EXPECT_EQ(b.Pixel(10, 10), kWhite);
    EXPECT_EQ(b.Pixel(20, 30), kBlue);
    EXPECT_EQ(b.Pixel(25, 30), kBlue);
    EXPECT_EQ(b.Pixel(30, 30), kWhite);  // hollow
    // Reading outside the bitmap yields clNone instead of failing.
    EXPECT_EQ(b.Pixel(-1, 0), clNone);
}

TEST(Canvas, ClippingLimitsDrawing) {
    TBitmap b(40, 40);
    TCanvas& c = b.Canvas();
    c.SetClipRect(0, 0, 20, 40);
    c.Brush = {kRed, bsSolid};
    c.FillRect(0, 0, 40, 40);
    c.ResetClip();
    c.Brush = {kBlue, bsSolid};
    // Lies wholly outside the former clip, so it shows only if the reset worked.
    c.FillRect(30, 30, 32, 32);
    EXPECT_EQ(b.Pixel(10, 10), kRed);
    EXPECT_EQ(b.Pixel(25, 10), kWhite);
    EXPECT_EQ(b.Pixel(31, 31), kBlue);
}

TEST(Canvas, TextRotatesAroundItsOrigin) {
    TBitmap b(100, 100);
    TCanvas& c = b.Canvas();
    c.Font.PixelSize = 16;
    // The angle is in degrees, counter-clockwise, so the text climbs from (40, 90).
    c.Font.Angle = 90;
    c.TextOut(40, 90, u"HHHH");
    EXPECT_GT(Ink(b, 40, 40, 60, 90), 20);  // upwards from the origin
    // Unrotated, the four letters would run right past x 60 and leave ink here.
    EXPECT_EQ(Ink(b, 60, 0, 100, 100), 0);
    c.Font.Angle = 0;
    c.TextOut(0, 0, u"HH");
    EXPECT_GT(Ink(b, 0, 0, 30, 20), 10);
}

TEST(Canvas, AdvancesPlaceEachCharacter) {
    TBitmap b(200, 30);
    TCanvas& c = b.Canvas();
    c.Font.PixelSize = 14;
    // The first advance puts the second letter at x 100, whatever the letter's own width.
    c.TextOutAdvances(0, 0, u"II", {100, 10});
    EXPECT_GT(Ink(b, 0, 0, 20, 30), 0);
    EXPECT_GT(Ink(b, 100, 0, 120, 30), 0);
    EXPECT_EQ(Ink(b, 30, 0, 95, 30), 0);
    const TTextMetrics m = c.TextMetrics();
    EXPECT_GT(m.Ascent, m.Descent);
    EXPECT_NEAR(m.Height, m.Ascent + m.Descent, 1e-9);
}

TEST(Canvas, PicturesDecodeAndDraw) {
    TBitmap src(3, 2);
    src.Canvas().Brush = {kBlue, bsSolid};
    src.Canvas().FillRect(0, 0, 3, 2);
    // JPEG is lossy, so the colour check below uses a threshold instead of equality.
    for (const char* ext : {".png", ".bmp", ".jpg"}) {
        const std::string path = testing::TempDir() + "qrep_canvas" + ext;
        src.SaveToFile(path);
        TPicture pic;
        ASSERT_TRUE(pic.LoadFromFile(path)) << ext;
        EXPECT_EQ(pic.Width(), 3) << ext;
        EXPECT_EQ(pic.Height(), 2) << ext;
        TBitmap b(20, 20);
        // Scales 3 by 2 up to 12 by 8; (6, 4) is its middle and (15, 15) lies outside.
        b.Canvas().Draw(pic, 0, 0, 12, 8);
        const TColor p = b.Pixel(6, 4);
        EXPECT_GT(p >> 16 & 0xFF, 200) << ext;  // blue, within JPEG's loss
        EXPECT_EQ(b.Pixel(15, 15), kWhite) << ext;
    }
    TPicture none;
    // Unrecognised bytes are refused and leave the picture empty.
    EXPECT_FALSE(none.LoadFromBytes("plain text"));
    EXPECT_TRUE(none.Empty());
    EXPECT_THROW(TBitmap(1, 1).SaveToFile("/no/such/dir/x.png"), EFCreateError);
}

TEST(Canvas, TransparentColourIsLeftOut) {
    TBitmap src(2, 1);
    src.Canvas().Brush = {kRed, bsSolid};
    src.Canvas().FillRect(0, 0, 1, 1);  // the other pixel stays white
    const std::string path = testing::TempDir() + "qrep_transparent.png";
    src.SaveToFile(path);
    TPicture pic;
    ASSERT_TRUE(pic.LoadFromFile(path));
    TBitmap b(20, 10);
    b.Canvas().Brush = {kBlue, bsSolid};
    b.Canvas().FillRect(0, 0, 20, 10);
    // Each source pixel becomes 10 wide. White is named as the transparent colour, so the right
    // half, x 10 to 19, keeps the blue background.
    b.Canvas().Draw(pic, 0, 0, 20, 10, false, true, kWhite);
    EXPECT_EQ(b.Pixel(5, 5), kRed);
    EXPECT_EQ(b.Pixel(15, 5), kBlue);
}

TEST(Canvas, PdfPages) {
    const std::string path = testing::TempDir() + "qrep_canvas.pdf";
    {
        // The inner block destroys the document before its file is read. The first page exists
        // from the start, so one NewPage makes the two that are counted below.
        TPdfDocument pdf(path, 210, 297);
        pdf.Canvas().Brush = {kRed, bsSolid};
        pdf.Canvas().FillRect(10, 10, 100, 100);
        pdf.Canvas().TextOut(10, 120, u"Text");
        pdf.NewPage();
        pdf.Canvas().Line(0, 0, 100, 100);
    }
    const std::string bytes = ReadFileBytes(path);
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
}

TEST(Canvas, TellsItsResolutionAndWhetherItPrints) {
    TBitmap b(10, 10);
    EXPECT_EQ(b.Canvas().PixelsPerInch(), 96);
    EXPECT_FALSE(b.Canvas().IsPrinter());
    const std::string path = testing::TempDir() + "qrep_canvas_ppi.pdf";
    for (const int dpi : {96, 600, 1200}) {
        TPdfDocument pdf(path, 20, 20, dpi);
        EXPECT_EQ(pdf.Canvas().PixelsPerInch(), dpi);
        EXPECT_TRUE(pdf.Canvas().IsPrinter());
    }
}

TEST(GraphicFont, HeightAndSizeFollowEachOther) {
    // Points at 96 per inch: 10 * 96 / 72 = 13.3, stored as -13. Back again, 13 * 72 / 96 = 9.75
    // rounds to 10.
    const std::pair<int, int> cases[] = {{10, -13}, {8, -11}, {12, -16}, {9, -12}};
    for (auto [size, height] : cases) {
        TGraphicFont f;
        f.SetSize(size);
        EXPECT_EQ(f.Height(), height) << size;
        TGraphicFont g;
        g.SetHeight(height);
        EXPECT_EQ(g.Size(), size) << height;
    }
    TGraphicFont f;
    int changes = 0;
    // The handler is a plain function plus a pointer handed back to it, here the counter, which
    // has to outlive the calls.
    f.OnChange = {[](void* Count) { ++*static_cast<int*>(Count); }, &changes};
    f.SetName("Arial");  // the same value still counts as set
    f.SetName("");       // ignored
    f.SetStyle(3);
    f.SetColor(255);
    // Name, style and colour make three; the ignored empty name also leaves "Arial" in place.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(f.Name(), "Arial");
}

}  // namespace
