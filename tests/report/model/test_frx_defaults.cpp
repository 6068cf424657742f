// What a new object of each class writes: nothing but the properties that
// have no default or are always stored, in attribute order.
#include <gtest/gtest.h>

#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_kept_objects.h"
#include "report/model/frx_page.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

class DefaultsTest : public ModelTest {};

// One row of the table below. Attributes is the complete expected text, with a space before each
// attribute, and is compared as a whole, so an extra, missing or moved attribute fails the row.
struct TDefaultCase {
    const char* Class;
    const char* Attributes;
};

TEST_F(DefaultsTest, NewObjectsWriteOnlyWhatHasNoDefault) {
    // The rows show which values are written even when they are zero or empty. Views write Left,
    // Top, Width, Height, while bands put Height first. A memo adds its Text although it is empty,
    // and a line or shape has nothing to add. TfrxBDETable has a place but no size. The data page
    // and the report page start with sizes other than zero, so their rows also pin those starting
    // values.
    const TDefaultCase cases[] = {
        {"TfrxMemoView", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Text=\"\""},
        {"TfrxSysMemoView", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Text=\"\""},
        {"TfrxLineView", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxShapeView", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxPictureView", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxSubreport", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxReportTitle", " Height=\"0\" Left=\"0\" Top=\"0\" Width=\"0\""},
        {"TfrxPageFooter", " Height=\"0\" Left=\"0\" Top=\"0\" Width=\"0\""},
        {"TfrxMasterData", " Height=\"0\" Left=\"0\" Top=\"0\" Width=\"0\" ColumnWidth=\"0\" ColumnGap=\"0\" RowCount=\"0\""},
        {"TfrxGroupHeader", " Height=\"0\" Left=\"0\" Top=\"0\" Width=\"0\""},
        {"TfrxDataPage", " Height=\"1000\" Left=\"0\" Top=\"0\" Width=\"1000\""},
        {"TfrxReportPage",
         " PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\""
         " BottomMargin=\"0\" ColumnWidth=\"0\" ColumnPositions.Text=\"\" HGuides.Text=\"\" VGuides.Text=\"\""},
        {"TfrxDialogPage", " Height=\"0\" ClientHeight=\"0\" Left=\"0\" Top=\"0\" Width=\"0\" ClientWidth=\"0\""},
        {"TfrxCheckBoxView", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxButtonControl", " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""},
        {"TfrxBDETable", " Left=\"0\" Top=\"0\""},
    };
    // Has to be built before the first FindClass, because creating a report is what registers the
    // classes. It also becomes the parent of each object made in the loop and frees them all at
    // the end.
    TfrxReport report;
    for (const TDefaultCase& c : cases) {
        const TClassInfo* cls = FindClass(c.Class);
        // An assertion and not an expectation, because the next line dereferences the pointer. The
        // class name is printed, as the failing line is the same for all rows.
        ASSERT_NE(cls, nullptr) << c.Class;
        TfrxComponent* obj = TfrxComponent::CreateByClass(*cls, &report);
        ASSERT_NE(obj, nullptr) << c.Class;
        EXPECT_EQ(Attrs(obj), c.Attributes) << c.Class;
    }
}

TEST_F(DefaultsTest, EveryClassOfTheRegistryIsThere) {
    for (const char* name :
         {"TfrxChild", "TfrxColumnFooter", "TfrxColumnHeader", "TfrxCustomMemoView", "TfrxMasterData", "TfrxDetailData",
          "TfrxSubdetailData", "TfrxDataBand4", "TfrxDataBand5", "TfrxDataBand6", "TfrxDialogPage", "TfrxFooter",
          "TfrxFrame", "TfrxGroupFooter", "TfrxGroupHeader", "TfrxHeader", "TfrxHighlight", "TfrxLineView",
          "TfrxMemoView", "TfrxOverlay", "TfrxPageFooter", "TfrxPageHeader", "TfrxPictureView", "TfrxReport",
          "TfrxReportPage", "TfrxReportSummary", "TfrxReportTitle", "TfrxShapeView", "TfrxSubreport", "TfrxSysMemoView",
          "TfrxStyleItem", "TfrxNullBand", "TfrxCustomLineView", "TfrxDataPage", "TfrxDMPPage", "TfrxDMPMemoView",
          "TfrxDMPLineView", "TfrxDMPCommand", "TfrxCheckBoxView", "TfrxRichView", "TfrxChartView", "TfrxBarCodeView",
          "TfrxOLEView", "TfrxCrossView", "TfrxDBCrossView", "TfrxLabelControl", "TfrxEditControl", "TfrxMemoControl",
          "TfrxButtonControl", "TfrxCheckBoxControl", "TfrxRadioButtonControl", "TfrxListBoxControl",
          "TfrxComboBoxControl", "TfrxDateEditControl", "TfrxImageControl", "TfrxPanelControl", "TfrxGroupBoxControl",
          "TfrxBitBtnControl", "TfrxSpeedButtonControl", "TfrxMaskEditControl", "TfrxCheckListBoxControl",
          "TfrxBevelControl", "TfrxDBLookupComboBox", "TfrxBDEDatabase", "TfrxBDETable", "TfrxBDEQuery"}) {
        TfrxReport report;  // registers the classes
        EXPECT_NE(FindClass(name), nullptr) << name;
    }
    // No report is created for these three names. The lookup counts on the registration done in
    // the loop above, which lasts after those reports are gone.
    for (const char* name : {"TfrxUserDataSet", "TfrxDBDataset", "TfrxCustomDataset"}) EXPECT_NE(FindClass(name), nullptr) << name;
}

