// Paper size, orientation and margins of a report's pages, chosen in the
// preview.
#pragma once

#include <QDialog>
#include <QMarginsF>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class TfrxPageSetupDialog : public QDialog {
public:
    // Millimetres, as the page has them now.
    TfrxPageSetupDialog(double Width, double Height, const QMarginsF& Margins, QWidget* parent = nullptr);
    QComboBox* PaperCB = nullptr;
    QDoubleSpinBox* WidthE = nullptr;
    QDoubleSpinBox* HeightE = nullptr;
    QRadioButton* PortraitRB = nullptr;
    QRadioButton* LandscapeRB = nullptr;
    QDoubleSpinBox* LeftE = nullptr;
    QDoubleSpinBox* TopE = nullptr;
    QDoubleSpinBox* RightE = nullptr;
    QDoubleSpinBox* BottomE = nullptr;
    bool Landscape() const;
    QMarginsF Margins() const;
    // The sheet as chosen, turned for landscape (millimetres).
    double PaperWidth() const;
    double PaperHeight() const;

private:
    void PaperChosen(int Index);
    void SizeEdited();
};
