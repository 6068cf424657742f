// Picture objects holding enhanced metafiles: painted, and stored in
// templates and prepared reports with their bytes unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"
#include "tests/support/emf_writer.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;

// All three colour bytes must be below 128, so 0x404040 counts as dark and the line need not be
// pure black, while 0x0000FF, with one full byte, does not.
bool Dark(TColor c) { return (c & 0xFF) < 128 && (c >> 8 & 0xFF) < 128 && (c >> 16 & 0xFF) < 128; }

class PictureMetafileTest : public BandTest {
protected:
    // A black line 3 wide across the middle of a 100 by 50 picture.
    const std::string Emf = TEmfWriter().Pen(3, 0).MoveTo(10, 25).LineTo(90, 25).Bytes();
    TfrxPictureView* Pic = nullptr;

    void SetUp() override {
        BandTest::SetUp();
        Band->SetBounds(0, 0, 400, 120);
        Pic = Add<TfrxPictureView>(Band, "Picture1");
        Pic->SetBounds(0, 0, 200, 100);
        ASSERT_TRUE(Pic->Picture()->LoadFromBytes(Emf));
    }
    // Returns the first picture in AllObjects order, or nullptr when the tree holds none; one is
    // enough here, since the fixture adds a single picture.
    static TfrxPictureView* PictureOf(TfrxComponent* root) {
        for (TfrxComponent* c : root->AllObjects())
            if (auto* p = dynamic_cast<TfrxPictureView*>(c)) return p;
        return nullptr;
    }
};

TEST_F(PictureMetafileTest, PaintsTheDrawingScaledIntoTheObject) {
    TBitmap b(220, 120);
    Pic->Paint(b.Canvas(), 1, 1, 10, 10);
    // Kept in proportion, twice its size: the line at y 60 from x 30 to 190.
    EXPECT_TRUE(Dark(b.Pixel(110, 60)));
    EXPECT_TRUE(Dark(b.Pixel(40, 60)));
    EXPECT_EQ(b.Pixel(110, 40), kWhite);
    // x 200 is inside the object, which spans 10 to 210, but past the line's end at 190, so a
    // drawing stretched too wide would fail here.
    EXPECT_EQ(b.Pixel(200, 60), kWhite);

    // Broken records: the picture's place shows as an empty frame.
    std::string broken = Emf;
    // A metafile record opens with a 4-byte type and a 4-byte size, so a size of 6 cannot even
    // cover those 8 bytes. LoadFromBytes still accepts the data; the damage shows in Paint.
    broken[92] = 6;  // the first record's size
    ASSERT_TRUE(Pic->Picture()->LoadFromBytes(broken));
    TBitmap f(220, 120);
    Pic->Paint(f.Canvas(), 1, 1, 10, 10);
    EXPECT_NE(f.Pixel(10, 60), kWhite);
    EXPECT_EQ(f.Pixel(110, 60), kWhite);
}

TEST_F(PictureMetafileTest, TemplatesKeepTheBytes) {
    Pic->SetAutoSize(true);
    EXPECT_EQ(Pic->Width(), 100);
    EXPECT_EQ(Pic->Height(), 50);
    const std::string once = Save(Report);
    auto loaded = Load(once);
    ASSERT_TRUE(loaded->Errors().empty());
    TfrxPictureView* back = PictureOf(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Picture()->Format(), TPictureFormat::pfEnhMetafile);
    EXPECT_EQ(back->Picture()->Bytes(), Emf);
    // Loading adds the data page; the picture's attribute stays as it was.
    const auto propData = [](const std::string& xml) {
        // The search text is 18 characters long, so at + 18 is the first character of the value
        // and the next quote ends it. A missing attribute gives an empty string, hence the
        // separate check below that the first result is not empty: two missing ones would compare
        // equal.
        const size_t at = xml.find("Picture.PropData=\"");
        return at == std::string::npos ? std::string() : xml.substr(at, xml.find('"', at + 18) - at);
    };
    const std::string twice = Save(*loaded);
    EXPECT_FALSE(propData(once).empty());
    EXPECT_EQ(propData(twice), propData(once));
    // The first save lacks the data page that loading adds, so the output is expected to repeat
    // exactly from the second save on.
    EXPECT_EQ(Save(*Load(twice)), twice);
}

TEST_F(PictureMetafileTest, PreparedReportsKeepTheBytes) {
    Page->SetDefaults();
    TfrxPreviewPages p(&Report);
    p.RegisterSourcePage(Page);
    p.NewPreparedPage(Page);
    p.AddBand(Band);
    p.EndPreparation();
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qrep_emf_" + std::to_string(::getpid()) + ".fp3")).string();
    p.WriteToFile(file);
    TfrxReport other;
    TfrxPreviewPages q(&other);
    ASSERT_TRUE(q.ReadFromFile(file));
    // Removed before the asserts below, which can leave the test early.
    std::remove(file.c_str());
    ASSERT_EQ(q.PictureCache()->Count(), 1);
    EXPECT_EQ(q.PictureCache()->Bytes(1), Emf);

    auto [w, h] = q.PageSize(0);
    TBitmap before(w, h), after(w, h);
    p.DrawPageTo(0, before.Canvas(), 1, 1, 0, 0);
    q.DrawPageTo(0, after.Canvas(), 1, 1, 0, 0);
    int dark = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(before.Pixel(x, y), after.Pixel(x, y)) << x << "," << y;
            dark += Dark(after.Pixel(x, y));
        }
    // Two blank pages would also match pixel for pixel, so this count proves that something was
    // drawn.
    EXPECT_GT(dark, 100);  // the line, 160 long
}

}  // namespace
