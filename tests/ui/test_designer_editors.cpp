/*
 * Tests the memo, script, page, variable, option, data set and style editors over a report with
 * live client data. Modal dialogs never appear: frxRunEditorDialog is replaced by a callback that
 * fills in the dialog's controls and returns OK or Cancel, after which the calling editor function
 * applies the result or drops it. Tests then look at three things: the report in memory, the
 * number of change announcements and the file after saving. The script editor is a page of the
 * window, not a dialog, so its text reaches the report when it is checked, left, saved or closed.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/file_io.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_preview_pages.h"
#include "tests/ui/designer_fixture.h"
#include "ui/designer/designer_editors.h"
#include "ui/designer/memo_editor.h"
#include "ui/designer/report_settings.h"
#include "ui/designer/script_editor.h"

namespace {

// The designer over clients.fr3 with clients.bin loaded as the workbench
// loads it: a memory table and the data source Dset_clients.
class EditorsTest : public DesignerTest {
protected:
    // The data source is created and named before the base SetUp loads the template, so it already
    // exists when the report that uses Dset_clients is read.
    void SetUp() override {
        TestApp();
        const TFileBytes bytes(QREP_SOURCE_DIR "/samples/save/clients.bin", kDataFileLimit);
        auto* table = TComponent::Create<TdxMemData>(&owner);
        LoadTableFromImage(*table, bytes.View());
        auto* source = TComponent::Create<TfrxDBDataset>(&owner);
        source->SetName("Dset_clients");
        source->SetUserName("Dset_clients");
        source->SetDataSet(table);
        DesignerTest::SetUp();
        // The original dialog runner is kept so that TearDown can put it back after a test has
        // replaced it.
        saved = frxRunEditorDialog;
    }
    void TearDown() override {
        // The installed callback captures this test object, so it must not outlive the test in the
        // global variable.
        frxRunEditorDialog = saved;
        DesignerTest::TearDown();
    }

    // The dialog's answer: fills it through Fill, then OK (or Cancel).
    template <class TDialog>
    void Answer(std::function<void(TDialog&)> Fill, bool Ok = true) {
        // Fill is captured by value because the callback runs after Answer has returned. It stays
        // installed until the next Answer, so several editor calls can get the same reply. A
        // dialog of another type fails the test, is treated as cancelled and does not count in
        // asked.
        frxRunEditorDialog = [this, Fill, Ok](QDialog& d) {
            auto* dialog = dynamic_cast<TDialog*>(&d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return false;
            ++asked;
            Fill(*dialog);
            return Ok;
        };
    }
    // How often the report was announced as changed.
    int CountChanges(TfrxDesignerWindow& w) {
        // The count goes on after this returns, so tests read the changes member later. Call it
        // once per window: a second connection would count each announcement twice.
        QObject::connect(&w, &TfrxDesignerWindow::ReportChanged, &w, [this] { ++changes; });
        return changes;
    }
    // Saves through the window and returns the file's raw bytes, so a test can look for attributes
    // exactly as written.
    std::string SavedText(TfrxDesignerWindow& w) {
        EXPECT_TRUE(w.Save());
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Null both when the name is missing and when the object is not a memo.
    TfrxMemoView* Memo(const char* Name) { return dynamic_cast<TfrxMemoView*>(report.FindObject(Name)); }

    // Owns the table and the data source, which are created without any other owner.
    TComponent owner;
    std::function<bool(QDialog&)> saved;
    int asked = 0;
    int changes = 0;
};

TEST_F(EditorsTest, DataTreeInsertsFieldsVariablesAndFunctionsAtTheCursor) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxMemoView* title = Memo("Title");
    ASSERT_NE(title, nullptr);
    TfrxVariables vars(&report.Variables());
    // The leading space marks an entry as a category. AddVariable then refers to the category by
    // its name without that space.
    vars.Add(" " + Utf8ToAnsi("Итоги"));
    vars.AddVariable(Utf8ToAnsi("Итоги"), "Total", Variant(AnsiString("1 + 1")));
    // Created after the variables were added, so that its tree can list them.
    TfrxMemoEditor editor(report, *title, w);
    EXPECT_EQ(editor.TextE->toPlainText(), QStringLiteral("Список клиентов"));
    editor.TextE->clear();

    struct TCase {
        QString Top, Item, Inserted;
    };
    // Fields are inserted with their data source and a quoted field name, variables by bare name
    // and functions with empty parentheses, in square brackets throughout.
    const TCase cases[] = {
        {QStringLiteral("Данные"), QStringLiteral("name"), QStringLiteral("[Dset_clients.\"name\"]")},
        {QStringLiteral("Переменные"), QStringLiteral("Total"), QStringLiteral("[Total]")},
        {QStringLiteral("Системные переменные"), QStringLiteral("Page#"), QStringLiteral("[Page#]")},
        {QStringLiteral("Системные переменные"), QStringLiteral("Date"), QStringLiteral("[Date]")},
        {QStringLiteral("Функции"), QStringLiteral("Copy"), QStringLiteral("[Copy()]")},
        {QStringLiteral("Функции"), QStringLiteral("SUM"), QStringLiteral("[SUM()]")},
    };
    QString expected;
    for (const TCase& c : cases) {
        QTreeWidgetItem* item = editor.FindItem(c.Top, c.Item);
        ASSERT_NE(item, nullptr) << c.Item.toStdString();
        EXPECT_TRUE(editor.InsertItem(item));
        // The text is not cleared between cases, so an insertion has to land after the previous
        // one: the field reference, then [Total] directly behind it, and so on.
        expected += c.Inserted;
        EXPECT_EQ(editor.TextE->toPlainText(), expected);
    }
    // Headings insert nothing; functions show their declaration and text.
    EXPECT_FALSE(editor.InsertItem(editor.FindItem(QStringLiteral("Данные"), QStringLiteral("Dset_clients"))));
    EXPECT_FALSE(editor.InsertItem(editor.FindItem(QStringLiteral("Функции"), QStringLiteral("String"))));
    // The category shows under its name without the marking space and holds its variable as a
    // child, but is itself a heading.
    QTreeWidgetItem* category = editor.FindItem(QStringLiteral("Переменные"), QStringLiteral("Итоги"));
    ASSERT_NE(category, nullptr);
    EXPECT_FALSE(editor.InsertItem(category));
    EXPECT_EQ(category->child(0)->text(0), QStringLiteral("Total"));
    editor.Tree->setCurrentItem(editor.FindItem(QStringLiteral("Функции"), QStringLiteral("Copy")));
    EXPECT_TRUE(editor.DescriptionL->text().contains(QStringLiteral("function Copy(")));
    // The cursor decides where the reference goes.
    editor.TextE->setPlainText(QStringLiteral("Имя: "));
    // setPlainText leaves the cursor at the start, so without this move the reference would land
    // in front of the existing text.
    editor.TextE->moveCursor(QTextCursor::End);
    editor.InsertItem(editor.FindItem(QStringLiteral("Данные"), QStringLiteral("city")));
    EXPECT_EQ(editor.TextE->toPlainText(), QStringLiteral("Имя: [Dset_clients.\"city\"]"));
}

TEST_F(EditorsTest, MemoEditorOkIsOneChangeAndCancelNone) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxMemoView* title = Memo("Title");
    CountChanges(*w);

    // Both the text and the highlight condition are edited before Cancel, so a leak of either into
    // the memo would show as a change.
    Answer<TfrxMemoEditor>([](TfrxMemoEditor& e) {
        e.TextE->setPlainText(QStringLiteral("Другое"));
        e.ConditionE->setText(QStringLiteral("1 = 1"));
    }, false);
    EXPECT_FALSE(frxEditMemo(*w, *title));
    // The memo's text ends each line with a carriage return and line feed, including the last,
    // while the editor shows it without the final break.
    EXPECT_EQ(WideToUtf8(title->Text()), "Список клиентов\r\n");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(w->Modified());

    // OK with nothing edited is no change either.
    Answer<TfrxMemoEditor>([](TfrxMemoEditor&) {});
    // The return value tells whether the report changed, not which button was pressed: OK without
    // an edit gives false.
    EXPECT_FALSE(frxEditMemo(*w, *title));
    EXPECT_EQ(changes, 0);

    // Text, format kind and format string change together but must be announced once. The editor's
    // single line feed becomes the memo's two-character line break.
    Answer<TfrxMemoEditor>([](TfrxMemoEditor& e) {
        e.TextE->setPlainText(QStringLiteral("Клиенты\n[Date]"));
        e.KindCB->setCurrentIndex(1);
        e.FormatE->setText(QStringLiteral("%2.2f"));
    });
    EXPECT_TRUE(frxEditMemo(*w, *title));
    EXPECT_EQ(WideToUtf8(title->Text()), "Клиенты\r\n[Date]\r\n");
    EXPECT_EQ(title->DisplayFormat()->Kind, fkNumeric);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(w->Modified());

    // A memo that may not change does not open.
    asked = 0;
    // The restriction is a bit number and needs the shift. With asked reset to zero, the check
    // below proves that the dialog was never run, not just cancelled.
    title->SetRestrictions(1u << rfDontModify);
    EXPECT_FALSE(frxEditMemo(*w, *title));
    EXPECT_EQ(asked, 0);
}

TEST_F(EditorsTest, DoubleClickOnAMemoOpensItsEditor) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxMemoView* field = Memo("Field2");
    ASSERT_NE(field, nullptr);
    QString title;
    // The title is copied inside the callback, while the dialog exists. Answering Cancel keeps the
    // double click from changing the report.
    Answer<TfrxMemoEditor>([&title](TfrxMemoEditor& e) { title = e.windowTitle(); }, false);
    TfrxDesignSurface* s = w->CurrentSurface();
    // The middle of the memo, converted to surface coordinates, so the click cannot fall on a
    // neighbouring object.
    const QPointF p = s->ToWidget(static_cast<double>(field->AbsLeft() + field->Width() / 2),
                                  static_cast<double>(field->AbsTop() + field->Height() / 2));
    QTest::mouseDClick(s, Qt::LeftButton, {}, p.toPoint());
    // Qt Test leaves the button down in the application's state after a
    // double click; later tests must not see a drag in progress.
    QTest::mouseRelease(s, Qt::LeftButton, {}, p.toPoint());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(title.endsWith(QStringLiteral("Field2")));
    EXPECT_FALSE(w->Modified());
}

TEST_F(EditorsTest, DisplayFormatAndHighlightAreSavedAsAttributes) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxMemoView* field = Memo("Field4");
    ASSERT_NE(field, nullptr);
    QString sample;
    Answer<TfrxMemoEditor>([&sample](TfrxMemoEditor& e) {
        e.KindCB->setCurrentIndex(1);
        e.FormatE->setText(QStringLiteral("%2.2f"));
        e.DecimalSeparatorE->setText(QStringLiteral("."));
        // Read after the format and the separator are set and before OK, so the sample label has
        // to follow the controls as they change.
        sample = e.SampleL->text();
        e.ConditionE->setText(QStringLiteral("<Dset_clients.\"balance\"> < 0"));
        e.FontColorB->SetColor(0x0000FF);
        e.FillColorB->SetColor(0xE0E0FF);
        e.BoldCB->setChecked(true);
    });
    ASSERT_TRUE(frxEditMemo(*w, *field));
    EXPECT_EQ(sample, QStringLiteral("1234.57"));
    const std::string text = SavedText(*w);
    // Attributes are searched in the raw file because a reload alone would not show how they are
    // written. Colours are decimal, so 0xE0E0FF appears as 14737663, and the condition's angle
    // brackets and quotes become numeric character references.
    for (const char* attribute :
         {"DisplayFormat.DecimalSeparator=\".\"", "DisplayFormat.FormatStr=\"%2.2f\"", "DisplayFormat.Kind=\"fkNumeric\"",
          "Highlight.Color=\"14737663\"", "Highlight.Condition=\"&#60;Dset_clients.&#34;balance&#34;&#62; &#60; 0\"",
          "Highlight.Font.Color=\"255\"", "Highlight.Font.Style=\"1\""})
        EXPECT_NE(text.find(attribute), std::string::npos) << attribute;

    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    auto* again = dynamic_cast<TfrxMemoView*>(reloaded.FindObject("Field4"));
    ASSERT_NE(again, nullptr);
    // Reading the file back must undo the escaping, so the condition is compared with the one
    // still in memory.
    EXPECT_EQ(again->Highlight()->Condition, field->Highlight()->Condition);
    EXPECT_EQ(again->Highlight()->Font.Style(), fsBold);
    // The highlight keeps the memo's typeface.
    EXPECT_EQ(again->Highlight()->Font.Name(), field->Font()->Name());
}

TEST_F(EditorsTest, ScriptCheckPutsTheCursorOnTheError) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxScriptEditor* editor = frxScriptEditor(*w);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CodeE->toPlainText(), QStringLiteral("begin\n\nend."));
    CountChanges(*w);
    // An error that was there before the check, to show that checking the script does not wipe or
    // extend the report's own list.
    report.AddError("kept");

    editor->CodeE->setPlainText(QStringLiteral("begin\n  Title.Text := ;\nend."));
    EXPECT_FALSE(editor->Check());
    EXPECT_EQ(editor->ErrorLine(), 2);
    EXPECT_EQ(editor->ErrorColumn(), 17);
    EXPECT_EQ(editor->CodeE->textCursor().blockNumber(), 1);
    EXPECT_EQ(editor->CodeE->textCursor().positionInBlock(), 16);
    EXPECT_TRUE(editor->ErrorL->text().startsWith(QStringLiteral("Строка 2, столбец 17: ")));
    EXPECT_TRUE(editor->ErrorL->text().contains(QStringLiteral("Expression expected")));
    // The check took the text as one change and left the report's errors.
    EXPECT_EQ(report.ScriptText()->Count(), 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(report.Errors(), std::vector<AnsiString>{"kept"});

    // The report's objects are known to the script; unknown names are not.
    editor->CodeE->setPlainText(QStringLiteral("begin\n  Title.Text := 'x';\nend."));
    EXPECT_TRUE(editor->Check());
    EXPECT_EQ(editor->ErrorL->text(), QStringLiteral("Ошибок нет"));
    editor->CodeE->setPlainText(QStringLiteral("begin\n  Nothing.Text := 'x';\nend."));
    EXPECT_FALSE(editor->Check());
    EXPECT_EQ(editor->ErrorLine(), 2);
    // Each of the three checks so far took a new text into the report, and a failing check counts
    // like a passing one.
    EXPECT_EQ(changes, 3);

    // Ctrl+F9 shows the page and checks.
    w->Tabs()->setCurrentIndex(0);
    // Set while another page is showing, so the shortcut has to bring up the script page itself.
    editor->CodeE->setPlainText(QStringLiteral("begin\nend"));
    QTest::keyClick(w, Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(w->Tabs()->currentIndex(), w->Tabs()->count() - 1);
    // The text ends too soon: the cursor goes to its end.
    EXPECT_EQ(editor->ErrorLine(), 3);
    EXPECT_TRUE(editor->CodeE->textCursor().atEnd());
}

TEST_F(EditorsTest, ScriptPageCommitsWhenLeftAndSurvivesNewPageTabs) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxScriptEditor* editor = frxScriptEditor(*w);
    ASSERT_NE(editor, nullptr);
    QTabWidget* tabs = w->Tabs();
    CountChanges(*w);
    tabs->setCurrentIndex(tabs->count() - 1);
    editor->CodeE->setPlainText(QStringLiteral("begin\n  Title.Text := 'x';\nend."));
    EXPECT_EQ(report.ScriptText()->Count(), 3);
    // The edit still lives in the editor alone: the report's second line is the blank one of the
    // template until the page is left.
    EXPECT_EQ(report.ScriptText()->Strings(1), "");
    tabs->setCurrentIndex(0);
    EXPECT_EQ(report.ScriptText()->Strings(1), "  Title.Text := 'x';");
    EXPECT_EQ(changes, 1);
    // Leaving again without an edit is no change.
    tabs->setCurrentIndex(tabs->count() - 1);
    tabs->setCurrentIndex(0);
    EXPECT_EQ(changes, 1);

    // New page tabs: the script page is there again, last, with the report's text.
    report.ScriptText()->SetText("begin\r\n  // loaded\r\nend.");
    w->RebuildPages();
    ASSERT_EQ(tabs->count(), 3);  // the data page, the report page, the code
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Код"));
    // The editor is the same object as before, so pointers to it stay valid when the page tabs are
    // made anew.
    EXPECT_EQ(frxScriptEditor(*w), editor);
    EXPECT_EQ(editor->CodeE->toPlainText(), QStringLiteral("begin\n  // loaded\nend."));

    // A shortcut (here: save) takes the edit first.
    tabs->setCurrentIndex(2);
    editor->CodeE->setPlainText(QStringLiteral("begin\n  // saved\nend."));
    // The edit is not yet in the report when the key arrives. Saving before taking it over would
    // write the old script, which the reloaded report would show.
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w->Modified());
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    EXPECT_EQ(reloaded.ScriptText()->Strings(1), "  // saved");

    // Closing with an edit not yet taken asks to save it.
    tabs->setCurrentIndex(2);
    editor->CodeE->setPlainText(QStringLiteral("begin\nend."));
    // Clears the modified state after the edit was typed, so the question on closing can come only
    // from the pending script text.
    w->SetUnmodified();
    int askedSave = 0;
    w->AskSave = [&askedSave] {
        ++askedSave;
        // Cancel keeps the window open. The script was still taken over before the question, as
        // the line count of 2 below shows.
        return TfrxDesignerWindow::saCancel;
    };
    w->close();
    EXPECT_EQ(askedSave, 1);
    EXPECT_EQ(report.ScriptText()->Count(), 2);
}

TEST_F(EditorsTest, LanguageChoiceReplacesOnlyAnEmptyTemplate) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxScriptEditor* editor = frxScriptEditor(*w);
    ASSERT_NE(editor, nullptr);
    int questions = 0;
    // Counts how often replacing the template is offered, and agrees to it.
    editor->AskReplaceTemplate = [&questions] {
        ++questions;
        return true;
    };
    // The script is still the bare template of the former language, so the switch asks once and,
    // on yes, puts the new language's template in both the editor and the report.
    editor->SetLanguage("R++Edizor");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(report.ScriptLanguage, "R++Edizor");
    EXPECT_EQ(editor->CodeE->toPlainText(), QStringLiteral("{\n\n}"));
    EXPECT_EQ(report.ScriptText()->Lines(), (std::vector<AnsiString>{"{", "", "}"}));
    EXPECT_EQ(editor->LanguageCB->currentText(), QStringLiteral("R++Edizor"));
    EXPECT_TRUE(w->Modified());

    // A script with code stays as it is.
    editor->CodeE->setPlainText(QStringLiteral("{\n  Title.Text = \"x\";\n}"));
    // Here the script has a statement, so nothing is asked and questions stays at 1. The language
    // still changes and the text is kept, even if it does not suit the new language.
    editor->SetLanguage("JScript");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(report.ScriptLanguage, "JScript");
    EXPECT_EQ(report.ScriptText()->Strings(1), "  Title.Text = \"x\";");
    // Every template of the languages compiles.
    for (const char* language : {"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"}) {
        // Declining keeps the text set on the next line, should the question come. What is checked
        // is therefore the template EmptyScript gives for this language, not one put in by the
        // switch.
        editor->AskReplaceTemplate = [] { return false; };
        editor->CodeE->setPlainText(TfrxScriptEditor::EmptyScript(language));
        editor->SetLanguage(language);
        EXPECT_TRUE(editor->Check()) << language << ": " << editor->ErrorL->text().toStdString();
    }
}

TEST_F(EditorsTest, HighlighterMarksKeywordsStringsCommentsAndNumbers) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TfrxScriptEditor* editor = frxScriptEditor(*w);
    ASSERT_NE(editor, nullptr);
    // What format covers the character at Column of line Line.
    auto formatAt = [editor](int Line, int Column) {
        const QTextBlock block = editor->CodeE->document()->findBlockByNumber(Line);
        // The highlighter stores its formats as extra ranges in the block's layout and not in the
        // text itself, so the cursor's character format would not show them. A character outside
        // the ranges gets an empty format.
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (Column >= r.start && Column < r.start + r.length) return r.format;
        return QTextCharFormat();
    };
    TfrxScriptHighlighter* h = editor->Highlighter();
    // The brace comment spans two lines, so the highlighter must carry its state from one line to
    // the next: column 2 of the second line is still comment and column 8 no longer is. Column 16
    // is the doubled quote, which must not end the string, and column 24 is the second digit of
    // 42.
    editor->CodeE->setPlainText(QStringLiteral("begin { open\nstill } x := 'it''s' + 42; // done\nend."));
    EXPECT_EQ(formatAt(0, 0), h->KeywordFormat);
    EXPECT_EQ(formatAt(0, 8), h->CommentFormat);
    EXPECT_EQ(formatAt(1, 2), h->CommentFormat);
    EXPECT_NE(formatAt(1, 8), h->CommentFormat);
    EXPECT_EQ(formatAt(1, 16), h->StringFormat);
    EXPECT_EQ(formatAt(1, 24), h->NumberFormat);
    EXPECT_EQ(formatAt(1, 30), h->CommentFormat);
    EXPECT_EQ(formatAt(2, 0), h->KeywordFormat);

    // Declined so that the language switch leaves the text alone; the test sets its own right
    // after.
    editor->AskReplaceTemplate = [] { return false; };
    editor->SetLanguage("R++Edizor");
    // Column 12 is the escaped quote, which stays inside the string, and column 15 is the
    // parenthesis just after the closing quote. The block comment runs into the second line, where
    // column 7 starts return and column 14 starts the hexadecimal number.
    editor->CodeE->setPlainText(QStringLiteral("if (s == \"a\\\"b\") /* one\ntwo */ return 0x1F; // c"));
    EXPECT_EQ(formatAt(0, 0), h->KeywordFormat);
    EXPECT_EQ(formatAt(0, 9), h->StringFormat);
    EXPECT_EQ(formatAt(0, 12), h->StringFormat);
    EXPECT_NE(formatAt(0, 15), h->StringFormat);
    EXPECT_EQ(formatAt(0, 18), h->CommentFormat);
    EXPECT_EQ(formatAt(1, 0), h->CommentFormat);
    EXPECT_EQ(formatAt(1, 7), h->KeywordFormat);
    EXPECT_EQ(formatAt(1, 14), h->NumberFormat);
    EXPECT_EQ(formatAt(1, 20), h->CommentFormat);
    // Case counts in this language.
    EXPECT_FALSE(h->IsKeyword(QStringLiteral("IF")));

    editor->SetLanguage("ZezorAzudav");
    // Column 14 of the first line lies after the apostrophe that starts a comment. rem comments
    // out its line only as a whole word, so remark on the last line must stay unmarked.
    editor->CodeE->setPlainText(QStringLiteral("Dim s = \"a\" ' note\nrem whole line\nremark = 1"));
    EXPECT_EQ(formatAt(0, 0), h->KeywordFormat);
    EXPECT_EQ(formatAt(0, 9), h->StringFormat);
    EXPECT_EQ(formatAt(0, 14), h->CommentFormat);
    EXPECT_EQ(formatAt(1, 6), h->CommentFormat);
    EXPECT_NE(formatAt(2, 0), h->CommentFormat);
    // The keyword set is replaced with the language: begin belonged to the first one tested.
    EXPECT_FALSE(h->IsKeyword(QStringLiteral("begin")));
}

