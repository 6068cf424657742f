/*
 * Checks the controls of a report's dialog page from loading through to running. Template() places
 * the kDialog text behind an ordinary page; separate tests load it to look at typed fields, to
 * save it and compare attributes through Elements(), and to run a script against the controls.
 * Another test needs no template and looks at what a newly created control writes. The last builds
 * a report with a dialog under different runners; the runner is process-wide state, so
 * TRunnerGuard has to be alive before the first replacement and puts the earlier one back.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "model_fixture.h"
#include "platform/rtti.h"
#include "report/model/frx_dialog_controls.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_evaluator.h"

namespace {

// Adds to the loading and saving of ModelTest a way to compare two XML texts by content, so that a
// test does not depend on the order in which attributes are written.
class DialogControlsTest : public ModelTest {
protected:
    // Each element's attributes by the element's Name, order aside.
    using TAttrs = std::set<std::pair<std::string, std::string>>;
    // Scans the text with regular expressions instead of parsing it, so nesting is lost and each
    // named element becomes one map entry. Names must therefore be unique in the text: a second
    // element with the same name would replace the first.
    static std::map<std::string, TAttrs> Elements(const std::string& xml) {
        std::map<std::string, TAttrs> out;
        // Closing tags and the XML declaration do not match, because a word character must follow
        // the opening bracket directly. Attribute values are skipped as whole quoted strings, so
        // the text inside them cannot end the match early.
        static const std::regex element(R"re(<(\w+)((?:\s+[\w.]+="[^"]*")*)\s*/?>)re");
        static const std::regex attr(R"re(([\w.]+)="([^"]*)")re");
        for (auto e = std::sregex_iterator(xml.begin(), xml.end(), element); e != std::sregex_iterator(); ++e) {
            const std::string body = (*e)[2];
            TAttrs attrs;
            std::string name;
            for (auto a = std::sregex_iterator(body.begin(), body.end(), attr); a != std::sregex_iterator(); ++a) {
                attrs.emplace((*a)[1], (*a)[2]);
                if ((*a)[1] == "Name") name = (*a)[2];
            }
            // The element's own tag joins the set as a pair, so a control saved under another
            // class shows up as a missing attribute.
            attrs.emplace("class", (*e)[1]);
            // An element without a Name, such as the TfrxReport root, has no key to be found by
            // and is dropped.
            if (!name.empty()) out[name] = attrs;
        }
        return out;
    }
};

