// The memo editor: the text beside a tree of what it can refer to (data
// fields, variables, system variables, functions), the display format and
// the highlight.
#pragma once

#include <QDialog>

#include "report/model/frx_frame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TfrxColorButton;
class TfrxMemoView;
class TfrxReport;

class TfrxMemoEditor : public QDialog {
    Q_OBJECT
public:
    TfrxMemoEditor(TfrxReport& Report, TfrxMemoView& Memo, QWidget* Parent = nullptr);

    QPlainTextEdit* TextE = nullptr;
    QTreeWidget* Tree = nullptr;
    QLabel* DescriptionL = nullptr;
    QComboBox* KindCB = nullptr;
    QLineEdit* FormatE = nullptr;
    QLineEdit* DecimalSeparatorE = nullptr;
    QLabel* SampleL = nullptr;
    QLineEdit* ConditionE = nullptr;
    TfrxColorButton* FontColorB = nullptr;
    TfrxColorButton* FillColorB = nullptr;
    QCheckBox* BoldCB = nullptr;
    QCheckBox* ItalicCB = nullptr;
    QCheckBox* UnderlineCB = nullptr;
    QCheckBox* StrikeOutCB = nullptr;

    // The tree item whose text (an item's own text, a category's name) is
    // the one given, searched under the top-level item of that caption.
    QTreeWidgetItem* FindItem(const QString& Top, const QString& Text) const;
    // Puts the item's reference ("[Dset."field"]", "[Var]", "[Func()]") at
    // the cursor; false for headings.
    bool InsertItem(QTreeWidgetItem* Item);
    // The display format as the fields give it.
    TfrxFormat Format() const;
    // Writes the fields into the memo; true when anything changed.
    bool Apply();

private:
    void FillTree();
    void UpdateSample();
    void ShowDescription(QTreeWidgetItem* Item);

    TfrxReport& FReport;
    TfrxMemoView& FMemo;
};
