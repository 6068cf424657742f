#include "report/model/frx_kept_objects.h"

#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/storage/xml_document.h"

bool TfrxKeptAttributes::Keep(std::string_view Name, std::string_view RawValue) {
    for (auto& [n, v] : FItems)
        if (SameText(n, Name)) {
            v = AnsiString(RawValue);
            return true;
        }
    FItems.emplace_back(AnsiString(Name), AnsiString(RawValue));
    return true;
}

void TfrxKeptAttributes::Write(AnsiString& Out) const {
    for (const auto& [n, v] : FItems) {
        Out += ' ';
        Out += n;
        Out += "=\"";
        Out += v;
        Out += '"';
    }
}

AnsiString TfrxKeptAttributes::Get(std::string_view Name) const {
    for (const auto& [n, v] : FItems)
        if (SameText(n, Name)) return UnescapeAttr(v);
    return AnsiString();
}

namespace {

#define QREP_CONTROL(Name)                                       \
    class Name : public TfrxDialogControl {                      \
    public:                                                      \
        const char* ClassName() const override { return #Name; } \
    };
QREP_CONTROL(TfrxLabelControl)
QREP_CONTROL(TfrxEditControl)
QREP_CONTROL(TfrxMemoControl)
QREP_CONTROL(TfrxButtonControl)
QREP_CONTROL(TfrxCheckBoxControl)
QREP_CONTROL(TfrxRadioButtonControl)
QREP_CONTROL(TfrxListBoxControl)
QREP_CONTROL(TfrxComboBoxControl)
QREP_CONTROL(TfrxDateEditControl)
QREP_CONTROL(TfrxImageControl)
QREP_CONTROL(TfrxPanelControl)
QREP_CONTROL(TfrxGroupBoxControl)
QREP_CONTROL(TfrxBitBtnControl)
QREP_CONTROL(TfrxSpeedButtonControl)
QREP_CONTROL(TfrxMaskEditControl)
QREP_CONTROL(TfrxCheckListBoxControl)
QREP_CONTROL(TfrxBevelControl)
QREP_CONTROL(TfrxDBLookupComboBox)
#undef QREP_CONTROL
#define QREP_DATA(Name)                                          \
    class Name : public TfrxKeptDataComponent {                  \
    public:                                                      \
        const char* ClassName() const override { return #Name; } \
    };
QREP_DATA(TfrxBDEDatabase)
QREP_DATA(TfrxBDETable)
QREP_DATA(TfrxBDEQuery)
#undef QREP_DATA

}  // namespace

void RegisterKeptClasses() {
    static const bool once = [] {
        RegisterViewClasses();
        RegisterEnum<TfrxCheckStyle>("TfrxCheckStyle", {"csCross", "csCheck", "csLineCross", "csPlus"});
        RegisterEnum<TfrxUncheckStyle>("TfrxUncheckStyle", {"usEmpty", "usCross", "usLineCross", "usMinus"});
        // Everything a view publishes is theirs; the rest is kept.
        DescribeClass<TfrxKeptView, TfrxView>("TfrxKeptView")
            .Property("BrushStyle", &TfrxView::BrushStyle).Default(bsSolid)
            .Property("Color", &TfrxView::Color).Default(clNone)
            .Property("Cursor", &TfrxView::Cursor).Default(0)
            .Property("DataField", &TfrxView::DataField)
            .Property("DataSet", &TfrxView::DataSet, &TfrxView::SetDataSet)
            .Property("DataSetName", &TfrxView::DataSetName, &TfrxView::SetDataSetName)
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("Frame", &TfrxView::Frame)
            .Property("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true)
            .Property("TagStr", &TfrxView::TagStr)
            .Property("URL", &TfrxView::URL);
        RegisterClass<TfrxCheckBoxView, TfrxKeptView>("TfrxCheckBoxView");
        RegisterClass<TfrxRichView, TfrxKeptView>("TfrxRichView");
        RegisterClass<TfrxChartView, TfrxKeptView>("TfrxChartView");
        RegisterClass<TfrxBarCodeView, TfrxKeptView>("TfrxBarCodeView");
        RegisterClass<TfrxOLEView, TfrxKeptView>("TfrxOLEView");
        RegisterClass<TfrxCrossView, TfrxKeptView>("TfrxCrossView");
        RegisterClass<TfrxDBCrossView, TfrxKeptView>("TfrxDBCrossView");
        RegisterClass<TfrxDMPMemoView, TfrxKeptView>("TfrxDMPMemoView");
        RegisterClass<TfrxDMPLineView, TfrxKeptView>("TfrxDMPLineView");
        RegisterClass<TfrxDMPCommand, TfrxKeptView>("TfrxDMPCommand");

        DescribeClass<TfrxDialogControl, TfrxReportComponent>("TfrxDialogControl")
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
            .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
            .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight)
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true);
        RegisterClass<TfrxLabelControl, TfrxDialogControl>("TfrxLabelControl");
        RegisterClass<TfrxEditControl, TfrxDialogControl>("TfrxEditControl");
        RegisterClass<TfrxMemoControl, TfrxDialogControl>("TfrxMemoControl");
        RegisterClass<TfrxButtonControl, TfrxDialogControl>("TfrxButtonControl");
        RegisterClass<TfrxCheckBoxControl, TfrxDialogControl>("TfrxCheckBoxControl");
        RegisterClass<TfrxRadioButtonControl, TfrxDialogControl>("TfrxRadioButtonControl");
        RegisterClass<TfrxListBoxControl, TfrxDialogControl>("TfrxListBoxControl");
        RegisterClass<TfrxComboBoxControl, TfrxDialogControl>("TfrxComboBoxControl");
        RegisterClass<TfrxDateEditControl, TfrxDialogControl>("TfrxDateEditControl");
        RegisterClass<TfrxImageControl, TfrxDialogControl>("TfrxImageControl");
        RegisterClass<TfrxPanelControl, TfrxDialogControl>("TfrxPanelControl");
        RegisterClass<TfrxGroupBoxControl, TfrxDialogControl>("TfrxGroupBoxControl");
        RegisterClass<TfrxBitBtnControl, TfrxDialogControl>("TfrxBitBtnControl");
        RegisterClass<TfrxSpeedButtonControl, TfrxDialogControl>("TfrxSpeedButtonControl");
        RegisterClass<TfrxMaskEditControl, TfrxDialogControl>("TfrxMaskEditControl");
        RegisterClass<TfrxCheckListBoxControl, TfrxDialogControl>("TfrxCheckListBoxControl");
        RegisterClass<TfrxBevelControl, TfrxDialogControl>("TfrxBevelControl");
        RegisterClass<TfrxDBLookupComboBox, TfrxDialogControl>("TfrxDBLookupComboBox");

        DescribeClass<TfrxKeptDataComponent, TfrxDialogComponent>("TfrxKeptDataComponent");
        RegisterClass<TfrxBDEDatabase, TfrxKeptDataComponent>("TfrxBDEDatabase");
        RegisterClass<TfrxBDETable, TfrxKeptDataComponent>("TfrxBDETable");
        RegisterClass<TfrxBDEQuery, TfrxKeptDataComponent>("TfrxBDEQuery");
        return true;
    }();
    (void)once;
}
