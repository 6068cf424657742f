// Controls of dialog pages: labels, edits, memos, buttons, check and radio
// boxes, list and combo boxes, date edits, group boxes, panels and bevels,
// with the properties and event names templates and scripts use. Controls
// the program only knows by name are plain placeholders. Every attribute a
// class cannot read is kept and written back unchanged.
#pragma once

#include "platform/date_time.h"
#include "platform/string_list.h"
#include "report/model/frx_kept_objects.h"
#include "report/model/frx_view.h"

class TfrxDialogPage;

// Modal results a button closes its dialog with.
inline constexpr int frxModalNone = 0;
inline constexpr int frxModalOk = 1;
inline constexpr int frxModalCancel = 2;

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };

class TfrxDialogControl : public TfrxReportComponent {
public:
    const char* ClassName() const override { return "TfrxDialogControl"; }
    bool KeepAttribute(std::string_view Name, std::string_view RawValue) override { return FKept.Keep(Name, RawValue); }
    void WriteKeptAttributes(AnsiString& Out) const override { FKept.Write(Out); }
    const TfrxKeptAttributes& Kept() const { return FKept; }
    // Children (other controls) are placed inside it.
    virtual bool IsContainer() const { return false; }
    // The program has no widget of its own for the class.
    virtual bool IsPlaceholder() const { return true; }

    TColor Color = clBtnFace;
    bool Enabled = true;
    // -1: none given.
    int TabOrder = -1;
    AnsiString Hint;
    bool ShowHint = false;
    AnsiString OnClick, OnDblClick, OnEnter, OnExit, OnKeyDown, OnKeyPress, OnKeyUp, OnMouseDown, OnMouseUp;

private:
    TfrxKeptAttributes FKept;
};

class TfrxLabelControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxLabelControl"; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Caption;
};

class TfrxEditControl : public TfrxDialogControl {
public:
    TfrxEditControl() { Color = clWindow; }
    const char* ClassName() const override { return "TfrxEditControl"; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Text;
    int MaxLength = 0;
    bool ReadOnly = false;
    AnsiString OnChange;
};

// An edit whose mask is kept; it edits as a plain edit.
class TfrxMaskEditControl : public TfrxEditControl {
public:
    const char* ClassName() const override { return "TfrxMaskEditControl"; }
};

class TfrxMemoControl : public TfrxDialogControl {
public:
    TfrxMemoControl() { Color = clWindow; }
    const char* ClassName() const override { return "TfrxMemoControl"; }
    bool IsPlaceholder() const override { return false; }
    TStringList* Lines() { return &FLines; }
    int MaxLength = 0;
    bool ReadOnly = false;
    bool WordWrap = true;
    AnsiString OnChange;

private:
    TStringList FLines;
};

class TfrxButtonControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxButtonControl"; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Caption;
    // Closes the dialog with this result when pressed (none: 0).
    int ModalResult = frxModalNone;
    // Pressed by Enter, or by Esc.
    bool Default = false, Cancel = false;
};

// A button whose glyph and kind are kept.
class TfrxBitBtnControl : public TfrxButtonControl {
public:
    const char* ClassName() const override { return "TfrxBitBtnControl"; }
};

class TfrxCheckBoxControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxCheckBoxControl"; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Caption;
    bool Checked = false;
};

class TfrxRadioButtonControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxRadioButtonControl"; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Caption;
    bool Checked = false;
};

class TfrxListBoxControl : public TfrxDialogControl {
public:
    TfrxListBoxControl() { Color = clWindow; }
    const char* ClassName() const override { return "TfrxListBoxControl"; }
    bool IsPlaceholder() const override { return false; }
    TStringList* Items() { return &FItems; }
    // -1: nothing chosen. A new choice is a click (OnClick).
    int ItemIndex = -1;

private:
    TStringList FItems;
};

class TfrxComboBoxControl : public TfrxDialogControl {
public:
    TfrxComboBoxControl() { Color = clWindow; }
    const char* ClassName() const override { return "TfrxComboBoxControl"; }
    bool IsPlaceholder() const override { return false; }
    TStringList* Items() { return &FItems; }
    int ItemIndex = -1;
    AnsiString Text;
    TComboBoxStyle Style = csDropDown;
    AnsiString OnChange;

private:
    TStringList FItems;
};

class TfrxDateEditControl : public TfrxDialogControl {
public:
    TfrxDateEditControl() { Color = clWindow; }
    const char* ClassName() const override { return "TfrxDateEditControl"; }
    bool IsPlaceholder() const override { return false; }
    // 0: none given; the dialog starts it at today.
    TDateTime Date = 0;
    AnsiString OnChange;
};

class TfrxGroupBoxControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxGroupBoxControl"; }
    bool IsContainer() const override { return true; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Caption;
};

class TfrxPanelControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxPanelControl"; }
    bool IsContainer() const override { return true; }
    bool IsPlaceholder() const override { return false; }
    AnsiString Caption;
};

class TfrxBevelControl : public TfrxDialogControl {
public:
    const char* ClassName() const override { return "TfrxBevelControl"; }
    bool IsPlaceholder() const override { return false; }
    TBevelShape Shape = bsBox;
    TBevelStyle Style = bsLowered;
};

#define QREP_PLACEHOLDER_CONTROL(Name)                           \
    class Name : public TfrxDialogControl {                      \
    public:                                                      \
        const char* ClassName() const override { return #Name; } \
    };
QREP_PLACEHOLDER_CONTROL(TfrxImageControl)
QREP_PLACEHOLDER_CONTROL(TfrxSpeedButtonControl)
QREP_PLACEHOLDER_CONTROL(TfrxCheckListBoxControl)
QREP_PLACEHOLDER_CONTROL(TfrxDBLookupComboBox)
#undef QREP_PLACEHOLDER_CONTROL

// How dialog pages are shown when an engine has no hook of its own: set
// once by the window program at start-up (none: a headless program, where
// dialogs count as answered with OK). False: the dialog was cancelled.
using TfrxDialogPageRunner = bool (*)(TfrxDialogPage* Page);
void frxSetDialogPageRunner(TfrxDialogPageRunner Runner);
TfrxDialogPageRunner frxDialogPageRunner();

void RegisterDialogControlClasses();
