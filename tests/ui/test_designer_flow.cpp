// The designer as a whole: undo and redo, the palettes, saving, a new
// report and the preview, and a report made from nothing that qrep-cli
// then checks and renders.
#include <QAction>
#include <QFile>
#include <QProcess>

#include "app/query_result_window.h"
#include "platform/stream.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "tests/cli/cli_process.h"
#include "tests/ui/designer_fixture.h"
#include "ui/designer/designer_palette.h"
#include "ui/designer/designer_undo.h"
#include "ui/preview_window.h"

namespace {

// --- the history alone ---

TEST(DesignerUndo, StepsBackAndForthAndANewChangeDropsRedo) {
    // Undo and Redo move first and return the state they arrive at, so with a, b, c pushed the
    // first Undo gives "b", not "c".
    TfrxDesignerUndo u;
    u.Reset("a");
    EXPECT_FALSE(u.CanUndo());
    EXPECT_FALSE(u.CanRedo());
    EXPECT_TRUE(u.Push("b"));
    EXPECT_TRUE(u.Push("c"));
    // The same state again is no step.
    EXPECT_FALSE(u.Push("c"));
    EXPECT_EQ(u.UndoSteps(), 2u);
    EXPECT_EQ(u.Undo(), "b");
    EXPECT_EQ(u.Undo(), "a");
    EXPECT_FALSE(u.CanUndo());
    EXPECT_EQ(u.Redo(), "b");
    // From a, Redo arrives at b and leaves c as the one step ahead. Pushing d then drops c, which
    // is why the walk back below reads b, a.
    EXPECT_EQ(u.RedoSteps(), 1u);
    EXPECT_TRUE(u.Push("d"));
    EXPECT_FALSE(u.CanRedo());
    EXPECT_EQ(u.Undo(), "b");
    EXPECT_EQ(u.Undo(), "a");
    // The byte count covers the redo side too: at a, with b and d still ahead, the three
    // one-letter states make 3.
    EXPECT_EQ(u.Bytes(), 3u);
}

// AtSaved follows the saved state itself and not a depth in the history. Reset counts as a save,
// and MarkSaved moves the mark to the current state.
TEST(DesignerUndo, RemembersTheSavedState) {
    TfrxDesignerUndo u;
    u.Reset("a");
    EXPECT_TRUE(u.AtSaved());
    u.Push("b");
    EXPECT_FALSE(u.AtSaved());
    u.Undo();
    EXPECT_TRUE(u.AtSaved());
    u.Redo();
    u.MarkSaved();
    u.Undo();
    EXPECT_FALSE(u.AtSaved());
    // The saved state was on the branch a new change cuts off.
    u.Push("c");
    // After Undo and Redo the history is at c, at the same depth where the saved b was. A mark
    // kept as a bare step number would wrongly match here.
    u.Undo();
    u.Redo();
    EXPECT_FALSE(u.AtSaved());
}

// The history has two limits, a number of steps and a number of bytes, and whichever is reached
// first drops the oldest states. The current state is kept even when it alone is over the byte
// limit.
TEST(DesignerUndo, KeepsToItsLimitsDroppingTheOldest) {
    struct Case {
        size_t Steps, Bytes;
        size_t Kept;
    };
    // Each state is 10 bytes; the current one always stays.
    const Case cases[] = {{3, 1000, 3}, {200, 35, 2}, {200, 5, 0}, {200, 1000, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Steps * 10000 + c.Bytes);
        TfrxDesignerUndo u(c.Steps, c.Bytes);
        // The first state is made of '@' so that it differs from the letters pushed after it and
        // can be told apart when it survives.
        u.Reset(std::string(10, '@'));
        u.MarkSaved();
        for (char ch = 'a'; ch < 'a' + 20; ++ch) u.Push(std::string(10, ch));
        EXPECT_EQ(u.UndoSteps(), c.Kept);
        EXPECT_EQ(u.Current(), std::string(10, 'a' + 19));
        while (u.CanUndo()) u.Undo();
        // The oldest state left is Kept steps behind 't', the 20th letter: 'q' for 3, 'r' for 2
        // and 't' itself for 0. With 20 kept it is the '@' state from Reset, which the letter
        // formula cannot give.
        EXPECT_EQ(u.Current(), c.Kept == 20 ? std::string(10, '@') : std::string(10, static_cast<char>('a' + 19 - c.Kept)));
        // The saved state was the very first one, so once the limits have dropped it no amount of
        // undoing gets back to a saved report.
        EXPECT_EQ(u.AtSaved(), c.Kept == 20);
        // The bound is the byte limit or one state's 10 bytes, whichever is larger, because the
        // current state stays under the 5-byte limit too.
        EXPECT_LE(u.Bytes(), std::max<size_t>(c.Bytes, 10));
    }
}

// --- the designer ---

std::string Bytes(TfrxReport& r) {
    // The report is serialized in memory, so two states can be compared whole with one string
    // comparison instead of property by property.
    TMemoryStream ms;
    r.SaveToStream(ms);
    return ms.Data();
}

// A file that cannot be opened reads as an empty string, the same as an empty file. A test that
// compares two files therefore also has to check that one of them has content.
QString ReadFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The designer over the workbench with the sample clients loaded, as
// "Редактировать отчет" opens it; previews open without a modal loop.
class DesignerFlowTest : public DesignerTest {
protected:
    // The order matters: HOME points to the temporary folder before the workbench window is
    // created, and the workbench has its tables loaded before the base fixture sets up the
    // designer's side.
    void SetUp() override {
        TestApp();
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        frxPreviewModeless = true;
        bench = std::make_unique<TFrmQueryResult>();
        bench->LoadDataFiles({QStringLiteral(QREP_SOURCE_DIR "/samples/save/clients.bin")});
        DesignerTest::SetUp();
    }
    // Takes things down in the reverse order of SetUp: the preview, the designer's side, then the
    // workbench whose tables they were opened over. Deleting a null preview is harmless, so tests
    // that opened none need no special case.
    void TearDown() override {
        delete frxLastPreview();
        DesignerTest::TearDown();
        bench.reset();
        frxPreviewModeless = false;
        qputenv("HOME", oldHome);
    }