TEST_F(EditorsTest, PageSetupChangesAreSaved) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Measured before the change, to show later that the surface follows the wider paper.
    const int width = w->CurrentSurface()->width();
    CountChanges(*w);
    Answer<TfrxPageSettingsDialog>([](TfrxPageSettingsDialog& d) {
        EXPECT_EQ(d.PaperCB->currentText(), QStringLiteral("A4"));
        // Turning the page swaps the sides, so the width of A4 becomes 297.
        d.LandscapeRB->setChecked(true);
        EXPECT_DOUBLE_EQ(d.WidthE->value(), 297);
        // Choosing another paper keeps the landscape setting, so the longer side, 420, is the
        // width.
        d.ChoosePaper(8);
        EXPECT_DOUBLE_EQ(d.WidthE->value(), 420);
        EXPECT_DOUBLE_EQ(d.HeightE->value(), 297);
        d.LeftE->setValue(15);
        d.ColumnsE->setValue(2);
        // The column width is worked out from the paper width less both margins, divided by the
        // number of columns. The right margin is read from the dialog because the test does not
        // set it; with 10 the result would be (420 - 15 - 10) / 2 = 197.5.
        EXPECT_DOUBLE_EQ(d.ColumnWidthE->value(), (420.0 - 15 - d.RightE->value()) / 2);
    });
    ASSERT_TRUE(frxEditPageSettings(*w));
    EXPECT_EQ(changes, 1);
    EXPECT_GT(w->CurrentSurface()->width(), width);
    (void)SavedText(*w);

    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    TfrxReportPage* page = nullptr;
    // Takes the first page that is a report page, because the list can also hold pages of other
    // kinds, such as the data page.
    for (TfrxPage* p : reloaded.Pages())
        if (!page) page = dynamic_cast<TfrxReportPage*>(p);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Orientation(), poLandscape);
    EXPECT_EQ(page->PaperSize(), 8);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->PaperWidth()), 420);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->PaperHeight()), 297);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->LeftMargin), 15);
    EXPECT_EQ(page->Columns(), 2);

    // A size of its own makes the paper "Другой".
    Answer<TfrxPageSettingsDialog>([](TfrxPageSettingsDialog& d) {
        // A width of 400 fits none of the listed papers, so the choice turns to the custom entry,
        // stored below as paper size 256.
        d.WidthE->setValue(400);
        EXPECT_EQ(d.PaperCB->currentText(), QStringLiteral("Другой"));
    });
    ASSERT_TRUE(frxEditPageSettings(*w));
    TfrxReportPage* own = w->CurrentSurface()->ReportPage();
    EXPECT_EQ(own->PaperSize(), 256);
    EXPECT_DOUBLE_EQ(static_cast<double>(own->PaperWidth()), 400);
}

