// Dialogs: the message and input functions, their constants and the common
// dialog classes (declared so that scripts naming them compile; without a
// window program Execute answers False, as a cancelled dialog).
#include "platform/exception.h"
#include "script/lib/lib_dialogs.h"
#include "script/lib/modules.h"

namespace lib {
namespace {

// Turns a script's button set into one bit mask. The items of an array are OR-ed together
// unchanged, so each must already be a mask such as 1 << mbYes, not a bit position. A plain number
// passes through as the mask, and an empty or null value gives 0.
unsigned SetBits(const Variant& v) {
    if (v.IsArray()) {
        unsigned bits = 0;
        for (const Variant& item : v.AsArray()) bits |= static_cast<unsigned>(item.AsInt64());
        return bits;
    }
    return v.IsEmptyOrNull() ? 0u : static_cast<unsigned>(v.AsInt64());
}

// The constructor does all the work and the class adds no state. The unnamed namespace lets the
// other library modules reuse this class name without a clash at link time.
class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script) : TfsRTTIModule(script) {
        TfsScript& s = *script;
        s.DeclareEnum("TMsgDlgType", "mtWarning, mtError, mtInformation, mtConfirmation, mtCustom");
        s.DeclareEnumSet("TMsgDlgButtons",
                         "mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp");
        s.DeclareType("TMsgDlgBtn", fvtEnum);
        // The C++ mb constants are bit positions, so they are shifted into masks here. The
        // combined constants below are plain integers, which SetBits takes as they are.
        const int32_t yes = 1 << mbYes, no = 1 << mbNo, ok = 1 << mbOK, cancel = 1 << mbCancel,
                      abort = 1 << mbAbort, retry = 1 << mbRetry, ignore = 1 << mbIgnore;
        s.DeclareConstant("mbYesNoCancel", "Integer", Variant(yes | no | cancel));
        s.DeclareConstant("mbYesNo", "Integer", Variant(yes | no));
        s.DeclareConstant("mbOKCancel", "Integer", Variant(ok | cancel));
        s.DeclareConstant("mbAbortRetryIgnore", "Integer", Variant(abort | retry | ignore));
        // The values come from the C++ constants, so a script compares MessageDlg's answer with
        // the same numbers the C++ side uses.
        static const std::pair<const char*, int32_t> kResults[] = {
            {"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}, {"mrAbort", mrAbort},
            {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo},
            {"mrAll", mrAll}, {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}};
        for (const auto& [name, value] : kResults) s.DeclareConstant(name, "Integer", Variant(value));
        s.DeclareEnumSet("TOpenOptions",
                         "ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, "
                         "ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, "
                         "ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, "
                         "ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing");
        s.DeclareEnumSet("TColorDialogOptions", "cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor");
        s.DeclareEnumSet("TFontDialogOptions",
                         "fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, "
                         "fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, "
                         "fdWysiwyg, fdLimitSize, fdScalableOnly, fdApplyButton");
        s.DeclareEnumSet("TPrintDialogOptions",
                         "poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile");

        // One handler serves as Execute for the whole family. It looks at neither the object nor
        // the arguments, so a script's "if Dialog.Execute then" branch is not taken.
        auto cancelled = [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array&) { return Variant(false); };
        // Execute is added to the base class alone and the rest get it by inheritance. Each dialog
        // class is declared before those that name it as ancestor, which is why TSaveDialog comes
        // after the loop that declares TOpenDialog.
        TfsClassVariable* common = s.DeclareClass("TCommonDialog", "TComponent");
        common->AddMethod("function Execute: Boolean", cancelled);
        for (const char* name : {"TOpenDialog", "TColorDialog", "TFontDialog", "TPrintDialog", "TPrinterSetupDialog"})
            s.DeclareClass(name, "TCommonDialog");
        s.DeclareClass("TSaveDialog", "TOpenDialog");

        s.DeclareMethod("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            // The type arrives as an ordinal and the buttons as a set. HelpCtx,
                            // the fourth argument, is accepted but not passed on.
                            return Variant(static_cast<int32_t>(
                                MessageDlg(p[0].AsString(), static_cast<int>(p[1].AsInt64()), SetBits(p[2]))));
                        },
                        "ctOther", "Shows a message box with buttons and returns the button pressed");
        s.DeclareMethod("function InputBox(ACaption, APrompt, ADefault: string): string",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            return Variant(InputBox(p[0].AsString(), p[1].AsString(), p[2].AsString()));
                        },
                        "ctOther", "Asks the user for a text");
        s.DeclareMethod("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            // Value is a var parameter, so its text goes into a local that
                            // InputQuery can change.
                            AnsiString value = p[2].AsString();
                            const bool ok = InputQuery(p[0].AsString(), p[1].AsString(), value);
                            // Storing the local back into the argument array returns the text to
                            // the script's variable. It happens whatever ok says, so after False
                            // the variable holds what InputQuery left in the local.
                            p[2] = Variant(value);
                            return Variant(ok);
                        },
                        "ctOther", "Asks the user for a text; False when cancelled");
    }
};

}  // namespace

// The script must not be null, since the constructor dereferences it. The caller owns the module.
std::unique_ptr<TfsRTTIModule> CreateDialogsModule(TfsScript* script) { return std::make_unique<TFunctions>(script); }

}  // namespace lib
