/*
 * Gives scripts their message, question and input dialogs by filling a host structure with Qt
 * versions and handing it to the script library. Texts are converted from AnsiString to QString on
 * the way in, and input text back on the way out. For questions, one table maps the script's
 * button bits to Qt buttons and the clicked button back to a modal result. The dialogs block until
 * answered.
 */
#include "ui/script_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QString>

#include "app/ansi_qstring.h"
#include "script/lib/lib_dialogs.h"

namespace {
// Null when none of the program's windows is active; the dialog then opens without a parent.
QWidget* Owner() { return QApplication::activeWindow(); }

QString Caption(int DlgType) {
    switch (DlgType) {
    case lib::mtWarning: return QStringLiteral("Предупреждение");
    case lib::mtError: return QStringLiteral("Ошибка");
    case lib::mtInformation: return QStringLiteral("Информация");
    case lib::mtConfirmation: return QStringLiteral("Подтверждение");
    default: return QApplication::applicationDisplayName();
    }
}

QMessageBox::Icon IconOf(int DlgType) {
    switch (DlgType) {
    case lib::mtWarning: return QMessageBox::Warning;
    case lib::mtError: return QMessageBox::Critical;
    case lib::mtInformation: return QMessageBox::Information;
    case lib::mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

struct TButton {
    // A bit position, not a mask: it is tested as 1u << Bit.
    int Bit;
    QMessageBox::StandardButton Qt;
    int Result;
};
// The script's buttons in the box's order, each with the modal result it
// answers.
constexpr TButton kButtons[] = {
    {lib::mbYes, QMessageBox::Yes, lib::mrYes},           {lib::mbNo, QMessageBox::No, lib::mrNo},
    {lib::mbOK, QMessageBox::Ok, lib::mrOk},              {lib::mbCancel, QMessageBox::Cancel, lib::mrCancel},
    {lib::mbAbort, QMessageBox::Abort, lib::mrAbort},     {lib::mbRetry, QMessageBox::Retry, lib::mrRetry},
    {lib::mbIgnore, QMessageBox::Ignore, lib::mrIgnore},  {lib::mbAll, QMessageBox::YesAll, lib::mrAll},
    {lib::mbNoToAll, QMessageBox::NoToAll, lib::mrNoToAll}, {lib::mbYesToAll, QMessageBox::YesToAll, lib::mrYesToAll},
    {lib::mbHelp, QMessageBox::Help, lib::mrNone},
};

// Buttons is a set of bits. With the bits of mbYes and mbNo set, the first loop adds the Yes and
// No buttons, and a click on No finds its row in the second loop and returns mrNo.
int MessageDlg(const AnsiString& Msg, int DlgType, unsigned Buttons) {
    QMessageBox box(IconOf(DlgType), Caption(DlgType), AnsiToQString(Msg), QMessageBox::NoButton, Owner());
    // Serves twice: it picks the button that Enter presses, and it is the answer when the box is
    // closed with neither a button nor a cancel choice.
    int defaultResult = lib::DefaultDialogResult(Buttons);
    for (const TButton& b : kButtons)
        if (Buttons & (1u << b.Bit)) {
            QPushButton* button = box.addButton(b.Qt);
            if (b.Result == defaultResult) box.setDefaultButton(button);
        }
    // When no bit matches a row, OK is added so that the box can be answered; clicking it returns
    // mrOk through the table, though mbOK was not asked for.
    if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const TButton& b : kButtons)
        if (b.Qt == clicked) return b.Result;
    // Closed without a button: the cancel answer when there is one.
    return (Buttons & (1u << lib::mbCancel)) ? lib::mrCancel : defaultResult;
}

}  // namespace

void qrepInstallScriptDialogs() {
    lib::TfsDialogHost host;
    host.ShowMessage = [](const AnsiString& Msg) {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), AnsiToQString(Msg), QMessageBox::Ok, Owner());
        box.exec();
    };
    host.MessageDlg = MessageDlg;
    // Value is both the initial text and the result; it is written only on acceptance, so after a
    // cancel the script keeps its old value.
    host.InputQuery = [](const AnsiString& Caption, const AnsiString& Prompt, AnsiString& Value) {
        QInputDialog dialog(Owner());
        dialog.setWindowTitle(AnsiToQString(Caption));
        dialog.setLabelText(AnsiToQString(Prompt));
        dialog.setTextValue(AnsiToQString(Value));
        if (dialog.exec() != QDialog::Accepted) return false;
        Value = Utf8ToAnsi(dialog.textValue().toStdString());
        return true;
    };
    lib::SetDialogHost(std::move(host));
}
