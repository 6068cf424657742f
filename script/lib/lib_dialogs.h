// The message and input boxes that scripts call (ShowMessage, MessageDlg,
// InputBox, InputQuery) go through one process-wide host. Without a display
// the default host writes the message to standard error and answers as if
// the default button were pressed; the window program installs its own.
#pragma once

#include <functional>

#include "platform/strings.h"

namespace lib {

// Ordinals of TMsgDlgType and bit numbers of TMsgDlgButtons.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrAll, mrNoToAll, mrYesToAll };

struct TfsDialogHost {
    std::function<void(const AnsiString& msg)> ShowMessage;
    // Buttons is the set's bit mask; the answer is a modal result.
    std::function<int(const AnsiString& msg, int dlgType, unsigned buttons)> MessageDlg;
    // False when the user cancels; Value holds the default on entry.
    std::function<bool(const AnsiString& caption, const AnsiString& prompt, AnsiString& value)> InputQuery;
};

// The host in use. Set it before scripts run (it is read without a lock);
// an empty member falls back to the default behaviour.
void SetDialogHost(TfsDialogHost host);
const TfsDialogHost& DialogHost();

// The modal result of the button a box focuses first: OK, else Yes, else
// Retry, else the first button of the set (none: OK).
int DefaultDialogResult(unsigned buttons);

void ShowMessage(const AnsiString& msg);
int MessageDlg(const AnsiString& msg, int dlgType, unsigned buttons);
AnsiString InputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& def);
bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value);

}  // namespace lib
