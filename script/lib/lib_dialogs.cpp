/*
 * Passes a script's boxes to the hooks of the installed host, or handles them on standard error
 * where a hook is empty. ShowMessage, MessageDlg and InputQuery each test their own hook, so a
 * host may fill in just some of them. InputBox has no hook of its own and goes through InputQuery.
 */
#include "script/lib/lib_dialogs.h"

#include <iostream>

namespace lib {
namespace {

// Built on first use, so a host can be set even during static initialisation.
TfsDialogHost& Host() {
    static TfsDialogHost host;
    return host;
}

const char* TypeCaption(int dlgType) {
    switch (dlgType) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return "";
    }
}

int ResultOf(int button) {
    // Indexed by button number, so the order must stay that of TMsgDlgBtn.
    static const int kResults[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
    return button >= 0 && button <= mbHelp ? kResults[button] : mrNone;
}

}  // namespace

void SetDialogHost(TfsDialogHost host) { Host() = std::move(host); }
const TfsDialogHost& DialogHost() { return Host(); }

// Yes, No and Cancel make the mask 1 + 2 + 8 = 11; the OK bit (4) is missing, so the answer is
// mrYes.
int DefaultDialogResult(unsigned buttons) {
    for (int b : {mbOK, mbYes, mbRetry})
        if (buttons & (1u << b)) return ResultOf(b);
    for (int b = mbYes; b <= mbHelp; ++b)
        if (buttons & (1u << b)) return ResultOf(b);
    return mrOk;
}

void ShowMessage(const AnsiString& msg) {
    if (Host().ShowMessage) return Host().ShowMessage(msg);
    std::cerr << AnsiToUtf8(msg) << std::endl;
}

int MessageDlg(const AnsiString& msg, int dlgType, unsigned buttons) {
    if (Host().MessageDlg) return Host().MessageDlg(msg, dlgType, buttons);
    const char* caption = TypeCaption(dlgType);
    std::cerr << (*caption ? std::string(caption) + ": " : std::string()) << AnsiToUtf8(msg) << std::endl;
    return DefaultDialogResult(buttons);
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
    if (Host().InputQuery) return Host().InputQuery(caption, prompt, value);
    std::cerr << AnsiToUtf8(caption) << ": " << AnsiToUtf8(prompt) << " " << AnsiToUtf8(value) << std::endl;
    return true;
}

AnsiString InputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& def) {
    AnsiString value = def;
    // Working on a copy lets a cancelled box return def, whatever the hook wrote to value.
    return InputQuery(caption, prompt, value) ? value : def;
}

}  // namespace lib
