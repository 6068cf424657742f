/*
 * Drives the report designer's drawing surface with synthetic mouse and key events, or with its
 * editing commands, then checks the report objects behind it. DesignSurfaceTest builds on
 * DesignerTest, whose Open() gives the window for the shared report, and turns page coordinates
 * into widget pixels so that expected positions can be worked out by hand. Tests usually open the
 * window, select, act, then read bounds, parents, names or the Modified flag. DesignPagesTest
 * swaps in a report with data and dialog pages. The last test stands apart from the fixtures and
 * paints the sample templates.
 */
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>

#include <fstream>
#include <set>

#include "platform/strings.h"
#include "report/model/frx_band.h"
#include "tests/ui/designer_fixture.h"
#include "ui/designer/designer_commands.h"

namespace {

// Narrows Extended so that EXPECT_DOUBLE_EQ compares two doubles; without the cast its overload
// would not fit a wider type.
double D(Extended v) { return static_cast<double>(v); }

class DesignSurfaceTest : public DesignerTest {
protected:
    // A missing name fails the test without stopping it, and null is still returned. Callers use
    // the result at once, so a renamed object in the template shows up as this message followed by
    // a crash.
    TfrxComponent* Obj(const char* Name) {
        TfrxComponent* c = report.FindObject(Name);
        EXPECT_NE(c, nullptr) << Name;
        return c;
    }
    // Takes page units and returns whole widget pixels at the surface's present zoom, so a point
    // has to be computed again after SetZoom. Pixel offsets added to the result equal page units
    // only at zoom 1.
    QPoint At(TfrxDesignSurface& s, double X, double Y) { return s.ToWidget(X, Y).toPoint(); }
    // Press, one move with the button held, release.
    void Drag(TfrxDesignSurface& s, QPoint From, QPoint To, Qt::KeyboardModifiers Mods = {}) {
        // Press and release go through QTest, but the move between them is sent by MoveTo, so that
        // the surface sees the left button as held.
        QTest::mousePress(&s, Qt::LeftButton, Mods, From);
        MoveTo(s, To, Mods);
        QTest::mouseRelease(&s, Qt::LeftButton, Mods, To);
    }
    void MoveTo(TfrxDesignSurface& s, QPoint To, Qt::KeyboardModifiers Mods = {}) {
        // A move has no button that caused it, hence NoButton, while LeftButton is given as the
        // state of held buttons; that second value is what makes the move a drag. sendEvent
        // delivers at once, so the surface has handled the move when this returns.
        QMouseEvent move(QEvent::MouseMove, QPointF(To), s.mapToGlobal(QPointF(To)), Qt::NoButton, Qt::LeftButton,
                         Mods);
        QApplication::sendEvent(&s, &move);
    }
    // Drops the order of selection, so tests compare only which objects are selected. Both
    // iterators must belong to one container, which requires Selection() to return a reference.
    std::set<TfrxComponent*> Selected(TfrxDesignerWindow& w) {
        return {w.Selection().begin(), w.Selection().end()};
    }
    // Searches depth first and compares the exact text, ampersands included. An entry is compared
    // before its submenu is entered, so a submenu's own title can match too. Returns null when
    // nothing matches.
    QAction* FindAction(QMenu* Menu, const QString& Text) {
        for (QAction* a : Menu->actions()) {
            if (a->text() == Text) return a;
            if (a->menu())
                if (QAction* inner = FindAction(a->menu(), Text)) return inner;
        }
        return nullptr;
    }
};

// Commands work in absolute page coordinates although an object's Top is stored relative to its
// band. For acBottom the reference ends at 68 + 20 = 88, so Field3 starts at 88 - 30 = 58 on the
// page, which is 58 - 112 = -54 in its band.
TEST_F(DesignSurfaceTest, AlignAndSizeToTheFirstSelected) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Header2 (page header at 68) is first: absolute 260, 68, 180 x 20.
    // Field3 sits in the master data band at 112.
    struct Case {
        TfrxAlignCommand Command;
        double Left, Top, Width, Height;  // Field3 afterwards, in its band
    };
    // The horizontal values need no band offset. acRight gives 260 + 180 - 100 = 340, and
    // acCentersHorizontally puts the middle at 350, so Left is 350 - 50 = 300. acCentersVertically
    // takes the middle 78, less 15 and less 112, giving -49.
    const Case cases[] = {
        {acLeft, 260, 0, 100, 30},       {acRight, 340, 0, 100, 30},
        {acTop, 440, -44, 100, 30},      {acBottom, 440, -54, 100, 30},
        {acCentersHorizontally, 300, 0, 100, 30}, {acCentersVertically, 440, -49, 100, 30},
        {acSameWidth, 440, 0, 180, 30},  {acSameHeight, 440, 0, 100, 20},
    };
    TfrxComponent* header2 = Obj("Header2");
    TfrxComponent* field3 = Obj("Field3");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Command));
        // Bounds are reset in each round because the previous command has changed them, and the
        // expected numbers all start from 440, 0, 100 x 30.
        field3->SetBounds(440, 0, 100, 30);
        // Order matters here: the first object in the list is the reference, the second is the one
        // that changes.
        w->SetSelection({header2, field3});
        EXPECT_TRUE(frxAlignSelection(*w, c.Command));
        EXPECT_DOUBLE_EQ(D(field3->Left()), c.Left);
        EXPECT_DOUBLE_EQ(D(field3->Top()), c.Top);
        EXPECT_DOUBLE_EQ(D(field3->Width()), c.Width);
        EXPECT_DOUBLE_EQ(D(field3->Height()), c.Height);
        // The reference never moves.
        EXPECT_DOUBLE_EQ(D(header2->Left()), 260);
        EXPECT_DOUBLE_EQ(D(header2->Width()), 180);
    }
    EXPECT_TRUE(w->Modified());

    // Restrictions: a fixed object keeps its place, a fixed size its size.
    field3->SetBounds(440, 0, 100, 30);
    // Restrictions are a bit mask indexed by the rf constants, so a constant has to be shifted
    // before it is stored.
    field3->SetRestrictions(1u << rfDontMove);
    w->SetSelection({header2, field3});
    // The command reports false when no object could be changed. Header2 is only the reference and
    // Field3 may not move, so nothing is left to do.
    EXPECT_FALSE(frxAlignSelection(*w, acLeft));
    EXPECT_DOUBLE_EQ(D(field3->Left()), 440);
    // A new width leaves the position alone, so an object that is only barred from moving still
    // takes it.
    EXPECT_TRUE(frxAlignSelection(*w, acSameWidth));
    // This replaces the whole mask, so moving is allowed again and only the size is fixed.
    field3->SetRestrictions(1u << rfDontSize);
    EXPECT_FALSE(frxAlignSelection(*w, acSameHeight));
    EXPECT_DOUBLE_EQ(D(field3->Height()), 30);
    field3->SetRestrictions(0);
    // One object has nothing to align to.
    w->SetSelection({field3});
    EXPECT_FALSE(frxAlignSelection(*w, acLeft));
}