    // Opens the designer and replaces its message and its two palette questions with canned
    // answers, since a real dialog would wait for a user. Returns null when the window did not
    // open, so callers assert on the result before using palette.
    TfrxDesignerWindow* OpenAnswered() {
        TfrxDesignerWindow* w = Open();
        if (!w) return nullptr;
        w->ShowError = [this](const QString& text) { errors << text; };
        palette = TfrxDesignerPalette::Of(*w);
        EXPECT_NE(palette, nullptr);
        // Keeps the names it was offered for the test to look at, and answers with dataSetAnswer.
        // An empty answer returns false, which stands for the user cancelling.
        palette->AskDataSet = [this](const QStringList& names, QString& chosen) {
            offered = names;
            chosen = dataSetAnswer;
            return !dataSetAnswer.isEmpty();
        };
        palette->AskCondition = [](QString& condition) {
            condition = QStringLiteral("<Dset_clients.\"city\">");
            return true;
        };
        return w;
    }
    // Runs an action found by its object name. ASSERT_NE leaves just this helper when the name is
    // unknown; the test is marked as failed but goes on with its next line.
    static void Trigger(TfrxDesignerWindow& w, const char* action) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // An action that is not found reads as disabled, so loops of the form "while enabled, trigger"
    // end instead of spinning.
    static bool Enabled(TfrxDesignerWindow& w, const char* action) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(action));
        return a && a->isEnabled();
    }

    QTemporaryDir home;
    QByteArray oldHome;
    std::unique_ptr<TFrmQueryResult> bench;
    TfrxDesignerPalette* palette = nullptr;
    QStringList errors, offered;
    // The name of the data source that the sample clients file provides; a test clears it to play
    // the cancelled question.
    QString dataSetAnswer = QStringLiteral("Dset_clients");
};

