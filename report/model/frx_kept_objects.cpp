/*
 * Lets objects the program does not fully understand pass through a load and save. Attributes that
 * a class does not publish are held as raw text in TfrxKeptAttributes, in order, and written back
 * the same way. Registration gives the kept views one shared set of readable properties and
 * registers each concrete class under its name.
 */
#include "report/model/frx_kept_objects.h"

#include "report/model/frx_dialog_controls.h"

#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/storage/xml_document.h"

// A repeated name replaces the earlier value but keeps its place in the order. The result is true
// in either case, telling the caller that the attribute was taken.
bool TfrxKeptAttributes::Keep(std::string_view Name, std::string_view RawValue) {
    for (auto& [n, v] : FItems)
        if (SameText(n, Name)) {
            v = AnsiString(RawValue);
            return true;
        }
    FItems.emplace_back(AnsiString(Name), AnsiString(RawValue));
    return true;
}

// Values go out exactly as they were read, still escaped. Escaping them here would do it twice and
// turn "&amp;" into "&amp;amp;". The leading space lets the output follow an element name or
// another attribute.
void TfrxKeptAttributes::Write(AnsiString& Out) const {
    for (const auto& [n, v] : FItems) {
        Out += ' ';
        Out += n;
        Out += "=\"";
        Out += v;
        Out += '"';
    }
}

// Unescapes only the returned text and leaves the stored one raw for Write. A missing attribute
// and an empty one look the same to the caller.
AnsiString TfrxKeptAttributes::Get(std::string_view Name) const {
    for (const auto& [n, v] : FItems)
        if (SameText(n, Name)) return UnescapeAttr(v);
    return AnsiString();
}

namespace {

// ClassName is made from the macro's argument, so it matches the string the class is registered
// with below as long as both use the same spelling.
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
        // Runs first because the descriptions below build on TfrxView.
        RegisterViewClasses();
        // Names follow the order of the enumerators, so csPlus, the fourth, stands for 3.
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
        // These classes add no properties of their own. To give one a readable property, add it to
        // that class's registration; until then the attribute lands in KeepAttribute.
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

        RegisterDialogControlClasses();

        // Publishes nothing beyond its parent, so whatever TfrxDialogComponent does not read is
        // kept.
        DescribeClass<TfrxKeptDataComponent, TfrxDialogComponent>("TfrxKeptDataComponent");
        RegisterClass<TfrxBDEDatabase, TfrxKeptDataComponent>("TfrxBDEDatabase");
        RegisterClass<TfrxBDETable, TfrxKeptDataComponent>("TfrxBDETable");
        RegisterClass<TfrxBDEQuery, TfrxKeptDataComponent>("TfrxBDEQuery");
        return true;
    }();
    (void)once;
}
