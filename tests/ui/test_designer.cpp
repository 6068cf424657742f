/*
 * Drives a designer window with mouse and key events and checks the live report objects, in
 * several tests also a second report loaded from the saved file. The tests work on the fixture's
 * temporary copy of the template, so saving leaves the sample alone. Each begins with Open,
 * because selection, inspector and surface belong to the window it returns. A closed window is
 * deleted through a deferred event, which has to be delivered by hand before Current() can be
 * expected to be null.
 */
#include "tests/ui/designer_fixture.h"

namespace {

TEST_F(DesignerTest, OpensOnTheReportWithItsFileInTheTitle) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Дизайнер отчетов")));
    EXPECT_TRUE(w->windowTitle().contains(QString::fromStdString(file)));
    // The data page, then the report page, which is the one shown, and the
    // script page last.
    ASSERT_EQ(w->Tabs()->count(), 3);
    EXPECT_EQ(w->Tabs()->tabText(0), QStringLiteral("Data"));
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), QStringLiteral("Page1"));
    EXPECT_EQ(w->Tabs()->tabText(2), QStringLiteral("Код"));
    // Painting every object and band does not fail, at any zoom.
    EXPECT_FALSE(w->CurrentSurface()->grab().isNull());
    // Kept to show that one zoom step in and one step out cancel exactly, with no rounding left in
    // the size.
    const QSize before = w->CurrentSurface()->size();
    QTest::keyClick(w, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(w->CurrentSurface()->width(), before.width());
    QTest::keyClick(w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(w->CurrentSurface()->size(), before);
}

TEST_F(DesignerTest, ASecondDesignerIsRefused) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxReport other;
    other.OpenDesigner(true, false);
    EXPECT_EQ(TfrxDesignerWindow::Current(), w);
    // Current() alone would not reveal a second window that had been created without becoming
    // current, so the top-level widgets are counted as well.
    int designers = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TfrxDesignerWindow*>(top)) ++designers;
    EXPECT_EQ(designers, 1);
    EXPECT_FALSE(frxShowDesigner(nullptr, report, false));
}

TEST_F(DesignerTest, ClickSelectsArrowMovesInspectorEditsAndSaveKeepsIt) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* header2 = report.FindObject("Header2");
    ASSERT_NE(header2, nullptr);
    ClickOn(*w, *header2);
    ASSERT_EQ(w->Selected(), header2);
    ASSERT_NE(ValueOf(*w, QStringLiteral("Left")), nullptr);
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Left"))->text(), QStringLiteral("260"));

    // A plain arrow moves by one grid step and Shift with an arrow resizes by one. The reloaded
    // values at the end, 264 = 260 + 4 and 24 = 20 + 4, also pin the grid at 4.
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(static_cast<double>(header2->Left()), 260 + frxDesignerGrid);
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(static_cast<double>(header2->Height()), 20 + frxDesignerGrid);
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("*")));

    // Setting the cell's text raises the table's change signal, as typing would. The number uses a
    // decimal comma and must arrive as 200.5.
    ValueOf(*w, QStringLiteral("Width"))->setText(QStringLiteral("200,5"));
    EXPECT_DOUBLE_EQ(static_cast<double>(header2->Width()), 200.5);
    QTableWidgetItem* wordWrap = ValueOf(*w, QStringLiteral("WordWrap"));
    ASSERT_NE(wordWrap, nullptr);
    ASSERT_EQ(wordWrap->checkState(), Qt::Checked);
    wordWrap->setCheckState(Qt::Unchecked);
    // A number that is not one is refused and the old value kept.
    ValueOf(*w, QStringLiteral("Top"))->setText(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(static_cast<double>(header2->Top()), 0);

    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w->Modified());
    // The save has cleared the modified state, so closing needs no AskSave answer here.
    w->close();
    // No event loop is running in the test, so the deferred deletion would otherwise stay in the
    // queue and Current() would still return the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TfrxDesignerWindow::Current(), nullptr);

    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    TfrxComponent* saved = reloaded.FindObject("Header2");
    ASSERT_NE(saved, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<double>(saved->Left()), 264);
    EXPECT_DOUBLE_EQ(static_cast<double>(saved->Width()), 200.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(saved->Height()), 24);
    EXPECT_EQ(GetOrdProp(*saved, "WordWrap"), 0);
}

TEST_F(DesignerTest, MouseDragSnapsToTheGrid) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* field = report.FindObject("Field2");
    ASSERT_NE(field, nullptr);
    TfrxDesignSurface* s = w->CurrentSurface();
    // The drag starts 5 report pixels inside the object's corner, so the press lands on the
    // object; ToWidget turns report coordinates into those of the surface.
    const QPoint start = s->ToWidget(static_cast<double>(field->AbsLeft() + 5), static_cast<double>(field->AbsTop() + 5))
                             .toPoint();
    QTest::mousePress(s, Qt::LeftButton, {}, start);
    // Built by hand so that the move carries the left button as held, which sets a drag apart from
    // hovering. The changed button is NoButton because a move presses and releases nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(11, 3)), s->mapToGlobal(QPointF(start + QPoint(11, 3))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &move);
    QTest::mouseRelease(s, Qt::LeftButton, {}, start + QPoint(11, 3));
    // Snapping goes to the nearest step, not downwards: 271 lies between 268 and 272 and ends at
    // 272.
    EXPECT_DOUBLE_EQ(static_cast<double>(field->Left()), 272);  // 260 + 11, snapped to 4
    EXPECT_DOUBLE_EQ(static_cast<double>(field->Top()), 4);
}