// The outermost objects stay and the free room between them is shared out equally. Moved to 300,
// Header2 would end at 480 and overlap Header3 at 440; the command brings it back to 260, where it
// ends exactly at 440 and the gaps are zero.
TEST_F(DesignSurfaceTest, SpaceEvenlyKeepsTheOuterObjects) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* h1 = Obj("Header1");
    TfrxComponent* h2 = Obj("Header2");
    TfrxComponent* h3 = Obj("Header3");
    h2->SetLeft(300);
    // Selected in any order: they are taken from left to right.
    w->SetSelection({h3, h1, h2});
    EXPECT_TRUE(frxAlignSelection(*w, acSpaceHorizontally));
    EXPECT_DOUBLE_EQ(D(h1->Left()), 0);
    EXPECT_DOUBLE_EQ(D(h2->Left()), 260);
    EXPECT_DOUBLE_EQ(D(h3->Left()), 440);

    // New tops in the same left to right order give the vertical case uneven gaps: 0 to 20, 10 to
    // 30 and 60 to 80, so the first two overlap before the command runs.
    h1->SetTop(0);
    h2->SetTop(10);
    h3->SetTop(60);
    EXPECT_TRUE(frxAlignSelection(*w, acSpaceVertically));
    EXPECT_DOUBLE_EQ(D(h1->Top()), 0);
    EXPECT_DOUBLE_EQ(D(h2->Top()), 30);  // gaps of 10 between heights of 20
    EXPECT_DOUBLE_EQ(D(h3->Top()), 60);
    // With two objects both are outer ones, nothing lies between them to be moved, and the command
    // reports false.
    w->SetSelection({h1, h2});
    EXPECT_FALSE(frxAlignSelection(*w, acSpaceVertically));
}

// A drag that starts on bare paper draws a selection rectangle. Objects it touches are taken even
// when not enclosed, and bands are taken only when no object was touched.
TEST_F(DesignSurfaceTest, RubberBandSelectsTouchedObjectsElseBands) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxDesignSurface& s = *w->CurrentSurface();
    // From the paper between the title and the page header down into the
    // data band: across two bands, only the objects.
    Drag(s, At(s, 300, 50), At(s, 270, 120));
    // The drag runs leftwards, so the rectangle covers 270 to 300 across and 50 to 120 down. It
    // cuts Header2 (260 to 440, from 68) and Field2 (260 to 440, from 112) without enclosing
    // either, and the bands it crosses are left out.
    EXPECT_EQ(Selected(*w), (std::set<TfrxComponent*>{Obj("Header2"), Obj("Field2")}));

    // Only the strip of the title band below its memo: the band.
    Drag(s, At(s, 300, 50), At(s, 310, 44));
    EXPECT_EQ(Selected(*w), (std::set<TfrxComponent*>{Obj("ReportTitle1")}));

    // Shift adds to what is selected.
    w->Select(Obj("Field4"));
    Drag(s, At(s, 300, 50), At(s, 270, 120), Qt::ShiftModifier);
    EXPECT_EQ(Selected(*w), (std::set<TfrxComponent*>{Obj("Field4"), Obj("Header2"), Obj("Field2")}));

    // Nothing under it: nothing selected.
    Drag(s, At(s, 300, 50), At(s, 320, 60));
    // A rectangle that touches nothing also clears the previous selection, unlike the Shift drag
    // before it.
    EXPECT_TRUE(w->Selection().empty());
    // Selecting is not an edit, so after four drags the report still counts as unchanged.
    EXPECT_FALSE(w->Modified());
}