TEST_F(EditorsTest, VariableAddedIsSavedAndEvaluatedInARender) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    CountChanges(*w);
    Answer<TfrxVariablesDialog>([](TfrxVariablesDialog& d) {
        EXPECT_TRUE(d.AddCategory(QStringLiteral("Итоги")));
        // Names are compared without regard to case, for Cyrillic letters too, so this category
        // counts as a duplicate.
        EXPECT_FALSE(d.AddCategory(QStringLiteral("итоги")));
        EXPECT_TRUE(d.AddVariable(QStringLiteral("Итоги"), QStringLiteral("Greeting"), QStringLiteral("'Привет'")));
        // An empty category name means no category. The variable is refused all the same, since
        // names must be unique across the whole list and not just within a category.
        EXPECT_FALSE(d.AddVariable(QString(), QStringLiteral("greeting"), QString()));
        EXPECT_TRUE(d.AddVariable(QString(), QStringLiteral("Spare"), QStringLiteral("1")));
        // Once renamed, the new name is the one that blocks others: hello is refused for Spare on
        // the next line.
        EXPECT_TRUE(d.Rename(QStringLiteral("Greeting"), QStringLiteral("Hello")));
        EXPECT_FALSE(d.Rename(QStringLiteral("Spare"), QStringLiteral("hello")));
        // The value is an expression and not plain text, so the string parts carry their own
        // quotes and are joined when the report is built.
        EXPECT_TRUE(d.SetExpression(QStringLiteral("Hello"), QStringLiteral("'Привет, ' + 'мир'")));
        EXPECT_TRUE(d.Remove(QStringLiteral("Spare")));
    });
    ASSERT_TRUE(frxEditVariables(*w));
    EXPECT_EQ(changes, 1);
    Memo("Title")->SetText(u"[Hello]");
    // The text was set directly on the memo, bypassing the designer, so the window is told about
    // the change by hand.
    w->SetModified();
    (void)SavedText(*w);

    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    TfrxVariables vars(&reloaded.Variables());
    EXPECT_EQ(vars.GetCategoriesList(), std::vector<AnsiString>{Utf8ToAnsi("Итоги")});
    // Shows that the category link, the new name and the removal of Spare all survive the file.
    EXPECT_EQ(vars.GetVariablesList(Utf8ToAnsi("Итоги")), std::vector<AnsiString>{"Hello"});
    reloaded.EngineOptions()->NewSilentMode = simSilent;
    // The build runs on the reloaded report, so the variable must come from the file and not from
    // the dialog's session.
    ASSERT_TRUE(reloaded.BuildReport()) << (reloaded.Errors().empty() ? "" : reloaded.Errors()[0]);
    TfrxReportPage* page = reloaded.PreviewPages()->PageAt(0);
    ASSERT_NE(page, nullptr);
    bool found = false;
    for (TfrxComponent* c : page->AllObjects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) found |= WideToUtf8(m->Text()).starts_with("Привет, мир");
    EXPECT_TRUE(found);
}

