/*
 * Drives a report designer window end to end: each test loads the same small report from a file,
 * opens the window on it, then switches tabs, triggers actions, sets inspector values or sends
 * mouse and key events. Results are read back from the report's objects, the inspector's rows, the
 * enabled state of actions and the undo history. The window's questions and error messages go
 * through replaceable callbacks, so a test can answer them without a person. Objects are looked up
 * by name in the loaded report, which the window edits in place.
 */
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QAbstractButton>
#include <QDir>
#include <QTimer>

#include <fstream>

#include "app/ansi_qstring.h"
#include "report/model/frx_band.h"
#include "report/model/frx_dialog_controls.h"
#include "tests/ui/designer_fixture.h"
#include "ui/designer/designer_editors.h"
#include "ui/designer/designer_palette.h"
#include "ui/designer/memo_editor.h"
#include "ui/designer/report_settings.h"
#include "ui/designer/script_editor.h"
#include "ui/designer/designer_undo.h"
#include "report/model/frx_page.h"
#include "report/model/frx_view.h"
#include <QPlainTextEdit>
#include <QDoubleSpinBox>

namespace {

// Gives the window a data, a dialog and a report page, and the tests rely on its numbers. Memo1
// starts at Left 8 with Width 200, the values undo must bring back. Page1 has no margin attribute,
// so its left margin reads 0, and the two dialog controls have no Color, so they show their
// defaults. Changing a position or size here also moves the free spots the mouse tests click.
const char* kPagesReport =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport>"
    "<TfrxDataPage Name=\"Data\" Width=\"1000\" Height=\"1000\">"
    "<TfrxUserDataSet Name=\"Users\" Left=\"40\" Top=\"60\"/></TfrxDataPage>"
    "<TfrxDialogPage Name=\"Dialog1\" Caption=\"Parameters\" Width=\"320\" Height=\"200\">"
    "<TfrxEditControl Name=\"Edit1\" Left=\"72\" Top=\"8\" Width=\"120\" Height=\"21\" Text=\"start\"/>"
    "<TfrxButtonControl Name=\"OkButton\" Left=\"8\" Top=\"130\" Width=\"75\" Height=\"25\" Caption=\"OK\""
    " ModalResult=\"1\"/></TfrxDialogPage>"
    "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\">"
    "<TfrxReportTitle Name=\"ReportTitle1\" Height=\"30\" Top=\"16\" Width=\"718\">"
    "<TfrxMemoView Name=\"Memo1\" Left=\"8\" Top=\"4\" Width=\"200\" Height=\"20\" Text=\"Hello\"/>"
    "</TfrxReportTitle></TfrxReportPage>"
    "</TfrxReport>";

// Adds the sample report and window helpers to the base fixture. The report is loaded before a
// test body runs, and the window is opened by the test itself.
class DesignerQaTest : public DesignerTest {
protected:
    // The base set-up runs first because the directory and the report come from it. The stream is
    // a temporary, so it is flushed and closed at the end of its statement, before the load reads
    // the file. A failed load is fatal here, and the test body is then skipped.
    void SetUp() override {
        DesignerTest::SetUp();
        file = dir.filePath(QStringLiteral("pages.fr3")).toStdString();
        std::ofstream(file, std::ios::binary) << kPagesReport;
        ASSERT_TRUE(report.LoadFromFile(file, true));
    }
    // Opens the window and replaces its callbacks so that no message or save question waits for an
    // answer. Returns null when the window did not open, so callers assert on the result first.
    TfrxDesignerWindow* OpenAnswered() {
        TfrxDesignerWindow* w = Open();
        if (!w) return nullptr;
        // Messages are collected instead of shown; tests that expect none check that the list is
        // empty at the end.
        w->ShowError = [this](const QString& text) { errors << text; };
        // Discard lets a window with changes close without a question.
        w->AskSave = [] { return TfrxDesignerWindow::saDiscard; };
        // A button an earlier test left down would make every change part
        // of a drag still going on.
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            QTest::mouseRelease(w->menuBar(), Qt::LeftButton, {}, QPoint(w->menuBar()->width() - 2, 2));
        // The button state belongs to the application, not to a window, so it outlives the window
        // of an earlier test.
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
        return w;
    }
    // Finds the tab by its caption and makes it current. The assertion ends only this helper, so
    // after a missing tab the calling test records the failure but goes on.
    void ShowTab(TfrxDesignerWindow& w, const QString& Tab) {
        for (int i = 0; i < w.Tabs()->count(); ++i)
            if (w.Tabs()->tabText(i) == Tab) w.Tabs()->setCurrentIndex(i);
        ASSERT_EQ(w.Tabs()->tabText(w.Tabs()->currentIndex()), Tab);
    }
    // Looks an action up by object name. An unknown name fails the test by itself, so a misspelt
    // action cannot pass as merely disabled where false is expected.
    static bool Enabled(TfrxDesignerWindow& w, const char* Action) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(Action));
        EXPECT_NE(a, nullptr) << Action;
        return a && a->isEnabled();
    }
    QStringList errors;
};