TEST_F(DesignSurfaceTest, SelectAllAndEscape) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxDesignSurface& s = *w->CurrentSurface();
    QTest::keyClick(&s, Qt::Key_A, Qt::ControlModifier);
    std::set<TfrxComponent*> views;
    // The expected set is built from the page itself. Only TfrxView objects count, which keeps the
    // bands out of what Ctrl+A selects.
    for (TfrxComponent* c : s.Page().AllObjects())
        if (dynamic_cast<TfrxView*>(c)) views.insert(c);
    // The fixed count keeps the comparison below from passing on two sets that are both empty or
    // both too small.
    EXPECT_EQ(views.size(), 10u);
    EXPECT_EQ(Selected(*w), views);
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_TRUE(w->Selection().empty());
}

// Handles are known by number: 2 is the lower right corner, 7 the middle of the left edge, 6 the
// middle of the bottom edge, and -1 means no handle at that point. Snapping moves the dragged edge
// to the grid, which has a step of 4 here, not the size itself.
TEST_F(DesignSurfaceTest, HandlesResizeSnappedWithinRestrictions) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxDesignSurface& s = *w->CurrentSurface();
    TfrxComponent* f = Obj("Field2");  // 260, 112 (band), 180 x 20
    w->Select(f);
    const QPoint corner = At(s, 440, 132);
    ASSERT_EQ(s.HandleAt(corner), 2);
    Drag(s, corner, corner + QPoint(21, 9));
    EXPECT_DOUBLE_EQ(D(f->Width()), 200);  // right edge 461, snapped to 460
    // The bottom edge goes from 132 to 141 and snaps to 140, leaving 140 - 112 = 28.
    EXPECT_DOUBLE_EQ(D(f->Height()), 28);
    EXPECT_DOUBLE_EQ(D(f->Left()), 260);
    EXPECT_TRUE(w->Modified());

    // The left edge dragged past the right one leaves a width of nothing.
    const QPoint left = At(s, 260, 112 + 14);
    // The height is now 28, so the middle of the left edge lies 14 below the band's top at 112.
    ASSERT_EQ(s.HandleAt(left), 7);
    Drag(s, left, left + QPoint(1000, 0));
    EXPECT_DOUBLE_EQ(D(f->Width()), 0);
    // The right edge at 460 is the fixed side: Left stops there instead of passing it, so the
    // width never turns negative.
    EXPECT_DOUBLE_EQ(D(f->Left()), 460);

    // Without snapping, the pixel the mouse reached.
    f->SetBounds(260, 0, 180, 20);
    // The flag is set directly on the window, not through its menu action, and the surfaces are
    // then asked to repaint. The old corner point can be used again because the bounds were put
    // back to 180 x 20.
    w->SnapToGrid = false;
    w->RepaintSurfaces();
    Drag(s, corner, corner + QPoint(21, 0));
    EXPECT_DOUBLE_EQ(D(f->Width()), 201);
    // Snapping is a setting of the window, so it is put back for the band steps further down.
    w->SnapToGrid = true;

    // A size that may not change has no handles to take.
    f->SetBounds(260, 0, 180, 20);
    f->SetRestrictions(1u << rfDontSize);
    // Field2 is still selected here, so the missing handle comes from the restriction and not from
    // a lost selection.
    EXPECT_EQ(s.HandleAt(corner), -1);
    f->SetRestrictions(0);
    // Bands change only their height, from the bottom.
    TfrxComponent* band = Obj("MasterData1");
    w->Select(band);
    // The lower right corner, where an ordinary object has handle 2, gives nothing on a band.
    EXPECT_EQ(s.HandleAt(At(s, 718.1107, 132)), -1);
    const QPoint bottom = At(s, 718.1107 / 2, 132);
    ASSERT_EQ(s.HandleAt(bottom), 6);
    Drag(s, bottom, bottom + QPoint(0, 16));
    EXPECT_DOUBLE_EQ(D(band->Height()), 36);
    EXPECT_DOUBLE_EQ(D(band->Width()), 718.1107);
}