TEST_F(EditorsTest, ReportOptionsDataSourcesAndStyles) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    CountChanges(*w);
    Answer<TfrxReportOptionsDialog>([](TfrxReportOptionsDialog& d) {
        d.NameE->setText(QStringLiteral("Клиенты"));
        d.AuthorE->setText(QStringLiteral("Отдел"));
        d.DescriptionE->setPlainText(QStringLiteral("Все клиенты\nпо алфавиту"));
        d.DoublePassCB->setChecked(true);
        d.OutlineVisibleCB->setChecked(true);
        // The dialog takes a percentage while the report stores a factor, so 150 becomes 1.5
        // below.
        d.ZoomE->setValue(150);
    });
    ASSERT_TRUE(frxEditReportOptions(*w));
    EXPECT_EQ(report.ReportOptions()->Name, Utf8ToAnsi("Клиенты"));
    EXPECT_EQ(report.ReportOptions()->Description.Count(), 2);
    EXPECT_TRUE(report.EngineOptions()->DoublePass);
    EXPECT_DOUBLE_EQ(static_cast<double>(report.PreviewOptions()->Zoom), 1.5);
    // The same values again are no change.
    Answer<TfrxReportOptionsDialog>([](TfrxReportOptionsDialog&) {});
    EXPECT_FALSE(frxEditReportOptions(*w));
    EXPECT_EQ(changes, 1);

    Answer<TfrxDataSetsDialog>([](TfrxDataSetsDialog& d) {
        // A fatal assertion inside the callback leaves just the callback: the dialog is then still
        // answered with OK and the test goes on.
        ASSERT_NE(d.Item(QStringLiteral("Dset_clients")), nullptr);
        EXPECT_EQ(d.Item(QStringLiteral("Dset_clients"))->checkState(), Qt::Checked);
        d.Item(QStringLiteral("Dset_clients"))->setCheckState(Qt::Unchecked);
    });
    ASSERT_TRUE(frxEditDataSets(*w));
    EXPECT_TRUE(report.Datasets().empty());
    // The source was taken off the report, not destroyed, so the dialog still lists it and it can
    // be ticked again.
    Answer<TfrxDataSetsDialog>([](TfrxDataSetsDialog& d) {
        d.Item(QStringLiteral("Dset_clients"))->setCheckState(Qt::Checked);
    });
    ASSERT_TRUE(frxEditDataSets(*w));
    ASSERT_EQ(report.Datasets().size(), 1u);
    EXPECT_EQ(report.Datasets()[0]->DataSetName(), "Dset_clients");
    // One change for the options and two for the data sets; repeating the same options added none.
    EXPECT_EQ(changes, 3);

    Answer<TfrxStylesDialog>([](TfrxStylesDialog& d) {
        ASSERT_NE(d.AddStyle(), nullptr);
        d.NameE->setText(QStringLiteral("Заголовок"));
        d.BoldCB->setChecked(true);
        d.FillColorB->SetColor(0xC0FFC0);
        d.FrameCB->setChecked(true);
        ASSERT_NE(d.AddStyle(), nullptr);
        // A name another style has is refused.
        QString error;
        d.ShowError = [&error](const QString& e) { error = e; };
        d.NameE->setText(QStringLiteral("заголовок"));
        // StoreCurrent is where the name is checked. It differs from the first style's name only
        // in case, so it is refused through ShowError and nothing is stored.
        EXPECT_FALSE(d.StoreCurrent());
        EXPECT_EQ(error, QStringLiteral("Duplicate name"));
        // Index 1 is the second style. With it gone the dialog holds no clashing name and OK can
        // go through.
        d.RemoveStyle(1);
    });
    ASSERT_TRUE(frxEditStyles(*w));
    ASSERT_EQ(report.Styles()->Count(), 1);
    TfrxStyleItem* style = report.Styles()->Items(0);
    EXPECT_EQ(style->Name(), Utf8ToAnsi("Заголовок"));
    EXPECT_EQ(style->Font.Style(), fsBold);
    EXPECT_EQ(style->Color, 0xC0FFC0);
    // The single frame check box stands for the four sides together.
    EXPECT_EQ(style->Frame->Typ, ftLeft | ftRight | ftTop | ftBottom);
    EXPECT_EQ(changes, 4);
    (void)SavedText(*w);

    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    EXPECT_EQ(reloaded.ReportOptions()->Author, Utf8ToAnsi("Отдел"));
    EXPECT_TRUE(reloaded.EngineOptions()->DoublePass);
    EXPECT_TRUE(reloaded.PreviewOptions()->OutlineVisible);
    ASSERT_EQ(reloaded.Styles()->Count(), 1);
    EXPECT_EQ(reloaded.Styles()->Items(0)->Color, 0xC0FFC0);
}

