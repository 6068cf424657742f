/*
 * Drives the designer's property inspector as a user would, through cell editors, dialogs, check
 * boxes and double clicks. A change is followed through the object's own property, the count of
 * change signals, the text shown in the row and the template written to disk and read back. The
 * object changes at once, but the rows are refreshed from the event queue, so shown texts are read
 * after pending events have run. Later tests cover event routines added to the report script, the
 * conversions between values and text without any window, and the rows shown for a set of sample
 * templates.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/graphics/graphic_font.h"
#include "platform/locale_settings.h"
#include "platform/string_list.h"
#include "platform/wide_strings.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/storage/xml_document.h"
#include "tests/ui/designer_fixture.h"
#include "ui/designer/inspector_editors.h"

namespace {

// What a designer starts with, before any test chose other units.
const TfrxInspectorUnits kStartUnits = frxInspectorUnits;

// Opens a designer for each test and records what it reports: error texts go to a list and change
// signals to a counter. The helpers below reach a row by its dotted path, such as
// "Font.Style.fsBold".
class InspectorTest : public DesignerTest {
protected:
    // The base fixture has to be set up before Open() is called. A failed ASSERT here keeps the
    // test body from running, so tests can use the window without checking it again.
    void SetUp() override {
        DesignerTest::SetUp();
        // The tests type and expect a decimal comma, as in "3,5" and "5,00". It is set before the
        // window opens so that the first rows are already written with it.
        FormatSettings().DecimalSeparator = ',';
        w = Open();
        ASSERT_NE(w, nullptr);
        // Collects the messages in place of showing them, so a test can compare the text and also
        // prove that nothing was reported.
        w->ShowError = [this](const QString& text) { errors << text; };
        // Tests set the counter to 0 right before a step and then expect 1, which shows that one
        // user action gives one signal however many objects it changed.
        QObject::connect(w, &TfrxDesignerWindow::ReportChanged, [this] { ++changes; });
    }
    TfrxObjectInspector& Inspector() { return *w->Inspector(); }
    // Gives a reference, so the name must be one that the loaded report contains.
    TfrxComponent& Object(const char* name) {
        TfrxComponent* c = report.FindObject(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Types into the value cell's own editor (line or combo box) and lets
    // it commit, as leaving the cell does.
    void EditCell(const QString& path, const QString& text) {
        QTableWidgetItem* item = ValueOf(*w, path);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_NE(item, nullptr) << path.toStdString();
        TfrxObjectInspector& t = Inspector();
        // Column 1 holds the values, column 0 the property names.
        const QModelIndex index = t.model()->index(item->row(), 1);
        QAbstractItemDelegate* delegate = t.itemDelegateForColumn(1);
        // The viewport is the editor's parent, yet the pointer owns it: the editor goes away at
        // the end of this function and takes itself off the parent's list of children.
        std::unique_ptr<QWidget> editor(delegate->createEditor(t.viewport(), QStyleOptionViewItem(), index));
        ASSERT_NE(editor, nullptr) << path.toStdString();
        // Comes before the new text is entered, because it fills the editor with the present value
        // and would overwrite what was typed.
        delegate->setEditorData(editor.get(), index);
        if (auto* combo = editor->findChild<QComboBox*>()) {
            // Looked up before the box is touched. A box that takes free text may miss the list,
            // as a refused value does, but a fixed list must contain the text. The empty text
            // finds the empty choice that stands for no reference.
            const int i = combo->findText(text);
            if (combo->isEditable()) combo->setEditText(text);
            else ASSERT_GE(i, 0) << text.toStdString();
            if (i >= 0) combo->setCurrentIndex(i);
        } else {
            auto* line = editor->findChild<QLineEdit*>();
            ASSERT_NE(line, nullptr);
            line->setText(text);
        }
        // This is the commit; until here the object still has its old value.
        delegate->setModelData(editor.get(), t.model(), index);
    }
    // Lets the queued refresh of the rows run.
    void Settle() { QCoreApplication::processEvents(); }
    QString Shown(const QString& path) {
        QTableWidgetItem* item = ValueOf(*w, path);
        return item ? item->text() : QStringLiteral("<none>");
    }

    // An attribute of the named object in the template as saved.
    struct TSaved {
        // Stays false when the object or the attribute is not in the file, which tells a property
        // that was left out from one written as empty text.
        bool Present = false;
        std::string Value;
    };
    // Searches depth first, an item before its children, and stops at the first match. Null means
    // that no item in the tree has this name.
    static TfrxXMLItem* FindNamed(TfrxXMLItem* item, const std::string& name) {
        if (item->HasProp("Name") && item->Prop("Name") == name) return item;
        for (int i = 0; i < item->Count(); ++i)
            if (TfrxXMLItem* found = FindNamed(item->Items(i), name)) return found;
        return nullptr;
    }
    // Writes the whole report on each call and parses it again, so the answer comes from the file
    // and not from the objects in memory. Nested properties are looked up by their flat attribute
    // name, such as "Frame.Typ".
    TSaved Saved(const std::string& object, const std::string& attr) {
        report.SaveToFile(file);
        TfrxXMLDocument doc;
        doc.LoadFromFile(file);
        TfrxXMLItem* item = FindNamed(doc.Root(), object);
        if (!item) return {};
        if (!item->HasProp(attr)) return {};
        // Memo text is stored as UTF-8, the other texts in the code page.
        return {true, attr == "Text" ? item->Prop(attr) : AnsiToUtf8(item->Prop(attr))};
    }
    AnsiString ScriptText() { return report.ScriptText()->Text(); }

    TfrxDesignerWindow* w = nullptr;
    QStringList errors;
    int changes = 0;
};

// Runs one case for each kind of property, all on the same object and in table order, so later
// cases build on earlier ones. The italic case, for example, expects bold from the template to
// have survived the font dialog before it.
TEST_F(InspectorTest, EveryKindIsEditedThroughItsEditorAndSaved) {
    // The way a case reaches its row: through the cell editor, a dialog, the check box or the
    // creation of an event routine.
    enum How { Typed, Dialog, Checked, Unchecked, Event };
    struct Case {
        const char* Path;
        How Way;
        const char* Text;  // typed or chosen
        // Looks at the object itself, independently of what the row shows.
        std::function<bool(TfrxComponent&)> OnObject;
        const char* Attr;
        const char* Saved;  // numbers compare as numbers
        // Rows with a check box have no text, so their cases expect an empty string here.
        const char* ShownAfter;
    };
    Inspector().SetUnits(iuCentimeters);
    // Pixels in a centimetre at 96 pixels to the inch, about 37.795. The typed width of 5
    // therefore becomes 188.976377952756 pixels, which is the number saved.
    const double cm = 96 / 2.54;
    // Takes the place of the font dialog. Returning true means accepted, and the inspector then
    // applies what was written to the reference.
    Inspector().ChooseFont = [](TGraphicFont& f) {
        f.SetName("Courier New");
        f.SetSize(14);
        return true;
    };
    Inspector().ChooseColor = [](TColor& c) {
        // Saved as the decimal number 1193046 and shown as "$00123456", since no colour name fits
        // it.
        c = 0x123456;
        return true;
    };
    Inspector().EditText = [](const QString&, QString& text) {
        // The dialog gets the text without the line break that the memo's own text ends with.
        EXPECT_EQ(text, QStringLiteral("Город"));
        text = QStringLiteral("первая\nвторая");
        return true;
    };
    // Builds a check in two steps: ord("GroupIndex")(3) is a function that tells whether the
    // object's GroupIndex equals 3.
    auto ord = [](const char* prop) {
        return [prop](int64_t v) { return [prop, v](TfrxComponent& c) { return GetOrdProp(c, prop) == v; }; };
    };
    // Sets are saved as a number with one bit for each element. In Frame.Typ, ftLeft is bit 0 and
    // ftTop is bit 2, so "[ftLeft, ftTop]" becomes 1 + 4 = 5, and it is shown again without the
    // space. Colours keep red in the lowest byte, which makes clRed 255.
    const Case cases[] = {
        {"GroupIndex", Typed, "3", ord("GroupIndex")(3), "GroupIndex", "3", "3"},
        {"Width", Typed, "5", [&](TfrxComponent& c) { return std::abs(double(c.Width()) - 5 * cm) < 1e-6; }, "Width",
         "188.976377952756", "5,00"},
        {"GapX", Typed, "3,5", [](TfrxComponent& c) { return GetFloatProp(c, "GapX") == 3.5; }, "GapX", "3.5", "3,5"},
        {"HAlign", Typed, "haCenter", [](TfrxComponent& c) { return GetEnumProp(c, "HAlign") == "haCenter"; }, "HAlign",
         "haCenter", "haCenter"},
        {"Frame.Typ", Typed, "[ftLeft, ftTop]",
         [](TfrxComponent& c) { return GetOrdProp(*GetObjectProp(c, "Frame"), "Typ") == 5; }, "Frame.Typ", "5",
         "[ftLeft,ftTop]"},
        {"Color", Typed, "clRed", ord("Color")(0x0000FF), "Color", "255", "clRed"},
        {"Font", Dialog, nullptr,
         [](TfrxComponent& c) { return c.GetFont().Name() == "Courier New" && c.GetFont().Size() == 14; }, "Font.Name",
         "Courier New", "Courier New, 14"},
        {"Font.Style.fsItalic", Checked, nullptr,
         [](TfrxComponent& c) { return c.GetFont().Style() == (fsBold | fsItalic); }, "Font.Style", "3", ""},
        {"Font.Color", Dialog, nullptr, [](TfrxComponent& c) { return c.GetFont().Color() == 0x123456; }, "Font.Color",
         "1193046", "$00123456"},
        {"Memo", Dialog, nullptr,
         [](TfrxComponent& c) {
             // The single "\n" from the dialog splits the text into two lines, and the list ends
             // each with "\r\n". The saved attribute has no break after the last line.
             return c.MemoLines()->Count() == 2 && c.MemoLines()->Text() == u"первая\r\nвторая\r\n";
         },
         "Text", "первая\r\nвторая", "первая ..."},
        {"FlowTo", Typed, "Header3",
         [this](TfrxComponent& c) { return GetObjectProp(c, "FlowTo") == report.FindObject("Header3"); }, "FlowTo",
         "Header3", "Header3"},
        {"WordWrap", Unchecked, nullptr, ord("WordWrap")(0), "WordWrap", "False", ""},
        {"TagStr", Typed, "метка", [](TfrxComponent& c) { return GetStrProp(c, "TagStr") == Utf8ToAnsi("метка"); },
         "TagStr", "метка", "метка"},
        {"OnBeforePrint", Event, nullptr,
         [](TfrxComponent& c) { return GetStrProp(c, "OnBeforePrint") == "Header2OnBeforePrint"; }, "OnBeforePrint",
         "Header2OnBeforePrint", "Header2OnBeforePrint"},
    };
    TfrxComponent& header = Object("Header2");
    w->Select(&header);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Path);
        changes = 0;
        const QString path = QString::fromLatin1(k.Path);
        switch (k.Way) {
            case Typed: EditCell(path, QString::fromUtf8(k.Text)); break;
            case Dialog: EXPECT_TRUE(Inspector().EditWithDialog(path)); break;
            case Checked: ValueOf(*w, path)->setCheckState(Qt::Checked); break;
            case Unchecked: ValueOf(*w, path)->setCheckState(Qt::Unchecked); break;
            case Event: EXPECT_TRUE(Inspector().CreateEventHandler(path)); break;
        }
        // Object and counter are checked before the queue runs: the edit itself must have changed
        // them, not the later refresh.
        EXPECT_TRUE(k.OnObject(header));
        EXPECT_EQ(changes, 1);
        Settle();
        EXPECT_EQ(Shown(path), QString::fromUtf8(k.ShownAfter));
        const TSaved saved = Saved("Header2", k.Attr);
        ASSERT_TRUE(saved.Present) << k.Attr;
        bool isNumber = false;
        const double number = QString::fromLatin1(k.Saved).toDouble(&isNumber);
        // Written with the decimal separator of the format settings.
        if (isNumber) EXPECT_NEAR(QString::fromStdString(saved.Value).replace(',', '.').toDouble(), number, 1e-6);
        else EXPECT_EQ(saved.Value, k.Saved);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // A reference set to none is written as none.
    EditCell(QStringLiteral("FlowTo"), QString());
    EXPECT_EQ(GetObjectProp(header, "FlowTo"), nullptr);
    EXPECT_FALSE(Saved("Header2", "FlowTo").Present);
}

// Three ways lead to a dialog: the button in the cell editor, a double click on the value and a
// direct call. The counter shows that each opened exactly one.
TEST_F(InspectorTest, DialogsOpenFromTheButtonAndByDoubleClick) {
    TfrxComponent& header = Object("Header2");
    w->Select(&header);
    int asked = 0;
    Inspector().ChooseFont = [&](TGraphicFont& f) {
        ++asked;
        // Adds to the size it is given, so 10 becomes 12 and then 14. That only works out if each
        // dialog starts from the object's present font.
        f.SetSize(f.Size() + 2);
        return true;
    };
    Inspector().EditText = [&](const QString&, QString&) {
        ++asked;
        return false;  // cancelled
    };
    // The editor's button.
    QTableWidgetItem* font = ValueOf(*w, QStringLiteral("Font"));
    TfrxObjectInspector& t = Inspector();
    const QModelIndex index = t.model()->index(font->row(), 1);
    std::unique_ptr<QWidget> editor(
        t.itemDelegateForColumn(1)->createEditor(t.viewport(), QStyleOptionViewItem(), index));
    ASSERT_NE(editor, nullptr);
    auto* button = editor->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    // The text beside the button is for reading only; a font changes through the dialog or through
    // its nested rows.
    EXPECT_TRUE(editor->findChild<QLineEdit*>()->isReadOnly());
    button->click();
    // The results of the click are checked after the queued events have run.
    Settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(header.GetFont().Size(), 12);
    EXPECT_TRUE(w->Modified());
    Settle();
    // A double click on the value.
    font = ValueOf(*w, QStringLiteral("Font"));
    // The row must be in view, or the centre of its rectangle would lie outside the viewport and
    // the click would miss it.
    t.scrollToItem(font);
    QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, t.visualItemRect(font).center());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(header.GetFont().Size(), 14);
    // A cancelled dialog changes nothing.
    changes = 0;
    EXPECT_FALSE(t.EditWithDialog(QStringLiteral("Memo")));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(header.MemoLines()->Text(), u"Город\r\n");
}

// A reference offers only objects that its property can hold: memos for FlowTo, bands for Child.
TEST_F(InspectorTest, ChoicesFitTheProperty) {
    w->Select(&Object("Header2"));
    const QStringList flow = Inspector().Choices(QStringLiteral("FlowTo"));
    ASSERT_FALSE(flow.isEmpty());
    // The empty entry comes first and is how a user clears the reference.
    EXPECT_EQ(flow.front(), QString());
    EXPECT_TRUE(flow.contains(QStringLiteral("Header3")));
    EXPECT_TRUE(flow.contains(QStringLiteral("Field1")));
    EXPECT_FALSE(flow.contains(QStringLiteral("MasterData1")));  // a band is no memo
    // The values keep this order and are not sorted by name, so the comparison is of the whole
    // list.
    EXPECT_EQ(Inspector().Choices(QStringLiteral("VAlign")),
              (QStringList{QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")}));
    EXPECT_TRUE(Inspector().Choices(QStringLiteral("Color")).contains(QStringLiteral("clNone")));

    w->Select(&Object("MasterData1"));
    const QStringList child = Inspector().Choices(QStringLiteral("Child"));
    EXPECT_TRUE(child.contains(QStringLiteral("PageFooter1")));
    EXPECT_FALSE(child.contains(QStringLiteral("Field1")));
    // A reference whose object is not here shows the name the template gave.
    EXPECT_EQ(Shown(QStringLiteral("DataSet")), QStringLiteral("Dset_clients"));
}

// Covers how each kind of value is put into text: an empty set is "[]", a font is its name and
// size, and an object without a text of its own shows its class in parentheses.
TEST_F(InspectorTest, ValuesReadAsTheTemplateWritesThem) {
    w->Select(&Object("Header2"));
    EXPECT_EQ(Shown(QStringLiteral("Color")), QStringLiteral("clSilver"));
    EXPECT_EQ(Shown(QStringLiteral("Font")), QStringLiteral("Arial, 10"));
    EXPECT_EQ(Shown(QStringLiteral("Font.Style")), QStringLiteral("[fsBold]"));
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Font.Style.fsBold"))->checkState(), Qt::Checked);
    EXPECT_EQ(Shown(QStringLiteral("Frame.Typ")), QStringLiteral("[ftLeft,ftRight,ftTop,ftBottom]"));
    EXPECT_EQ(Shown(QStringLiteral("Restrictions")), QStringLiteral("[]"));
    EXPECT_EQ(Shown(QStringLiteral("Memo")), QStringLiteral("Город"));
    EXPECT_EQ(Shown(QStringLiteral("Frame")), QStringLiteral("(TfrxFrame)"));
    // Sorted by name.
    QStringList top;
    // Starts at 1 because row 0 holds the box for the units and is no property.
    for (int r = 1; r < Inspector().rowCount(); ++r) {
        const QString path = Inspector().item(r, 0)->data(TfrxObjectInspector::PathRole).toString();
        // A dot in the path marks a row nested in a group; only the outer rows are compared here.
        if (!path.contains(QLatin1Char('.'))) top << path;
    }
    QStringList sorted = top;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(top, sorted);
    EXPECT_TRUE(top.contains(QStringLiteral("DisplayFormat")));
    EXPECT_TRUE(top.contains(QStringLiteral("Highlight")));

    // Groups open and close; what is open stays open across a refresh.
    const int fontName = ValueOf(*w, QStringLiteral("Font.Name"))->row();
    EXPECT_TRUE(Inspector().isRowHidden(fontName));
    Inspector().SetExpanded(QStringLiteral("Font"), true);
    EXPECT_FALSE(Inspector().isRowHidden(fontName));
    // Opening a group shows its direct rows only. Font.Style is a closed group inside it, so its
    // elements stay hidden.
    EXPECT_TRUE(Inspector().isRowHidden(ValueOf(*w, QStringLiteral("Font.Style.fsBold"))->row()));
    // The row is looked up by path after this, not by the number kept above, since a refresh may
    // build the rows anew.
    Inspector().Refresh();
    EXPECT_FALSE(Inspector().isRowHidden(ValueOf(*w, QStringLiteral("Font.Name"))->row()));
    Inspector().SetExpanded(QStringLiteral("Font"), false);
    EXPECT_TRUE(Inspector().isRowHidden(ValueOf(*w, QStringLiteral("Font.Name"))->row()));
}

// Checks that units affect what is shown and typed, while the object keeps pixels.
TEST_F(InspectorTest, GeometryIsInTheChosenUnits) {
    EXPECT_EQ(kStartUnits, iuCentimeters);
    struct Case {
        TfrxInspectorUnits Units;
        const char* Left;   // 260 px shown
        const char* Typed;  // typed into Width
        double Pixels;
    };
    // At 96 pixels to the inch, 260 pixels are 2.708 inches, shown as "2,71", or 6.879
    // centimetres, shown as "6,88". Typing goes the other way: 2,54 cm is one inch, 96 pixels, and
    // 1.5 inches are 144. The second case also types a decimal point although the separator is a
    // comma.
    const Case cases[] = {{iuCentimeters, "6,88", "2,54", 96},
                          {iuInches, "2,71", "1.5", 144},
                          {iuPixels, "260", "100,25", 100.25}};
    TfrxComponent& header = Object("Header2");
    w->Select(&header);
    auto* box = qobject_cast<QComboBox*>(Inspector().cellWidget(0, 1));
    ASSERT_NE(box, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Left);
        // Chooses by the stored unit value and not by position, so the order of entries in the box
        // doesn't matter.
        box->setCurrentIndex(box->findData(int(k.Units)));
        EXPECT_EQ(Inspector().Units(), k.Units);
        EXPECT_EQ(Shown(QStringLiteral("Left")), QString::fromLatin1(k.Left));
        EditCell(QStringLiteral("Width"), QString::fromLatin1(k.Typed));
        EXPECT_NEAR(double(header.Width()), k.Pixels, 1e-9);
        // Other numbers keep their own units.
        EXPECT_EQ(Shown(QStringLiteral("Frame.Width")), QStringLiteral("1"));
    }
    // The next designer starts with the last choice.
    EXPECT_EQ(frxInspectorUnits, iuPixels);
}

// A selection of several objects shows the properties they share, with a blank text or a half-set
// check box where the values differ.
TEST_F(InspectorTest, SeveralObjectsShareTheirCommonProperties) {
    // Pixels let the expected texts equal the numbers stored in the objects.
    Inspector().SetUnits(iuPixels);
    TfrxComponent& h1 = Object("Header1");
    TfrxComponent& h2 = Object("Header2");
    TfrxComponent& h3 = Object("Header3");
    // Set on the object directly and before the selection, so that the rows are built from values
    // that already differ.
    SetOrdProp(h3, "WordWrap", 0);
    w->SetSelection({&h1, &h2, &h3});
    // A name belongs to one object, so a shared row for it is left out.
    EXPECT_EQ(ValueOf(*w, QStringLiteral("Name")), nullptr);
    EXPECT_EQ(Shown(QStringLiteral("Top")), QStringLiteral("0"));
    EXPECT_EQ(Shown(QStringLiteral("Width")), QString());  // 260, 180, 140
    EXPECT_EQ(Shown(QStringLiteral("Color")), QStringLiteral("clSilver"));
    EXPECT_EQ(ValueOf(*w, QStringLiteral("WordWrap"))->checkState(), Qt::PartiallyChecked);

    // One change for all, each object respecting its own lock.
    h3.SetRestrictions(1u << rfDontModify);
    changes = 0;
    EditCell(QStringLiteral("Top"), QStringLiteral("8"));
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(double(h1.Top()), 8);
    EXPECT_DOUBLE_EQ(double(h2.Top()), 8);
    EXPECT_DOUBLE_EQ(double(h3.Top()), 0);
    changes = 0;
    ValueOf(*w, QStringLiteral("WordWrap"))->setCheckState(Qt::Checked);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(GetOrdProp(h1, "WordWrap"), 1);
    EXPECT_EQ(GetOrdProp(h3, "WordWrap"), 0);
    EXPECT_EQ(Saved("Header2", "Top").Value, "8");
    // Alone, the locked object can only have its lock lifted.
    w->Select(&h3);
    EXPECT_FALSE(Inspector().RowOf(QStringLiteral("Top"))->Editable);
    EXPECT_FALSE(Inspector().SetValue(QStringLiteral("Top"), QStringLiteral("8")));
    // The lock itself stays editable, or a locked object could never be opened again. It was the
    // only bit set, so the whole set is 0 afterwards.
    EXPECT_TRUE(Inspector().SetValue(QStringLiteral("Restrictions.rfDontModify"), QStringLiteral("False")));
    EXPECT_EQ(h3.Restrictions(), 0);
    EXPECT_EQ(Saved("Header3", "Top").Value, "0");

    // A memo and a band: only what both have.
    w->SetSelection({&h1, &Object("MasterData1")});
    // Bands have no HAlign, so the row disappears although the memo has one.
    EXPECT_EQ(ValueOf(*w, QStringLiteral("HAlign")), nullptr);
    ASSERT_NE(ValueOf(*w, QStringLiteral("Height")), nullptr);
    EXPECT_EQ(Shown(QStringLiteral("Height")), QStringLiteral("20"));
    changes = 0;
    EditCell(QStringLiteral("Height"), QStringLiteral("24"));
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(double(h1.Height()), 24);
    EXPECT_DOUBLE_EQ(double(Object("MasterData1").Height()), 24);
}

TEST_F(InspectorTest, RefusedValuesKeepTheOldOnes) {
    TfrxComponent& title = Object("ReportTitle1");
    TfrxComponent& header = Object("PageHeader1");
    TfrxComponent& data = Object("MasterData1");
    // Set on the object and not through the inspector, so the window still counts as unmodified
    // when that is checked below.
    SetObjectProp(title, "Child", &data);
    // The band's setter refuses a circle of children; the first object,
    // already changed, gets its old value back.
    w->SetSelection({&header, &data});
    changes = 0;
    // The header would accept this: PageHeader1 to ReportTitle1 to MasterData1 is a plain chain.
    // MasterData1 pointing to ReportTitle1, its own parent, closes the circle and is refused, so
    // both must end with no child.
    EditCell(QStringLiteral("Child"), QStringLiteral("ReportTitle1"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Circular child reference is not allowed")});
    EXPECT_EQ(GetObjectProp(header, "Child"), nullptr);
    EXPECT_EQ(GetObjectProp(data, "Child"), nullptr);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(w->Modified());

    // Typing slips are said in the status bar, without a message box.
    errors.clear();
    w->Select(&Object("Header2"));
    struct Case {
        const char* Path;
        const char* Text;
    };
    // Each text fails for its own reason: no number, an unknown name for a value, colour or
    // object, or too many separators. One unknown element, ftMiddle, refuses the whole set even
    // though ftLeft is valid.
    const Case slips[] = {{"GroupIndex", "x1"}, {"HAlign", "haNowhere"}, {"Color", "clPlaid"},
                          {"Frame.Typ", "[ftLeft,ftMiddle]"}, {"GapX", "1,2,3"}, {"FlowTo", "Nobody"}};
    for (const Case& k : slips) {
        SCOPED_TRACE(k.Path);
        const QString before = Shown(QString::fromLatin1(k.Path));
        // Without the row, the refusal below would prove nothing about the text.
        ASSERT_TRUE(Inspector().RowOf(QString::fromLatin1(k.Path)));
        // Calls the inspector directly, since a box with a fixed list could not hold a text such
        // as "haNowhere".
        EXPECT_FALSE(Inspector().SetValue(QString::fromLatin1(k.Path), QString::fromLatin1(k.Text)));
        EXPECT_FALSE(w->statusBar()->currentMessage().isEmpty());
        Settle();
        EXPECT_EQ(Shown(QString::fromLatin1(k.Path)), before);
    }
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(changes, 0);
}

// Names must start with a letter, have no spaces or non-Latin letters, and differ from the other
// objects' names even when case is ignored.
TEST_F(InspectorTest, NamesAreIdentifiersAndInheritedObjectsKeepTheirs) {
    TfrxComponent& header = Object("Header2");
    w->Select(&header);
    struct Case {
        const char* Typed;
        const char* Name;  // after
        bool Refused;
    };
    // The cases run in order on one object. "FIELD1" is refused because of Field1, but "header2"
    // is accepted, because the only name it matches is the object's own. The last case leaves
    // "City_Caption", which the checks after the loop rely on.
    const Case cases[] = {{"2nd", "Header2", true},   {"Имя", "Header2", true}, {"Header 2", "Header2", true},
                          {"FIELD1", "Header2", true}, {"", "Header2", true},    {"header2", "header2", false},
                          {"City_Caption", "City_Caption", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Typed);
        errors.clear();
        EditCell(QStringLiteral("Name"), QString::fromUtf8(k.Typed));
        EXPECT_EQ(header.Name(), k.Name);
        EXPECT_EQ(errors.size(), k.Refused ? 1 : 0);
    }
    header.SetIsInherited(true);
    // Selected again so that the rows are built with the new state.
    w->Select(&header);
    EXPECT_FALSE(Inspector().RowOf(QStringLiteral("Name"))->Editable);
    EXPECT_FALSE(ValueOf(*w, QStringLiteral("Name"))->flags() & Qt::ItemIsEditable);
    // The rule holds for a direct call too, not just for the cell's flags.
    EXPECT_FALSE(Inspector().SetValue(QStringLiteral("Name"), QStringLiteral("Other")));
    EXPECT_EQ(header.Name(), "City_Caption");
    // Its other properties can still change.
    EXPECT_TRUE(Inspector().SetValue(QStringLiteral("TagStr"), QStringLiteral("x")));
}

TEST_F(InspectorTest, RenamingAPageRenamesItsTab) {
    TfrxComponent* page = report.FindObject("Page1");
    ASSERT_NE(page, nullptr);
    w->Select(page);
    EditCell(QStringLiteral("Name"), QStringLiteral("Main"));
    EXPECT_EQ(page->Name(), "Main");
    // No events are processed in between, so the tab has to follow the rename at once.
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), QStringLiteral("Main"));
    EXPECT_EQ(w->Selected(), page);
}

// --- event handlers ---

struct LanguageCase {
    const char* Language;
    // The script before and after the routine is added. The two are compared as whole texts, so
    // blank lines and the final line break count.
    const char* Before;
    const char* After;
};

// GoogleTest finds this by argument type, which is why it stands in the same namespace as the
// struct. A failing case is then reported by its language.
void PrintTo(const LanguageCase& k, std::ostream* os) { *os << k.Language; }

class EventRoutineTest : public InspectorTest, public ::testing::WithParamInterface<LanguageCase> {};

// Runs once for each language case: the double click must name the routine, add it in the right
// place and leave a script that compiles, also after saving and loading.
TEST_P(EventRoutineTest, DoubleClickAddsAnEmptyRoutineThatCompiles) {
    const LanguageCase& k = GetParam();
    report.SetScriptLanguage(k.Language);
    report.ScriptText()->SetText(k.Before);
    TfrxComponent& field = Object("Field1");
    w->Select(&field);
    QTableWidgetItem* item = ValueOf(*w, QStringLiteral("OnBeforePrint"));
    ASSERT_NE(item, nullptr);
    changes = 0;
    // A double click on the value is what the user does.
    TfrxObjectInspector& t = Inspector();
    t.scrollToItem(item);
    const QPoint at = t.visualItemRect(item).center();
    QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(GetStrProp(field, "OnBeforePrint"), "Field1OnBeforePrint");
    // Compares everything, so the user's own lines are shown to be untouched.
    EXPECT_EQ(ScriptText(), AnsiString(k.After));
    EXPECT_TRUE(report.Evaluator()->PrepareScript())
        << report.Evaluator()->Script()->ErrorMessage << " at " << report.Evaluator()->Script()->ErrorPosition;
    // Again: the routine is there already, the name stays.
    EXPECT_TRUE(t.CreateEventHandler(QStringLiteral("OnBeforePrint")));
    EXPECT_EQ(ScriptText(), AnsiString(k.After));

    // Saved and loaded, the template still compiles.
    w->Save();
    TfrxReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file, true));
    EXPECT_EQ(GetStrProp(*reloaded.FindObject("Field1"), "OnBeforePrint"), "Field1OnBeforePrint");
    EXPECT_TRUE(reloaded.Evaluator()->PrepareScript()) << reloaded.Evaluator()->Script()->ErrorMessage;
}

// The place depends on the language: before the main block for RiroreVazuru and R++Edizor, after
// the declarations for ZezorAzudav, at the end for JScript. The second case has the words "main
// block" in a comment and a begin inside another routine, and neither may be taken for the main
// one. An empty script also gets a main block.
INSTANTIATE_TEST_SUITE_P(
    Languages, EventRoutineTest,
    ::testing::Values(
        LanguageCase{
            "RiroreVazuru", "begin\r\n\r\nend.",
            "procedure Field1OnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n\r\nend;\r\n\r\nbegin\r\n\r\nend.\r\n"},
        LanguageCase{
            "RiroreVazuru",
            "var Done: Integer;\r\n\r\n// the main block\r\nprocedure Other(Sender: TfrxComponent);\r\nbegin\r\n  "
            "Done := 1;\r\nend;\r\n\r\nbegin\r\n  Done := 0;\r\nend.",
            "var Done: Integer;\r\n\r\n// the main block\r\nprocedure Other(Sender: TfrxComponent);\r\nbegin\r\n  "
            "Done := 1;\r\nend;\r\n\r\nprocedure Field1OnBeforePrint(Sender: "
            "TfrxComponent);\r\nbegin\r\n\r\nend;\r\n\r\n"
            "begin\r\n  Done := 0;\r\nend.\r\n"},
        LanguageCase{
            "RiroreVazuru", "",
            "procedure Field1OnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n\r\nend;\r\n\r\nbegin\r\n\r\nend.\r\n"},
        LanguageCase{
            "R++Edizor", "int n;\r\n\r\n{\r\n  n = 1;\r\n}",
            "int n;\r\n\r\nvoid Field1OnBeforePrint(TfrxComponent Sender)\r\n{\r\n\r\n}\r\n\r\n{\r\n  n = 1;\r\n}\r\n"},
        LanguageCase{"ZezorAzudav", "dim n\r\nn = 1",
                     "dim n\r\nSub Field1OnBeforePrint(Sender)\r\n\r\nEnd Sub\r\n\r\nn = 1\r\n"},
        LanguageCase{"JScript", "var n = 1;",
                     "var n = 1;\r\n\r\nfunction Field1OnBeforePrint(Sender)\r\n{\r\n\r\n}\r\n"}));

TEST_F(InspectorTest, AHandlerNameIsTypedOrKeptForSeveralObjects) {
    TfrxComponent& f1 = Object("Field1");
    TfrxComponent& f2 = Object("Field2");
    w->Select(&f1);
    // A typed name is just stored; no routine is added to the script for it.
    EditCell(QStringLiteral("OnAfterPrint"), QStringLiteral("Shared"));
    EXPECT_EQ(GetStrProp(f1, "OnAfterPrint"), "Shared");
    // The space makes this no identifier, so the old name stays and one error is reported.
    EditCell(QStringLiteral("OnAfterPrint"), QStringLiteral("not one"));
    EXPECT_EQ(GetStrProp(f1, "OnAfterPrint"), "Shared");
    EXPECT_EQ(errors.size(), 1);
    // Several objects: the first one's name, one routine for all.
    w->SetSelection({&f2, &f1});
    EXPECT_TRUE(Inspector().CreateEventHandler(QStringLiteral("OnBeforePrint")));
    EXPECT_EQ(GetStrProp(f1, "OnBeforePrint"), "Field2OnBeforePrint");
    EXPECT_EQ(GetStrProp(f2, "OnBeforePrint"), "Field2OnBeforePrint");
    // Shows that no second routine was added for the other object.
    EXPECT_EQ(ScriptText().find("Field1OnBeforePrint"), AnsiString::npos);
    EXPECT_TRUE(report.Evaluator()->PrepareScript());
}

// Tests the conversions on their own, without a window. It uses no fixture, so it registers the
// font class and sets the separator itself.
TEST(InspectorTexts, ColoursSetsAndNumbers) {
    RegisterGraphicFont();
    EXPECT_EQ(frx_inspector::ColorText(0x0000FF), QStringLiteral("clRed"));
    EXPECT_EQ(frx_inspector::ColorText(clNone), QStringLiteral("clNone"));
    EXPECT_EQ(frx_inspector::ColorText(clBtnFace), QStringLiteral("clBtnFace"));
    // One off from a plain grey and without a name, so it falls back to "$" and eight hexadecimal
    // digits.
    EXPECT_EQ(frx_inspector::ColorText(0xF0F0F1), QStringLiteral("$00F0F0F1"));
    EXPECT_EQ(frx_inspector::ParseColor(QStringLiteral("clred")), TColor(0x0000FF));
    EXPECT_EQ(frx_inspector::ParseColor(QStringLiteral("$00F0F0F1")), TColor(0xF0F0F1));
    EXPECT_EQ(frx_inspector::ParseColor(QStringLiteral("255")), TColor(255));
    // System colours have the highest bit set, so parsing has to accept values beyond the positive
    // range of a signed 32-bit number.
    EXPECT_EQ(frx_inspector::ParseColor(QStringLiteral("$80000008")), clWindowText);
    EXPECT_EQ(frx_inspector::ParseColor(QStringLiteral("red")), std::nullopt);
    // Nine digits don't fit into 32 bits; the text is refused and not cut down to the lower
    // digits.
    EXPECT_EQ(frx_inspector::ParseColor(QStringLiteral("$1FFFFFFFF")), std::nullopt);

    const TEnumInfo& styles = *ClassInfoFor<TGraphicFont>().FindProperty("Style")->EnumType();
    EXPECT_EQ(frx_inspector::SetText(fsBold | fsItalic, styles), QStringLiteral("[fsBold,fsItalic]"));
    EXPECT_EQ(frx_inspector::SetText(0, styles), QStringLiteral("[]"));
    // Spaces and case are ignored, and the brackets may be left out, as the next lines show. An
    // empty set gives 0, which differs from the missing value returned for an unknown element.
    EXPECT_EQ(frx_inspector::ParseSet(QStringLiteral("[fsItalic, fsbold]"), styles), int64_t(fsBold | fsItalic));
    EXPECT_EQ(frx_inspector::ParseSet(QStringLiteral("[]"), styles), int64_t(0));
    EXPECT_EQ(frx_inspector::ParseSet(QStringLiteral("fsUnderline"), styles), int64_t(fsUnderline));
    EXPECT_EQ(frx_inspector::ParseSet(QStringLiteral("[fsHeavy]"), styles), std::nullopt);

    FormatSettings().DecimalSeparator = ',';
    // Rounds to zero at two decimals and must then lose its minus sign. With false as the last
    // argument, as in the next call, trailing zeros are dropped.
    EXPECT_EQ(frx_inspector::FloatText(-0.001, 2, true), QStringLiteral("0,00"));
    EXPECT_EQ(frx_inspector::FloatText(718.1107, 12, false), QStringLiteral("718,1107"));
    // Spaces around the number and between groups of digits are skipped.
    EXPECT_EQ(frx_inspector::ParseFloat(QStringLiteral(" 1 234,5 ")), 1234.5);
    // Common number parsers accept this word, but a property can't use it.
    EXPECT_EQ(frx_inspector::ParseFloat(QStringLiteral("nan")), std::nullopt);
    EXPECT_EQ(frx_inspector::ParseFloat(QStringLiteral("")), std::nullopt);
}

// Every sample opens, and every object and the whole page show their rows.
class InspectorSampleTest : public DesignerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Makes the base fixture open the sample named by the test parameter.
    const char* Template() const override { return GetParam(); }
};

TEST_P(InspectorSampleTest, EveryObjectShowsItsProperties) {
    TfrxDesignerWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::vector<TfrxComponent*> all = report.AllObjects();
    for (TfrxComponent* c : all) {
        w->Select(c);
        // Row 0 is the box for the units, so more than one row means that at least one property is
        // shown.
        EXPECT_GT(w->Inspector()->rowCount(), 1) << c->Name();
    }
    // Selecting everything at once makes the inspector look for properties common to all kinds of
    // object in the sample.
    w->SetSelection(all);
    w->Inspector()->Refresh();
    // Looking at objects must not count as a change, even after each one was selected and the rows
    // were refreshed.
    EXPECT_FALSE(w->Modified());
}

// A sample is covered only when its file name is listed here.
INSTANTIATE_TEST_SUITE_P(Samples, InspectorSampleTest,
                         ::testing::Values("address_labels.fr3", "client_subreports.fr3", "clients.fr3",
                                           "every_object.fr3", "invoice_long_note.fr3", "months_crosstab.fr3",
                                           "orders_by_client.fr3"));

}  // namespace
