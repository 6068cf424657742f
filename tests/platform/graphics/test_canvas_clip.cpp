// Clipping, which reaches the painter only when a drawing could cross it,
// and text drawn with advances as one run of glyphs.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/canvas.h"

namespace {

constexpr TColor kRed = 0x0000FF, kWhite = 0xFFFFFF;

int Ink(TBitmap& b, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) n += b.Pixel(x, y) != kWhite;
    return n;
}

bool SamePixels(TBitmap& a, TBitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

void Text(TCanvas& c, double x, double y, const WideString& s) {
    c.Font.Name = "Arial";
    c.Font.PixelSize = 20;
    std::vector<double> adv(s.size(), 12);
    c.TextOutAdvances(x, y, s, adv);
}

TEST(CanvasClip, ShapesAreCutAtTheClipUntilItIsReset) {
    TBitmap b(100, 100);
    TCanvas& c = b.Canvas();
    c.Brush = {kRed, bsSolid};
    c.SetClipRect(10, 10, 50, 50);
    c.FillRect(0, 0, 100, 100);
    EXPECT_EQ(b.Pixel(5, 5), kWhite);
    EXPECT_EQ(b.Pixel(20, 20), kRed);
    EXPECT_EQ(b.Pixel(60, 60), kWhite);
    // Reading a pixel ends painting; the clip still holds afterwards.
    c.Pen.Color = kRed;
    c.Line(0, 70, 100, 70);
    EXPECT_EQ(b.Pixel(50, 70), kWhite);
    c.ResetClip();
    c.FillRect(60, 60, 70, 70);
    EXPECT_EQ(b.Pixel(65, 65), kRed);
}

TEST(CanvasClip, TextCrossingTheClipIsCutAndTextInsideIsUntouched) {
    TBitmap cut(200, 40), whole(200, 40), inside(200, 40);
    cut.Canvas().SetClipRect(0, 0, 40, 40);
    Text(cut.Canvas(), 5, 5, u"WWWWWWWW");
    Text(whole.Canvas(), 5, 5, u"WWWWWWWW");
    EXPECT_EQ(Ink(cut, 42, 0, 200, 40), 0);
    EXPECT_GT(Ink(whole, 42, 0, 200, 40), 0);
    EXPECT_GT(Ink(cut, 5, 0, 38, 40), 0);

    inside.Canvas().SetClipRect(0, 0, 200, 40);
    Text(inside.Canvas(), 5, 5, u"WWWWWWWW");
    inside.Canvas().ResetClip();
    EXPECT_TRUE(SamePixels(inside, whole));
}

TEST(CanvasClip, ANewClipReplacesTheOldOne) {
    TBitmap b(100, 20);
    TCanvas& c = b.Canvas();
    c.Brush = {kRed, bsSolid};
    c.SetClipRect(0, 0, 30, 20);
    c.FillRect(0, 0, 100, 20);  // applied: crosses it
    c.SetClipRect(50, 0, 100, 20);
    c.FillRect(60, 0, 70, 20);  // inside the new one
    c.FillRect(40, 0, 100, 10);  // crosses the new one
    EXPECT_EQ(b.Pixel(65, 15), kRed);
    EXPECT_EQ(b.Pixel(45, 5), kWhite);
    EXPECT_EQ(b.Pixel(80, 5), kRed);
    EXPECT_EQ(b.Pixel(20, 15), kRed);
}

TEST(CanvasClip, RunsPlaceEachCharacterAtItsAdvance) {
    // "I" then "I" 40 pixels on: ink at both places and none between.
    TBitmap b(120, 40);
    TCanvas& c = b.Canvas();
    c.Font.Name = "Arial";
    c.Font.PixelSize = 20;
    c.TextOutAdvances(10, 5, u"II", {40, 40});
    EXPECT_GT(Ink(b, 8, 0, 20, 40), 0);
    EXPECT_EQ(Ink(b, 22, 0, 48, 40), 0);
    EXPECT_GT(Ink(b, 48, 0, 60, 40), 0);
}

}  // namespace