TEST_F(DesignerQaTest, ActionsFollowThePageShown) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    const char* inserts[] = {"aInsertTfrxMasterData", "aInsertTfrxMemoView", "aToolTfrxMemoView",
                             "aToolTfrxCheckBoxView"};
    auto* bandButton = w->findChild<QToolButton*>(QStringLiteral("BandButton"));
    ASSERT_NE(bandButton, nullptr);
    // Report says whether bands and report objects can be inserted, Surface whether the tab has a
    // design surface to paste on. For Dialog1 (false, true) the insert actions and the band button
    // must be disabled while aPaste and aSelectAll are enabled; on the code tab both groups are
    // disabled.
    const struct {
        const char* Tab;
        bool Report, Surface;
    } cases[] = {{"Data", false, true}, {"Dialog1", false, true}, {"Page1", true, true}, {"Код", false, false}};
    for (const auto& c : cases) {
        // The code tab's caption is Cyrillic, so the captions are read as UTF-8, while action
        // names are plain Latin-1.
        ShowTab(*w, QString::fromUtf8(c.Tab));
        for (const char* a : inserts) EXPECT_EQ(Enabled(*w, a), c.Report) << c.Tab << " " << a;
        EXPECT_EQ(bandButton->isEnabled(), c.Report) << c.Tab;
        EXPECT_EQ(Enabled(*w, "aPaste"), c.Surface) << c.Tab;
        EXPECT_EQ(Enabled(*w, "aSelectAll"), c.Surface) << c.Tab;
        // Nothing selected: nothing to cut, copy, delete or align.
        for (const char* a : {"aCut", "aCopy", "aDelete", "aBringToFront", "aAlignLeft", "frxEditMemo"})
            EXPECT_FALSE(Enabled(*w, a)) << c.Tab << " " << a;
        // Saving concerns the whole report, so it stays enabled on every tab.
        EXPECT_TRUE(Enabled(*w, "aSave"));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerQaTest, ASelectionStaysOnItsPage) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Page1"));
    TfrxComponent* memo = report.FindObject("Memo1");
    ASSERT_NE(memo, nullptr);
    w->Select(memo);
    for (const char* a : {"aCut", "aCopy", "aDelete", "aBringToFront", "frxEditMemo"}) EXPECT_TRUE(Enabled(*w, a)) << a;
    // Aligning needs at least two objects: one memo leaves it disabled, the memo together with its
    // band enables it.
    EXPECT_FALSE(Enabled(*w, "aAlignLeft"));
    w->SetSelection({memo, report.FindObject("ReportTitle1")});
    EXPECT_TRUE(Enabled(*w, "aAlignLeft"));
    w->Select(memo);
    // An armed tool places a report object with the next click, so it has to be dropped along with
    // the selection when the page changes.
    TfrxDesignerPalette::Of(*w)->Arm("TfrxShapeView");

    // Another page: the memo is no longer selected, so neither a key nor a
    // command there acts on it out of sight.
    ShowTab(*w, QStringLiteral("Dialog1"));
    EXPECT_TRUE(w->Selection().empty());
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Name")), nullptr);
    EXPECT_EQ(TfrxDesignerPalette::Of(*w)->ArmedTool(), nullptr);
    for (const char* a : {"aCut", "aDelete", "frxEditMemo"}) EXPECT_FALSE(Enabled(*w, a)) << a;
    // The key goes to the surface itself, so this tests key handling as well as the disabled
    // actions above.
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Delete);
    // Comparing the pointer also shows that the memo was not deleted and created again under the
    // same name.
    EXPECT_EQ(report.FindObject("Memo1"), memo);
    EXPECT_FALSE(w->Modified());

    // A selection on the page shown survives a switch to that page.
    TfrxComponent* edit = report.FindObject("Edit1");
    w->Select(edit);
    ShowTab(*w, QStringLiteral("Dialog1"));
    EXPECT_EQ(w->Selected(), edit);
    EXPECT_TRUE(Enabled(*w, "aCut"));
}

