// Checks of the tree, page, band and view rules that the other model tests
// leave out: style names, owners, fonts, highlights and page setters.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_frame.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

class ModelAuditTest : public BandTest {};

TEST_F(ModelAuditTest, StyleNamesAreUniqueAndFirstFree) {
    TfrxStyles* styles = Report.Styles();
    TfrxStyleItem* a = styles->Add();
    TfrxStyleItem* b = styles->Add();
    EXPECT_EQ(a->Name(), "Style1");
    EXPECT_EQ(b->Name(), "Style2");
    a->SetName("Red");
    // Renaming the first style freed its number, so the new one fills the gap instead of becoming
    // Style3.
    EXPECT_EQ(styles->Add()->Name(), "Style1");
    try {
        // Names are compared without regard to case, so rED collides with Red. The refused name
        // leaves the old one in place.
        b->SetName("rED");
        FAIL() << "no error";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "Duplicate name");
    }
    EXPECT_EQ(b->Name(), "Style2");
    b->SetName("STYLE2");  // its own name in other case
    EXPECT_EQ(b->Name(), "STYLE2");
    EXPECT_EQ(styles->Find("red"), a);
    EXPECT_EQ(styles->Find("Blue"), nullptr);
    // The list keeps the order of creation, not of the alphabet: Style1 was added last and comes
    // after STYLE2.
    const std::vector<AnsiString> names = styles->GetList();
    EXPECT_EQ(names, (std::vector<AnsiString>{"Red", "STYLE2", "Style1"}));
}

TEST_F(ModelAuditTest, ApplyingStylesTakesColourFontAndFrameOrForgetsTheName) {
    TfrxStyleItem* red = Report.Styles()->Add();
    red->SetName("Red");
    red->Color = 255;
    red->Font.SetSize(14);
    red->Frame->Typ = 15;
    auto* known = Add<TfrxMemoView>(Band, "Known");
    auto* unknown = Add<TfrxMemoView>(Band, "Unknown");
    auto* plain = Add<TfrxMemoView>(Band, "Plain");
    // The style is found in spite of the different case, and its colour, font and frame are copied
    // at once.
    known->SetStyle("RED");
    EXPECT_EQ(known->Color, 255);
    EXPECT_EQ(known->GetFont().Size(), 14);
    EXPECT_EQ(known->Frame()->Typ, 15);
    unknown->SetStyle("Blue");  // no such style: the name is kept until applied
    EXPECT_EQ(unknown->Style(), "Blue");
    EXPECT_EQ(unknown->Color, clNone);
    // The views hold copies of the style's settings, so the later change is brought to them by
    // Apply. The same call clears the name that matches no style.
    red->Color = 65280;
    Report.Styles()->Apply();
    EXPECT_EQ(known->Color, 65280);
    EXPECT_EQ(unknown->Style(), "");
    // A view without a style name is left as it was.
    EXPECT_EQ(plain->Color, clNone);
}

TEST_F(ModelAuditTest, OwnersAndParents) {
    // An object made with a component of the tree as owner hangs below it
    // and belongs to its report.
    auto* memo = TfrxComponent::Create<TfrxMemoView>(Band);
    EXPECT_EQ(memo->Parent(), Band);
    EXPECT_EQ(memo->Owner(), &Report);
    EXPECT_EQ(memo->Report(), &Report);
    EXPECT_EQ(memo->Page(), Page);
    // Without a report the parent itself holds the object, so that it
    // still goes with its parent.
    TfrxReportPage loose;
    auto* band = TfrxComponent::Create<TfrxMasterData>(&loose);
    EXPECT_EQ(band->Parent(), &loose);
    EXPECT_EQ(band->Report(), nullptr);
    EXPECT_EQ(band->Owner(), &loose);
    EXPECT_EQ(band->Page(), &loose);
    // Without a report, unique names look at the parent's descendants.
    auto* m1 = TfrxComponent::Create<TfrxMemoView>(band);
    m1->CreateUniqueName();
    auto* m2 = TfrxComponent::Create<TfrxMemoView>(band);
    m2->CreateUniqueName();
    EXPECT_EQ(m1->Name(), "Memo1");
    EXPECT_EQ(m2->Name(), "Memo2");
    // Any other owner is kept, and there is no parent.
    TComponent other;
    auto* free = TfrxComponent::Create<TfrxMemoView>(&other);
    EXPECT_EQ(free->Parent(), nullptr);
    EXPECT_EQ(free->Owner(), &other);
}

