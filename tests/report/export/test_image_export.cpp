// Prepared pages as pictures, one file a page.
#include <filesystem>

#include "platform/graphics/picture.h"

#include "report/export/frx_image_export.h"
#include "tests/report/export/export_fixture.h"

namespace {

using ImageExportTest = ExportTest;

// The picture a file holds, drawn on a bitmap of its size.
std::unique_ptr<TBitmap> ReadPicture(const std::string& name) {
    TPicture pic;
    // An ASSERT macro returns without a value and would not compile in a function with a result,
    // so a failed load is recorded here and the function goes on.
    EXPECT_TRUE(pic.LoadFromFile(name)) << name;
    auto b = std::make_unique<TBitmap>(pic.Width(), pic.Height());
    b->Canvas().Draw(pic, 0, 0, pic.Width(), pic.Height(), false);
    return b;
}

TEST_F(ImageExportTest, OneFileAPageAtTheResolution) {
    TfrxImageExport png(*Pages);
    png.Dpi = 48;
    png.PageNumbers = "1,4";
    const std::vector<std::string> names = png.Export(Folder / "page.png");
    ASSERT_EQ(names, (std::vector<std::string>{Folder / "page-1.png", Folder / "page-4.png"}));
    const auto a = ReadPicture(names[0]), b = ReadPicture(names[1]);
    // A4 (794 by 1123 units) at 48 dpi; landscape the other way round.
    EXPECT_EQ(a->Width(), 397);
    // Half of 96 units per inch: 794 / 2 = 397, and 1123 / 2 = 561.5, rounded up to 562.
    EXPECT_EQ(a->Height(), 562);
    EXPECT_EQ(b->Width(), 562);
    EXPECT_EQ(b->Height(), 397);
    EXPECT_FALSE(std::filesystem::exists(Folder / "page-2.png"));
}

TEST_F(ImageExportTest, PicturesShowTheirPages) {
    TfrxImageExport png(*Pages);
    png.PageNumbers = "1";
    const auto page = ReadPicture(png.Export(Folder / "p.png").at(0));
    // The logo's red left half, 600 units right of the 10 mm margins.
    EXPECT_EQ(page->Pixel(38 + 605, 38 + 10), TColor(0x0000FF));
    // Thirty units further right the page is white, so the red pixel above is not a fill that runs
    // on. Without a Dpi set, one unit is one pixel.
    EXPECT_EQ(page->Pixel(38 + 635, 38 + 10), TColor(0xFFFFFF));
}

TEST_F(ImageExportTest, NamesWithoutExtensionAndFailures) {
    EXPECT_EQ(frxPageFileName("out", 3), "out-3.png");
    // The dot in the folder name is not taken for the start of an extension, so ".png" is still
    // added.
    EXPECT_EQ(frxPageFileName("a.b/out", 2), "a.b/out-2.png");
    EXPECT_EQ(frxPageFileName("out.jpg", 1), "out-1.jpg");
    TfrxImageExport png(*Pages);
    // The report has four pages. A bad selection and a folder that does not exist raise different
    // exception types.
    png.PageNumbers = "9";
    EXPECT_THROW(png.Export(Folder / "x.png"), EfrxExportError);
    png.PageNumbers = "1";
    EXPECT_THROW(png.Export(Folder / "no/such/x.png"), EFCreateError);
}

TEST_F(ImageExportTest, TerminatedStopsAfterThePageBeingWritten) {
    TfrxImageExport png(*Pages);
    png.Dpi = 20;
    png.OnProgress = [&](int page, int, int) {
        // Page 2 is still written after the flag goes up, which makes two names. Unlike a stopped
        // PDF export, the pictures already written are kept and returned.
        if (page == 2) Report.Terminated = true;
    };
    EXPECT_EQ(png.Export(Folder / "t.png").size(), 2u);
    EXPECT_TRUE(png.Cancelled());
}

}  // namespace
