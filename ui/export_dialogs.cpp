/*
 * Builds two modal option forms, one for PDF export and one for pictures, around a shared
 * page-range box. The constructors fill the widgets from the filter passed in, and nothing is
 * written back until the caller runs ApplyTo, which copies the choices into a filter. OK goes
 * through the overridden accept of each dialog, which first asks the range box whether its list is
 * well formed, so a dialog that ended as accepted holds a usable range text.
 */
#include "ui/export_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "report/export/frx_image_export.h"
#include "report/export/frx_pdf_export.h"

namespace {
// Connecting to QDialog::accept still reaches the override in each dialog, because accept is
// virtual; that is how the range check gets between the OK button and closing.
QDialogButtonBox* Buttons(QDialog* d) {
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    b->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

// The warning is shown here, so a caller only has to stay open when this returns false.
bool CheckRange(QWidget* parent, const TfrxPageRangeBox* range) {
    if (range->Valid()) return true;
    QMessageBox::warning(parent, parent->windowTitle(),
                         QStringLiteral("Укажите номера страниц через запятую, например 1,3-5"));
    return false;
}
}  // namespace

TfrxPageRangeBox::TfrxPageRangeBox(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("Страницы"), this);
    outer->addWidget(group);
    auto* l = new QVBoxLayout(group);
    AllRB = new QRadioButton(QStringLiteral("Все"), group);
    AllRB->setObjectName(QStringLiteral("AllRB"));
    CurrentRB = new QRadioButton(QStringLiteral("Текущая"), group);
    CurrentRB->setObjectName(QStringLiteral("CurrentRB"));
    ListRB = new QRadioButton(QStringLiteral("Номера:"), group);
    ListRB->setObjectName(QStringLiteral("ListRB"));
    ListE = new QLineEdit(group);
    ListE->setObjectName(QStringLiteral("ListE"));
    ListE->setPlaceholderText(QStringLiteral("1,3-5"));
    l->addWidget(AllRB);
    l->addWidget(CurrentRB);
    auto* row = new QHBoxLayout;
    row->addWidget(ListRB);
    row->addWidget(ListE, 1);
    l->addLayout(row);
    AllRB->setChecked(true);
    // Set by hand because toggled fires only on a change, and ListRB starts out unchecked.
    ListE->setEnabled(false);
    connect(ListRB, &QRadioButton::toggled, ListE, &QLineEdit::setEnabled);
    connect(ListE, &QLineEdit::textEdited, this, [this] { ListRB->setChecked(true); });
}

// Checks only the form of the text, and only when the list is chosen. "1,3-5" passes; an empty
// text, "1," and "3-,5" fail, since an open end is accepted on the last item alone. Whether the
// pages exist isn't looked at here.
bool TfrxPageRangeBox::Valid() const {
    if (!ListRB->isChecked()) return true;
    // A last item "3-" runs to the last page.
    static const QRegularExpression kList(
        QStringLiteral("^\\s*(\\d+\\s*(-\\s*\\d+\\s*)?,\\s*)*\\d+\\s*(-\\s*(\\d+\\s*)?)?$"));
    return kList.match(ListE->text()).hasMatch();
}

// Both fields are written each time, so a choice left in the filter from an earlier export is
// cleared. All pages is the state with CurPage false and PageNumbers empty.
void TfrxPageRangeBox::ApplyTo(TfrxCustomExportFilter& Filter) const {
    Filter.CurPage = CurrentRB->isChecked();
    // text() returns a copy, so the field keeps its spaces while "1, 3 - 5" goes to the filter as
    // "1,3-5".
    Filter.PageNumbers = ListRB->isChecked() ? ListE->text().remove(' ').toStdString() : std::string();
}

TfrxPDFExportDialog::TfrxPDFExportDialog(const TfrxPDFExportFilter& Filter, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frxPDFExportDialog"));
    setWindowTitle(QStringLiteral("Экспорт в PDF"));
    auto* l = new QVBoxLayout(this);
    // The range isn't taken from the filter: the box opens on all pages.
    Range = new TfrxPageRangeBox(this);
    l->addWidget(Range);
    OutlineCB = new QCheckBox(QStringLiteral("Оглавление (закладки)"), this);
    OutlineCB->setObjectName(QStringLiteral("OutlineCB"));
    OutlineCB->setChecked(Filter.Export.Outline);
    LinksCB = new QCheckBox(QStringLiteral("Гиперссылки"), this);
    LinksCB->setObjectName(QStringLiteral("LinksCB"));
    LinksCB->setChecked(Filter.Export.Links);
    OpenAfterCB = new QCheckBox(QStringLiteral("Открыть после экспорта"), this);
    OpenAfterCB->setObjectName(QStringLiteral("OpenAfterCB"));
    // Not a setting of the filter; the caller reads it through OpenAfterExport after the dialog
    // closes.
    OpenAfterCB->setChecked(false);
    l->addWidget(OutlineCB);
    l->addWidget(LinksCB);
    l->addWidget(OpenAfterCB);
    l->addWidget(Buttons(this));
}

void TfrxPDFExportDialog::ApplyTo(TfrxPDFExportFilter& Filter) const {
    Range->ApplyTo(Filter);
    Filter.Export.Outline = OutlineCB->isChecked();
    Filter.Export.Links = LinksCB->isChecked();
}

bool TfrxPDFExportDialog::OpenAfterExport() const { return OpenAfterCB->isChecked(); }

// With a malformed list the base accept isn't called, so the dialog stays open with its entries
// intact.
void TfrxPDFExportDialog::accept() {
    if (CheckRange(this, Range)) QDialog::accept();
}

TfrxImageExportDialog::TfrxImageExportDialog(const TfrxImageExportFilter& Filter, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frxImageExportDialog"));
    setWindowTitle(QStringLiteral("Экспорт в PNG"));
    auto* l = new QVBoxLayout(this);
    Range = new TfrxPageRangeBox(this);
    l->addWidget(Range);
    auto* form = new QFormLayout;
    DpiE = new QSpinBox(this);
    DpiE->setObjectName(QStringLiteral("DpiE"));
    // Beyond this a page's picture runs into hundreds of megabytes.
    DpiE->setRange(24, 1200);
    DpiE->setSuffix(QStringLiteral(" dpi"));
    // Must follow setRange: a spin box cuts values to its range, which is 0 to 99 by default, so
    // 300 would become 99. With the range set, 2400 becomes 1200.
    DpiE->setValue(Filter.Dpi);
    form->addRow(QStringLiteral("Разрешение:"), DpiE);
    l->addLayout(form);
    l->addWidget(Buttons(this));
}

void TfrxImageExportDialog::ApplyTo(TfrxImageExportFilter& Filter) const {
    Range->ApplyTo(Filter);
    Filter.Dpi = DpiE->value();
}

void TfrxImageExportDialog::accept() {
    if (CheckRange(this, Range)) QDialog::accept();
}