TEST_F(ModelAuditTest, FontChangesAreTheObjectsOwnAndReachFollowingChildren) {
    auto* follower = Add<TfrxMemoView>(Band, "Follower");
    auto* own = Add<TfrxMemoView>(Band, "Own");
    TGraphicFont f;
    f.SetName("Courier New");
    // Giving the memo a font of its own ends its link to the band's font, and the font then has to
    // be saved with it.
    own->SetFont(&f);
    EXPECT_FALSE(own->ParentFont());
    EXPECT_TRUE(own->IsFontStored());
    EXPECT_TRUE(Band->ParentFont());
    // Editing the font in place, without SetFont, must also count as a change: it ends the band's
    // own following and goes on to the children that still follow.
    Band->Font()->SetSize(20);
    EXPECT_FALSE(Band->ParentFont());
    EXPECT_EQ(follower->GetFont().Size(), 20);
    EXPECT_TRUE(follower->ParentFont());
    // A followed font is not saved with the object, as it comes from the parent.
    EXPECT_FALSE(follower->IsFontStored());
    // The band's size 20 passed this memo by; it keeps the 10 that came with its own font.
    EXPECT_EQ(own->GetFont().Size(), 10);
    EXPECT_EQ(own->GetFont().Name(), "Courier New");
    // A whole font set on the band reaches its followers as well.
    TGraphicFont times;
    times.SetName("Times New Roman");
    times.SetSize(9);
    Band->SetFont(&times);
    EXPECT_EQ(follower->GetFont().Name(), "Times New Roman");
    EXPECT_EQ(follower->GetFont().Size(), 9);
    EXPECT_EQ(own->GetFont().Name(), "Courier New");
    // Taking the parent's font again follows it at once.
    own->SetParentFont(true);
    EXPECT_EQ(own->GetFont().Name(), "Times New Roman");
}

TEST_F(ModelAuditTest, HighlightIsStoredOnlyWithACondition) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    const TfrxHighlight* h = memo->Highlight();
    EXPECT_FALSE(h->Active);
    EXPECT_EQ(h->Color, clNone);
    EXPECT_EQ(h->Font.Name(), "Arial");
    EXPECT_EQ(h->Font.Size(), 10);
    EXPECT_EQ(h->Font.Color(), 0x0000FF);  // red
    // Blanks and tabs alone count as no condition, while " a " has something left between its
    // blanks.
    const std::pair<const char*, bool> conditions[] = {{"", false}, {"   ", false}, {"\t ", false}, {" a ", true}};
    for (auto [cond, stored] : conditions) {
        memo->Highlight()->Condition = cond;
        EXPECT_EQ(memo->IsHighlightStored(), stored) << '"' << cond << '"';
        // The written attributes must agree with IsHighlightStored, so saving is looked at as well
        // as the flag.
        EXPECT_EQ(Attrs(memo).find("Highlight.") != std::string::npos, stored) << '"' << cond << '"';
    }
}

TEST_F(ModelAuditTest, PageSettersThatChangeNothing) {
    // Two different margins, neither of them repeated on the other side, so that a rotation by
    // mistake would show in the checks.
    Page->LeftMargin = 5;
    Page->TopMargin = 7;
    Page->SetOrientation(poPortrait);  // unchanged: no swap, no rotation
    EXPECT_EQ(Page->PaperWidth(), 210);
    EXPECT_EQ(Page->LeftMargin, 5);
    EXPECT_EQ(Page->TopMargin, 7);
    Page->SetColumns(2);
    EXPECT_EQ(Page->ColumnPositions()->Count(), 2);
    // Setting zero columns empties the position list, which had two entries.
    Page->SetColumns(0);
    EXPECT_EQ(Page->ColumnPositions()->Count(), 0);
    Page->SetPaperSize(100);  // a code the paper list does not know keeps the size
    EXPECT_EQ(Page->PaperSize(), 100);
    EXPECT_EQ(Page->PaperWidth(), 210);
    // 210 mm times 3.77953 is 793.70, rounded to 794 pixels.
    EXPECT_EQ(Page->Width(), std::round(210 * 3.77953));
}

