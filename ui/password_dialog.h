// The prompt for a template's password, shown before a protected report
// is prepared.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

#include "platform/strings.h"

class QLineEdit;

class TfrxPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPasswordDialog(QWidget* parent = nullptr);
    QString Password() const;
    QLineEdit* Edit() const { return FEdit; }

private:
    QLineEdit* FEdit;
};

// A report's OnGetPassword prompt on this dialog: false when cancelled. The
// answer is in the ANSI code page, as the stored password compares.
std::function<bool(AnsiString& Answer)> frxPasswordPrompt(QWidget* parent);
// Replaces the dialog in tests: the prompt returns what this gives (an
// empty optional: cancelled). Unset: the dialog runs.
extern std::function<std::optional<QString>()> frxPasswordAnswer;