TEST_F(DesignerQaTest, SystemColoursShowAndTakeTheirNames) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Dialog1"));
    auto* button = dynamic_cast<TfrxDialogControl*>(report.FindObject("OkButton"));
    auto* edit = dynamic_cast<TfrxDialogControl*>(report.FindObject("Edit1"));
    ASSERT_TRUE(button && edit);
    w->Select(button);
    // Neither control has a colour in the file, so the names shown are the defaults: one for a
    // button, another for an edit field.
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Color"))->text(), QStringLiteral("clBtnFace"));
    w->Select(edit);
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Color"))->text(), QStringLiteral("clWindow"));
    EXPECT_TRUE(w->Inspector()->Choices(QStringLiteral("Color")).contains(QStringLiteral("clBtnFace")));
    // Each row is typed text, the colour it must store and the text shown afterwards. Names are
    // accepted in any case and shown in their usual spelling, so clbtntext becomes clBtnText. A
    // number that has a name is shown by name: $8000000D comes back as clHighlight. Other numbers
    // stay as $ and eight hex digits. Red is 0x0000FF because TColor keeps red in the lowest byte.
    const struct {
        const char* Typed;
        TColor Color;
        const char* Shown;
    } cases[] = {
        {"clInfoBk", clInfoBk, "clInfoBk"},
        {"clbtntext", clBtnText, "clBtnText"},
        {"$8000000D", clHighlight, "clHighlight"},
        {"$80000014", TColor(0x80000014), "$80000014"},  // a system colour without a name here
        {"clRed", 0x0000FF, "clRed"},
        {"$00123456", 0x123456, "$00123456"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(w->Inspector()->SetValue(QStringLiteral("Color"), QString::fromLatin1(c.Typed))) << c.Typed;
        EXPECT_EQ(edit->Color, c.Color) << c.Typed;
        // Refreshing makes the inspector build the text from the stored colour, so the check does
        // not just read back what was typed.
        w->Inspector()->Refresh();
        EXPECT_EQ(ValueOf(*w, QStringLiteral("Color"))->text(), QString::fromLatin1(c.Shown)) << c.Typed;
    }
}