TEST_F(ModelAuditTest, OptionDefaultsAndSwitches) {
    TfrxEngineOptions* e = Report.EngineOptions();
    // Rethrowing counts as not silent. The Boolean property cannot express it: writing false gives
    // message boxes, so reading the property and writing it back would lose this mode.
    e->NewSilentMode = simReThrow;
    EXPECT_FALSE(e->SilentMode());
    e->SetSilentMode(false);
    EXPECT_EQ(e->NewSilentMode, simMessageBoxes);
    e->SetSilentMode(true);
    EXPECT_EQ(e->NewSilentMode, simSilent);
    EXPECT_TRUE(e->SilentMode());
    TfrxPrintOptions* p = Report.PrintOptions();
    EXPECT_EQ(p->Printer, "Default");
    p->SetPrinter("Laser");
    // An empty printer name falls back to Default instead of being kept.
    p->SetPrinter("");
    EXPECT_EQ(p->Printer, "Default");
    EXPECT_EQ(Report.PreviewOptions()->Buttons, 4095);
    // The given text is ignored, and the version read back stays 4.12.
    Report.SetVersion("5.0");
    EXPECT_EQ(Report.Version(), "4.12");
}

TEST_F(ModelAuditTest, PageKindsAtCreation) {
    auto* data = Add<TfrxDataPage>(&Report, "Data");
    EXPECT_EQ(data->Width(), 1000);
    EXPECT_EQ(data->Height(), 1000);
    auto* dialog = Add<TfrxDialogPage>(&Report, "Dialog1");
    EXPECT_EQ(dialog->Color, clBtnFace);
    EXPECT_EQ(Band->Restrictions(), 0);
    EXPECT_FALSE(Band->Vertical);
    EXPECT_TRUE(Band->Visible());
    EXPECT_TRUE(Band->ParentFont());
}

TEST_F(ModelAuditTest, AnAbsoluteParentReportIsSavedRelativeToTheFile) {
    const std::string dir = testing::TempDir() + "qrep_model_audit_parent/";
    std::filesystem::create_directories(dir + "sub");
    {
        TfrxReport parent;
        Add<TfrxReportPage>(&parent, "Page1");
        parent.SaveToFile(dir + "parent.fr3");
    }
    TfrxReport child;
    // Silent mode is set before the parent is named, so failures are looked up in Errors() and
    // cannot stop the test with a message box.
    child.EngineOptions()->NewSilentMode = simSilent;
    child.SetParentReport(dir + "parent.fr3");
    ASSERT_TRUE(child.Errors().empty()) << testing::PrintToString(child.Errors());
    // The parent lies one folder above the child, so dir/parent.fr3 becomes ../parent.fr3. Saving
    // changes the property in memory too, not just the text in the file.
    child.SaveToFile(dir + "sub/child.fr3");
    EXPECT_EQ(child.ParentReport(), "../parent.fr3");
    EXPECT_NE(ReadFileBytes(dir + "sub/child.fr3").find("ParentReport=\"../parent.fr3\""), std::string::npos);
    TfrxReport back;
    back.EngineOptions()->NewSilentMode = simSilent;
    // The relative path leads to the parent only when it is taken from the folder of child.fr3, so
    // this load checks the reading side of the same rule.
    ASSERT_TRUE(back.LoadFromFile(dir + "sub/child.fr3"));
    EXPECT_TRUE(back.Errors().empty()) << testing::PrintToString(back.Errors());
    ASSERT_NE(back.FindObject("Page1"), nullptr);
    // The page comes from the parent report, as the child's own file was saved without adding one.
    EXPECT_TRUE(back.FindObject("Page1")->IsInherited());
}