// Top is relative to the parent band, so changing the parent means recalculating Top for the
// object to stay where it was dropped on the page.
TEST_F(DesignSurfaceTest, DroppedIntoAnotherBandKeepsItsPlace) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxDesignSurface& s = *w->CurrentSurface();
    TfrxComponent* f = Obj("Field2");
    TfrxComponent* header = Obj("PageHeader1");
    const QPoint start = At(s, 300, 120);
    QTest::mousePress(&s, Qt::LeftButton, {}, start);
    const QPoint to = At(s, 300, 89);  // the page header's empty strip
    MoveTo(s, to);
    // Read while the button is still held, after the move but before the drop. Comparing with
    // these values keeps the check independent of where snapping put the object.
    const double absLeft = D(f->AbsLeft()), absTop = D(f->AbsTop());
    QTest::mouseRelease(&s, Qt::LeftButton, {}, to);
    EXPECT_EQ(f->Parent(), header);
    EXPECT_DOUBLE_EQ(D(f->AbsLeft()), absLeft);
    EXPECT_DOUBLE_EQ(D(f->AbsTop()), absTop);
    // The new parent starts at 68, so the same place on the page needs a Top that is smaller by
    // exactly that amount.
    EXPECT_DOUBLE_EQ(D(f->Top()), absTop - 68);

    // An object of a parent report stays in its band.
    TfrxComponent* g = Obj("Field3");
    g->SetIsInherited(true);
    // The same upward drag as before, now from inside Field3, so only the inherited flag can
    // account for the different outcome.
    const QPoint from = At(s, 480, 120);
    Drag(s, from, At(s, 480, 89));
    EXPECT_EQ(g->Parent(), Obj("MasterData1"));
}

// Pasting goes through the clipboard as XML, so this covers writing, reading, renaming and placing
// in one run. The steps build on each other: names used up by earlier pastes decide the numbers
// expected later.
TEST_F(DesignSurfaceTest, CopyPasteKeepsAttributesWithUniqueNames) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* f = Obj("Field2");
    w->Select(f);
    ASSERT_TRUE(frxCopySelection(*w));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Copying offers two forms at once: a private type for the designer itself and plain text with
    // the same kind of XML for other programs.
    EXPECT_FALSE(data->data(QString::fromLatin1(frxObjectsMimeType)).isEmpty());
    EXPECT_TRUE(data->text().contains(QStringLiteral("TfrxMemoView")));

    ASSERT_TRUE(frxPasteObjects(*w));
    ASSERT_EQ(w->Selection().size(), 1u);
    TfrxComponent* copy = w->Selected();
    ASSERT_NE(copy, f);
    // The name is made from the class, not from the source object: TfrxMemoView gives Memo plus
    // the first free number.
    EXPECT_EQ(copy->Name(), "Memo1");
    EXPECT_EQ(copy->Parent(), Obj("MasterData1"));
    // Moved aside from its source by two grid steps.
    EXPECT_DOUBLE_EQ(D(copy->Left()), 268);
    EXPECT_DOUBLE_EQ(D(copy->Top()), 8);
    // Blanks the three attributes a paste is meant to change, so that comparing the two XML texts
    // covers every other attribute that is written.
    auto normalized = [](TfrxComponent* c) {
        return QString::fromUtf8(frxObjectsToXml({c}))
            .replace(QRegularExpression(QStringLiteral(" (Name|Left|Top)=\"[^\"]*\"")), QStringLiteral(" \\1=\"\""));
    };
    EXPECT_EQ(normalized(copy), normalized(f));
    // Two texts that had both lost an attribute would still be equal, so one known attribute is
    // looked for by value.
    EXPECT_TRUE(normalized(copy).contains(QStringLiteral("DataSetName=\"Dset_clients\"")));

    // Pasted again: another name, further aside.
    w->Select(f);
    ASSERT_TRUE(frxPasteObjects(*w));
    EXPECT_EQ(w->Selected()->Name(), "Memo2");
    // The source is selected again, yet the copy lands at 260 + 2 * 8 = 276: the offset grows with
    // repeated pastes of the same clipboard content.
    EXPECT_DOUBLE_EQ(D(w->Selected()->Left()), 276);

    // A whole band with its objects, onto the page.
    w->Select(Obj("MasterData1"));
    ASSERT_TRUE(frxCopySelection(*w));
    ASSERT_TRUE(frxPasteObjects(*w));
    TfrxComponent* band = w->Selected();
    EXPECT_EQ(band->Name(), "MasterData2");
    // A band goes on the page itself, although a band was the selected object.
    EXPECT_EQ(band->Parent(), w->CurrentSurface()->ReportPage());
    EXPECT_EQ(band->Children().size(), Obj("MasterData1")->Children().size());
    std::set<std::string> names;
    for (TfrxComponent* c : report.AllObjects())
        if (!c->Name().empty()) {
            // Names are folded to upper case first, so two that differ only in case count as
            // duplicates. insert().second is false when the name was already there.
            EXPECT_TRUE(names.insert(AnsiUpperCase(c->Name())).second) << c->Name();
        }

    // The plain-text form pastes too; other text does nothing.
    const QString text = QString::fromUtf8(frxObjectsToXml({Obj("Field3")}));
    QGuiApplication::clipboard()->setText(text);
    w->Select(Obj("Field3"));
    ASSERT_TRUE(frxPasteObjects(*w));
    // The six are Field1 to Field4 and the earlier Memo1 and Memo2, all children of the band when
    // it was copied.
    EXPECT_EQ(w->Selected()->Name(), "Memo9");  // the band's six copies took 3 to 8
    // A bare element with a real class name, and after it a cut-off XML header: both must be
    // refused with false rather than pasted or raised as an error.
    QGuiApplication::clipboard()->setText(QStringLiteral("<TfrxMemoView Name=\"X\"/>"));
    EXPECT_FALSE(frxPasteObjects(*w));
    QGuiApplication::clipboard()->setText(QStringLiteral("<?xml"));
    EXPECT_FALSE(frxPasteObjects(*w));

    // Cut and paste moves: the name stays, and so does the place.
    w->Select(f);
    ASSERT_TRUE(frxCutSelection(*w));
    // The cut object is out of the report, so from here the pasted one is read through Selected()
    // and f is not used again.
    EXPECT_EQ(report.FindObject("Field2"), nullptr);
    w->Select(Obj("MasterData1"));
    ASSERT_TRUE(frxPasteObjects(*w));
    // Cutting freed the name, so no new one is needed; and with no source left to cover up, the
    // offset of two grid steps is not applied.
    EXPECT_EQ(w->Selected()->Name(), "Field2");
    EXPECT_DOUBLE_EQ(D(w->Selected()->Left()), 260);
    EXPECT_DOUBLE_EQ(D(w->Selected()->Top()), 0);
}