TEST_F(DesignerFlowTest, UndoAndRedoRestoreTheReportAndItsSelection) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    const std::string start = Bytes(report);
    EXPECT_FALSE(Enabled(*w, "aUndo"));
    EXPECT_FALSE(Enabled(*w, "aRedo"));
    w->Select(report.FindObject("Header2"));
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Right);
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Right);
    // Header2 starts at 260 and an arrow key moves it by 4, so two presses give 268 and make two
    // separate undo steps.
    ASSERT_DOUBLE_EQ(static_cast<double>(report.FindObject("Header2")->Left()), 268);
    EXPECT_TRUE(Enabled(*w, "aUndo"));

    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(static_cast<double>(report.FindObject("Header2")->Left()), 264);
    // The objects are new ones; the selection is found again by name.
    ASSERT_NE(w->Selected(), nullptr);
    // Undo rebuilds the report's objects, so a pointer taken before it must not be used after it.
    // From here on the test looks Header2 up by name each time.
    EXPECT_EQ(w->Selected(), report.FindObject("Header2"));
    EXPECT_TRUE(w->Modified());
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bytes(report), start);
    // Back where the file is: nothing to save.
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(w->windowTitle().endsWith(QStringLiteral("*")));
    EXPECT_FALSE(Enabled(*w, "aUndo"));
    // One more undo at the very start must be a no-op.
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bytes(report), start);

    // Both redo shortcuts are tried, one step each: Ctrl+Y goes from 260 to 264 and Ctrl+Shift+Z
    // from 264 to 268.
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(static_cast<double>(report.FindObject("Header2")->Left()), 268);
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(Enabled(*w, "aRedo"));

    // A new change after undo: what was undone cannot come back.
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    w->Select(report.FindObject("Header2"));
    QTest::keyClick(w->CurrentSurface(), Qt::Key_Down);
    EXPECT_FALSE(Enabled(*w, "aRedo"));
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(static_cast<double>(report.FindObject("Header2")->Left()), 264);
    EXPECT_DOUBLE_EQ(static_cast<double>(report.FindObject("Header2")->Top()), 4);

    // Deleting a band and undoing it brings the band and its objects back.
    w->Select(report.FindObject("MasterData1"));
    ASSERT_TRUE(w->DeleteSelected());
    ASSERT_EQ(report.FindObject("Field1"), nullptr);
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(report.FindObject("Field1"), nullptr);
    // Painting the surface walks over the rebuilt objects, which would show a surface still
    // holding on to the deleted ones.
    EXPECT_FALSE(w->CurrentSurface()->grab().isNull());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DesignerFlowTest, ADragIsOneStep) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    TfrxComponent* field = report.FindObject("Field2");
    TfrxDesignSurface* s = w->CurrentSurface();
    // The press lands 5 units inside the field, away from its corner, so that the drag moves the
    // field instead of resizing it. ToWidget turns report coordinates into the surface's own.
    const QPoint start = s->ToWidget(static_cast<double>(field->AbsLeft() + 5), static_cast<double>(field->AbsTop() + 5))
                             .toPoint();
    QTest::mousePress(s, Qt::LeftButton, {}, start);
    for (int dx : {4, 8, 12, 16}) QTest::mouseMove(s, start + QPoint(dx, 0));
    QTest::mouseRelease(s, Qt::LeftButton, {}, start + QPoint(16, 0));
    // The four mouse moves add up to 16, from 260 to 276, yet the history must gain a single step,
    // taken when the drag ends and not for each move. The field pointer is still good here because
    // nothing has been undone yet.
    ASSERT_DOUBLE_EQ(static_cast<double>(field->Left()), 276);
    EXPECT_EQ(frxDesignerUndo(*w)->UndoSteps(), 1u);
    Trigger(*w, "aUndo");
    EXPECT_DOUBLE_EQ(static_cast<double>(report.FindObject("Field2")->Left()), 260);
}

TEST_F(DesignerFlowTest, AHundredAndFiftyStepsGoBackToTheStart) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    const std::string start = Bytes(report);
    for (int i = 0; i < 150; ++i) {
        w->Select(report.FindObject("Title"));
        // Even rounds move down by 1 and odd rounds right by 1. Each round gives a state different
        // from the one before, so none is rejected as a repeat and 150 moves make 150 steps.
        ASSERT_TRUE(w->MoveSelected(i % 2 ? 1 : 0, i % 2 ? 0 : 1, false));
    }
    TfrxDesignerUndo* history = frxDesignerUndo(*w);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->UndoSteps(), 150u);
    for (int i = 0; i < 150; ++i) Trigger(*w, "aUndo");
    EXPECT_EQ(Bytes(report), start);
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(history->RedoSteps(), 150u);
}

TEST_F(DesignerFlowTest, UndoneToTheStartSavesTheOriginalBytes) {
    // A template as the program writes it.
    report.SaveToFile(file);
    ASSERT_TRUE(report.LoadFromFile(file, true));
    const QString original = ReadFile(file);
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    w->Select(report.FindObject("Field2"));
    ASSERT_NE(palette->InsertObject("TfrxMemoView"), nullptr);
    ASSERT_NE(palette->InsertBand("TfrxGroupHeader"), nullptr);
    // An inserted band becomes the selection, so this edits the new group header's height in the
    // inspector and adds a third kind of change to the history.
    ValueOf(*w, QStringLiteral("Height"))->setText(QStringLiteral("40"));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(ReadFile(file), original);
    // Undo after saving is a change again; redo back to it is not.
    Trigger(*w, "aUndo");
    EXPECT_TRUE(w->Modified());
    Trigger(*w, "aRedo");
    EXPECT_FALSE(w->Modified());
    while (Enabled(*w, "aUndo")) Trigger(*w, "aUndo");
    // The history is back at its first state, but the file holds the edited report since Ctrl+S.
    // The report therefore counts as modified, and the Save below has something to write.
    EXPECT_TRUE(w->Modified());
    ASSERT_TRUE(w->Save());
    EXPECT_EQ(ReadFile(file), original);
}