TEST_F(DesignerQaTest, PaletteButtonsArePicturesWithTheirNamesAsTips) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    auto* bar = w->findChild<QToolBar*>(QStringLiteral("Palette"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Action names are built from the class name, so TfrxMemoView needs an action called
    // aToolTfrxMemoView. A kind added to the list without such an action fails here.
    for (const TfrxDesignerPalette::TKind& k : TfrxDesignerPalette::ObjectKinds()) {
        QAction* tool = w->findChild<QAction*>(QStringLiteral("aTool") + QString::fromLatin1(k.ClassName));
        ASSERT_NE(tool, nullptr) << k.ClassName;
        EXPECT_FALSE(tool->icon().isNull()) << k.ClassName;
        // Only the start is compared, so a tip may carry more text after the caption.
        EXPECT_TRUE(tool->toolTip().startsWith(QString::fromUtf8(k.Caption))) << k.ClassName;
    }
    auto* bandButton = w->findChild<QToolButton*>(QStringLiteral("BandButton"));
    ASSERT_NE(bandButton, nullptr);
    EXPECT_FALSE(bandButton->icon().isNull());
    EXPECT_EQ(bandButton->toolTip(), QStringLiteral("Бэнд"));
    // At the window's first size the standard bar shows every button.
    QApplication::processEvents();
    // A tool bar hides the buttons that do not fit and offers them in an extension menu, so a
    // hidden button means the bar is too long for the window.
    for (QAction* a : w->ToolBar()->actions())
        if (!a->isSeparator()) {
            QWidget* button = w->ToolBar()->widgetForAction(a);
            ASSERT_NE(button, nullptr) << a->text().toStdString();
            EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
            EXPECT_FALSE(button->toolTip().isEmpty());
        }
    // Pictures of different kinds differ.
    const QImage memo = w->findChild<QAction*>(QStringLiteral("aToolTfrxMemoView"))->icon().pixmap(24).toImage();
    const QImage line = w->findChild<QAction*>(QStringLiteral("aToolTfrxLineView"))->icon().pixmap(24).toImage();
    EXPECT_NE(memo, line);
}

// One session through every part: each change is one undo step, undo and
// redo restore it, and the inspector, the title and the save question agree.
TEST_F(DesignerQaTest, EveryKindOfChangeUndoesAndRedoes) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    // This hook runs the editor dialogs. Steps 3 and 4 replace it with functions that fill in one
    // field and return true as if OK had been pressed, or false when a different dialog arrives.
    // It is put back after step 4.
    const auto saved = frxRunEditorDialog;
    int asked = 0;
    // Replaces the Discard answer: each question is counted, and Cancel must keep the window open.
    w->AskSave = [&asked] {
        ++asked;
        return TfrxDesignerWindow::saCancel;
    };
    // Triggering a disabled action silently does nothing, so the enabled state is asserted first;
    // otherwise a skipped step would only show up later as a wrong result.
    const auto trigger = [w](const char* name) {
        QAction* a = w->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
        QApplication::processEvents();
    };
    // Reads one inspector row for the current selection. A missing row gives a marker text, so a
    // comparison fails readably instead of using a null item.
    const auto shown = [this, w](const char* path) {
        QApplication::processEvents();
        QTableWidgetItem* item = ValueOf(*w, QString::fromLatin1(path));
        return item ? item->text() : QStringLiteral("<none>");
    };
    // Looks the memo up anew on every call, so it stays valid when undo or redo replaces objects.
    // Trimming removes a line break at the end of the text.
    const auto memoText = [this](const char* name) {
        auto* m = dynamic_cast<TfrxMemoView*>(report.FindObject(name));
        return m ? QString::fromStdU16String(m->MemoLines()->Text()).trimmed() : QStringLiteral("<none>");
    };
    const auto starred = [w] { return w->windowTitle().endsWith(QStringLiteral(" *")); };
    ShowTab(*w, QStringLiteral("Page1"));
    TfrxMemoView* memo1 = dynamic_cast<TfrxMemoView*>(report.FindObject("Memo1"));
    ASSERT_NE(memo1, nullptr);
    w->Select(memo1);

    // 1. A paste.
    trigger("aCopy");
    trigger("aPaste");
    ASSERT_NE(report.FindObject("Memo2"), nullptr);
    EXPECT_EQ(shown("Name"), QStringLiteral("Memo2"));
    EXPECT_TRUE(starred());
    // 2. Two objects changed at once in the inspector.
    w->SetSelection({report.FindObject("Memo1"), report.FindObject("Memo2")});
    // One value set for two selected objects has to count as a single undo step, which the step
    // count below depends on.
    ASSERT_TRUE(w->Inspector()->SetValue(QStringLiteral("Width"), QStringLiteral("120")));
    EXPECT_EQ(shown("Width"), QStringLiteral("120"));
    // 3. The memo editor.
    w->Select(report.FindObject("Memo1"));
    frxRunEditorDialog = [](QDialog& d) {
        auto* e = dynamic_cast<TfrxMemoEditor*>(&d);
        if (e) e->TextE->setPlainText(QStringLiteral("Изменено"));
        return e != nullptr;
    };
    trigger("frxEditMemo");
    EXPECT_EQ(memoText("Memo1"), QStringLiteral("Изменено"));
    EXPECT_EQ(shown("Memo"), QStringLiteral("Изменено"));
    // 4. The page setup.
    frxRunEditorDialog = [](QDialog& d) {
        auto* e = dynamic_cast<TfrxPageSettingsDialog*>(&d);
        if (e) e->LeftE->setValue(25);
        return e != nullptr;
    };
    trigger("frxPageSettings");
    auto* page = dynamic_cast<TfrxReportPage*>(report.FindObject("Page1"));
    ASSERT_NE(page, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->LeftMargin), 25);
    frxRunEditorDialog = saved;
    // 5. The script, taken when the code tab is left.
    ShowTab(*w, QStringLiteral("Код"));
    TfrxScriptEditor* editor = frxScriptEditor(*w);
    ASSERT_NE(editor, nullptr);
    // Kept to check that undo restores the editor's text as well as the report's script.
    const QString script = editor->CodeE->toPlainText();
    editor->CodeE->setPlainText(QStringLiteral("begin\n  Memo1.Visible := True;\nend."));
    ShowTab(*w, QStringLiteral("Page1"));
    EXPECT_NE(AnsiToQString(report.ScriptText()->Text()).indexOf(QStringLiteral("Memo1.Visible")), -1);
    TfrxDesignerUndo* history = frxDesignerUndo(*w);
    ASSERT_NE(history, nullptr);
    // Paste, width, memo text, page margin and script make five; copying changes nothing and adds
    // no step.
    EXPECT_EQ(history->UndoSteps(), 5u);

    // Back step by step, the inspector following the restored objects.
    w->Select(report.FindObject("Memo1"));
    // Steps are undone in reverse order, so the script goes first and the paste last.
    trigger("aUndo");
    EXPECT_EQ(AnsiToQString(report.ScriptText()->Text()).indexOf(QStringLiteral("Memo1.Visible")), -1);
    // Visiting the code tab without typing must not record a step, since a new step would leave
    // nothing to redo further down.
    ShowTab(*w, QStringLiteral("Код"));
    EXPECT_EQ(editor->CodeE->toPlainText(), script);
    ShowTab(*w, QStringLiteral("Page1"));
    w->Select(report.FindObject("Memo1"));
    trigger("aUndo");
    // Looked up again rather than reusing the earlier pointer, as undo may have rebuilt the page.
    page = dynamic_cast<TfrxReportPage*>(report.FindObject("Page1"));
    ASSERT_NE(page, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->LeftMargin), 0);
    trigger("aUndo");
    EXPECT_EQ(memoText("Memo1"), QStringLiteral("Hello"));
    EXPECT_EQ(shown("Memo"), QStringLiteral("Hello"));
    // Both memos are selected again so that the Width row stands for the two of them; 200 is the
    // width in the file, which the pasted copy took over.
    w->SetSelection({report.FindObject("Memo1"), report.FindObject("Memo2")});
    trigger("aUndo");
    EXPECT_EQ(shown("Width"), QStringLiteral("200"));
    trigger("aUndo");
    EXPECT_EQ(report.FindObject("Memo2"), nullptr);
    // With Memo2 gone, the selection shrinks to Memo1 instead of keeping a pointer to a removed
    // object.
    EXPECT_EQ(shown("Name"), QStringLiteral("Memo1"));
    EXPECT_FALSE(Enabled(*w, "aUndo"));
    // Back at the file: no mark.
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(starred());
    EXPECT_EQ(asked, 0);
    // Forward again to the last change; closing now asks.
    for (int i = 0; i < 5; ++i) trigger("aRedo");
    EXPECT_FALSE(Enabled(*w, "aRedo"));
    EXPECT_EQ(memoText("Memo1"), QStringLiteral("Изменено"));
    EXPECT_NE(report.FindObject("Memo2"), nullptr);
    EXPECT_NE(AnsiToQString(report.ScriptText()->Text()).indexOf(QStringLiteral("Memo1.Visible")), -1);
    EXPECT_TRUE(starred());
    // Cancel refuses the close, so exactly one question is asked and the window is still the
    // current one.
    w->close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TfrxDesignerWindow::Current(), w);
}

