/*
 * Builds Qt windows from dialog pages in report templates and checks that values, events and
 * closing pass correctly between widgets, report objects and script. The constants at the top form
 * one sample report: its dialog asks for a text and a tick, its script counts events, and its
 * title prints the answers. Some tests prepare the report and answer the dialog as the engine
 * shows it; others create TfrxDialogForm themselves, and those that need script routines run the
 * script first. Modal windows block their caller, so the code that answers them is queued
 * beforehand.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_dialog_controls.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/app/app_fixture.h"
#include "ui/dialog_page.h"

namespace {

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// A report whose title prints what the dialog asked for.
const char* const kReportPage =
    "<TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\" Height=\"20\" Width=\"700\">"
    "<TfrxMemoView Name=\"M\" Width=\"300\" Height=\"20\""
    " Text=\"[Edit1.Text];[IIF(CheckBox1.Checked, &#39;yes&#39;, &#39;no&#39;)]\"/>"
    "</TfrxReportTitle></TfrxReportPage>";

// Carries both an outer size of 320 x 200 and a client size of 312 x 170; the window is expected
// to follow the client size. The On... attributes name procedures in kScript, so a rename has to
// be made in both.
const char* const kDialog =
    "<TfrxDialogPage Name=\"Dialog1\" Caption=\"Parameters\" Width=\"320\" Height=\"200\" ClientWidth=\"312\""
    " ClientHeight=\"170\" OnShow=\"Dialog1OnShow\" OnCloseQuery=\"Dialog1OnCloseQuery\" OnHide=\"Dialog1OnHide\">"
    "<TfrxLabelControl Name=\"Label1\" Left=\"8\" Top=\"8\" Width=\"200\" Height=\"16\" Caption=\"&#38;Name:\"/>"
    "<TfrxEditControl Name=\"Edit1\" Left=\"72\" Top=\"30\" Width=\"120\" Height=\"21\" Text=\"start\""
    " OnChange=\"Edit1OnChange\"/>"
    "<TfrxCheckBoxControl Name=\"CheckBox1\" Left=\"8\" Top=\"60\" Width=\"97\" Height=\"17\" Caption=\"Totals\""
    " OnClick=\"CheckBox1OnClick\"/>"
    "<TfrxButtonControl Name=\"OkButton\" Left=\"8\" Top=\"130\" Width=\"75\" Height=\"25\" Caption=\"OK\""
    " Default=\"True\" ModalResult=\"1\" OnClick=\"OkButtonOnClick\"/>"
    "<TfrxButtonControl Name=\"CancelButton\" Left=\"90\" Top=\"130\" Width=\"75\" Height=\"25\" Caption=\"Cancel\""
    " Cancel=\"True\" ModalResult=\"2\"/>"
    "</TfrxDialogPage>";

// Handlers leave their traces in global counters, and the main block at the end sets these to
// zero. Refuse makes the close query answer no until a test clears it.
const char* const kScript =
    "var Shown, Hidden, Clicks: Integer; Refuse: Boolean;\r\n"
    "procedure Dialog1OnShow(Sender: TfrxComponent); begin Shown := Shown + 1; end;\r\n"
    "procedure Dialog1OnHide(Sender: TfrxComponent); begin Hidden := Hidden + 1; end;\r\n"
    "procedure Dialog1OnCloseQuery(Sender: TfrxComponent; var CanClose: Boolean); begin CanClose := not Refuse; end;\r\n"
    "procedure Edit1OnChange(Sender: TfrxComponent); begin Label1.Caption := 'typed ' + Edit1.Text; end;\r\n"
    "procedure CheckBox1OnClick(Sender: TfrxComponent); begin Edit1.Enabled := not CheckBox1.Checked; end;\r\n"
    "procedure OkButtonOnClick(Sender: TfrxComponent); begin Clicks := Clicks + 1; end;\r\n"
    "begin Shown := 0; Hidden := 0; Clicks := 0; Refuse := False; end.";

// The script travels inside an XML attribute, where a quote would end the value and a parser turns
// plain line breaks into spaces. Working character by character means an ampersand written by the
// escape itself is never escaped again.
std::string EscapeScript(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') out += "&#13;";
        else if (c == '\n') out += "&#10;";
        else if (c == '\'') out += "&#39;";
        else if (c == '"') out += "&#34;";
        else if (c == '<') out += "&#60;";
        else if (c == '>') out += "&#62;";
        else if (c == '&') out += "&#38;";
        else out += c;
    }
    return out;
}

// Puts kScript into the report whatever dialog is passed. Tests with a dialog of their own that
// need other routines replace the script after loading.
std::string Template(const std::string& Dialog = kDialog) {
    return std::string(kHeader) + "<TfrxReport ScriptText.Text=\"" + EscapeScript(kScript) + "\">" + kReportPage +
           Dialog + "</TfrxReport>";
}

struct DialogPageTest : ::testing::Test {
    // The runner is global to the process. It is remembered here, before a test can install
    // another, and the destructor puts it back so that later tests are not affected.
    TfrxDialogPageRunner SavedRunner = frxDialogPageRunner();
    std::unique_ptr<TfrxReport> R;

    DialogPageTest() { TestApp(); }
    ~DialogPageTest() override { frxSetDialogPageRunner(SavedRunner); }

    void Load(const std::string& Xml) {
        // Replaces any report loaded before, so pointers from Control() or Dialog() do not survive
        // a second Load(). Failures are collected in Errors(), which tests print when preparation
        // goes wrong.
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        TMemoryStream ms(Xml);
        R->LoadFromStream(ms);
    }
    // Null both when the name is missing and when the object is of another class, since
    // dynamic_cast passes null through.
    TfrxDialogPage* Dialog() { return dynamic_cast<TfrxDialogPage*>(R->FindObject("Dialog1")); }
    template <class T>
    T* Control(const char* Name) {
        return dynamic_cast<T*>(R->FindObject(Name));
    }
    // The script is ready as it is when the engine shows the dialog.
    void PrepareScript() {
        // Runs the main block, which zeroes the counters, and makes the procedures callable. Tests
        // that create the form themselves need this after their last SetText, because no engine
        // run does it for them.
        ASSERT_TRUE(R->Evaluator()->RunScript()) << (R->Errors().empty() ? "" : R->Errors()[0]);
    }
    // Calc evaluates any expression in the report's context; a bare variable name simply yields
    // its present value.
    int ScriptInt(const char* Name) { return R->Calc(Name).AsInteger(); }

    // Runs Fn on the dialog once it is shown modally.
    static void WhenShown(std::function<void(TfrxDialogForm*)> Fn) {
        // Must be called before the call that blocks. The zero timer cannot fire until an event
        // loop runs, and the next one to run is the dialog's own. Fn may capture locals by
        // reference, because the blocking call sits in the same scope and ends after Fn has run.
        QTimer::singleShot(0, [Fn] {
            auto* form = qobject_cast<TfrxDialogForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // After Fn returns, a window still open is closed by a second timer tied to the form,
            // so it lapses if the form is gone. The qualified QDialog::done bypasses any override,
            // so a close query cannot keep the window open.
            Fn(form);
            // Whatever the test did not close ends here, so that no test hangs.
            if (form->isVisible()) QTimer::singleShot(0, form, [form] { form->QDialog::done(0); });
        });
    }
    template <class W>
    static W* Widget(TfrxDialogForm* Form, const char* Name) {
        // A missing widget or one of another class fails here and null is returned. A fatal
        // assertion cannot be used, as those work only in functions returning void.
        auto* w = qobject_cast<W*>(Form->WidgetOf(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    // The memo texts of the first prepared page.
    std::vector<std::string> PageTexts() {
        std::vector<std::string> out;
        // A cancelled preparation has no page 0, and the result is then an empty list.
        TfrxReportPage* p = R->PreviewPages()->PageAt(0);
        if (!p) return out;
        for (TfrxComponent* c : p->AllObjects())
            if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) {
                // Trailing line breaks are removed so that tests can compare the visible text
                // alone.
                std::string t = WideToUtf8(m->Text());
                while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                out.push_back(t);
            }
        return out;
    }
};

// The form is created but never shown, so this covers building and storing without an event loop.
// The dialog defines no event routines, which is why the script need not be prepared.
TEST_F(DialogPageTest, TheWindowIsBuiltFromThePage) {
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Caption=\"Ask\" Width=\"420\" Height=\"300\">"
        "<TfrxMemoControl Name=\"Memo1\" Left=\"8\" Top=\"8\" Width=\"100\" Height=\"40\" Lines.Text=\"a&#13;&#10;b\"/>"
        "<TfrxListBoxControl Name=\"ListBox1\" Left=\"120\" Top=\"8\" Width=\"80\" Height=\"60\" ItemIndex=\"1\""
        " Items.Text=\"x&#13;&#10;y\"/>"
        "<TfrxComboBoxControl Name=\"ComboBox1\" Left=\"210\" Top=\"8\" Width=\"90\" Height=\"21\" ItemIndex=\"0\""
        " Style=\"csDropDownList\" Items.Text=\"red&#13;&#10;green\"/>"
        "<TfrxDateEditControl Name=\"DateEdit1\" Left=\"210\" Top=\"40\" Width=\"90\" Height=\"21\" Date=\"45000\"/>"
        "<TfrxGroupBoxControl Name=\"GroupBox1\" Left=\"8\" Top=\"80\" Width=\"200\" Height=\"80\" Caption=\"Kind\">"
        "<TfrxRadioButtonControl Name=\"RadioButton1\" Left=\"8\" Top=\"20\" Width=\"90\" Height=\"17\" Caption=\"A\""
        " Checked=\"True\"/>"
        "<TfrxRadioButtonControl Name=\"RadioButton2\" Left=\"8\" Top=\"40\" Width=\"90\" Height=\"17\" Caption=\"B\"/>"
        "</TfrxGroupBoxControl>"
        "<TfrxPanelControl Name=\"Panel1\" Left=\"220\" Top=\"80\" Width=\"100\" Height=\"40\" Caption=\"P\"/>"
        "<TfrxBevelControl Name=\"Bevel1\" Left=\"4\" Top=\"170\" Width=\"400\" Height=\"2\" Shape=\"bsTopLine\"/>"
        "<TfrxLabelControl Name=\"Label1\" Left=\"8\" Top=\"180\" Width=\"100\" Height=\"16\" Caption=\"&#38;Name &#38;&#38; more\""
        " Visible=\"False\"/>"
        "<TfrxEditControl Name=\"Edit1\" Left=\"120\" Top=\"180\" Width=\"100\" Height=\"21\" Enabled=\"False\""
        " Font.Name=\"Arial\" Font.Height=\"-16\" ParentFont=\"False\"/>"
        "</TfrxDialogPage>";
    Load(Template(dialog));
    TfrxDialogForm form(Dialog());
    EXPECT_EQ(form.windowTitle(), "Ask");
    // This page gives no client size, so its Width and Height are used as they stand.
    EXPECT_EQ(form.size(), QSize(420, 300));
    auto* memo = Widget<QPlainTextEdit>(&form, "Memo1");
    // The template separates lines with CR LF, while QPlainTextEdit returns a single line feed.
    EXPECT_EQ(memo->toPlainText(), "a\nb");
    EXPECT_EQ(memo->geometry(), QRect(8, 8, 100, 40));
    auto* list = Widget<QListWidget>(&form, "ListBox1");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 1);
    auto* combo = Widget<QComboBox>(&form, "ComboBox1");
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), "red");
    // Dates are stored as day numbers counted from 30 December 1899, so 45000 is 15 March 2023.
    EXPECT_EQ(Widget<QDateEdit>(&form, "DateEdit1")->date(), QDate(2023, 3, 15));
    auto* group = Widget<QGroupBox>(&form, "GroupBox1");
    EXPECT_EQ(group->title(), "Kind");
    auto* radio = Widget<QRadioButton>(&form, "RadioButton1");
    // A control in a group box becomes a child widget of the box, which keeps its stored position
    // valid as it is, relative to the box.
    EXPECT_EQ(radio->parentWidget(), group);
    EXPECT_EQ(radio->geometry(), QRect(8, 20, 90, 17));
    EXPECT_TRUE(radio->isChecked());
    EXPECT_FALSE(Widget<QRadioButton>(&form, "RadioButton2")->isChecked());
    auto* label = Widget<QLabel>(&form, "Label1");
    // The stored caption is "&Name && more": a single ampersand marks a shortcut letter and is
    // dropped, a doubled one stands for a real ampersand.
    EXPECT_EQ(label->text(), "Name & more");
    // isHidden() is true only for a widget hidden on purpose. isVisible() would be false for every
    // child here, because the window itself is not shown.
    EXPECT_TRUE(label->isHidden());
    auto* edit = Widget<QLineEdit>(&form, "Edit1");
    EXPECT_FALSE(edit->isEnabled());
    // A negative font height is a character height in pixels, so -16 becomes a pixel size of 16.
    EXPECT_EQ(edit->font().pixelSize(), 16);
    EXPECT_NE(form.WidgetOf("Panel1"), nullptr);
    EXPECT_NE(form.WidgetOf("Bevel1"), nullptr);

    // A choice made in the window reaches the objects.
    Widget<QRadioButton>(&form, "RadioButton2")->click();
    list->setCurrentRow(0);
    combo->setCurrentIndex(1);
    Widget<QDateEdit>(&form, "DateEdit1")->setDate(QDate(2024, 1, 2));
    memo->setPlainText("c\nd\ne");
    // Copies the state of the widgets back into the report objects; the checks after it read the
    // objects only.
    form.StoreValues();
    // Nobody clicked this button. Qt clears it because the two radio buttons share a parent, and
    // the storing has to carry that over as well.
    EXPECT_FALSE(Control<TfrxRadioButtonControl>("RadioButton1")->Checked);
    EXPECT_TRUE(Control<TfrxRadioButtonControl>("RadioButton2")->Checked);
    EXPECT_EQ(Control<TfrxListBoxControl>("ListBox1")->ItemIndex, 0);
    EXPECT_EQ(Control<TfrxComboBoxControl>("ComboBox1")->ItemIndex, 1);
    EXPECT_EQ(Control<TfrxComboBoxControl>("ComboBox1")->Text, "green");
    // 2 January 2024 is 293 days after 15 March 2023, and 45000 + 293 = 45293.
    EXPECT_EQ(Control<TfrxDateEditControl>("DateEdit1")->Date, 45293);
    EXPECT_EQ(Control<TfrxMemoControl>("Memo1")->Lines()->Count(), 3);
}

TEST_F(DialogPageTest, APageWithoutASizeFitsItsControls) {
    Load(Template("<TfrxDialogPage Name=\"Dialog1\" BorderStyle=\"3\">"
                  "<TfrxButtonControl Name=\"B\" Left=\"100\" Top=\"50\" Width=\"75\" Height=\"25\"/>"
                  "</TfrxDialogPage>"));
    TfrxDialogForm form(Dialog());
    // The page has no size, so the window must reach past the button's far corner: 100 + 75 = 175
    // across and 50 + 25 = 75 down.
    EXPECT_GE(form.width(), 175);
    EXPECT_GE(form.height(), 75);
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // a dialog border is not sizeable
}

// Follows one answer the whole way: widget, object, script routine, then the printed page.
// BuildReport() blocks while the dialog is open, and the lambda answers it from inside that call.
TEST_F(DialogPageTest, OkPreparesWithTheValuesGiven) {
    Load(Template());
    // The objects stay as the dialog left them, to be looked at.
    R->EngineOptions()->DestroyForms = false;
    // Connects the engine to the Qt dialogs; preparation then shows the dialog page by itself.
    frxInstallDialogPages();
    bool seen = false;
    WhenShown([&](TfrxDialogForm* form) {
        seen = true;
        EXPECT_EQ(form->windowTitle(), "Parameters");
        // The client size of 312 x 170 wins over the outer 320 x 200.
        EXPECT_EQ(form->size(), QSize(312, 170));
        auto* edit = Widget<QLineEdit>(form, "Edit1");
        EXPECT_EQ(edit->text(), "start");
        EXPECT_EQ(edit->geometry(), QRect(72, 30, 120, 21));
        // Setting the text fires the change signal, so Edit1OnChange has finished when this call
        // returns.
        edit->setText("Smith");
        // The change reached the object before the routine ran.
        EXPECT_EQ(Control<TfrxEditControl>("Edit1")->Text, "Smith");
        // The routine changed the caption on the report object, and the label in the open window
        // has to follow without being rebuilt.
        EXPECT_EQ(Widget<QLabel>(form, "Label1")->text(), "typed Smith");
        // Ticking the box runs CheckBox1OnClick, which disables the edit field while its text
        // stays in use.
        Widget<QCheckBox>(form, "CheckBox1")->click();
        EXPECT_FALSE(edit->isEnabled());
        Widget<QPushButton>(form, "OkButton")->click();
    });
    EXPECT_TRUE(R->BuildReport()) << (R->Errors().empty() ? "" : R->Errors()[0]);
    // The expectations inside the lambda count for nothing if the dialog never appeared, so its
    // run is checked separately.
    EXPECT_TRUE(seen);
    EXPECT_EQ(R->PreviewPages()->Count(), 1);
    // The title text is built from Edit1.Text and from the tick, so "Smith" and a ticked box give
    // "Smith;yes".
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"Smith;yes"});
    EXPECT_EQ(Control<TfrxEditControl>("Edit1")->Text, "Smith");
    EXPECT_TRUE(Control<TfrxCheckBoxControl>("CheckBox1")->Checked);
    EXPECT_FALSE(Control<TfrxEditControl>("Edit1")->Enabled);
    EXPECT_EQ(Control<TfrxLabelControl>("Label1")->Caption, "typed Smith");
    // The main block had zeroed the counters before the dialog appeared; a value of 1 therefore
    // also rules out an event being raised twice.
    EXPECT_EQ(ScriptInt("Shown"), 1);
    EXPECT_EQ(ScriptInt("Hidden"), 1);
    EXPECT_EQ(ScriptInt("Clicks"), 1);
}

// The report is prepared on a worker thread while this thread owns the widgets. The dialog must
// appear and be answered here, and the worker waits for the result.
TEST_F(DialogPageTest, APreparationOnAnotherThreadAsksOnTheWindowThread) {
    Load(Template());
    // The dialog still names its event routines, but this script has none of them; the answer must
    // come through all the same.
    R->ScriptText()->SetText("begin end.");
    frxInstallDialogPages();
    std::atomic<bool> finished{false};
    bool result = false;
    // A repeating timer is used instead of WhenShown(), whose single shot could fire before the
    // worker has reached the dialog. It looks again every 5 ms until a modal form is there, then
    // stops so that it answers only once.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TfrxDialogForm*>(QApplication::activeModalWidget());
        if (!form) return;
        poll.stop();
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        Widget<QLineEdit>(form, "Edit1")->setText("threaded");
        Widget<QPushButton>(form, "OkButton")->click();
    });
    poll.start();
    std::thread worker([&] {
        // result is a plain bool written before the atomic flag and read only after join(), so the
        // two threads never touch it at the same time.
        result = R->BuildReport();
        finished = true;
    });
    QElapsedTimer clock;
    // This thread has to keep handling events, or the dialog could not open and the worker would
    // wait for it. The loop ends when the worker is done, or after 20 seconds.
    clock.start();
    while (!finished && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(result);
    // CheckBox1 was never ticked, so the second part prints "no".
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"threaded;no"});
}

// Three ways to leave the window must come to the same end: the cancel result, no pages, and
// OnHide called once.
TEST_F(DialogPageTest, CancelEndsPreparationWithNoPages) {
    struct TCase {
        const char* What;
        std::function<void(TfrxDialogForm*)> Close;
    };
    const TCase cases[] = {
        {"Cancel button", [](TfrxDialogForm* f) { Widget<QPushButton>(f, "CancelButton")->click(); }},
        {"Esc", [](TfrxDialogForm* f) { QTest::keyClick(Widget<QLineEdit>(f, "Edit1"), Qt::Key_Escape); }},
        {"window closed", [](TfrxDialogForm* f) { f->close(); }},
    };
    frxInstallDialogPages();
    for (const TCase& c : cases) {
        // A fresh report for each case brings the counters and the edit text back to their start.
        Load(Template());
        R->EngineOptions()->DestroyForms = false;
        // c is captured by reference, which holds because BuildReport() below runs the lambda
        // within the same loop round.
        WhenShown([&](TfrxDialogForm* f) {
            Widget<QLineEdit>(f, "Edit1")->setText("ignored");
            c.Close(f);
            // Closing takes effect at once, inside the event, so the window is already hidden and
            // its result set while the lambda still runs.
            EXPECT_FALSE(f->isVisible()) << c.What;
            EXPECT_EQ(f->ModalResult(), frxModalCancel) << c.What;
        });
        EXPECT_FALSE(R->BuildReport()) << c.What;
        EXPECT_EQ(R->PreviewPages()->Count(), 0) << c.What;
        // Hiding is reported after a cancel as well, not only after OK.
        EXPECT_EQ(ScriptInt("Hidden"), 1) << c.What;
    }
}

TEST_F(DialogPageTest, CloseQueryCanKeepTheWindowOpen) {
    Load(Template());
    PrepareScript();
    TfrxDialogForm form(Dialog());
    bool result = true;
    WhenShown([&](TfrxDialogForm* f) {
        EXPECT_EQ(f, &form);
        // Makes Dialog1OnCloseQuery set CanClose to False, so the OK click that follows runs its
        // routine but must not close the window.
        R->Evaluator()->Script()->FindVariable("Refuse")->SetValue(Variant(true));
        Widget<QPushButton>(f, "OkButton")->click();
        EXPECT_TRUE(f->isVisible());
        // A refused close must not raise OnHide, because the window never went away.
        EXPECT_EQ(ScriptInt("Hidden"), 0);
        R->Evaluator()->Script()->FindVariable("Refuse")->SetValue(Variant(false));
        // Enter presses the default button.
        QTest::keyClick(Widget<QLineEdit>(f, "Edit1"), Qt::Key_Return);
        EXPECT_FALSE(f->isVisible());
    });
    // Blocks until the lambda has let the window close; both attempts happen inside this one call.
    result = form.Execute();
    EXPECT_TRUE(result);
    EXPECT_EQ(form.ModalResult(), frxModalOk);
    // The refused click counts too: the button's routine runs before the close query is asked.
    // Enter makes the second.
    EXPECT_EQ(ScriptInt("Clicks"), 2);
    EXPECT_EQ(ScriptInt("Hidden"), 1);
}

// Key routines receive the key by reference, and setting it to zero swallows it. A key swallowed
// on the way down never reaches the key-press routine.
TEST_F(DialogPageTest, KeyRoutinesSeeAndChangeTheKeys) {
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Width=\"200\" Height=\"100\">"
        "<TfrxEditControl Name=\"Edit1\" Left=\"8\" Top=\"8\" Width=\"120\" Height=\"21\" OnKeyPress=\"Edit1OnKeyPress\""
        " OnKeyDown=\"Edit1OnKeyDown\"/>"
        "</TfrxDialogPage>";
    Load(Template(dialog));
    // Replaces the default script before it is run; its routines match the names in this test's
    // dialog.
    R->ScriptText()->SetText(
        "var Downs: Integer;\r\n"
        "procedure Edit1OnKeyDown(Sender: TfrxComponent; var Key: Word; Shift: Integer);\r\n"
        "begin Downs := Downs + 1; if Key = 88 then Key := 0; end;\r\n"
        "procedure Edit1OnKeyPress(Sender: TfrxComponent; var Key: Char);\r\n"
        "begin if Key = '1' then Key := #0; if Key = 'a' then Key := 'A'; end;\r\n"
        "begin Downs := 0; end.");
    PrepareScript();
    TfrxDialogForm form(Dialog());
    form.show();
    auto* edit = Widget<QLineEdit>(&form, "Edit1");
    QTest::keyClicks(edit, "a1bx");
    // 'a' is turned into 'A', '1' is swallowed by the press routine, 'b' passes unchanged, and 'x'
    // is stopped at key-down because its key code is 88.
    EXPECT_EQ(edit->text(), "Ab");
    // The counter rises before the key is examined, so the swallowed ones are included: four keys,
    // four calls.
    EXPECT_EQ(ScriptInt("Downs"), 4);
    form.StoreValues();
    EXPECT_EQ(Control<TfrxEditControl>("Edit1")->Text, "Ab");
    // The form was opened with show(), not Execute(), so the test closes it itself, directly
    // through QDialog.
    form.QDialog::done(0);
}

TEST_F(DialogPageTest, PageKeyRoutinesAreLookedUpWhenCalled) {
    // The key-down routine takes the page's key-press routine away: the
    // press that follows finds none, and nothing reads a dropped name.
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Width=\"200\" Height=\"100\" OnKeyDown=\"PageDown\""
        " OnKeyPress=\"PagePress\"/>";
    Load(Template(dialog));
    R->ScriptText()->SetText(
        "var Downs, Presses: Integer;\r\n"
        "procedure PageDown(Sender: TfrxComponent; var Key: Word; Shift: Integer);\r\n"
        "begin Downs := Downs + 1; Dialog1.OnKeyPress := ''; end;\r\n"
        "procedure PagePress(Sender: TfrxComponent; var Key: Char);\r\n"
        "begin Presses := Presses + 1; end;\r\n"
        "begin Downs := 0; Presses := 0; end.");
    PrepareScript();
    TfrxDialogForm form(Dialog());
    form.show();
    // Sent to the form rather than to a control, so the page's own routines are the ones called.
    QTest::keyClick(&form, Qt::Key_A);
    EXPECT_EQ(ScriptInt("Downs"), 1);
    EXPECT_EQ(ScriptInt("Presses"), 0);
    // The script's assignment reached the page object, which shows that the missing press came
    // from the emptied name.
    EXPECT_TRUE(Dialog()->OnKeyPress.empty());
    form.QDialog::done(0);
}

// The choices are empty in the template and are filled by OnShow. The widgets already exist at
// that point, so they have to take over what the routine changed in the objects.
TEST_F(DialogPageTest, ShowRoutinesFillTheChoices) {
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Width=\"200\" Height=\"100\" OnShow=\"Fill\" OnActivate=\"Activated\">"
        "<TfrxComboBoxControl Name=\"ComboBox1\" Left=\"8\" Top=\"8\" Width=\"120\" Height=\"21\""
        " OnChange=\"Picked\"/>"
        "<TfrxListBoxControl Name=\"ListBox1\" Left=\"8\" Top=\"40\" Width=\"120\" Height=\"50\" OnClick=\"Picked\"/>"
        "</TfrxDialogPage>";
    Load(Template(dialog));
    R->ScriptText()->SetText(
        "var Activations, Picks: Integer;\r\n"
        "procedure Fill(Sender: TfrxComponent);\r\n"
        "begin ComboBox1.Items.Add('a'); ComboBox1.Items.Add('b'); ComboBox1.ItemIndex := 1;\r\n"
        "  ListBox1.Items.Text := ComboBox1.Items.Text; end;\r\n"
        "procedure Activated(Sender: TfrxComponent); begin Activations := Activations + 1; end;\r\n"
        "procedure Picked(Sender: TfrxComponent); begin Picks := Picks + 1; end;\r\n"
        "begin Activations := 0; Picks := 0; end.");
    PrepareScript();
    TfrxDialogForm form(Dialog());
    WhenShown([&](TfrxDialogForm* f) {
        auto* combo = Widget<QComboBox>(f, "ComboBox1");
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), "b");
        EXPECT_EQ(Widget<QListWidget>(f, "ListBox1")->count(), 2);
        EXPECT_EQ(ScriptInt("Activations"), 1);
        EXPECT_EQ(ScriptInt("Picks"), 0);  // the routine's own changes are no picks
        combo->setCurrentIndex(0);
        Widget<QListWidget>(f, "ListBox1")->setCurrentRow(1);
        // One pick from the combo box, by OnChange, and one from the list, by OnClick. Changing
        // the selection from code in the open window counts like a choice by the user, while
        // changes made by the script do not.
        EXPECT_EQ(ScriptInt("Picks"), 2);
        f->reject();
    });
    EXPECT_FALSE(form.Execute());
    // The form was rejected, yet the objects hold the last choices: cancelling ends the dialog
    // without rolling values back.
    EXPECT_EQ(Control<TfrxComboBoxControl>("ComboBox1")->Text, "a");
    EXPECT_EQ(Control<TfrxListBoxControl>("ListBox1")->ItemIndex, 1);
}

TEST_F(DialogPageTest, MouseRoutinesGoToTheControlUnderTheMouse) {
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Width=\"300\" Height=\"200\" OnClick=\"PageClick\">"
        "<TfrxPanelControl Name=\"Panel1\" Left=\"10\" Top=\"10\" Width=\"200\" Height=\"100\" OnClick=\"PanelClick\">"
        "<TfrxLabelControl Name=\"Label1\" Left=\"10\" Top=\"10\" Width=\"80\" Height=\"20\" Caption=\"L\""
        " OnClick=\"LabelClick\" OnMouseDown=\"LabelDown\" OnDblClick=\"LabelDouble\"/>"
        "</TfrxPanelControl>"
        "</TfrxDialogPage>";
    Load(Template(dialog));
    R->ScriptText()->SetText(
        "var Log: String;\r\n"
        "procedure PageClick(Sender: TfrxComponent); begin Log := Log + 'page;'; end;\r\n"
        "procedure PanelClick(Sender: TfrxComponent); begin Log := Log + 'panel;'; end;\r\n"
        "procedure LabelClick(Sender: TfrxComponent); begin Log := Log + 'label;'; end;\r\n"
        "procedure LabelDouble(Sender: TfrxComponent); begin Log := Log + 'double;'; end;\r\n"
        "procedure LabelDown(Sender: TfrxComponent; Button: Integer; Shift: Integer; X, Y: Integer);\r\n"
        "begin Log := Log + 'down ' + IntToStr(Button) + ' ' + IntToStr(X) + ',' + IntToStr(Y) + ';'; end;\r\n"
        "begin Log := ''; end.");
    PrepareScript();
    TfrxDialogForm form(Dialog());
    form.show();
    // The point is relative to the label, and the script is expected to see the same 5,6 with 0
    // for the left button.
    QTest::mouseClick(form.WidgetOf("Label1"), Qt::LeftButton, {}, QPoint(5, 6));
    // Panel1 holds the label at 10 to 90 across and 10 to 30 down, so 150, 80 hits the panel
    // alone. The next click at 250, 150 lies outside the panel, on the page.
    QTest::mouseClick(form.WidgetOf("Panel1"), Qt::LeftButton, {}, QPoint(150, 80));
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(250, 150));
    QTest::mouseDClick(form.WidgetOf("Label1"), Qt::LeftButton, {}, QPoint(5, 6));
    const AnsiString log = R->Calc("Log").AsString();
    // The four entries have 11, 6, 6 and 5 characters, 28 together. One entry per click shows that
    // a click on the label is not passed on to the panel or the page.
    EXPECT_EQ(log.substr(0, 28), "down 0 5,6;label;panel;page;");
    // Only the presence of the entry after the first 28 characters is checked, because the presses
    // that make up a double click may add entries of their own.
    EXPECT_NE(log.find("double;", 28), AnsiString::npos) << log;
    form.QDialog::done(0);
}

// The controls stand in the template in the opposite order to their TabOrder, so moving on from
// Edit2 to Edit1 shows that TabOrder decides.
TEST_F(DialogPageTest, FocusMovesCallEnterAndExit) {
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Width=\"200\" Height=\"100\">"
        "<TfrxEditControl Name=\"Edit1\" Left=\"8\" Top=\"8\" Width=\"120\" Height=\"21\" TabOrder=\"1\""
        " OnEnter=\"Entered\" OnExit=\"Left\"/>"
        "<TfrxEditControl Name=\"Edit2\" Left=\"8\" Top=\"40\" Width=\"120\" Height=\"21\" TabOrder=\"0\""
        " OnEnter=\"Entered\" OnExit=\"Left\"/>"
        "</TfrxDialogPage>";
    Load(Template(dialog));
    R->ScriptText()->SetText(
        "var Log: String;\r\n"
        "procedure Entered(Sender: TfrxComponent); begin Log := Log + 'in ' + TfrxComponent(Sender).Name + ';'; end;\r\n"
        "procedure Left(Sender: TfrxComponent); begin Log := Log + 'out ' + TfrxComponent(Sender).Name + ';'; end;\r\n"
        "begin Log := ''; end.");
    PrepareScript();
    TfrxDialogForm form(Dialog());
    form.show();
    form.activateWindow();
    // Focus events arrive only in an active window. Some platforms never activate one, and the
    // test is then skipped instead of failing.
    if (!QTest::qWaitForWindowActive(&form)) GTEST_SKIP() << "the platform gives the window no focus";
    form.WidgetOf("Edit2")->setFocus(Qt::TabFocusReason);
    // The tab order follows TabOrder: from Edit2 to Edit1.
    QTest::keyClick(form.WidgetOf("Edit2"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.WidgetOf("Edit1"));
    const AnsiString log = R->Calc("Log").AsString();
    // Searched for inside the log rather than compared whole, since activating the window may
    // already have moved the focus and written entries.
    EXPECT_NE(log.find("in Edit2;out Edit2;in Edit1;"), AnsiString::npos) << log;
    form.QDialog::done(0);
}

// Controls the dialog cannot work with still hold their place as labels, and they must neither
// stop the dialog nor lose their attributes on saving.
TEST_F(DialogPageTest, ControlsKnownByNameOnlyArePlaceholders) {
    const std::string dialog =
        "<TfrxDialogPage Name=\"Dialog1\" Width=\"300\" Height=\"200\">"
        "<TfrxEditControl Name=\"Edit1\" Left=\"8\" Top=\"8\" Width=\"120\" Height=\"21\" Text=\"kept\"/>"
        "<TfrxCheckBoxControl Name=\"CheckBox1\" Left=\"8\" Top=\"40\" Width=\"97\" Height=\"17\"/>"
        "<TfrxImageControl Name=\"Image1\" Left=\"150\" Top=\"8\" Width=\"32\" Height=\"32\" Picture.Data=\"0102\"/>"
        "<TfrxSpeedButtonControl Name=\"Speedy\" Left=\"150\" Top=\"50\" Width=\"60\" Height=\"22\" Caption=\"Go\"/>"
        "<TfrxCheckListBoxControl Name=\"CheckList1\" Left=\"150\" Top=\"80\" Width=\"60\" Height=\"60\"/>"
        "<TfrxNoSuchControl Name=\"Strange\" Left=\"1\" Top=\"1\"/>"
        "<TfrxButtonControl Name=\"OkButton\" Left=\"8\" Top=\"150\" Width=\"75\" Height=\"25\" Caption=\"OK\""
        " ModalResult=\"1\"/>"
        "</TfrxDialogPage>";
    Load(Template(dialog));
    R->ScriptText()->SetText("begin end.");
    frxInstallDialogPages();
    WhenShown([&](TfrxDialogForm* f) {
        auto* image = Widget<QLabel>(f, "Image1");
        // Without a caption the placeholder shows the control's name; Speedy has a caption and
        // shows that instead.
        EXPECT_EQ(image->text(), "Image1");
        EXPECT_EQ(image->geometry(), QRect(150, 8, 32, 32));
        EXPECT_EQ(Widget<QLabel>(f, "Speedy")->text(), "Go");
        EXPECT_NE(f->WidgetOf("CheckList1"), nullptr);
        // For a class that is not known at all there is no widget, and looking it up gives null
        // instead of failing.
        EXPECT_EQ(f->WidgetOf("Strange"), nullptr);
        Widget<QLineEdit>(f, "Edit1")->setText("given");
        Widget<QPushButton>(f, "OkButton")->click();
    });
    EXPECT_TRUE(R->BuildReport()) << (R->Errors().empty() ? "" : R->Errors()[0]);
    // The usual answers still reach the page with placeholders present: the new text, and "no" for
    // the box that was not ticked.
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"given;no"});
    // The placeholders' attributes are still there to be saved.
    TMemoryStream ms;
    R->SaveToStream(ms);
    // The picture bytes were not drawn by the placeholder but come back out exactly as they were
    // read.
    EXPECT_NE(ms.Data().find("Picture.Data=\"0102\""), std::string::npos);
}

}  // namespace
