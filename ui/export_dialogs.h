// The options dialogs shown before exporting from the preview: which pages,
// and the PDF or picture settings, handed to the export filter on OK.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TfrxCustomExportFilter;
class TfrxImageExportFilter;
class TfrxPDFExportFilter;

// All pages, the current page or a list such as "1,3-5".
class TfrxPageRangeBox : public QWidget {
public:
    explicit TfrxPageRangeBox(QWidget* parent = nullptr);
    QRadioButton* AllRB = nullptr;
    QRadioButton* CurrentRB = nullptr;
    QRadioButton* ListRB = nullptr;
    QLineEdit* ListE = nullptr;
    // False for a list that is empty or holds anything but numbers, commas
    // and dashes.
    bool Valid() const;
    void ApplyTo(TfrxCustomExportFilter& Filter) const;
};

class TfrxPDFExportDialog : public QDialog {
public:
    explicit TfrxPDFExportDialog(const TfrxPDFExportFilter& Filter, QWidget* parent = nullptr);
    TfrxPageRangeBox* Range = nullptr;
    QCheckBox* OutlineCB = nullptr;
    QCheckBox* LinksCB = nullptr;
    QCheckBox* OpenAfterCB = nullptr;
    void ApplyTo(TfrxPDFExportFilter& Filter) const;
    bool OpenAfterExport() const;
    void accept() override;
};

class TfrxImageExportDialog : public QDialog {
public:
    explicit TfrxImageExportDialog(const TfrxImageExportFilter& Filter, QWidget* parent = nullptr);
    TfrxPageRangeBox* Range = nullptr;
    QSpinBox* DpiE = nullptr;
    void ApplyTo(TfrxImageExportFilter& Filter) const;
    void accept() override;
};