TEST_F(DesignerTest, RestrictionsAreKept) {
    struct Case {
        TfrxRestriction Restriction;
        Qt::KeyboardModifiers Modifiers;
        int Key;
    };
    // Each restriction is paired with the key press that would break it if it were ignored.
    const Case cases[] = {{rfDontMove, Qt::NoModifier, Qt::Key_Right},
                          {rfDontSize, Qt::ShiftModifier, Qt::Key_Right},
                          {rfDontModify, Qt::NoModifier, Qt::Key_Down},
                          {rfDontDelete, Qt::NoModifier, Qt::Key_Delete}};
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* c = report.FindObject("Field3");
    ASSERT_NE(c, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Key);
        // The restriction is a bit number, so it is shifted into a mask. The assignment replaces
        // the whole set, leaving one restriction in force per turn.
        c->SetRestrictions(static_cast<TfrxRestrictions>(1u << k.Restriction));
        w->Select(c);
        QTest::keyClick(w->CurrentSurface(), static_cast<Qt::Key>(k.Key), k.Modifiers);
        EXPECT_EQ(report.FindObject("Field3"), c);
        EXPECT_DOUBLE_EQ(static_cast<double>(c->Left()), 440);
        EXPECT_DOUBLE_EQ(static_cast<double>(c->Top()), 0);
        EXPECT_DOUBLE_EQ(static_cast<double>(c->Width()), 140);
        EXPECT_FALSE(w->Modified());
    }
    // The counter-check: without restrictions Delete does work, so the loop did not pass merely
    // because keys never reached the object.
    c->SetRestrictions(0);
    w->Select(c);
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Delete);
    // The object is looked up by name because c points to a deleted component from here on.
    EXPECT_EQ(report.FindObject("Field3"), nullptr);
    EXPECT_EQ(w->Selected(), nullptr);
    EXPECT_TRUE(w->Modified());
}

TEST_F(DesignerTest, ClosingAsksAboutUnsavedChanges) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxComponent* title = report.FindObject("Title");
    ASSERT_NE(title, nullptr);
    w->Select(title);
    // Moves the title down one grid step, which gives the window an unsaved change to ask about.
    ASSERT_TRUE(w->MoveSelected(0, frxDesignerGrid, false));
    int asked = 0;
    TfrxDesignerWindow::TSaveAnswer answer = TfrxDesignerWindow::saCancel;
    // The answer is captured by reference, so the same callback replies Cancel to the first close
    // and Save to the second.
    w->AskSave = [&] {
        ++asked;
        return answer;
    };
    // Cancel must stop the close entirely: close() reports false and the window stays visible with
    // the change still pending.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->isVisible());
    answer = TfrxDesignerWindow::saSave;
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TfrxDesignerWindow::Current(), nullptr);
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    EXPECT_DOUBLE_EQ(static_cast<double>(reloaded.FindObject("Title")->Top()), 4 + frxDesignerGrid);
}

TEST_F(DesignerTest, NamesStayUniqueAndBandsGoWithTheirObjects) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    QStringList errors;
    w->ShowError = [&](const QString& text) { errors << text; };
    TfrxComponent* header2 = report.FindObject("Header2");
    w->Select(header2);
    // Names are compared without regard to case, so header1 clashes with Header1. The error goes
    // to ShowError and the old name stays.
    ValueOf(*w, QStringLiteral("Name"))->setText(QStringLiteral("header1"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Duplicate name")});
    EXPECT_EQ(header2->Name(), "Header2");
    ValueOf(*w, QStringLiteral("Name"))->setText(QStringLiteral("Caption2"));
    EXPECT_EQ(header2->Name(), "Caption2");
    // Still one error, so the valid rename to Caption2 reported nothing.
    EXPECT_EQ(errors.size(), 1);

    // A click in a band where no object lies selects the band.
    TfrxComponent* reportTitle = report.FindObject("ReportTitle1");
    TfrxDesignSurface* s = w->CurrentSurface();
    QTest::mouseClick(s, Qt::LeftButton, {},
                      s->ToWidget(static_cast<double>(reportTitle->AbsLeft() + 100),
                                  static_cast<double>(reportTitle->AbsTop() + 28))
                          .toPoint());
    EXPECT_EQ(w->Selected(), reportTitle);
    TfrxComponent* band = report.FindObject("MasterData1");
    w->Select(band);
    // Deleting the band takes the objects on it along, which the missing Field1 shows.
    QTest::keyClick(s, Qt::Key_Delete);
    EXPECT_EQ(report.FindObject("MasterData1"), nullptr);
    EXPECT_EQ(report.FindObject("Field1"), nullptr);
    // Painting again would touch deleted objects if the surface still held pointers to the band or
    // its fields.
    EXPECT_FALSE(s->grab().isNull());
    w->AskSave = [] { return TfrxDesignerWindow::saDiscard; };
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TfrxDesignerWindow::Current(), nullptr);
    // Discarded: the file still has the band.
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    EXPECT_NE(reloaded.FindObject("Field1"), nullptr);
}

}  // namespace