// One of each control, with values off their defaults and attributes the
// program does not read.
const char* const kDialog =
    "<TfrxDialogPage Name=\"Dialog1\" Caption=\"Parameters\" Height=\"300\" Left=\"10\" Top=\"20\" Width=\"400\">"
    "<TfrxLabelControl Name=\"Label1\" Left=\"8\" Top=\"8\" Width=\"60\" Height=\"13\" Caption=\"&#38;Name:\""
    " AutoSize=\"False\" Alignment=\"taRightJustify\"/>"
    "<TfrxEditControl Name=\"Edit1\" Left=\"72\" Top=\"4\" Width=\"120\" Height=\"21\" Color=\"16777215\""
    " TabOrder=\"0\" Text=\"abc\" MaxLength=\"10\" PasswordChar=\"*\" OnChange=\"Edit1OnChange\"/>"
    "<TfrxMemoControl Name=\"Memo1\" Left=\"8\" Top=\"30\" Width=\"180\" Height=\"40\" Lines.Text=\"one&#13;&#10;two\""
    " ScrollBars=\"ssVertical\" WordWrap=\"False\"/>"
    "<TfrxButtonControl Name=\"Button1\" Left=\"8\" Top=\"250\" Width=\"75\" Height=\"25\" Caption=\"OK\""
    " Default=\"True\" ModalResult=\"1\" OnClick=\"Button1OnClick\"/>"
    "<TfrxButtonControl Name=\"Button2\" Left=\"90\" Top=\"250\" Width=\"75\" Height=\"25\" Caption=\"Cancel\""
    " Cancel=\"True\" ModalResult=\"2\"/>"
    "<TfrxCheckBoxControl Name=\"CheckBox1\" Left=\"8\" Top=\"80\" Width=\"97\" Height=\"17\" Caption=\"Totals\""
    " Checked=\"True\" State=\"cbChecked\"/>"
    "<TfrxRadioButtonControl Name=\"RadioButton1\" Left=\"8\" Top=\"100\" Width=\"97\" Height=\"17\" Caption=\"A\""
    " Checked=\"True\"/>"
    "<TfrxListBoxControl Name=\"ListBox1\" Left=\"200\" Top=\"8\" Width=\"120\" Height=\"60\" ItemIndex=\"1\""
    " Items.Text=\"x&#13;&#10;y\" ItemHeight=\"13\" OnClick=\"ListClick\"/>"
    "<TfrxComboBoxControl Name=\"ComboBox1\" Left=\"200\" Top=\"80\" Width=\"120\" Height=\"21\" ItemIndex=\"0\""
    " Items.Text=\"red&#13;&#10;green\" Style=\"csDropDownList\" Text=\"red\" DropDownCount=\"12\"/>"
    "<TfrxDateEditControl Name=\"DateEdit1\" Left=\"200\" Top=\"110\" Width=\"120\" Height=\"21\" Date=\"45000\""
    " DateFormat=\"dfLong\" OnChange=\"DateChanged\"/>"
    "<TfrxGroupBoxControl Name=\"GroupBox1\" Left=\"8\" Top=\"130\" Width=\"185\" Height=\"60\" Caption=\"Kind\">"
    "<TfrxRadioButtonControl Name=\"RadioButton2\" Left=\"8\" Top=\"16\" Width=\"90\" Height=\"17\" Caption=\"B\"/>"
    "</TfrxGroupBoxControl>"
    "<TfrxPanelControl Name=\"Panel1\" Left=\"200\" Top=\"140\" Width=\"120\" Height=\"40\" Caption=\"P\""
    " BevelOuter=\"bvLowered\" Enabled=\"False\"/>"
    "<TfrxBevelControl Name=\"Bevel1\" Left=\"4\" Top=\"240\" Width=\"390\" Height=\"2\" Shape=\"bsTopLine\""
    " Style=\"bsRaised\"/>"
    "<TfrxBitBtnControl Name=\"BitBtn1\" Left=\"170\" Top=\"250\" Width=\"75\" Height=\"25\" Caption=\"Go\""
    " ModalResult=\"1\" Kind=\"bkOK\" Glyph.Data=\"0A0B\"/>"
    "<TfrxMaskEditControl Name=\"MaskEdit1\" Left=\"8\" Top=\"200\" Width=\"80\" Height=\"21\" Text=\"12\""
    " EditMask=\"99;1;_\"/>"
    "<TfrxImageControl Name=\"Image1\" Left=\"330\" Top=\"8\" Width=\"32\" Height=\"32\" Picture.Data=\"0102\""
    " Stretch=\"True\" Visible=\"False\"/>"
    "<TfrxSpeedButtonControl Name=\"SpeedButton1\" Left=\"330\" Top=\"50\" Width=\"23\" Height=\"22\""
    " Caption=\"?\" Flat=\"True\"/>"
    "<TfrxCheckListBoxControl Name=\"CheckListBox1\" Left=\"330\" Top=\"80\" Width=\"60\" Height=\"60\""
    " Items.Text=\"p\"/>"
    "</TfrxDialogPage>";

// The dialog page follows the report page as its sibling under the root, which gives the tests a
// report that has both kinds of page.
std::string Template() {
    return std::string(kHeader) + "<TfrxReport><TfrxReportPage Name=\"Page1\"/>" + kDialog + "</TfrxReport>";
}