// One expected number for one property. Booleans, enumerations, colours and plain integers are all
// compared as a 64-bit integer, so WordWrap being on is 1 and the first alignment is 0.
struct TOrdDefault {
    const char* Class;
    const char* Prop;
    int64_t Value;
};

TEST_F(DefaultsTest, DeclaredDefaultsMatchTheNewObject) {
    // Every property with a declared default holds it on a new object, so
    // that nothing is written for it.
    TfrxReport report;
    // This loop only proves that the declared default and the constructed value agree. If both
    // were changed together it would still pass, and stored reports that leave the attribute out
    // would then load with another value. The table of fixed numbers further down guards against
    // that.
    for (const char* name : {"TfrxMemoView", "TfrxSysMemoView", "TfrxLineView", "TfrxShapeView", "TfrxPictureView",
                             "TfrxSubreport", "TfrxReportPage", "TfrxMasterData", "TfrxGroupHeader", "TfrxPageFooter",
                             "TfrxDialogPage", "TfrxOverlay"}) {
        const TClassInfo* cls = FindClass(name);
        TfrxComponent* obj = TfrxComponent::CreateByClass(*cls, &report);
        // Only ordinal properties can be read through GetOrd, and only those with a declared
        // default have something to compare with. The others, such as strings and floating point
        // bounds, are passed over.
        for (const TPropInfo* p : cls->Properties())
            if (p->IsOrdinal() && p->HasDefault()) {
                EXPECT_EQ(p->GetOrd(*obj), p->Default()) << name << "." << p->Name();
            }
    }
    const TOrdDefault values[] = {
        {"TfrxMemoView", "HAlign", 0},     {"TfrxMemoView", "WordWrap", 1},      {"TfrxMemoView", "Color", 536870911},
        {"TfrxMemoView", "Clipped", 1},    {"TfrxMemoView", "AllowExpressions", 1}, {"TfrxLineView", "ArrowLength", 20},
        {"TfrxLineView", "ArrowWidth", 5}, {"TfrxPictureView", "TransparentColor", 16777215},
        {"TfrxPictureView", "KeepAspectRatio", 1}, {"TfrxReportPage", "Bin", 7}, {"TfrxReportPage", "PageCount", 1},
        {"TfrxReportPage", "TitleBeforeHeader", 1}, {"TfrxPageFooter", "PrintOnLastPage", 1},
        {"TfrxPageHeader", "PrintOnFirstPage", 1}, {"TfrxDialogPage", "BorderStyle", 2},
        {"TfrxDialogPage", "Position", 4}, {"TfrxView", "ShiftMode", 1},
    };
    for (const TOrdDefault& v : values) {
        const TClassInfo* cls = FindClass(v.Class);
        // A class name that the registry does not know is replaced by TfrxMemoView. This lets a
        // row name a base such as TfrxView and still test its property, here ShiftMode, on an
        // object that can be created.
        if (!cls) cls = FindClass("TfrxMemoView");
        TfrxComponent* obj = TfrxComponent::CreateByClass(*cls, &report);
        EXPECT_EQ(GetOrdProp(*obj, v.Prop), v.Value) << v.Class << "." << v.Prop;
    }
}

