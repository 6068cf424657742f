/*
 * These tests check the component tree of a report: how objects are created under a parent, found
 * and named, and what they take from that parent. Most start from the report, page and band that
 * the base fixture supplies and hang memos or further pages on them. Several then free or clear
 * part of the tree and read what the survivors still point to. Since the tree owns its objects,
 * the raw pointers kept by a test are good only until their object, or something above it, is
 * freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/exception.h"
#include "report/model/frx_band.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_page.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

class ComponentTest : public BandTest {};

TEST_F(ComponentTest, FindObjectIgnoresCase) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    EXPECT_EQ(Report.FindObject("memo1"), memo);
    EXPECT_EQ(Report.FindObject("MEMO1"), memo);
    EXPECT_EQ(Report.FindObject("Memo2"), nullptr);
    EXPECT_EQ(memo->Page(), Page);
    EXPECT_EQ(memo->Report(), &Report);
}

TEST_F(ComponentTest, ObjectsMadeOnOneThreadGoOnAnother) {
    // Reports of every object size made on a thread that then ends, freed
    // here, and made again: the memory passes between threads unharmed.
    auto fill = [](TfrxReport& r, int n) {
        auto* page = TfrxComponent::Create<TfrxReportPage>(&r);
        auto* band = TfrxComponent::Create<TfrxMasterData>(page);
        for (int i = 0; i < n; ++i) {
            TfrxComponent::Create<TfrxMemoView>(band)->SetText(u"text");
            TfrxComponent::Create<TfrxLineView>(band);
            TfrxComponent::Create<TfrxShapeView>(band)->SetLeft(i);
        }
    };
    // Declared outside the thread so that the four reports outlive it. The join below comes before
    // the first read, so the vector needs no lock.
    std::vector<std::unique_ptr<TfrxReport>> made;
    for (int round = 0; round < 3; ++round) {
        std::thread t([&] {
            for (int k = 0; k < 4; ++k) {
                made.push_back(std::make_unique<TfrxReport>());
                fill(*made.back(), 300);
            }
            TfrxReport local;  // freed on its own thread, as the thread ends
            fill(local, 300);
        });
        t.join();
        // Each report holds one page and one band, plus three objects for each of the 300 steps: 2
        // + 900.
        for (auto& r : made) EXPECT_EQ(r->AllObjects().size(), 2u + 900u);
        // Frees on this thread what the ended thread allocated. The next report then asks for
        // objects of the same sizes again.
        made.clear();
        TfrxReport here;
        fill(here, 500);
        EXPECT_EQ(here.AllObjects().size(), 2u + 1500u);
    }
}

TEST_F(ComponentTest, UniqueNamesTakeTheFirstFreeNumber) {
    auto* a = TfrxComponent::Create<TfrxMemoView>(Band);
    a->CreateUniqueName();
    auto* b = TfrxComponent::Create<TfrxMemoView>(Band);
    b->CreateUniqueName();
    EXPECT_EQ(a->Name(), "Memo1");
    EXPECT_EQ(b->Name(), "Memo2");
    // Freeing the first memo gives its number back, so the third memo becomes Memo1 and not Memo3.
    a->Free();
    auto* c = TfrxComponent::Create<TfrxMemoView>(Band);
    c->CreateUniqueName();
    EXPECT_EQ(c->Name(), "Memo1");
    auto* page = TfrxComponent::Create<TfrxReportPage>(&Report);
    page->CreateUniqueName();
    EXPECT_EQ(page->Name(), "Page2");
    // The base name is not a plain cut of the class name: TfrxReportTitle keeps its whole middle
    // part, TfrxShapeView loses "View", and the TfrxReportPage above is numbered as "Page".
    auto* title = TfrxComponent::Create<TfrxReportTitle>(Page);
    EXPECT_EQ(title->BaseName(), "ReportTitle");
    EXPECT_EQ(TfrxComponent::Create<TfrxShapeView>(Band)->BaseName(), "Shape");
}

TEST_F(ComponentTest, RenamingRules) {
    auto* a = Add<TfrxMemoView>(Band, "Memo1");
    Add<TfrxMemoView>(Band, "Memo2");
    try {
        // The duplicate check ignores letter case, so "memo2" clashes with "Memo2". The check
        // comes before the change: the old name is still there after the exception.
        a->SetName("memo2");
        FAIL() << "no error";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "Duplicate name");
    }
    EXPECT_EQ(a->Name(), "Memo1");
    a->SetName("MEMO1");  // the same name in other letter case changes nothing
    EXPECT_EQ(a->Name(), "Memo1");
    // An inherited object refuses a new name even when that name is free.
    a->SetIsInherited(true);
    EXPECT_THROW(a->SetName("Other"), EComponentError);
}

TEST_F(ComponentTest, ParentFontFollowsTheParent) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    auto* own = Add<TfrxMemoView>(Band, "Memo2");
    // Changing the object's own font switches ParentFont off, which is why the band's later change
    // to size 14 passes this memo by and it stays at 10.
    own->Font()->SetName("Courier New");
    EXPECT_FALSE(own->ParentFont());
    Band->Font()->SetSize(14);
    EXPECT_FALSE(Band->ParentFont());
    EXPECT_EQ(memo->GetFont().Size(), 14);
    EXPECT_TRUE(memo->ParentFont());
    EXPECT_EQ(own->GetFont().Size(), 10);
    // Turning ParentFont on again gives up the own font as a whole: both the name and the size now
    // come from the band.
    own->SetParentFont(true);
    EXPECT_EQ(own->GetFont().Name(), "Arial");
    EXPECT_EQ(own->GetFont().Size(), 14);
    TGraphicFont f;
    f.SetColor(255);
    memo->SetFont(&f);
    EXPECT_FALSE(memo->ParentFont());
    EXPECT_EQ(memo->GetFont().Color(), 255);
}

TEST_F(ComponentTest, RestrictionsStopMovingAndSizingInTheDesigner) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    memo->SetBounds(1, 2, 3, 4);
    // The restriction constants are bit positions, so each is shifted into the mask before the two
    // are joined.
    memo->SetRestrictions((1 << rfDontMove) | (1 << rfDontSize));
    memo->SetBounds(10, 20, 30, 40);  // not designing: everything moves
    EXPECT_EQ(memo->Left(), 10);
    memo->SetIsDesigning(true);
    // With both bits set in design mode the call changes none of the four bounds, and no error is
    // raised.
    memo->SetBounds(1, 2, 3, 4);
    EXPECT_EQ(memo->Left(), 10);
    EXPECT_EQ(memo->Top(), 20);
    EXPECT_EQ(memo->Width(), 30);
    EXPECT_EQ(memo->Height(), 40);
}

TEST_F(ComponentTest, AbsolutePositionsSumUpTheTree) {
    Band->SetLeft(5);
    Band->SetTop(100);
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    memo->SetBounds(10, 20, 30, 40);
    // The memo's 10 and 20 are added to the band's 5 and 100, giving 15 and 120.
    EXPECT_EQ(memo->AbsLeft(), 15);
    EXPECT_EQ(memo->AbsTop(), 120);
    auto* dialog = Add<TfrxDialogPage>(&Report, "Dialog1");
    dialog->SetLeft(300);
    auto* button = TfrxComponent::Create<TfrxMemoView>(dialog);
    button->SetLeft(7);
    EXPECT_EQ(button->AbsLeft(), 7);  // a dialog page's own place does not count
}

TEST_F(ComponentTest, ClearKeepsInheritedObjects) {
    auto* kept = Add<TfrxMemoView>(Band, "Kept");
    Band->SetIsInherited(true);
    Page->SetIsInherited(true);
    auto* other = Add<TfrxReportPage>(&Report, "Page2");
    (void)other;
    // The qualified name runs the TfrxComponent version of Clear, whatever TfrxReport does in its
    // own. It works down through the objects it keeps: the inherited page and band stay, while
    // Page2 and the memo inside the kept band go. After this the pointers to those two must not be
    // followed.
    Report.TfrxComponent::Clear();
    ASSERT_EQ(Report.Children().size(), 1u);
    EXPECT_EQ(Report.FindObject("MasterData1"), Band);
    EXPECT_EQ(Report.FindObject("Kept"), nullptr);  // not inherited itself
    (void)kept;
}

TEST_F(ComponentTest, ReferencesForgetDeletedObjects) {
    auto* child = Add<TfrxChild>(Page, "Child1");
    Band->SetChild(child);
    auto* a = Add<TfrxMemoView>(Band, "Memo1");
    auto* b = Add<TfrxMemoView>(Band, "Memo2");
    a->SetFlowTo(b);
    auto* page2 = Add<TfrxReportPage>(&Report, "Page2");
    auto* sub = Add<TfrxSubreport>(Band, "Subreport1");
    sub->SetPage(page2);
    // Setting the page of a subreport also sets the link back from the page.
    EXPECT_EQ(page2->Subreport, sub);
    child->Free();
    b->Free();
    page2->Free();
    // The holders are still alive here, and each link was emptied when its target was freed, so no
    // holder is left with a dangling pointer.
    EXPECT_EQ(Band->Child(), nullptr);
    EXPECT_EQ(a->FlowTo(), nullptr);
    EXPECT_EQ(sub->Page(), nullptr);
}

class TTestSource : public TfrxDataSet {};

TEST_F(ComponentTest, DataSourceLinksFollowTheSource) {
    // The source is owned by a component outside the report, so its lifetime is not tied to the
    // report's tree.
    TComponent window;
    auto* ds = TfrxComponent::Create<TTestSource>(&window);
    ds->SetUserName("Dset_a");
    Report.AddDataset(ds);
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    // Linking by name looks the source up in the report's list without regard to case, so
    // AddDataset has to come first. While linked, the name reads as the source's own spelling.
    Band->SetDataSetName("dset_a");
    memo->SetDataSet(ds);
    Page->SetDataSet(ds);
    EXPECT_EQ(Band->DataSet(), ds);
    EXPECT_EQ(Band->DataSetName(), "Dset_a");
    EXPECT_EQ(Report.GetDataset("DSET_A"), ds);
    ds->SetUserName("Renamed");
    EXPECT_EQ(memo->DataSetName(), "Renamed");
    ds->Free();
    EXPECT_EQ(Band->DataSet(), nullptr);
    EXPECT_EQ(memo->DataSet(), nullptr);
    EXPECT_EQ(Page->DataSet(), nullptr);
    EXPECT_TRUE(Report.Datasets().empty());  // its entry goes with it
    EXPECT_EQ(Band->DataSetName(), "Dset_a");  // the name it was linked by
    EXPECT_EQ(memo->DataSetName(), "Dset_a");
}

TEST_F(ComponentTest, AssignCopiesPublishedValues) {
    auto* a = Add<TfrxMemoView>(Band, "Memo1");
    a->SetBounds(1, 2, 3, 4);
    a->HAlign = haRight;
    a->SetText(u"text");
    a->Frame()->Typ = 15;
    auto* b = Add<TfrxMemoView>(Band, "Memo2");
    b->Assign(a);
    // Assign leaves the name alone, since two objects of one report cannot share it.
    EXPECT_EQ(b->Name(), "Memo2");
    EXPECT_EQ(b->HAlign, haRight);
    EXPECT_EQ(b->Width(), 3);
    EXPECT_EQ(b->Frame()->Typ, 15);
    // Text reads back with a line end after its last line, though it was set without one.
    EXPECT_EQ(b->Text(), u"text\r\n");

    auto* copy = Add<TfrxMasterData>(Page, "MasterData2");
    Add<TfrxMemoView>(Band, "Memo3");
    auto* tmp = std::make_unique<TfrxReport>().release();  // a separate tree keeps names apart
    auto* band2 = TfrxComponent::Create<TfrxMasterData>(TfrxComponent::Create<TfrxReportPage>(tmp));
    // The band holds Memo1, Memo2 and Memo3 by now, hence three children in the copy.
    band2->AssignWithChildren(Band);
    EXPECT_EQ(band2->Children().size(), 3u);
    delete tmp;
    (void)copy;
}

TEST_F(ComponentTest, SettingAParentToADescendantIsRefused) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    // Either call would close a loop in the tree: the band lies under the page, and the memo would
    // be its own parent. The refused call leaves the old parent in place.
    EXPECT_THROW(Page->SetParent(Band), EComponentError);
    EXPECT_THROW(memo->SetParent(memo), EComponentError);
    EXPECT_EQ(Band->Parent(), Page);
}

}  // namespace
