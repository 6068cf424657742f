/*
 * Holds the process-wide hook that shows dialog pages and registers the dialog control classes
 * with the names, accessors and defaults of their properties. The common properties are described
 * once on TfrxDialogControl, and each concrete class adds its own or redeclares a default its
 * constructor changes. The hook and the registration do not depend on each other: one is a pointer
 * that can be swapped at run time, the other runs once per process. An attribute a class has no
 * property for goes to its kept attributes, so whatever is listed here decides what becomes a
 * typed value.
 */
#include "report/model/frx_dialog_controls.h"

#include <atomic>

#include "platform/rtti.h"

namespace {
// Null until a runner is set. It is atomic because the setter and the readers may be on different
// threads.
std::atomic<TfrxDialogPageRunner> gRunner{nullptr};
}  // namespace

// The release store pairs with the acquire load in frxDialogPageRunner: a thread that sees the new
// pointer also sees whatever was written before it was set. Each call replaces the runner before
// it, and null takes it away.
void frxSetDialogPageRunner(TfrxDialogPageRunner Runner) { gRunner.store(Runner, std::memory_order_release); }
TfrxDialogPageRunner frxDialogPageRunner() { return gRunner.load(std::memory_order_acquire); }

// May be called repeatedly: the static's initializer runs on the first call, later calls do
// nothing, and concurrent first calls wait for it to end.
void RegisterDialogControlClasses() {
    static const bool once = [] {
        RegisterViewClasses();
        // Names are given without values, so their order must follow the enumerators in the
        // header: csDropDownList stands third and is 2.
        RegisterEnum<TComboBoxStyle>("TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                                        "csOwnerDrawVariable"});
        RegisterEnum<TBevelShape>("TBevelShape", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine",
                                                  "bsRightLine", "bsSpacer"});
        RegisterEnum<TBevelStyle>("TBevelStyle", {"bsLowered", "bsRaised"});

        using C = TfrxDialogControl;
        // The defaults repeat the member initializers in the header, such as TabOrder -1 and Color
        // clBtnFace. Change both together, or the registry describes a value a new control does
        // not have. Font has no fixed default; IsFontStored decides for it.
        DescribeClass<TfrxDialogControl, TfrxReportComponent>("TfrxDialogControl")
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
            .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
            .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight)
            .Property("Color", &C::Color).Default(clBtnFace)
            .Property("Enabled", &C::Enabled).Default(true)
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("Hint", &C::Hint)
            .Property("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true)
            .Property("ShowHint", &C::ShowHint).Default(false)
            .Property("TabOrder", &C::TabOrder).Default(-1)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true)
            .Property("OnClick", &C::OnClick)
            .Property("OnDblClick", &C::OnDblClick)
            .Property("OnEnter", &C::OnEnter)
            .Property("OnExit", &C::OnExit)
            .Property("OnKeyDown", &C::OnKeyDown)
            .Property("OnKeyPress", &C::OnKeyPress)
            .Property("OnKeyUp", &C::OnKeyUp)
            .Property("OnMouseDown", &C::OnMouseDown)
            .Property("OnMouseUp", &C::OnMouseUp);

        RegisterClass<TfrxLabelControl, TfrxDialogControl>("TfrxLabelControl")
            .Property("Caption", &TfrxLabelControl::Caption);
        using E = TfrxEditControl;
        // The constructor sets Color to clWindow, so the inherited clBtnFace default is redeclared
        // here and in the other classes that do the same.
        RegisterClass<TfrxEditControl, TfrxDialogControl>("TfrxEditControl")
            .Redeclare("Color").Default(clWindow)
            .Property("MaxLength", &E::MaxLength).Default(0)
            .Property("ReadOnly", &E::ReadOnly).Default(false)
            .Property("Text", &E::Text)
            .Property("OnChange", &E::OnChange);
        // Adds no property of its own, so the mask is left to the kept attributes.
        RegisterClass<TfrxMaskEditControl, TfrxEditControl>("TfrxMaskEditControl");
        using M = TfrxMemoControl;
        // Lines has a getter only: it returns the control's own list, which is filled in place and
        // never replaced.
        RegisterClass<TfrxMemoControl, TfrxDialogControl>("TfrxMemoControl")
            .Redeclare("Color").Default(clWindow)
            .Property("Lines", &M::Lines)
            .Property("MaxLength", &M::MaxLength).Default(0)
            .Property("ReadOnly", &M::ReadOnly).Default(false)
            .Property("WordWrap", &M::WordWrap).Default(true)
            .Property("OnChange", &M::OnChange);
        using B = TfrxButtonControl;
        RegisterClass<TfrxButtonControl, TfrxDialogControl>("TfrxButtonControl")
            .Property("Cancel", &B::Cancel).Default(false)
            .Property("Caption", &B::Caption)
            .Property("Default", &B::Default).Default(false)
            .Property("ModalResult", &B::ModalResult).Default(frxModalNone);
        // Takes Caption, ModalResult and the rest from TfrxButtonControl.
        RegisterClass<TfrxBitBtnControl, TfrxButtonControl>("TfrxBitBtnControl");
        RegisterClass<TfrxCheckBoxControl, TfrxDialogControl>("TfrxCheckBoxControl")
            .Property("Caption", &TfrxCheckBoxControl::Caption)
            .Property("Checked", &TfrxCheckBoxControl::Checked).Default(false);
        RegisterClass<TfrxRadioButtonControl, TfrxDialogControl>("TfrxRadioButtonControl")
            .Property("Caption", &TfrxRadioButtonControl::Caption)
            .Property("Checked", &TfrxRadioButtonControl::Checked).Default(false);
        using L = TfrxListBoxControl;
        RegisterClass<TfrxListBoxControl, TfrxDialogControl>("TfrxListBoxControl")
            .Redeclare("Color").Default(clWindow)
            .Property("ItemIndex", &L::ItemIndex).Default(-1)
            .Property("Items", &L::Items);
        using K = TfrxComboBoxControl;
        RegisterClass<TfrxComboBoxControl, TfrxDialogControl>("TfrxComboBoxControl")
            .Redeclare("Color").Default(clWindow)
            .Property("ItemIndex", &K::ItemIndex).Default(-1)
            .Property("Items", &K::Items)
            .Property("Style", &K::Style).Default(csDropDown)
            .Property("Text", &K::Text)
            .Property("OnChange", &K::OnChange);
        // Date is registered without a default, unlike ItemIndex or Checked; the member itself
        // starts at 0.
        RegisterClass<TfrxDateEditControl, TfrxDialogControl>("TfrxDateEditControl")
            .Redeclare("Color").Default(clWindow)
            .Property("Date", &TfrxDateEditControl::Date)
            .Property("OnChange", &TfrxDateEditControl::OnChange);
        RegisterClass<TfrxGroupBoxControl, TfrxDialogControl>("TfrxGroupBoxControl")
            .Property("Caption", &TfrxGroupBoxControl::Caption);
        RegisterClass<TfrxPanelControl, TfrxDialogControl>("TfrxPanelControl")
            .Property("Caption", &TfrxPanelControl::Caption);
        RegisterClass<TfrxBevelControl, TfrxDialogControl>("TfrxBevelControl")
            .Property("Shape", &TfrxBevelControl::Shape).Default(bsBox)
            .Property("Style", &TfrxBevelControl::Style).Default(bsLowered);

        // These four have only the common properties, and IsPlaceholder stays true for them.
        RegisterClass<TfrxImageControl, TfrxDialogControl>("TfrxImageControl");
        RegisterClass<TfrxSpeedButtonControl, TfrxDialogControl>("TfrxSpeedButtonControl");
        RegisterClass<TfrxCheckListBoxControl, TfrxDialogControl>("TfrxCheckListBoxControl");
        RegisterClass<TfrxDBLookupComboBox, TfrxDialogControl>("TfrxDBLookupComboBox");
        return true;
    }();
    (void)once;
}