// Looks each control up by name and casts it to its concrete type, so a null pointer means either
// that the object was not created or that it has another class.
TEST_F(DialogControlsTest, PropertiesAreReadFromTheTemplate) {
    auto r = Load(Template());
    // The streamed message is evaluated only when the assertion fails, so the first error is read
    // only if there is one.
    ASSERT_TRUE(r->Errors().empty()) << r->Errors()[0];
    auto find = [&](const char* name) { return r->FindObject(name); };
    auto* edit = dynamic_cast<TfrxEditControl*>(find("Edit1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Text, "abc");
    EXPECT_EQ(edit->MaxLength, 10);
    EXPECT_EQ(edit->TabOrder, 0);
    EXPECT_EQ(edit->Color, 16777215);
    EXPECT_EQ(edit->OnChange, "Edit1OnChange");
    // An attribute without a field of its own is not lost on loading: it stays under its name in
    // Kept(), from where it can be written back.
    EXPECT_EQ(edit->Kept().Get("PasswordChar"), "*");
    EXPECT_EQ(edit->Left(), 72);
    auto* memo = dynamic_cast<TfrxMemoControl*>(find("Memo1"));
    ASSERT_NE(memo, nullptr);
    // The character references for carriage return and line feed in Lines.Text are decoded first
    // and then split the value, so one attribute gives two lines.
    EXPECT_EQ(memo->Lines()->Lines(), (std::vector<AnsiString>{"one", "two"}));
    EXPECT_FALSE(memo->WordWrap);
    auto* ok = dynamic_cast<TfrxButtonControl*>(find("Button1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->ModalResult, frxModalOk);
    EXPECT_TRUE(ok->Default);
    EXPECT_FALSE(ok->Cancel);
    EXPECT_EQ(ok->OnClick, "Button1OnClick");
    EXPECT_TRUE(dynamic_cast<TfrxButtonControl*>(find("Button2"))->Cancel);
    EXPECT_TRUE(dynamic_cast<TfrxCheckBoxControl*>(find("CheckBox1"))->Checked);
    EXPECT_EQ(dynamic_cast<TfrxLabelControl*>(find("Label1"))->Caption, "&Name:");
    auto* list = dynamic_cast<TfrxListBoxControl*>(find("ListBox1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ItemIndex, 1);
    EXPECT_EQ(list->Items()->Count(), 2);
    auto* combo = dynamic_cast<TfrxComboBoxControl*>(find("ComboBox1"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Style, csDropDownList);
    EXPECT_EQ(combo->Items()->Strings(1), "green");
    EXPECT_EQ(dynamic_cast<TfrxDateEditControl*>(find("DateEdit1"))->Date, 45000);
    auto* bevel = dynamic_cast<TfrxBevelControl*>(find("Bevel1"));
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->Shape, bsTopLine);
    EXPECT_EQ(bevel->Style, bsRaised);
    EXPECT_FALSE(dynamic_cast<TfrxPanelControl*>(find("Panel1"))->Enabled);
    // Nested controls stay inside their container.
    EXPECT_EQ(find("RadioButton2")->Parent(), find("GroupBox1"));
    EXPECT_TRUE(dynamic_cast<TfrxDialogControl*>(find("GroupBox1"))->IsContainer());
    // Buttons and edits of richer kinds work as their plain kinds.
    EXPECT_EQ(dynamic_cast<TfrxButtonControl*>(find("BitBtn1"))->ModalResult, frxModalOk);
    EXPECT_EQ(dynamic_cast<TfrxEditControl*>(find("MaskEdit1"))->Text, "12");
    // These three kinds load as placeholders. Their common properties still work, as the hidden
    // image shows, while an attribute of the kind itself, such as the button's Caption, is found
    // in Kept().
    for (const char* name : {"Image1", "SpeedButton1", "CheckListBox1"}) {
        auto* c = dynamic_cast<TfrxDialogControl*>(find(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(c->IsPlaceholder()) << name;
    }
    EXPECT_FALSE(find("Image1")->Visible());
    EXPECT_EQ(dynamic_cast<TfrxDialogControl*>(find("SpeedButton1"))->Kept().Get("Caption"), "?");
}

// Compares the template with its saved form in both directions: nothing may be missing and, for
// the controls, nothing may be added.
TEST_F(DialogControlsTest, EveryAttributeIsWrittenBack) {
    const std::string xml = Template();
    // The loaded report is a temporary that lives to the end of the full expression, long enough
    // for Save to finish with it.
    const std::string once = Save(*Load(xml));
    const auto before = Elements(xml);
    const auto after = Elements(once);
    for (const auto& [name, attrs] : before) {
        ASSERT_TRUE(after.count(name)) << name << "\n" << once;
        for (const auto& a : attrs)
            EXPECT_TRUE(after.at(name).count(a)) << name << ": " << a.first << "=" << a.second << "\n" << once;
        // The two pages may gain attributes on saving, so only the controls must keep the exact
        // count. Together with the loop above, an equal count means equal sets.
        if (name != "Dialog1" && name != "Page1") {
            EXPECT_EQ(after.at(name).size(), attrs.size()) << name << "\n" << once;
        }
    }
    // The second round trip is compared as plain text, order included: a saved report must come
    // out unchanged when it is loaded and saved again.
    EXPECT_EQ(Save(*Load(once)), once);
}

// Fixes what a control writes while it still has its default values. The whole string is compared,
// so the order of the attributes and the leading space count too.
TEST_F(DialogControlsTest, NewControlsWriteOnlyTheirPlaceAndLists) {
    struct TCase {
        const char* Class;
        const char* Attributes;
    };
    // The four bounds are written even at zero, string lists even when empty, and the date edit's
    // Date even at zero. Other properties, such as Caption or TabOrder, stay out while they hold
    // their defaults.
    const TCase cases[] = {
        {"TfrxLabelControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxEditControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxMemoControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Lines.Text=\"\""},
        {"TfrxButtonControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxCheckBoxControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxListBoxControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Items.Text=\"\""},
        {"TfrxComboBoxControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Items.Text=\"\""},
        {"TfrxDateEditControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Date=\"0\""},
        {"TfrxBevelControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxImageControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
    };
    TfrxReport report;
    for (const TCase& c : cases) {
        const TClassInfo* cls = FindClass(c.Class);
        ASSERT_NE(cls, nullptr) << c.Class;
        TfrxComponent* obj = TfrxComponent::CreateByClass(*cls, &report);
        ASSERT_NE(obj, nullptr) << c.Class;
        EXPECT_EQ(Attrs(obj), c.Attributes) << c.Class;
    }
}

// Runs a script that reads and changes controls by name, then checks the effect on the objects
// themselves and through Calc.
TEST_F(DialogControlsTest, ScriptsReadAndWriteTheControls) {
    auto r = Load(Template());
    r->ScriptText()->SetText(
        "var Seen: String;\n"
        "begin\n"
        "  Seen := Edit1.Text + '/' + ComboBox1.Text;\n"
        "  Edit1.Text := 'typed';\n"
        "  CheckBox1.Checked := False;\n"
        "  ComboBox1.ItemIndex := 1;\n"
        "  Button2.Caption := 'Close';\n"
        "  if DateEdit1.Date > 1 then Seen := Seen + '+';\n"
        "  Seen := Seen + ComboBox1.Items[1] + IntToStr(Memo1.Lines.Count);\n"
        "  ComboBox1.Items.Add('blue');\n"
        "  ListBox1.Items.Text := 'p' + #13#10 + 'q' + #13#10 + 'r';\n"
        "  ListBox1.Items.Delete(0);\n"
        "  Memo1.Lines[0] := 'first';\n"
        "end.");
    // The script can fail without leaving an error in the list, so the message checks for an empty
    // list before it takes the first entry.
    ASSERT_TRUE(r->Evaluator()->RunScript()) << (r->Errors().empty() ? "" : r->Errors()[0]);
    // Seen starts as "abc/red", taken before either control is changed. The date 45000 is above 1
    // and adds "+", item 1 of the combo box adds "green" and the memo's two lines add "2".
    EXPECT_EQ(r->Calc("Seen").AsString(), "abc/red+green2");
    EXPECT_EQ(dynamic_cast<TfrxComboBoxControl*>(r->FindObject("ComboBox1"))->Items()->Lines(),
              (std::vector<AnsiString>{"red", "green", "blue"}));
    // Setting Text replaces x and y with p, q and r; deleting index 0 then removes p.
    EXPECT_EQ(dynamic_cast<TfrxListBoxControl*>(r->FindObject("ListBox1"))->Items()->Lines(),
              (std::vector<AnsiString>{"q", "r"}));
    EXPECT_EQ(dynamic_cast<TfrxMemoControl*>(r->FindObject("Memo1"))->Lines()->Lines(),
              (std::vector<AnsiString>{"first", "two"}));
    EXPECT_EQ(dynamic_cast<TfrxEditControl*>(r->FindObject("Edit1"))->Text, "typed");
    EXPECT_FALSE(dynamic_cast<TfrxCheckBoxControl*>(r->FindObject("CheckBox1"))->Checked);
    EXPECT_EQ(dynamic_cast<TfrxComboBoxControl*>(r->FindObject("ComboBox1"))->ItemIndex, 1);
    EXPECT_EQ(dynamic_cast<TfrxButtonControl*>(r->FindObject("Button2"))->Caption, "Close");
    // Expressions evaluated after the script has ended still see the changed controls, not the
    // loaded values.
    EXPECT_EQ(r->Calc("Edit1.Text").AsString(), "typed");
    EXPECT_EQ(r->Calc("CheckBox1.Checked").AsBoolean(), false);
    EXPECT_EQ(r->Calc("ComboBox1.ItemIndex + 1").AsInteger(), 2);
}

// Restores the process-wide runner a test replaces.
struct TRunnerGuard {
    // Reads the current runner at the moment the guard is constructed, so the guard must be
    // declared before the test sets its own.
    TfrxDialogPageRunner Saved = frxDialogPageRunner();
    ~TRunnerGuard() { frxSetDialogPageRunner(Saved); }
};

// Lives outside the test because the runners in the table are lambdas without captures and cannot
// reach a local counter.
int gRunnerCalls = 0;

// Builds the same report under four arrangements: no runner, one that refuses, one that accepts,
// and a refusing one beside an engine hook that accepts. The title's memo shows Edit1.Text, so the
// report page uses a control of the dialog.
TEST_F(DialogControlsTest, TheProcessWideRunnerShowsDialogsUnlessTheEngineHasItsOwn) {
    const std::string xml = std::string(kHeader) +
                            "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
                            "<TfrxMemoView Name=\"M\" Width=\"100\" Height=\"20\" Text=\"[Edit1.Text]\"/>"
                            "</TfrxReportTitle></TfrxReportPage>" + kDialog + "</TfrxReport>";
    TRunnerGuard guard;
    struct TCase {
        TfrxDialogPageRunner Runner;
        bool EngineHook;  // the engine's own hook, answering OK
        bool Prepared;
        int Calls;
    };
    // Without a runner the build goes ahead. A runner's false stops it after one call and true
    // lets it go on. In the last row the engine's hook wins: the refusing runner is not called and
    // the report is prepared.
    const TCase cases[] = {
        {nullptr, false, true, 0},
        {[](TfrxDialogPage*) { ++gRunnerCalls; return false; }, false, false, 1},
        {[](TfrxDialogPage* p) {
             ++gRunnerCalls;
             dynamic_cast<TfrxEditControl*>(p->FindObject("Edit1"))->Text = "given";
             return true;
         }, false, true, 1},
        {[](TfrxDialogPage*) { ++gRunnerCalls; return false; }, true, true, 0},
    };
    for (const TCase& c : cases) {
        auto r = Load(xml);
        frxSetDialogPageRunner(c.Runner);
        // The hook is set on the engine of this row's own report, so it does not carry over to
        // another row as the process-wide runner would.
        if (c.EngineHook) static_cast<TfrxEngine*>(r->Engine())->OnRunDialog = [](TfrxDialogPage*) { return true; };
        gRunnerCalls = 0;
        EXPECT_EQ(r->BuildReport(), c.Prepared);
        EXPECT_EQ(gRunnerCalls, c.Calls);
        // A refused dialog must leave no prepared page behind; an accepted one gives exactly one.
        EXPECT_EQ(r->PreviewPages()->Count(), c.Prepared ? 1 : 0);
    }
}

}  // namespace
