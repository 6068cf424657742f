/*
 * Edits a sheet size, orientation and margins in millimetres, and leaves the caller to read the
 * result through the getters. The size fields hold the upright sheet, so turning the page changes
 * only the orientation buttons and what PaperWidth and PaperHeight return. The paper list and the
 * size fields follow each other: choosing a paper fills the fields, and editing a field selects
 * the matching paper or the last entry, "Другой".
 */
#include "ui/page_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
struct TPaper {
    const char* Name;
    double Width, Height;  // portrait, millimetres
};
// The order matters: the combo box is filled from this table, so an index in one is an index in
// the other, and the entry one past the table is "Другой".
const TPaper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297},   {"A5", 148, 210},
                          {"B5", 176, 250}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
}  // namespace

TfrxPageSetupDialog::TfrxPageSetupDialog(double Width, double Height, const QMarginsF& Margins, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frxPageSetupDialog"));
    setWindowTitle(QStringLiteral("Параметры страницы"));
    auto* l = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    PaperCB = new QComboBox(this);
    PaperCB->setObjectName(QStringLiteral("PaperCB"));
    for (const TPaper& p : kPapers) PaperCB->addItem(QString::fromLatin1(p.Name));
    PaperCB->addItem(QStringLiteral("Другой"));
    // Sizes start at 10 mm, while the margins pass 0 so that a page can go without them. Values
    // are rounded to one decimal when set.
    const auto spin = [this](const char* name, double min = 10) {
        auto* e = new QDoubleSpinBox(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setRange(min, 5000);
        e->setDecimals(1);
        e->setSuffix(QStringLiteral(" мм"));
        return e;
    };
    WidthE = spin("WidthE");
    HeightE = spin("HeightE");
    form->addRow(QStringLiteral("Размер бумаги:"), PaperCB);
    form->addRow(QStringLiteral("Ширина:"), WidthE);
    form->addRow(QStringLiteral("Высота:"), HeightE);
    l->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Ориентация"), this);
    auto* g = new QVBoxLayout(group);
    PortraitRB = new QRadioButton(QStringLiteral("Книжная"), group);
    PortraitRB->setObjectName(QStringLiteral("PortraitRB"));
    LandscapeRB = new QRadioButton(QStringLiteral("Альбомная"), group);
    LandscapeRB->setObjectName(QStringLiteral("LandscapeRB"));
    g->addWidget(PortraitRB);
    g->addWidget(LandscapeRB);
    l->addWidget(group);
    auto* margins = new QGroupBox(QStringLiteral("Поля"), this);
    auto* m = new QFormLayout(margins);
    LeftE = spin("LeftE", 0);
    TopE = spin("TopE", 0);
    RightE = spin("RightE", 0);
    BottomE = spin("BottomE", 0);
    m->addRow(QStringLiteral("Левое:"), LeftE);
    m->addRow(QStringLiteral("Верхнее:"), TopE);
    m->addRow(QStringLiteral("Правое:"), RightE);
    m->addRow(QStringLiteral("Нижнее:"), BottomE);
    LeftE->setValue(Margins.left());
    TopE->setValue(Margins.top());
    RightE->setValue(Margins.right());
    BottomE->setValue(Margins.bottom());
    l->addWidget(margins);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(b);

    // The edits hold the sheet as it stands up; the orientation turns it.
    const bool landscape = Width > Height;
    // A 297 x 210 page fills in as 210 wide and 297 high with landscape checked. A square sheet
    // counts as portrait.
    WidthE->setValue(std::min(Width, Height));
    HeightE->setValue(std::max(Width, Height));
    (landscape ? LandscapeRB : PortraitRB)->setChecked(true);
    // Called directly because the fields aren't connected yet; connecting later keeps the match
    // from being made with just one of the two sizes filled in.
    SizeEdited();
    // activated comes only from the user's choice, not from setCurrentIndex, so SizeEdited can
    // move the list without PaperChosen overwriting the typed size.
    connect(PaperCB, &QComboBox::activated, this, &TfrxPageSetupDialog::PaperChosen);
    connect(WidthE, &QDoubleSpinBox::valueChanged, this, &TfrxPageSetupDialog::SizeEdited);
    connect(HeightE, &QDoubleSpinBox::valueChanged, this, &TfrxPageSetupDialog::SizeEdited);
}

// "Другой" has index 6, equal to the table's size, and returns here with the fields unchanged.
void TfrxPageSetupDialog::PaperChosen(int Index) {
    if (Index < 0 || Index >= static_cast<int>(std::size(kPapers))) return;
    // Without the blockers, setting the width would run SizeEdited on the new width and the old
    // height, and the list would jump away from the chosen paper in between.
    const QSignalBlocker bw(WidthE), bh(HeightE);
    WidthE->setValue(kPapers[Index].Width);
    HeightE->setValue(kPapers[Index].Height);
}

void TfrxPageSetupDialog::SizeEdited() {
    // Starts at "Другой", which stays if no paper matches. Both sides must be within 0.6 mm: 209.6
    // x 296.7 is still A4, 211 x 297 isn't. Letter and Legal share a width and are told apart by
    // height.
    int index = static_cast<int>(std::size(kPapers));
    for (int i = 0; i < static_cast<int>(std::size(kPapers)); ++i)
        if (std::abs(kPapers[i].Width - WidthE->value()) < 0.6 && std::abs(kPapers[i].Height - HeightE->value()) < 0.6)
            index = i;
    PaperCB->setCurrentIndex(index);
}

// For A4 in landscape the fields still read 210 and 297, and this returns 297.
double TfrxPageSetupDialog::PaperWidth() const {
    return LandscapeRB->isChecked() ? HeightE->value() : WidthE->value();
}

double TfrxPageSetupDialog::PaperHeight() const {
    return LandscapeRB->isChecked() ? WidthE->value() : HeightE->value();
}

bool TfrxPageSetupDialog::Landscape() const { return LandscapeRB->isChecked(); }

// Returned as entered: the orientation doesn't move a margin to another side.
QMarginsF TfrxPageSetupDialog::Margins() const {
    return QMarginsF(LeftE->value(), TopE->value(), RightE->value(), BottomE->value());
}