TEST_F(DesignerQaTest, ANewReportStartsWithCommandsForItsPage) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Dialog1"));
    // A control of the old report is selected on purpose: starting a new report must drop it from
    // the selection and disable the commands that depend on it.
    w->Select(report.FindObject("Edit1"));
    ASSERT_TRUE(w->NewReport());
    EXPECT_TRUE(w->Selection().empty());
    ASSERT_NE(w->CurrentSurface(), nullptr);
    EXPECT_EQ(w->CurrentSurface()->Kind(), TfrxDesignSurface::skReport);
    EXPECT_TRUE(Enabled(*w, "aInsertTfrxReportTitle"));
    EXPECT_FALSE(Enabled(*w, "aCut"));
    EXPECT_FALSE(Enabled(*w, "aUndo"));
    // The new band becomes the selection, which enables aCut. It is named ReportTitle1 because the
    // old report's band of that name is gone.
    TfrxDesignerPalette::Of(*w)->InsertBand("TfrxReportTitle");
    ASSERT_NE(w->Selected(), nullptr);
    EXPECT_TRUE(Enabled(*w, "aCut"));
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Name"))->text(), QStringLiteral("ReportTitle1"));
    QAction* undo = w->findChild<QAction*>(QStringLiteral("aUndo"));
    ASSERT_TRUE(undo && undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(report.FindObject("ReportTitle1"), nullptr);
    EXPECT_FALSE(Enabled(*w, "aCut"));
    // Undoing the only change brings the new report back to its unmodified state.
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerQaTest, ARenamedPageKeepsItsTab) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Dialog1"));
    TfrxComponent* page = report.FindObject("Dialog1");
    ASSERT_NE(page, nullptr);
    // A click on the empty form selects it.
    TfrxDesignSurface* s = w->CurrentSurface();
    // The point (300, 100) is inside the 320 by 200 form and clear of its controls: Edit1 ends at
    // 192 across, and OkButton starts at 130 down. ToWidget turns page coordinates into widget
    // pixels.
    QTest::mouseClick(s, Qt::LeftButton, {}, s->ToWidget(300, 100).toPoint());
    ASSERT_EQ(w->Selected(), page);
    ASSERT_TRUE(w->Inspector()->SetValue(QStringLiteral("Name"), QStringLiteral("Params")));
    QApplication::processEvents();
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), QStringLiteral("Params"));
    // The surface must still show the same page object: a rename changes the caption, not the
    // page.
    EXPECT_EQ(w->CurrentSurface() ? &w->CurrentSurface()->Page() : nullptr, page);
    // Undo gives the old name back, on the same tab.
    w->findChild<QAction*>(QStringLiteral("aUndo"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), QStringLiteral("Dialog1"));
    ASSERT_NE(w->CurrentSurface(), nullptr);
    // Checked by name rather than by pointer, so the test holds even if undo creates the page
    // anew.
    EXPECT_EQ(w->CurrentSurface()->Page().Name(), "Dialog1");
    // Redo: the new name, still the page shown.
    w->findChild<QAction*>(QStringLiteral("aRedo"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), QStringLiteral("Params"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerQaTest, UndoOnTheCodeTabStaysThere) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Page1"));
    w->Select(report.FindObject("Memo1"));
    // The first undo step moves Memo1 away from its Left of 8; the script edit below becomes the
    // second.
    ASSERT_TRUE(w->MoveSelected(4, 0, false));
    ShowTab(*w, QStringLiteral("Код"));
    TfrxScriptEditor* editor = frxScriptEditor(*w);
    ASSERT_NE(editor, nullptr);
    const QString script = editor->CodeE->toPlainText();
    editor->CodeE->setPlainText(QStringLiteral("begin\n  Memo1.Visible := True;\nend."));
    QAction* undo = w->findChild<QAction*>(QStringLiteral("aUndo"));
    // From the menu: the edit is taken first, then undone.
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
    // An opening menu takes the focus with this reason. The event is delivered at once, so the
    // typed script is already recorded when undo is triggered, although the code tab was never
    // left.
    QApplication::sendEvent(editor->CodeE, &out);
    undo->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), QStringLiteral("Код"));
    EXPECT_EQ(editor->CodeE->toPlainText(), script);
    EXPECT_EQ(AnsiToQString(report.ScriptText()->Text()).indexOf(QStringLiteral("Memo1.Visible")), -1);
    // Once more: the move is undone, the script stays as it was.
    undo->trigger();
    QApplication::processEvents();
    EXPECT_EQ(AnsiToQString(report.ScriptText()->Text()).indexOf(QStringLiteral("Memo1.Visible")), -1);
    EXPECT_EQ(editor->CodeE->toPlainText(), script);
    // Both steps are undone, so the memo is back at 8 and the report counts as unmodified.
    EXPECT_DOUBLE_EQ(static_cast<double>(report.FindObject("Memo1")->Left()), 8);
    EXPECT_FALSE(w->Modified());
}