TEST_F(DesignerFlowTest, EveryBandKindGoesInAtTheEndAndAsksWhatItNeeds) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    // The reference stays valid through the loop because nothing is undone in it; an undo would
    // replace the page object.
    TfrxReportPage& page = *w->CurrentSurface()->ReportPage();
    for (const TfrxDesignerPalette::TKind& k : TfrxDesignerPalette::BandKinds()) {
        SCOPED_TRACE(k.ClassName);
        double bottom = 0;
        // Finds the lowest edge among the bands already on the page. The new band has to start
        // strictly below it, so it neither overlaps nor touches them.
        for (TfrxComponent* c : page.Children()) bottom = std::max(bottom, static_cast<double>(c->Top() + c->Height()));
        Trigger(*w, (std::string("aInsert") + k.ClassName).c_str());
        TfrxComponent* band = w->Selected();
        ASSERT_NE(band, nullptr);
        EXPECT_STREQ(ClassNameOf(*band).c_str(), k.ClassName);
        EXPECT_EQ(band->Parent(), &page);
        EXPECT_GT(static_cast<double>(band->Top()), bottom);
        EXPECT_GT(static_cast<double>(band->Height()), 0);
        EXPECT_NEAR(static_cast<double>(band->Width()), 718.1, 0.1);
        // The name has to lead back to this very band, which would fail if the new name repeated
        // that of an existing object.
        EXPECT_EQ(report.FindObject(band->Name()), band);
        if (auto* data = dynamic_cast<TfrxDataBand*>(band)) {
            EXPECT_EQ(data->DataSetName(), "Dset_clients");
            EXPECT_NE(data->DataSet(), nullptr);
        }
        if (auto* group = dynamic_cast<TfrxGroupHeader*>(band)) {
            EXPECT_EQ(group->Condition, "<Dset_clients.\"city\">");
        }
    }
    // The report's own data source is offered, once.
    EXPECT_EQ(offered, QStringList{QStringLiteral("Dset_clients")});
    // The template already has a MasterData1, so the new band takes the next number. Picking the
    // existing data source for several bands must not add it again, hence the single dataset
    // below.
    EXPECT_EQ(report.FindObject("MasterData2")->ClassName(), std::string("TfrxMasterData"));
    EXPECT_EQ(report.Datasets().size(), 1u);
    EXPECT_FALSE(w->CurrentSurface()->grab().isNull());

    // Cancelling the question inserts nothing.
    const std::string before = Bytes(report);
    // With an empty answer AskDataSet returns false, so InsertBand has to give up before it
    // touches the report.
    dataSetAnswer.clear();
    EXPECT_EQ(palette->InsertBand("TfrxDetailData"), nullptr);
    EXPECT_EQ(Bytes(report), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DesignerFlowTest, EveryObjectKindGoesIntoTheSelectedBand) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    TfrxComponent* band = report.FindObject("PageFooter1");
    const int tabs = w->Tabs()->count();
    for (const TfrxDesignerPalette::TKind& k : TfrxDesignerPalette::ObjectKinds()) {
        SCOPED_TRACE(k.ClassName);
        // The band is selected anew in each round because the object just inserted has taken the
        // selection.
        w->Select(band);
        const size_t count = band->Children().size();
        double right = 0;
        for (TfrxComponent* c : band->Children()) right = std::max(right, static_cast<double>(c->Left() + c->Width()));
        Trigger(*w, (std::string("aInsert") + k.ClassName).c_str());
        TfrxComponent* obj = w->Selected();
        ASSERT_NE(obj, nullptr);
        EXPECT_STREQ(ClassNameOf(*obj).c_str(), k.ClassName);
        EXPECT_EQ(obj->Parent(), band);
        EXPECT_EQ(band->Children().size(), count + 1);
        // The next free place: right of the others, or on a row below them.
        EXPECT_TRUE(static_cast<double>(obj->Left()) >= right || obj->Left() == 0);
        // Whatever place was chosen, the object has to lie fully within the band's height.
        EXPECT_LE(static_cast<double>(obj->Top() + obj->Height()), static_cast<double>(band->Height()));
        band = report.FindObject("PageFooter1");
    }
    EXPECT_NE(report.FindObject("Memo1"), nullptr);
    EXPECT_NE(report.FindObject("CheckBox1"), nullptr);
    // The subreport has a page of its own, shown on a tab.
    auto* sub = dynamic_cast<TfrxSubreport*>(report.FindObject("Subreport1"));
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->Page(), nullptr);
    EXPECT_EQ(w->Tabs()->count(), tabs + 1);
    // The new page's tab comes after the pages before it (the code tab stays last).
    EXPECT_EQ(w->Tabs()->tabText(tabs - 1), QString::fromStdString(sub->Page()->Name()));

    // Undo takes the page away with its subreport.
    Trigger(*w, "aUndo");
    Trigger(*w, "aUndo");
    Trigger(*w, "aUndo");
    EXPECT_EQ(report.FindObject("Subreport1"), nullptr);
    EXPECT_EQ(w->Tabs()->count(), tabs);
}