// An inherited object belongs to a parent report. Cutting, deleting by command and the Delete key
// are tried in turn, and each must leave both the object and the Modified flag alone.
TEST_F(DesignSurfaceTest, InheritedObjectsAreNeitherDeletedNorCut) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* f = Obj("Field1");
    f->SetIsInherited(true);
    w->Select(f);
    EXPECT_FALSE(frxCutSelection(*w));
    EXPECT_FALSE(w->DeleteSelected());
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Delete);
    // Comparing the pointer shows that this is the same object, not one that was removed and made
    // again.
    EXPECT_EQ(report.FindObject("Field1"), f);
    EXPECT_FALSE(w->Modified());
    // Copying it is fine; the copy is this report's own.
    ASSERT_TRUE(frxCopySelection(*w));
    ASSERT_TRUE(frxPasteObjects(*w));
    EXPECT_FALSE(w->Selected()->IsInherited());
    EXPECT_TRUE(frxCutSelection(*w));
}

// The order of a band's children is the z-order: the last child is in front. Field1 to the front
// gives 2, 3, 4, 1, then Field4 to the back gives 4, 2, 3, 1.
TEST_F(DesignSurfaceTest, ZOrderIsSaved) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* band = Obj("MasterData1");
    w->Select(Obj("Field1"));
    ASSERT_TRUE(frxBringToFront(*w));
    EXPECT_EQ(band->Children().back(), Obj("Field1"));
    EXPECT_FALSE(frxBringToFront(*w));  // already there
    w->Select(Obj("Field4"));
    ASSERT_TRUE(frxSendToBack(*w));
    ASSERT_TRUE(w->Save());
    // A second report reads the saved file, so the order checked comes from disk and not from the
    // objects still in memory.
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    std::vector<AnsiString> order;
    for (TfrxComponent* c : reloaded.FindObject("MasterData1")->Children()) order.push_back(c->Name());
    EXPECT_EQ(order, (std::vector<AnsiString>{"Field4", "Field2", "Field3", "Field1"}));
}

TEST_F(DesignSurfaceTest, BandCaptionsNeverCoverEachOther) {
    // Bands packed with no room between them, one of no height.
    Obj("ReportTitle1")->SetTop(0);
    // The page header has no height and shares its top of 30 with the data band, the hardest case
    // for keeping two captions apart. The bounds are set before Open(), so the window starts with
    // them.
    Obj("PageHeader1")->SetTop(30);
    Obj("PageHeader1")->SetHeight(0);
    Obj("MasterData1")->SetTop(30);
    Obj("PageFooter1")->SetTop(50);
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Page distances shrink with the zoom, so at 0.5 the tops 30 and 50 are only 10 pixels apart.
    for (double zoom : {0.5, 1.0, 2.0}) {
        w->SetZoom(zoom);
        const auto captions = w->CurrentSurface()->BandCaptions();
        ASSERT_EQ(captions.size(), 4u);
        for (size_t i = 0; i < captions.size(); ++i)
            for (size_t j = i + 1; j < captions.size(); ++j)
                EXPECT_FALSE(captions[i].second.intersects(captions[j].second)) << zoom << " " << i << " " << j;
    }
    // A caption is where the band can be taken and dragged.
    TfrxDesignSurface& s = *w->CurrentSurface();
    // The loop ended at zoom 2 and that zoom still holds, so caption rectangles and drag distances
    // from here on are in doubled pixels.
    const QRectF footer = s.BandCaptions().back().second;
    TfrxComponent* band = Obj("PageFooter1");
    EXPECT_EQ(s.BandCaptionAt(footer.center().toPoint()), band);
    const QPoint from = footer.center().toPoint();
    Drag(s, from, from + QPoint(2 * 30, 2 * 38));  // at zoom 2
    EXPECT_EQ(w->Selected(), band);
    // 76 pixels at zoom 2 are 38 page units, and 50 + 38 = 88. The 60 pixels sideways are ignored
    // because bands do not move across the page.
    EXPECT_DOUBLE_EQ(D(band->Top()), 88);
    EXPECT_DOUBLE_EQ(D(band->Left()), 0);
}