TEST_F(DesignerQaTest, ArrowsSizeASelectedFormButDoNotMoveIt) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Dialog1"));
    TfrxComponent* form = report.FindObject("Dialog1");
    ASSERT_NE(form, nullptr);
    TfrxDesignSurface* s = w->CurrentSurface();
    QTest::mouseClick(s, Qt::LeftButton, {}, s->ToWidget(300, 100).toPoint());
    ASSERT_EQ(w->Selected(), form);
    // Taken before the keys so the checks compare with the form's own start values.
    const double left = static_cast<double>(form->Left()), width = static_cast<double>(form->Width());
    QTest::keyClick(s, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(static_cast<double>(form->Left()), left);
    EXPECT_FALSE(w->Modified());
    // Shift with an arrow changes the size by one grid step, and unlike the plain arrow it marks
    // the report as modified.
    QTest::keyClick(s, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(static_cast<double>(form->Width()), width + frxDesignerGrid);
    EXPECT_TRUE(w->Modified());
}

// The questions the designer asks itself, answered here by their Cancel.
TEST_F(DesignerQaTest, QuestionsHaveRussianButtons) {
    // Opened without OpenAnswered, which would replace AskSave and so hide the question under
    // test.
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    QStringList texts;
    // Must be called before each question, because the question blocks until it is answered. The
    // timer fires inside the dialog's own event loop, notes the captions of its buttons and
    // presses Cancel.
    const auto cancelNext = [&texts] {
        QTimer::singleShot(0, [&texts] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // The list then holds only the latest dialog's captions, so each check after a
            // question concerns that question alone.
            texts.clear();
            QAbstractButton* cancel = nullptr;
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
                texts << b->text();
                if (b->text() == QStringLiteral("Отмена")) cancel = b;
            }
            // Without a button of that caption the dialog is closed anyway, so the test fails on
            // its checks instead of hanging.
            if (cancel) cancel->click();
            else modal->close();
        });
    };
    cancelNext();
    EXPECT_EQ(w->AskSave(), TfrxDesignerWindow::saCancel);
    EXPECT_TRUE(texts.contains(QStringLiteral("Сохранить"))) << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Не сохранять"))) << texts.join(QLatin1Char(',')).toStdString();
    QString chosen;
    cancelNext();
    // Cancel is reported as false here and for the condition, and as an empty name for the file
    // question.
    EXPECT_FALSE(TfrxDesignerPalette::Of(*w)->AskDataSet({QStringLiteral("Dset_a")}, chosen));
    EXPECT_TRUE(texts.contains(QStringLiteral("OK")));
    cancelNext();
    EXPECT_FALSE(TfrxDesignerPalette::Of(*w)->AskCondition(chosen));
    cancelNext();
    EXPECT_TRUE(w->AskFileName(QString()).isEmpty());
    EXPECT_TRUE(texts.contains(QStringLiteral("Сохранить"))) << texts.join(QLatin1Char(',')).toStdString();
}