// Every sample opens with the editors in place: each memo's editor, the
// settings dialogs and the script check, which the samples pass.
TEST_F(EditorsTest, EverySampleOpensInTheEditors) {
    // Answers OK to any dialog without touching it, so the false results below mean that opening
    // and applying an editor leaves the sample unchanged. TearDown restores the former runner.
    frxRunEditorDialog = [](QDialog&) { return true; };
    for (const auto& entry : std::filesystem::directory_iterator(QREP_SOURCE_DIR "/samples/templates")) {
        if (entry.path().extension() != ".fr3") continue;
        SCOPED_TRACE(entry.path().filename().string());
        TfrxReport sample;
        ASSERT_TRUE(sample.LoadFromFile(entry.path().string(), true));
        ASSERT_TRUE(frxShowDesigner(nullptr, sample, false));
        TfrxDesignerWindow* w = TfrxDesignerWindow::Current();
        ASSERT_NE(w, nullptr);
        for (TfrxComponent* c : sample.AllObjects())
            if (auto* memo = dynamic_cast<TfrxMemoView*>(c)) {
                TfrxMemoEditor editor(sample, *memo, w);
                // Applying an untouched editor must find no difference, which shows that the
                // memo's settings pass through the controls and back without loss.
                EXPECT_FALSE(editor.Apply()) << memo->Name();
            }
        EXPECT_FALSE(frxEditPageSettings(*w));
        EXPECT_FALSE(frxEditReportOptions(*w));
        EXPECT_FALSE(frxEditDataSets(*w));
        EXPECT_FALSE(frxEditVariables(*w));
        EXPECT_FALSE(frxEditStyles(*w));
        TfrxScriptEditor* script = frxScriptEditor(*w);
        ASSERT_NE(script, nullptr);
        // Checking also takes the editor's text into the report, so the modified test below covers
        // the script's way through the editor as well.
        EXPECT_TRUE(script->Check()) << script->ErrorL->text().toStdString();
        EXPECT_FALSE(w->Modified());
        // The window works on sample, which ends with this turn of the loop, so it has to go
        // first. A designer left open would also make the next sample's be refused.
        delete w;
    }
}

}  // namespace