TEST_F(DesignSurfaceTest, RulersFollowZoomAndScrolling) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    auto* scroll = qobject_cast<TfrxDesignScroll*>(w->Tabs()->currentWidget());
    ASSERT_NE(scroll, nullptr);
    TfrxRuler* h = scroll->HorizontalRuler();
    TfrxRuler* v = scroll->VerticalRuler();
    // 96 pixels per inch divided by 2.54 cm per inch gives 37.7953.
    EXPECT_NEAR(h->PixelsPerCm(), 37.7953, 1e-3);
    w->SetZoom(2);
    // Lets pending layout work finish, so that the scroll ranges and ruler origins read below
    // belong to the new zoom.
    QCoreApplication::processEvents();
    EXPECT_NEAR(h->PixelsPerCm(), 2 * 37.7953, 1e-3);
    EXPECT_NEAR(v->PixelsPerCm(), 2 * 37.7953, 1e-3);
    const double x = h->Origin(), y = v->Origin();
    // A scroll bar clamps its value to its range. The page at zoom 2 has to exceed the view by at
    // least these amounts, or the origins would shift by less than 100 and 50.
    scroll->horizontalScrollBar()->setValue(100);
    scroll->verticalScrollBar()->setValue(50);
    EXPECT_NEAR(h->Origin(), x - 100, 0.5);
    EXPECT_NEAR(v->Origin(), y - 50, 0.5);
    EXPECT_FALSE(h->grab().isNull());
    EXPECT_FALSE(v->grab().isNull());
}

// Compares a piece cut from a full paint with the same piece painted alone, pixel by pixel.
// Differences would show drawing that depends on where the repainted area begins, such as text or
// grid dots placed from its corner.
TEST_F(DesignSurfaceTest, APartOfThePagePaintsAsTheWholeDoes) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxDesignSurface& s = *w->CurrentSurface();
    for (double zoom : {0.75, 1.0, 2.5}) {
        w->SetZoom(zoom);
        // Both images are brought to one pixel format, so that comparing them compares colours
        // only.
        const QImage whole = s.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Inside the title (its text and the grid dots around it), away from
        // the dashed outlines, whose dashes start where a part starts.
        const QRect title = QRectF(s.ToWidget(4, 22), s.ToWidget(714, 40)).toAlignedRect().adjusted(2, 2, -2, -2);
        for (const QPoint at : {QPoint(37, 41), QPoint(301, 57), QPoint(250, 180)}) {
            // x offsets scale with the zoom while y is reduced to 0, 1 or 2 pixels, since the
            // title is low: 41 % 3 gives 2, 57 and 180 give 0. The cut with the title keeps a
            // piece near the right end inside the area being compared.
            const QRect part = QRect(title.left() + static_cast<int>(at.x() * zoom), title.top() + at.y() % 3,
                                     static_cast<int>(120 * zoom), title.height()).intersected(title);
            ASSERT_FALSE(part.isEmpty());
            // The painted area is larger than the compared one by uneven margins, so its corner
            // falls at an odd place against the grid while its edges stay outside the comparison.
            const QRect wider = part.adjusted(-13, -11, 17, 7);
            const QImage alone = s.grab(wider).toImage().convertToFormat(QImage::Format_RGB32);
            // Moves the piece into the coordinates of the smaller image, where it starts at 13,
            // 11.
            const QImage inPart = alone.copy(part.translated(-wider.topLeft()));
            EXPECT_EQ(inPart, whole.copy(part)) << zoom << " " << at.x();
        }
    }
}

TEST_F(DesignSurfaceTest, SnapAndGridAreViewToggles) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Menu texts are matched literally, so rewording an entry in the designer has to be followed
    // here.
    QAction* snap = FindAction(w->ViewMenu(), QStringLiteral("Привязка к сетке"));
    QAction* grid = FindAction(w->ViewMenu(), QStringLiteral("Показывать сетку"));
    ASSERT_NE(snap, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(snap->isChecked());
    EXPECT_TRUE(grid->isChecked());
    snap->trigger();
    grid->trigger();
    EXPECT_FALSE(w->SnapToGrid);
    EXPECT_FALSE(w->ShowGrid);
    EXPECT_FALSE(w->CurrentSurface()->grab().isNull());
    TfrxDesignSurface& s = *w->CurrentSurface();
    const QPoint start = At(s, 265, 117);
    Drag(s, start, start + QPoint(11, 3));
    // 260 + 11 = 271 and 0 + 3 = 3. Neither is a multiple of the grid step of 4, so both values
    // prove that snapping is off.
    EXPECT_DOUBLE_EQ(D(Obj("Field2")->Left()), 271);
    EXPECT_DOUBLE_EQ(D(Obj("Field2")->Top()), 3);
    // The commands are in the Edit menu.
    for (const char* text : {"Вырезать", "Копировать", "Вставить", "По левому краю", "Одинаковая ширина",
                             "Равные интервалы по вертикали", "На передний план", "На задний план"})
        EXPECT_NE(FindAction(w->EditMenu(), QString::fromUtf8(text)), nullptr) << text;
}