TEST_F(DesignerQaTest, PaperOutsideTheBandsSelectsThePage) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ShowTab(*w, QStringLiteral("Page1"));
    auto* page = dynamic_cast<TfrxReportPage*>(report.FindObject("Page1"));
    ASSERT_NE(page, nullptr);
    TfrxDesignSurface* s = w->CurrentSurface();
    // The band covers 16 to 46 down the page, so a click at 400 lands on bare paper.
    QTest::mouseClick(s, Qt::LeftButton, {}, s->ToWidget(300, 400).toPoint());
    ASSERT_EQ(w->Selected(), page);
    ASSERT_NE(ValueOf(*w, QStringLiteral("PaperWidth")), nullptr);
    // Nothing to cut, move or size: the page is as large as its paper.
    EXPECT_FALSE(Enabled(*w, "aCut"));
    // The plain arrow would move and the Shift arrow would size; a report page must ignore both,
    // unlike a dialog form, which can be sized.
    for (auto mods : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}})
        QTest::keyClick(s, Qt::Key_Right, mods);
    QTest::keyClick(s, Qt::Key_Delete);
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(report.FindObject("Page1"), page);
    // Its properties change the paper drawn.
    const int width = s->width();
    ASSERT_TRUE(w->Inspector()->SetValue(QStringLiteral("PaperWidth"), QStringLiteral("297")));
    EXPECT_GT(s->width(), width);
    w->findChild<QAction*>(QStringLiteral("aUndo"))->trigger();
    ASSERT_NE(w->CurrentSurface(), nullptr);
    EXPECT_EQ(w->CurrentSurface()->width(), width);
    // The title band is still selected by a click on it.
    s = w->CurrentSurface();
    // At (500, 30) the click is inside the title band but right of Memo1, which ends at 208, so
    // the band and not the memo is hit. The surface was fetched again because undo may have
    // replaced it.
    QTest::mouseClick(s, Qt::LeftButton, {}, s->ToWidget(500, 30).toPoint());
    EXPECT_EQ(w->Selected(), report.FindObject("ReportTitle1"));
}
}  // namespace
