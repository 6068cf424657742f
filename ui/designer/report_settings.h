// Report settings dialogs of the designer: page setup, report options, the
// report's data sources, its variables and its styles. Each is filled from
// the report and written back by Apply (true when anything changed).
#pragma once

#include <QDialog>

#include <functional>

#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TfrxColorButton;
class TfrxReportPage;

class TfrxPageSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPageSettingsDialog(TfrxReportPage& Page, QWidget* Parent = nullptr);
    QComboBox* PaperCB = nullptr;  // item data: the paper code, 256 for "Другой"
    QDoubleSpinBox* WidthE = nullptr;
    QDoubleSpinBox* HeightE = nullptr;
    QRadioButton* PortraitRB = nullptr;
    QRadioButton* LandscapeRB = nullptr;
    QDoubleSpinBox* LeftE = nullptr;
    QDoubleSpinBox* TopE = nullptr;
    QDoubleSpinBox* RightE = nullptr;
    QDoubleSpinBox* BottomE = nullptr;
    QSpinBox* ColumnsE = nullptr;
    QDoubleSpinBox* ColumnWidthE = nullptr;
    // Chooses a paper of the table by its code (sides as the orientation).
    void ChoosePaper(int Code);
    bool Apply();

private:
    void SizeEdited();
    void Turned();
    void ColumnsEdited();
    TfrxReportPage& FPage;
};

class TfrxReportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxReportOptionsDialog(TfrxReport& Report, QWidget* Parent = nullptr);
    QLineEdit* NameE = nullptr;
    QLineEdit* AuthorE = nullptr;
    QPlainTextEdit* DescriptionE = nullptr;
    QCheckBox* DoublePassCB = nullptr;
    QCheckBox* PrintIfEmptyCB = nullptr;
    QCheckBox* OutlineVisibleCB = nullptr;
    QCheckBox* MaximizedCB = nullptr;
    QCheckBox* AllowEditCB = nullptr;
    QComboBox* ZoomModeCB = nullptr;
    QSpinBox* ZoomE = nullptr;  // per cent
    bool Apply();

private:
    TfrxReport& FReport;
};

// Which data sources the report uses: its own list first, then those of
// the global list it does not use yet.
class TfrxDataSetsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxDataSetsDialog(TfrxReport& Report, QWidget* Parent = nullptr);
    QListWidget* ListW = nullptr;
    QListWidgetItem* Item(const QString& UserName) const;
    bool Apply();

private:
    TfrxReport& FReport;
    std::vector<TfrxDataSet*> FSources;  // by row; null for a name without a source
};

// Categories and variables with their expressions, on a copy of the
// report's list until Apply.
class TfrxVariablesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxVariablesDialog(TfrxReport& Report, QWidget* Parent = nullptr);
    QTreeWidget* Tree = nullptr;
    QLineEdit* ExpressionE = nullptr;
    // False for an empty name or one already there ("Duplicate name").
    bool AddCategory(const QString& Name);
    // An empty category: none.
    bool AddVariable(const QString& Category, const QString& Name, const QString& Expression);
    // A variable, else the category of that name.
    bool Rename(const QString& Old, const QString& New);
    bool Remove(const QString& Name);
    bool SetExpression(const QString& Name, const QString& Expression);
    bool Apply();
    // The name asked for by the buttons; empty: cancelled.
    std::function<QString(const QString& Title, const QString& Proposed)> AskName;
    std::function<void(const QString&)> ShowError;

private:
    void Fill(const QString& Current = {});
    QString SelectedName(bool* IsCategory = nullptr) const;
    bool Exists(const QString& Name) const;
    QString FreeName(const QString& Base) const;
    TfrxReport& FReport;
    TfrxVariables::TItems FItems;
    TfrxVariables FList{&FItems};
};

// The report's style sheet, on a copy until Apply.
class TfrxStylesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxStylesDialog(TfrxReport& Report, QWidget* Parent = nullptr);
    QListWidget* ListW = nullptr;
    QLineEdit* NameE = nullptr;
    QLineEdit* FontNameE = nullptr;
    QSpinBox* FontSizeE = nullptr;
    QCheckBox* BoldCB = nullptr;
    QCheckBox* ItalicCB = nullptr;
    QCheckBox* UnderlineCB = nullptr;
    TfrxColorButton* FontColorB = nullptr;
    TfrxColorButton* FillColorB = nullptr;
    QCheckBox* FrameCB = nullptr;  // all four sides
    QDoubleSpinBox* FrameWidthE = nullptr;
    TfrxColorButton* FrameColorB = nullptr;
    TfrxStyles& Styles() { return FStyles; }
    // A new style, selected.
    TfrxStyleItem* AddStyle();
    void RemoveStyle(int Row);
    // The fields into the selected style; false (with the message) for a
    // name another style has.
    bool StoreCurrent();
    bool Apply();
    std::function<void(const QString&)> ShowError;

private:
    void Fill(int Row);
    void ShowCurrent();
    TfrxReport& FReport;
    TfrxStyles FStyles;
    bool FDirty = false;
    bool FFilling = false;
};