TEST_F(ModelAuditTest, SubreportShowsItsNameInsideItsFrame) {
    auto* sub = Add<TfrxSubreport>(Band, "Sub");
    // The box runs from 10 to 90 across and from 10 to 40 down; the frame pixels checked are on
    // its left and right edges.
    sub->SetBounds(10, 10, 80, 30);
    TBitmap b(120, 60);
    sub->Paint(b.Canvas(), 1, 1, 0, 0);
    EXPECT_EQ(b.Pixel(80, 35), clSilver);  // fill, clear of the text
    EXPECT_EQ(b.Pixel(10, 20), clBlack);   // frame
    EXPECT_EQ(b.Pixel(90, 20), clBlack);
    int ink = 0, before = 0;
    // The scan stays inside the frame. A pixel that is not silver counts as text, and one in the
    // first row or column inside the frame would mean that the text starts too early.
    for (int y = 11; y < 39; ++y)
        for (int x = 11; x < 89; ++x) {
            const TColor c = b.Pixel(x, y);
            if (c == clSilver) continue;
            if (x < 12 || y < 12) ++before;  // the text starts at X + 2, Y + 2
            else ++ink;
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(before, 0);
}

// A dataset with nothing but a user name is enough, since the designer shows the name of the field
// and reads no rows.
class TAuditSource : public TfrxDataSet {};

// Compares over the size of the first bitmap, so the second must be at least as large.
bool SamePixels(TBitmap& a, TBitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

TEST_F(ModelAuditTest, ADataBoundMemoShowsItsFieldInTheDesigner) {
    TComponent window;
    auto* ds = TfrxComponent::Create<TAuditSource>(&window);
    ds->SetUserName("Dset_a");
    auto* bound = Add<TfrxMemoView>(Band, "Bound");
    bound->SetBounds(0, 0, 150, 30);
    bound->SetDataSet(ds);
    bound->DataField = "Name";
    bound->SetText(u"own text");
    auto* literal = Add<TfrxMemoView>(Band, "Literal");
    literal->SetBounds(0, 0, 150, 30);
    // This is the text expected of the bound memo: the dataset's user name and the quoted field
    // name in brackets. Painting both memos and comparing the bitmaps avoids fixed pixel values.
    literal->SetText(u"[Dset_a.\"Name\"]");
    auto* own = Add<TfrxMemoView>(Band, "Own");
    own->SetBounds(0, 0, 150, 30);
    own->SetText(u"own text");
    for (TfrxComponent* c : {static_cast<TfrxComponent*>(bound), static_cast<TfrxComponent*>(literal)})
        c->SetIsDesigning(true);
    TBitmap a(160, 40), b(160, 40), c(160, 40);
    bound->Paint(a.Canvas(), 1, 1, 0, 0);
    literal->Paint(b.Canvas(), 1, 1, 0, 0);
    EXPECT_TRUE(SamePixels(a, b));
    // Outside the designer it paints its own text.
    bound->SetIsDesigning(false);
    TBitmap d(160, 40);
    bound->Paint(d.Canvas(), 1, 1, 0, 0);
    own->Paint(c.Canvas(), 1, 1, 0, 0);
    EXPECT_TRUE(SamePixels(d, c));
    // The designer's picture has to differ from the printed one; otherwise blank bitmaps would
    // pass the equality checks too.
    EXPECT_FALSE(SamePixels(d, a));
    // The dataset goes away with the local window, before the fixture's report, so the memo must
    // not keep its pointer.
    bound->SetDataSet(nullptr);
}

// One band layout: the views in order of creation, each with its position and alignment before the
// call and the left edge and width wanted after it.
struct TAlignCase {
    const char* Title;
    struct V {
        Extended Left, Top, Width;
        TfrxAlign Align;
        Extended WantLeft, WantWidth;
    };
    std::vector<V> Views;
};

TEST_F(ModelAuditTest, AlignmentOrderAndNeighbours) {
    // The band is 200 wide. In "right stack" the view further right goes first, to 200 - 20 = 180,
    // and the other ends against it at 180 - 30 = 150. In "width skips" the second view moves from
    // 20 to 60; the width view starts at 60 after the first one and takes 200 - 60 = 140.
    const TAlignCase cases[] = {
        // Negative positions sort by their text key: -1 comes before -50.
        {"negative", {{-1, 0, 30, baLeft, 0, 30}, {-50, 5, 20, baLeft, 30, 20}}},
        // Touching is no overlap: both go to the left edge.
        {"touching", {{10, 0, 20, baLeft, 0, 20}, {50, 20, 20, baLeft, 0, 20}}},
        {"right stack", {{10, 0, 30, baRight, 150, 30}, {100, 0, 20, baRight, 180, 20}}},
        // A neighbour already moved past the width view does not count.
        {"width skips", {{0, 0, 60, baLeft, 0, 60}, {20, 0, 30, baLeft, 60, 30}, {50, 0, 10, baWidth, 60, 140}}},
    };
    for (const TAlignCase& c : cases) {
        TfrxMasterData* band = Add<TfrxMasterData>(Page, "AlignBand");
        band->SetBounds(0, 200, 200, 40);
        std::vector<TfrxMemoView*> views;
        for (const auto& v : c.Views) {
            auto* m = TfrxComponent::Create<TfrxMemoView>(band);
            // The fixed height of 20 decides which views are neighbours: tops 0 and 20 just touch,
            // tops 0 and 5 overlap.
            m->SetBounds(v.Left, v.Top, v.Width, 20);
            m->Align = v.Align;
            views.push_back(m);
        }
        band->AlignChildren();
        for (size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(views[i]->Left(), c.Views[i].WantLeft) << c.Title << " " << i;
            EXPECT_EQ(views[i]->Width(), c.Views[i].WantWidth) << c.Title << " " << i;
        }
        // Freed so that the next case starts with an empty band and the name AlignBand is not
        // taken.
        band->Free();
    }
}

}  // namespace