TEST_F(DesignerFlowTest, APaletteToolPlacesItsObjectWhereThePageIsClicked) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    TfrxComponent* band = report.FindObject("ReportTitle1");
    Trigger(*w, "aToolTfrxShapeView");
    EXPECT_STREQ(palette->ArmedTool(), "TfrxShapeView");
    TfrxDesignSurface* s = w->CurrentSurface();
    // The click is off the grid on purpose. With a grid of 4 the offset 301 goes to the nearest
    // line at 300, and 6, halfway between 4 and 8, goes up to 8.
    const QPoint at = s->ToWidget(static_cast<double>(band->AbsLeft() + 301), static_cast<double>(band->AbsTop() + 6))
                          .toPoint();
    QTest::mouseClick(s, Qt::LeftButton, {}, at);
    TfrxComponent* shape = report.FindObject("Shape1");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Parent(), band);
    EXPECT_DOUBLE_EQ(static_cast<double>(shape->Left()), 300);
    EXPECT_DOUBLE_EQ(static_cast<double>(shape->Top()), 8);
    // The band grows to hold it.
    EXPECT_DOUBLE_EQ(static_cast<double>(band->Height()), 72);
    EXPECT_EQ(w->Selected(), shape);
    // A tool is good for one placement and is then put down. After the missed click below it stays
    // armed, so the user can simply click again.
    EXPECT_EQ(palette->ArmedTool(), nullptr);
    // A click outside every band places nothing and says why.
    Trigger(*w, "aToolTfrxMemoView");
    QTest::mouseClick(s, Qt::LeftButton, {}, s->ToWidget(10, 500).toPoint());
    EXPECT_EQ(report.FindObject("Memo1"), nullptr);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_STREQ(palette->ArmedTool(), "TfrxMemoView");
}