TEST_F(DefaultsTest, AttributeOrderFollowsTheClass) {
    TfrxReport report;
    auto* memo = Add<TfrxMemoView>(&report, "Memo1");
    // The values are set in another order than they are written in: Align comes before Description
    // here but after it in the text, and VAlign comes before Rotation. The output order therefore
    // follows the class and not the order of assignment.
    memo->Align = baClient;
    memo->Description = "d";
    memo->StretchMode = smMaxHeight;
    memo->HAlign = haCenter;
    memo->VAlign = vaCenter;
    memo->GapX = 3;
    memo->SetRotation(90);
    // One change to the font has three effects in the text. ParentFont turns to False and is
    // written, the whole font is written and not just the changed part, and the size appears as a
    // height: 12 points at 96 dots per inch are 12 * 96 / 72 = 16, stored as -16.
    memo->Font()->SetSize(12);
    memo->SetText(u"x");
    EXPECT_EQ(Attrs(memo),
              " Description=\"d\" Align=\"baClient\" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\""
              " StretchMode=\"smMaxHeight\" Font.Charset=\"1\" Font.Color=\"0\" Font.Height=\"-16\""
              " Font.Name=\"Arial\" Font.Style=\"0\" GapX=\"3\" HAlign=\"haCenter\" ParentFont=\"False\""
              " Rotation=\"90\" VAlign=\"vaCenter\" Text=\"x\"");
}

// One rule about when a property is written. Change is a plain function pointer, so the lambdas in
// the table cannot capture anything and work only on the memo they are given.
struct TStoredCase {
    const char* Name;
    void (*Change)(TfrxMemoView&);
    const char* Expected;  // attribute that must appear (none: no such text)
    // Text that must not appear anywhere in the output, or null when there is nothing to rule out.
    // A prefix such as "Highlight." rules out a whole group of attributes at once.
    const char* Absent;
};

TEST_F(DefaultsTest, StoredRules) {
    // Some rows carry rules that are easy to miss. A highlight condition made only of spaces
    // counts as none, so nothing of the highlight is written. Setting the frame's colour sets its
    // four sides too, and a side is written only where it differs from the frame. The number 1.5
    // is written with a decimal comma as 1,5, and angle brackets in the delimiters become numeric
    // character references.
    const TStoredCase cases[] = {
        {"char spacing 0 not stored", [](TfrxMemoView&) {}, nullptr, "CharSpacing"},
        {"char spacing 1", [](TfrxMemoView& m) { m.CharSpacing = 1; }, " CharSpacing=\"1\"", nullptr},
        {"gap y 1 not stored", [](TfrxMemoView&) {}, nullptr, "GapY"},
        {"line spacing 3", [](TfrxMemoView& m) { m.LineSpacing = 3; }, " LineSpacing=\"3\"", nullptr},
        {"paragraph gap", [](TfrxMemoView& m) { m.ParagraphGap = 1.5; }, " ParagraphGap=\"1,5\"", nullptr},
        {"delimiters", [](TfrxMemoView& m) { m.ExpressionDelimiters = "<,>"; }, " ExpressionDelimiters=\"&#60;,&#62;\"", nullptr},
        {"highlight blank condition", [](TfrxMemoView& m) { m.Highlight()->Condition = "  "; }, nullptr, "Highlight."},
        {"highlight with condition", [](TfrxMemoView& m) { m.Highlight()->Condition = "a>1"; },
         " Highlight.Font.Charset=\"1\" Highlight.Font.Color=\"255\"", nullptr},
        {"font only when own", [](TfrxMemoView&) {}, nullptr, "Font."},
        {"frame color sets the sides", [](TfrxMemoView& m) { m.Frame()->SetColor(255); }, " Frame.Color=\"255\"", "LeftLine"},
        {"a side of its own", [](TfrxMemoView& m) { m.Frame()->LeftLine.Color = 65280; },
         " Frame.LeftLine.Color=\"65280\"", "Frame.TopLine"},
        {"frame width 1 not stored", [](TfrxMemoView&) {}, nullptr, "Frame.Width"},
        {"shadow width", [](TfrxMemoView& m) { m.Frame()->ShadowWidth = 2; }, " Frame.ShadowWidth=\"2\"", nullptr},
        {"frame sides as a mask", [](TfrxMemoView& m) { m.Frame()->Typ = 15; }, " Frame.Typ=\"15\"", nullptr},
        {"display format", [](TfrxMemoView& m) { m.DisplayFormat()->Kind = fkNumeric; }, " DisplayFormat.Kind=\"fkNumeric\"", nullptr},
    };
    for (const TStoredCase& c : cases) {
        // A fresh report for each row keeps one row's change from showing up in the next, and lets
        // each memo be called Memo1 without a name clash.
        TfrxReport report;
        auto* memo = Add<TfrxMemoView>(&report, "Memo1");
        c.Change(*memo);
        const std::string text = Attrs(memo);
        // Both checks search for a part of the text, so a row is not disturbed by the other
        // attributes a memo writes. A row may use one check or both: the frame colour row wants
        // the colour present and LeftLine absent.
        if (c.Expected) {
            EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Name << ": " << text;
        }
        if (c.Absent) {
            EXPECT_EQ(text.find(c.Absent), std::string::npos) << c.Name << ": " << text;
        }
    }
}

}  // namespace