// A report with objects on its data page and a dialog before the report page.
class DesignPagesTest : public DesignSurfaceTest {
protected:
    // The base SetUp runs first because the file goes into its directory. The output stream is a
    // temporary that closes at the end of its statement, so the file is complete before it is
    // loaded. A failed load here keeps the test body from running.
    void SetUp() override {
        DesignSurfaceTest::SetUp();
        const std::string made = dir.filePath(QStringLiteral("pages.fr3")).toStdString();
        std::ofstream(made, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport>"
               "<TfrxDataPage Name=\"Data\" Width=\"1000\" Height=\"1000\">"
               "<TfrxUserDataSet Name=\"Users\" Left=\"40\" Top=\"60\"/>"
               "<TfrxUserDataSet Name=\"Orders\" Left=\"120\" Top=\"60\"/></TfrxDataPage>"
               "<TfrxDialogPage Name=\"Dialog1\" Caption=\"Parameters\" Width=\"320\" Height=\"200\">"
               "<TfrxLabelControl Name=\"Label1\" Left=\"8\" Top=\"8\" Width=\"60\" Height=\"16\" Caption=\"&#38;Name:\"/>"
               "<TfrxEditControl Name=\"Edit1\" Left=\"72\" Top=\"8\" Width=\"120\" Height=\"21\" Text=\"start\"/>"
               "<TfrxGroupBoxControl Name=\"Box1\" Left=\"8\" Top=\"40\" Width=\"200\" Height=\"60\" Caption=\"Group\">"
               "<TfrxCheckBoxControl Name=\"Check1\" Left=\"8\" Top=\"20\" Width=\"97\" Height=\"17\" Caption=\"Totals\""
               " Checked=\"True\"/></TfrxGroupBoxControl>"
               "<TfrxComboBoxControl Name=\"Combo1\" Left=\"8\" Top=\"104\" Width=\"120\" Height=\"21\"/>"
               "<TfrxImageControl Name=\"Image1\" Left=\"220\" Top=\"8\" Width=\"60\" Height=\"60\"/>"
               "<TfrxButtonControl Name=\"OkButton\" Left=\"8\" Top=\"130\" Width=\"75\" Height=\"25\" Caption=\"OK\""
               " ModalResult=\"1\"/></TfrxDialogPage>"
               "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\">"
               "<TfrxReportTitle Name=\"ReportTitle1\" Height=\"30\" Top=\"16\" Width=\"718\"/></TfrxReportPage>"
               "</TfrxReport>";
        file = made;
        ASSERT_TRUE(report.LoadFromFile(file, true));
    }
    // If no tab has this text the current tab stays, and the surface returned is then that of the
    // page already showing.
    TfrxDesignSurface* Show(TfrxDesignerWindow& w, const QString& Tab) {
        for (int i = 0; i < w.Tabs()->count(); ++i)
            if (w.Tabs()->tabText(i) == Tab) w.Tabs()->setCurrentIndex(i);
        return w.CurrentSurface();
    }
};

TEST_F(DesignPagesTest, DataAndDialogPagesOpenAsTabs) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Tabs()->count(), 4);  // and the code last
    EXPECT_EQ(w->Tabs()->tabText(0), QStringLiteral("Data"));
    EXPECT_EQ(w->Tabs()->tabText(1), QStringLiteral("Dialog1"));
    EXPECT_EQ(w->Tabs()->tabText(2), QStringLiteral("Page1"));
    // The designer starts on the report page, although two other pages come before it.
    EXPECT_EQ(w->CurrentSurface()->Kind(), TfrxDesignSurface::skReport);

    TfrxDesignSurface* data = Show(*w, QStringLiteral("Data"));
    ASSERT_EQ(data->Kind(), TfrxDesignSurface::skData);
    EXPECT_EQ(data->ReportPage(), nullptr);
    EXPECT_FALSE(data->grab().isNull());
    TfrxComponent* users = Obj("Users");
    ClickOn(*w, *users);
    EXPECT_EQ(w->Selected(), users);
    const QPoint p = At(*data, 50, 70);
    Drag(*data, p, p + QPoint(40, 20));
    // The drag starts inside the box at 40, 60 and adds 40 and 20. Both results are multiples of
    // the grid step, so snapping does not alter them.
    EXPECT_DOUBLE_EQ(D(users->Left()), 80);
    EXPECT_DOUBLE_EQ(D(users->Top()), 80);
    // A rubber band over both boxes.
    Drag(*data, At(*data, 20, 40), At(*data, 200, 150));
    EXPECT_EQ(Selected(*w), (std::set<TfrxComponent*>{users, Obj("Orders")}));

    TfrxDesignSurface* dialog = Show(*w, QStringLiteral("Dialog1"));
    ASSERT_EQ(dialog->Kind(), TfrxDesignSurface::skDialog);
    EXPECT_FALSE(dialog->grab().isNull());
    TfrxComponent* edit = Obj("Edit1");
    ClickOn(*w, *edit);
    EXPECT_EQ(w->Selected(), edit);
    // A control inside a group box is found over the box.
    TfrxComponent* check = Obj("Check1");
    // Check1 is stored at 8, 20 inside Box1 at 8, 40, so it lies at 16, 60 on the form, where both
    // cover the point. The inner control must win.
    ClickOn(*w, *check);
    EXPECT_EQ(w->Selected(), check);
    // Moved and sized like report objects.
    w->Select(edit);
    const QPoint e = At(*dialog, 100, 15);
    Drag(*dialog, e, e + QPoint(8, 16));
    EXPECT_DOUBLE_EQ(D(edit->Left()), 80);
    EXPECT_DOUBLE_EQ(D(edit->Top()), 24);
    // The corner is worked out from the moved position. Dragging it by 20 and 3 puts the edges at
    // 220 and 48, giving 220 - 80 = 140 and 48 - 24 = 24.
    const QPoint corner = At(*dialog, 80 + 120, 24 + 21);
    ASSERT_EQ(dialog->HandleAt(corner), 2);
    Drag(*dialog, corner, corner + QPoint(20, 3));
    EXPECT_DOUBLE_EQ(D(edit->Width()), 140);
    EXPECT_DOUBLE_EQ(D(edit->Height()), 24);
    // A click on the empty form selects the form.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, At(*dialog, 280, 150));
    EXPECT_EQ(w->Selected(), report.FindObject("Dialog1"));
    // Ctrl+A: every control, the group box's too.
    QTest::keyClick(dialog, Qt::Key_A, Qt::ControlModifier);
    // Six controls sit directly on the form and Check1 sits in Box1, which makes seven; the form
    // itself is not counted.
    EXPECT_EQ(w->Selection().size(), 7u);
    // Copy and paste stays on the dialog.
    w->Select(edit);
    ASSERT_TRUE(frxCopySelection(*w));
    ASSERT_TRUE(frxPasteObjects(*w));
    EXPECT_EQ(w->Selected()->Parent(), report.FindObject("Dialog1"));
    // The name comes from the class without its prefix, so it is EditControl1 and not another Edit
    // number.
    EXPECT_EQ(w->Selected()->Name(), "EditControl1");
    // Into the group box the selected control is in.
    w->Select(check);
    // The clipboard still holds Edit1; only the selection differs, and it decides which parent
    // receives the copy.
    ASSERT_TRUE(frxPasteObjects(*w));
    EXPECT_EQ(w->Selected()->Parent(), Obj("Box1"));
    EXPECT_EQ(w->Selected()->Name(), "EditControl2");
    // The data page was left where it was scrolled.
    auto* scroll = qobject_cast<QScrollArea*>(w->Tabs()->widget(0));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST(DesignerSamples, EveryTemplateOpensAndPaintsOnEveryTabAtThreeZooms) {
    TestApp();
    // With this set, frxShowDesigner returns while the window is still open, and the test then
    // picks that window up through Current().
    frxDesignerModeless = true;
    frxInstallReportHost(nullptr);
    const QDir samples(QStringLiteral(QREP_SOURCE_DIR "/samples/templates"));
    const QStringList files = samples.entryList({QStringLiteral("*.fr3")}, QDir::Files);
    // An empty or misplaced folder would let the loop below pass without opening a single
    // template.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        TfrxReport report;
        ASSERT_TRUE(report.LoadFromFile(samples.filePath(name).toStdString(), true));
        ASSERT_TRUE(frxShowDesigner(nullptr, report, false));
        TfrxDesignerWindow* w = TfrxDesignerWindow::Current();
        ASSERT_NE(w, nullptr);
        // Every page, and the code last.
        EXPECT_EQ(w->Tabs()->count(), static_cast<int>(report.Pages().size()) + 1);
        // Stops one short of the count, because the last tab is the code and has no page to paint.
        for (int i = 0; i + 1 < w->Tabs()->count(); ++i) {
            w->Tabs()->setCurrentIndex(i);
            for (double zoom : {0.5, 1.0, 2.0}) {
                w->SetZoom(zoom);
                EXPECT_FALSE(w->CurrentSurface()->grab().isNull()) << i << " " << zoom;
                EXPECT_FALSE(w->Tabs()->currentWidget()->grab().isNull());
            }
        }
        // The report is a local of this loop round, so the window that shows it has to go first.
        delete w;
    }
}

}  // namespace