TEST_F(DesignerFlowTest, SaveAsWritesTheNewFileAndFailuresKeepTheOldOne) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    QString answer;
    // The lambda captures answer by reference, so the test steers each later question by assigning
    // to it. An empty string, as at first, means cancelled. The name offered must be the report's
    // current one.
    w->AskFileName = [&](const QString& current) {
        EXPECT_EQ(current, QString::fromStdString(report.FileName()));
        return answer;
    };
    w->Select(report.FindObject("Title"));
    w->MoveSelected(0, 4, false);
    // Cancelled.
    EXPECT_FALSE(w->SaveAs());
    EXPECT_TRUE(w->Modified());
    // A folder that does not exist: the message, and nothing changes.
    answer = dir.filePath(QStringLiteral("no/such/copy.fr3"));
    EXPECT_FALSE(w->SaveAs());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file"))) << errors[0].toStdString();
    // The report must keep its old name after the failed write, or the next plain Save would go to
    // a file that was never created.
    EXPECT_EQ(report.FileName(), file);
    EXPECT_TRUE(w->Modified());

    // No extension: the template's is added.
    answer = dir.filePath(QStringLiteral("copy"));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const std::string copy = dir.filePath(QStringLiteral("copy.fr3")).toStdString();
    EXPECT_EQ(report.FileName(), copy);
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(w->windowTitle().contains(QString::fromStdString(copy)));
    EXPECT_EQ(ReadFile(copy).toStdString(), Bytes(report));
    // Save goes to the new file from now on; no temporary file stays.
    w->MoveSelected(0, 4, false);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(copy, true));
    // Title starts at 4 and was moved by 4 twice, once before each of the two saves, so 12 shows
    // that the second save reached the copy.
    EXPECT_DOUBLE_EQ(static_cast<double>(reloaded.FindObject("Title")->Top()), 12);
    // The folder holds the original template and copy.fr3. Hidden files are listed as well, so a
    // leftover temporary file would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(DesignerFlowTest, NewReportAsksToSaveAndStartsWithOnePage) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    w->Select(report.FindObject("Title"));
    // The move makes the report modified; without a change there would be nothing to ask about.
    w->MoveSelected(0, 4, false);
    TfrxDesignerWindow::TSaveAnswer answer = TfrxDesignerWindow::saCancel;
    int asked = 0;
    w->AskSave = [&] {
        ++asked;
        return answer;
    };
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(report.FindObject("Title"), nullptr);
    // Discard lets the new report go ahead, where Cancel above left the old one in place with its
    // Title.
    answer = TfrxDesignerWindow::saDiscard;
    EXPECT_TRUE(w->NewReport());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(report.FindObject("Title"), nullptr);
    EXPECT_TRUE(report.FileName().empty());
    EXPECT_TRUE(report.Datasets().empty());
    ASSERT_EQ(report.Pages().size(), 2u);  // the data page and one report page
    ASSERT_EQ(w->Surfaces().size(), 2u);
    ASSERT_NE(w->CurrentSurface()->ReportPage(), nullptr);
    auto* page = dynamic_cast<TfrxReportPage*>(report.Pages()[1]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "Page1");
    EXPECT_DOUBLE_EQ(static_cast<double>(page->PaperWidth()), 210);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->LeftMargin), 10);
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(Enabled(*w, "aUndo"));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Без имени")));
    // The old file is as it was.
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    // Title was moved to 8 in the designer, but that change was discarded, so the file on disk
    // still says 4.
    EXPECT_DOUBLE_EQ(static_cast<double>(reloaded.FindObject("Title")->Top()), 4);
}

TEST_F(DesignerFlowTest, PreviewPreparesACopyOverTheLoadedTables) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    w->Select(report.FindObject("Title"));
    w->MoveSelected(0, 4, false);
    const std::string before = Bytes(report);
    QTest::keyClick(w, Qt::Key_F5);
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(&p->Report(), &report);
    bool done = false, ok = false;
    // Preparing runs from the event loop, after the key press has returned. The signal can
    // therefore be connected here, provided no events are processed before this line.
    QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&](bool result) {
        done = true;
        ok = result;
    });
    // Waits in slices of 10 ms, about 6 seconds at the least before giving up, and lets events run
    // so that the preparation can get on.
    for (int i = 0; i < 600 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_TRUE(ok);
    EXPECT_GE(p->PageCount(), 7);
    // The designed report is untouched, and still designed.
    EXPECT_EQ(Bytes(report), before);
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(TfrxDesignerWindow::Current(), w);
    // A second preview replaces the first.
    QPointer<TfrxPreviewWindow> first(p);
    Trigger(*w, "aPreview");
    // deleteLater takes effect when its event is delivered, and the test has no running event loop
    // at this point. The deferred deletions are sent by hand so that the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(frxLastPreview(), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Without the workbench's tables the client list cannot be prepared.
class DesignerNoDataTest : public DesignerTest {
protected:
    void SetUp() override {
        frxPreviewModeless = true;
        DesignerTest::SetUp();
    }
    void TearDown() override {
        delete frxLastPreview();
        DesignerTest::TearDown();
        frxPreviewModeless = false;
    }
};

TEST_F(DesignerNoDataTest, PreviewShowsWhyTheReportCannotBePrepared) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    const std::string before = Bytes(report);
    QStringList shown;
    w->ShowError = [&](const QString& text) { shown << text; };
    w->findChild<QAction*>(QStringLiteral("aPreview"))->trigger();
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    // Both windows report into the same list, so the size check below proves that the message
    // appears once in total, whichever window shows it. The handler is set before any events run,
    // ahead of the failure.
    p->ShowError = [&](const QString& text) { shown << text; };
    // ok starts as true, so a false value afterwards must have come from the signal.
    bool done = false, ok = true;
    QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&](bool result) {
        done = true;
        ok = result;
    });
    for (int i = 0; i < 600 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_FALSE(ok);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Dataset \"Dset_clients\" does not exist"))) << shown[0].toStdString();
    EXPECT_EQ(Bytes(report), before);
}

