/*
 * Builds small enhanced metafiles in memory, loads them as pictures, draws them on bitmaps and
 * checks chosen pixels. Most drawings reuse one black line, whose place in the target follows from
 * simple scaling. Damaged files are expected to load and keep their bytes, but to draw as an empty
 * outlined box. Further tests cover copying, storing and reading back, the record checks before
 * conversion, and output to PDF.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/binary_stream.h"
#include "platform/file_io.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/emf_picture.h"
#include "platform/graphics/picture.h"
#include "platform/stream.h"
#include "tests/support/emf_writer.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;

// All three channels must be below half, so softened black passes while pure red or blue does not.
bool Dark(TColor c) { return (c & 0xFF) < 128 && (c >> 8 & 0xFF) < 128 && (c >> 16 & 0xFF) < 128; }

// A black line 3 wide across the middle of the 100 by 50 picture.
std::string LineEmf() { return TEmfWriter().Pen(3, 0).MoveTo(10, 25).LineTo(90, 25).Bytes(); }

// A failed load is reported but the picture is still returned, so callers can dereference the
// result.
std::unique_ptr<TPicture> Loaded(const std::string& bytes) {
    auto pic = std::make_unique<TPicture>();
    EXPECT_TRUE(pic->LoadFromBytes(bytes));
    return pic;
}

TEST(EnhancedMetafile, DetectedAndSizedByItsFrame) {
    // The frame is in hundredths of a millimetre and sizes come out at 96 per inch: 2646 / 2540 *
    // 96 gives 100, and 5080 gives 192. The third case starts at (100, 200), so only differences
    // may count: 2640 - 100 = 2540 gives 96.
    struct TCase {
        TEmfWriter::TRect Frame, Bounds;
        int Width, Height;
    } cases[] = {
        {{0, 0, 2646, 1323}, {0, 0, 99, 49}, 100, 50},
        {{0, 0, 2540, 5080}, {0, 0, 99, 49}, 96, 192},
        {{100, 200, 2640, 2740}, {0, 0, 99, 49}, 96, 96},
        {{0, 0, 0, 0}, {0, 0, 99, 49}, 99, 49},  // no frame: the bounds, in device pixels
    };
    for (const TCase& c : cases) {
        TEmfWriter w;
        w.Frame = c.Frame;
        w.Bounds = c.Bounds;
        const std::string bytes = w.LineTo(5, 5).Bytes();
        // Starts at a wrong value so that the 0 below proves Detect has set it.
        size_t start = 1;
        EXPECT_EQ(TPicture::Detect(bytes, start), TPictureFormat::pfEnhMetafile);
        EXPECT_EQ(start, 0u);
        TPicture pic;
        ASSERT_TRUE(pic.LoadFromBytes(bytes));
        EXPECT_EQ(pic.Format(), TPictureFormat::pfEnhMetafile);
        EXPECT_EQ(pic.Width(), c.Width) << c.Frame.Right;
        EXPECT_EQ(pic.Height(), c.Height) << c.Frame.Bottom;
        EXPECT_TRUE(pic.CanDraw());
        EXPECT_EQ(pic.Bytes(), bytes);
    }
    // Behind a data field's 8-byte header.
    const std::string emf = LineEmf();
    // The length is written lowest byte first, after the four leading bytes.
    const uint32_t n = static_cast<uint32_t>(emf.size());
    // The explicit length 4 is needed because the literal holds zero bytes, at which a plain C
    // string would end.
    const std::string field =
        std::string("\x01\x00\x00\x01", 4) + std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    const auto pic = Loaded(field + emf);
    EXPECT_EQ(pic->Format(), TPictureFormat::pfEnhMetafile);
    // The 8 leading bytes are dropped: only the metafile itself is kept.
    EXPECT_EQ(pic->Bytes(), emf);
}

TEST(EnhancedMetafile, DrawsItsLinesWhereTheyAre) {
    const auto pic = Loaded(LineEmf());
    // Twice its size, 10 pixels in: the line lies at y 60 from x 30 to 190.
    TBitmap b(220, 120);
    b.Canvas().Draw(*pic, 10, 10, 210, 110);
    // Two points lie 4 pixels inside the ends of the line and one at its middle.
    for (int x : {34, 110, 186}) EXPECT_TRUE(Dark(b.Pixel(x, 60))) << x;
    for (auto [x, y] : {std::pair{110, 50}, {110, 70}, {20, 60}, {200, 60}, {5, 5}})
        EXPECT_EQ(b.Pixel(x, y), kWhite) << x << "," << y;

    // An outlined rectangle, at its own size, filled with the default white.
    TBitmap r(100, 50);
    // On a green background, white inside the rectangle can only come from the metafile's own
    // fill, and green outside shows that the picture paints no backdrop.
    r.Canvas().Brush = {0x00FF00, bsSolid};
    r.Canvas().FillRect(0, 0, 100, 50);
    r.Canvas().Draw(*Loaded(TEmfWriter().Pen(2, 0x0000FF).Rectangle(20, 10, 80, 40).Bytes()), 0, 0, 100, 50);
    const TColor left = r.Pixel(20, 25), top = r.Pixel(50, 10);
    // The edge may blend with its neighbours, so mostly red with little green is enough.
    for (TColor edge : {left, top}) EXPECT_TRUE((edge & 0xFF) > 160 && (edge >> 8 & 0xFF) < 100) << std::hex << edge;
    EXPECT_EQ(r.Pixel(50, 25), kWhite);
    EXPECT_EQ(r.Pixel(5, 5), static_cast<TColor>(0x00FF00));  // outside: untouched
}

// A row is 2 pixels of 3 bytes plus 2 bytes of padding. Stored lowest byte first, 0xFF0000FF and 0
// give FF 00 00, FF 00 00 and the padding; bytes run blue, green, red, so both pixels are blue.
TEST(EnhancedMetafile, DrawsItsBitmaps) {
    // A blue 2 by 2 bitmap stretched over 10,10 to 90,40.
    const std::string emf = TEmfWriter()
                                .Record(81, {0, 0, 99, 49, 10, 10, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 80, 30,
                                             // the bitmap's header: 24 bits a pixel
                                             40, 2, 2, 0x00180001, 0, 16, 0, 0, 0, 0,
                                             // two rows of two pixels, each row padded to 8 bytes
                                             int32_t(0xFF0000FF), 0, int32_t(0xFF0000FF), 0})
                                .Bytes();
    TBitmap b(100, 50);
    b.Canvas().Draw(*Loaded(emf), 0, 0, 100, 50);
    const TColor inside = b.Pixel(50, 25);
    // Only the middle is sampled, with some tolerance, as stretching may soften the colours near
    // the edges.
    EXPECT_TRUE((inside >> 16 & 0xFF) > 200 && (inside & 0xFF) < 60 && (inside >> 8 & 0xFF) < 60) << std::hex << inside;
    EXPECT_EQ(b.Pixel(5, 5), kWhite);
    EXPECT_EQ(b.Pixel(95, 45), kWhite);
}

TEST(EnhancedMetafile, TheFrameFillsTheTargetWhateverTheBounds) {
    // The same line in the same frame, with tight bounds, no bounds, and
    // bounds reaching past the frame (ink there is cut off).
    const TEmfWriter::TRect boundsCases[] = {{10, 20, 90, 30}, {0, 0, 0, 0}, {-50, -50, 150, 99}};
    // All three must give the same pixels, because the frame alone sets the scale: x 10 to 90
    // lands on 30 to 110 in a target that starts at 20.
    for (const TEmfWriter::TRect& bounds : boundsCases) {
        TEmfWriter w;
        w.Bounds = bounds;
        // The second line stands at x -10, outside the frame. It would land on x 10 of the bitmap
        // if it were not cut off.
        const auto pic = Loaded(w.Pen(3, 0).MoveTo(10, 25).LineTo(90, 25).MoveTo(-10, 0).LineTo(-10, 49).Bytes());
        TBitmap b(140, 50);
        b.Canvas().Draw(*pic, 20, 0, 120, 50);
        EXPECT_TRUE(Dark(b.Pixel(70, 25))) << bounds.Left;
        // White above and below the line shows that it was neither moved nor thickened by the
        // bounds.
        EXPECT_EQ(b.Pixel(70, 10), kWhite) << bounds.Left;
        EXPECT_EQ(b.Pixel(70, 40), kWhite) << bounds.Left;
        EXPECT_EQ(b.Pixel(10, 25), kWhite) << bounds.Left;  // x -10 lies left of the frame
    }
}

TEST(EnhancedMetafile, ACopyDrawsTheSame) {
    auto pic = Loaded(LineEmf());
    TBitmap first(100, 50);
    first.Canvas().Draw(*pic, 0, 0, 100, 50);
    TPicture copy;
    copy.Assign(*pic);
    // The source is gone before the copy is drawn, so the copy may not depend on it.
    pic.reset();
    TBitmap second(100, 50);
    second.Canvas().Draw(copy, 0, 0, 100, 50);
    for (int x = 0; x < 100; x += 7)
        for (int y = 0; y < 50; ++y) ASSERT_EQ(first.Pixel(x, y), second.Pixel(x, y)) << x << "," << y;
}

TEST(EnhancedMetafile, BrokenRecordsDrawAnEmptyFrame) {
    const std::string good = LineEmf();
    // Returns a copy of the good file with the four bytes at the given offset replaced, lowest
    // byte first; the length stays the same.
    auto with32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // The pen record follows the 88-byte header.
    struct TCase {
        // A record begins with its type and then its size, four bytes each. Offsets 0 and 4
        // therefore change the header's type and size, and 88 and 92 those of the pen record.
        // Cutting 20 bytes off the end removes exactly the end record.
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"cut short", good.substr(0, 120)},
        {"no end record", good.substr(0, good.size() - 20)},
        {"record size 6", with32(92, 6)},
        {"record size not a multiple of 4", with32(92, 30)},
        {"record past the end", with32(92, 0x7FFFFFF0)},
        {"header size too small", with32(4, 40)},
        {"a second header", with32(88, 1)},
        {"no header record", with32(0, 2)},
        // 100 by 50 at 96 per inch
        {"placeable metafile",
         std::string("\xd7\xcd\xc6\x9a\0\0\0\0\0\0\x64\0\x32\0\x60\0", 16) + std::string(16, '\0')},
    };
    for (const TCase& c : cases) {
        TPicture pic;
        // Damage does not make loading fail; it shows only when the picture is drawn.
        ASSERT_TRUE(pic.LoadFromBytes(c.Bytes)) << c.Name;
        EXPECT_TRUE(pic.CanDraw()) << c.Name;
        EXPECT_EQ(pic.Bytes(), c.Bytes) << c.Name;
        TBitmap b(120, 70);
        b.Canvas().Draw(pic, 10, 10, 110, 60);
        b.Canvas().Draw(pic, 10, 10, 110, 60);  // a failed conversion is not retried into a crash
        // Points on all four sides of the target, whose last column is 109 and last row 59. They
        // must carry the outline while the middle stays white.
        for (auto [x, y] : {std::pair{10, 10}, {60, 10}, {10, 35}, {109, 35}, {60, 59}})
            EXPECT_NE(b.Pixel(x, y), kWhite) << c.Name << " " << x << "," << y;
        EXPECT_EQ(b.Pixel(60, 35), kWhite) << c.Name;
        EXPECT_EQ(b.Pixel(5, 5), kWhite) << c.Name;
    }
    // Too short to be taken for a metafile at all.
    TPicture pic;
    // The 120-byte cut above still counted as a metafile; 99 bytes do not.
    pic.LoadFromBytes(good.substr(0, 99));
    EXPECT_NE(pic.Format(), TPictureFormat::pfEnhMetafile);
}

TEST(EnhancedMetafile, RecordStreamCheck) {
    const std::string good = TEmfWriter().LineTo(1, 1).Bytes();
    // For a sound file the result is the length up to and including the end record.
    EXPECT_EQ(EmfRecordsLength(good), good.size());
    // Bytes after the end record are left out of what is converted.
    EXPECT_EQ(EmfRecordsLength(good + std::string(12, '\x7f')), good.size());
    // One byte less than the header gives 0.
    EXPECT_EQ(EmfRecordsLength(good.substr(0, 87)), 0u);
    EXPECT_FALSE(EmfToSvg(good).empty());
    // With its end record damaged the file yields no SVG at all, not a partial one.
    EXPECT_TRUE(EmfToSvg(good.substr(0, good.size() - 4)).empty());
}

TEST(EnhancedMetafile, AnEmptyDrawingDrawsNothing) {
    TBitmap b(100, 50);
    b.Canvas().Draw(*Loaded(TEmfWriter().Bytes()), 0, 0, 100, 50);
    // Three of these points lie on the top and left edges, where a broken file would show its
    // outline; a valid file without drawing records must leave them white.
    for (auto [x, y] : {std::pair{0, 0}, {50, 0}, {0, 25}, {50, 25}}) EXPECT_EQ(b.Pixel(x, y), kWhite) << x << "," << y;
}

TEST(EnhancedMetafile, StoredFormKeepsTheBytes) {
    const std::string emf = LineEmf();
    const auto pic = Loaded(emf);
    TMemoryStream once;
    WriteBinaryProperties(*pic, once);
    TPicture back;
    // Writing leaves the stream at its end, so it is rewound before reading.
    once.Seek(0, TSeekOrigin::soBeginning);
    TBinaryReader reader(once);
    ReadBinaryProperty(back, reader);
    EXPECT_EQ(back.Format(), TPictureFormat::pfEnhMetafile);
    EXPECT_EQ(back.Bytes(), emf);
    EXPECT_EQ(back.Width(), 100);
    TMemoryStream twice;
    WriteBinaryProperties(back, twice);
    // Storing what was read gives identical bytes, so repeated saving does not alter the file.
    EXPECT_EQ(twice.Data(), once.Data());
    // What a prepared report's picture cache keeps and gives back.
    EXPECT_EQ(Loaded(back.Bytes())->Bytes(), emf);
}

TEST(EnhancedMetafile, StaysVectorsInPdf) {
    const std::string path = testing::TempDir() + "qrep_emf.pdf";
    {
        // The document is destroyed at the end of the block, before the file is read.
        TPdfDocument pdf(path, 60, 40);
        pdf.Canvas().Draw(*Loaded(LineEmf()), 10, 10, 210, 110);
    }
    const std::string bytes = ReadFileBytes(path);
    // An image object would mean the line had been turned into pixels.
    EXPECT_EQ(bytes.find("/Subtype /Image"), std::string::npos);
    // A non-zero result means the tool was not found. The check above has already run, so skipping
    // loses only the look at the page; the file is removed first because the skip leaves the test.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
        std::remove(path.c_str());
        GTEST_SKIP() << "pdftoppm is not installed: the drawing is not looked at";
    }
    const std::string png = testing::TempDir() + "qrep_emf_page";
    // At 96 per inch the rendered pixels match the canvas units used for drawing, and -singlefile
    // keeps a page number out of the output name.
    ASSERT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + path + "' '" + png + "'").c_str()), 0);
    TPicture page;
    ASSERT_TRUE(page.LoadFromFile(png + ".png"));
    TBitmap b(page.Width(), page.Height());
    b.Canvas().Draw(page, 0, 0, page.Width(), page.Height(), false);
    // The line's middle: 10 + 50 * 2 = 110 across and 10 + 25 * 2 = 60 down.
    EXPECT_TRUE(Dark(b.Pixel(110, 60)));
    EXPECT_EQ(b.Pixel(110, 30), kWhite);
    std::remove(path.c_str());
    std::remove((png + ".png").c_str());
}

}  // namespace
