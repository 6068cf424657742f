/*
 * Asks for a password and hands it on as a callback. The function from frxPasswordPrompt takes its
 * text from frxPasswordAnswer if that is set, otherwise from a modal dialog, and converts it to
 * the ANSI code page.
 */
#include "ui/password_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QPushButton>

std::function<std::optional<QString>()> frxPasswordAnswer;

TfrxPasswordDialog::TfrxPasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frxPasswordForm"));
    setWindowTitle(QStringLiteral("Пароль"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите пароль:"), this));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("PasswordE"));
    FEdit->setEchoMode(QLineEdit::Password);
    layout->addWidget(FEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TfrxPasswordDialog::Password() const { return FEdit->text(); }

std::function<bool(AnsiString& Answer)> frxPasswordPrompt(QWidget* parent) {
    // Only the pointer is captured, so the parent must outlive the returned function.
    return [parent](AnsiString& Answer) {
        // An empty optional means cancelled; an empty password is still an answer and returns
        // true.
        std::optional<QString> text;
        if (frxPasswordAnswer) {
            text = frxPasswordAnswer();
        } else {
            TfrxPasswordDialog dialog(parent);
            if (dialog.exec() == QDialog::Accepted) text = dialog.Password();
        }
        // Answer is left untouched on cancel.
        if (!text) return false;
        Answer = Utf8ToAnsi(text->toStdString());
        return true;
    };
}