TEST_F(DesignerFlowTest, OpeningAddsAMissingDataPage) {
    TfrxComponent* data = report.DataPage();
    ASSERT_NE(data, nullptr);
    // Removes the data page from the report before the designer opens, to imitate a template
    // without one.
    data->Free();
    ASSERT_EQ(report.DataPage(), nullptr);
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(report.DataPage(), nullptr);
    // The data page has to be put in front and not appended, because the report pages are expected
    // to follow it.
    EXPECT_EQ(report.Pages().front(), report.DataPage());
}

// A report made from nothing: a page header, a data band over the sample
// clients with their fields, a footer with the total; saved, checked and
// rendered by qrep-cli, then undone back to the start.
TEST_F(DesignerFlowTest, AReportMadeFromNothingRendersAndUndoesToItsStart) {
    TfrxDesignerWindow* w = OpenAnswered();
    ASSERT_NE(w, nullptr);
    w->AskSave = [] { return TfrxDesignerWindow::saDiscard; };
    QString saveAs;
    w->AskFileName = [&](const QString&) { return saveAs; };
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(report.FileName().empty());
    const std::string start = dir.filePath(QStringLiteral("start.fr3")).toStdString();
    saveAs = QString::fromStdString(start);
    // The empty report is saved first as the reference for the very end, where the fully undone
    // report must give the same file.
    ASSERT_TRUE(w->SaveAs());

    // Inserts a memo and sets its text directly on the object, behind the designer's back, so
    // SetModified has to tell the designer about the change. Returns null when the insertion was
    // refused.
    auto memo = [&](const char* text) {
        TfrxComponent* m = palette->InsertObject("TfrxMemoView");
        if (!m) return m;
        dynamic_cast<TfrxCustomMemoView*>(m)->SetText(Utf8ToWide(text));
        w->SetModified();
        return m;
    };
    // The new band is selected, so the memos that follow go into it, one to the right of the
    // other, until the next InsertBand.
    ASSERT_NE(palette->InsertBand("TfrxPageHeader"), nullptr);
    ASSERT_NE(memo("Клиент"), nullptr);
    ASSERT_NE(memo("Баланс"), nullptr);
    TfrxBand* data = palette->InsertBand("TfrxMasterData");
    ASSERT_NE(data, nullptr);
    // The footer's SUM names this band in its text, so another name would break the total.
    EXPECT_EQ(data->Name(), "MasterData1");
    TfrxComponent* name = memo("[Dset_clients.\"name\"]");
    ASSERT_NE(name, nullptr);
    // Edited in the inspector: a wider column, the balance on the right.
    ValueOf(*w, QStringLiteral("Width"))->setText(QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(static_cast<double>(name->Width()), 300);
    TfrxComponent* balance = memo("[Dset_clients.\"balance\"]");
    ASSERT_NE(balance, nullptr);
    // The name column begins at 0 and was widened to 300, so the next free place in the band is
    // exactly at 300.
    EXPECT_DOUBLE_EQ(static_cast<double>(balance->Left()), 300);
    ValueOf(*w, QStringLiteral("HAlign"))->setText(QStringLiteral("haRight"));
    ASSERT_NE(palette->InsertBand("TfrxFooter"), nullptr);
    ASSERT_NE(memo("Итого: [SUM(<Dset_clients.\"id\">,MasterData1)]"), nullptr);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    const std::string made = dir.filePath(QStringLiteral("made.fr3")).toStdString();
    saveAs = QString::fromStdString(made);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(report.FileName(), made);
    const QString xml = ReadFile(made);
    EXPECT_TRUE(xml.contains(QStringLiteral("HAlign=\"haRight\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("Width=\"300\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("DataSetName=\"Dset_clients\""))) << xml.toStdString();

    // qrep-cli runs as a process of its own and sees nothing but the saved file, so this proves
    // that the file is complete without the designer's objects or the workbench's tables.
    ProcessRun check = RunCli({"template", "check", made});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("OK"), std::string::npos) << check.out;
    const std::string pdf = dir.filePath(QStringLiteral("made.pdf")).toStdString();
    ProcessRun render = RunCli({"render", made, QREP_SOURCE_DIR "/samples/save/clients.bin", "-o", pdf, "--quiet"});
    ASSERT_EQ(render.status, 0) << render.err;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    // Waits up to 30 seconds. A tool that cannot be started makes waitForFinished return false,
    // and the skip then ends the test here, ahead of the undo part.
    if (!text.waitForFinished(30000) || text.exitCode() != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not available";
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(QStringLiteral("Клиент"))) << pages.left(400).toStdString();
    EXPECT_TRUE(pages.contains(QStringLiteral("ИП Белов")));
    EXPECT_TRUE(pages.contains(QStringLiteral("Захаров Андрей Владимирович")));
    // The total is the sum of the id column over all rows of MasterData1, so it depends on the
    // whole table being read and not just its first page.
    EXPECT_TRUE(pages.contains(QStringLiteral("Итого: 45150"))) << pages.right(400).toStdString();

    // Back to the start, step by step; that saves as the first file did.
    while (Enabled(*w, "aUndo")) Trigger(*w, "aUndo");
    EXPECT_EQ(report.FindObject("MasterData1"), nullptr);
    const std::string undone = dir.filePath(QStringLiteral("undone.fr3")).toStdString();
    saveAs = QString::fromStdString(undone);
    ASSERT_TRUE(w->SaveAs());
    EXPECT_EQ(ReadFile(undone), ReadFile(start));
    // ReadFile gives an empty string for an unreadable file, so two failed reads would count as
    // equal; this rules that out.
    ASSERT_FALSE(ReadFile(start).isEmpty());
}

}  // namespace

