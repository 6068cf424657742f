// The designer's editors: the memo text editor, the script page and the
// report settings dialogs, with the actions that open them.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>

#include <functional>

#include "platform/color.h"
#include "platform/strings.h"

class TfrxDesignerWindow;
class TfrxMemoView;

// Edits the memo's text, display format and highlight; true when OK
// changed something (announced as one change).
bool frxEditMemo(TfrxDesignerWindow& Designer, TfrxMemoView& Memo);

// Runs an editor dialog; true on OK. exec() unless replaced (tests fill
// the dialog's fields and answer).
extern std::function<bool(QDialog& Dialog)> frxRunEditorDialog;

// The report settings, each one change on OK; false when cancelled or
// nothing changed.
bool frxEditPageSettings(TfrxDesignerWindow& Designer);
bool frxEditReportOptions(TfrxDesignerWindow& Designer);
bool frxEditDataSets(TfrxDesignerWindow& Designer);
bool frxEditVariables(TfrxDesignerWindow& Designer);
bool frxEditStyles(TfrxDesignerWindow& Designer);

// A button showing a colour and choosing another; clNone shows as "Нет".
class TfrxColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TfrxColorButton(QWidget* Parent = nullptr, bool AllowNone = true);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

signals:
    void ColorChanged();

private:
    void Choose();
    TColor FColor = clNone;
};