// The designer as the README shows it; QREP_SCREENSHOT=FILE.png keeps the
// picture (scripts/make_designer_screenshot.sh).
class DesignerShotTest : public DesignerTest {
protected:
    const char* Template() const override { return "orders_by_client.fr3"; }
};

TEST_F(DesignerShotTest, DrawsTheSampleWithItsBandsAndInspector) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // A fixed window size makes the picture's size predictable, and the short wait below lets the
    // layout and painting catch up before the grab.
    w->resize(1100, 760);
    w->Select(report.FindObject("Field3"));
    QTest::qWait(20);
    const QImage shot = w->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1100, 760));
    // The inspector lists the selected memo, the page shows its paper.
    ASSERT_NE(ValueOf(*w, QStringLiteral("Name")), nullptr);
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Name"))->text(), QStringLiteral("Field3"));
    TfrxDesignSurface* s = w->CurrentSurface();
    // Goes from page coordinates to the surface and from there to the window, since the picture is
    // of the whole window.
    const QPoint paper = s->mapTo(w, s->ToWidget(602, 302).toPoint());
    // The alpha bits are forced on before comparing, because qRgb gives an opaque colour while the
    // picture's format may not store alpha.
    EXPECT_EQ(shot.pixel(paper) | 0xff000000u, qRgb(255, 255, 255));
    const QByteArray keep = qgetenv("QREP_SCREENSHOT");
    if (!keep.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(keep)));
    }
}

TEST(DesignerSamples, EverySampleTakesAnObjectAndUndoesToItsBytes) {
    TestApp();
    // In modeless mode OpenDesigner returns while the window is still open, so the test can pick
    // it up through Current().
    frxDesignerModeless = true;
    frxInstallReportHost(nullptr);
    // Takes whatever templates are in the folder, so a newly added sample is tested without a
    // change here.
    for (const auto& entry : std::filesystem::directory_iterator(QREP_SOURCE_DIR "/samples/templates")) {
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        TfrxReport report;
        ASSERT_TRUE(report.LoadFromFile(path, true));
        report.OpenDesigner(true, false);
        // The test owns the window. It is declared after the report and so destroyed before it,
        // which keeps the designer from outliving the report it edits.
        std::unique_ptr<TfrxDesignerWindow> w(TfrxDesignerWindow::Current());
        ASSERT_NE(w, nullptr);
        QStringList errors;
        w->ShowError = [&](const QString& text) { errors << text; };
        const std::string start = Bytes(report);
        TfrxDesignerPalette* palette = TfrxDesignerPalette::Of(*w);
        ASSERT_NE(palette->InsertObject("TfrxMemoView"), nullptr) << errors.join('\n').toStdString();
        const std::string changed = Bytes(report);
        EXPECT_NE(changed, start);
        EXPECT_FALSE(w->CurrentSurface()->grab().isNull());
        w->findChild<QAction*>(QStringLiteral("aUndo"))->trigger();
        EXPECT_EQ(Bytes(report), start);
        EXPECT_FALSE(w->Modified());
        w->findChild<QAction*>(QStringLiteral("aRedo"))->trigger();
        // Redo must give the changed report back byte for byte, including the name and position
        // chosen for the new memo.
        EXPECT_EQ(Bytes(report), changed);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    frxDesignerModeless = false;
}
