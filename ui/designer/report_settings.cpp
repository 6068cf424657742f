/*
 * Four modal dialogs edit a report page's paper and a report's options, data sources, variables
 * and styles. A constructor builds the widgets and loads them from the model; OK and Cancel only
 * end the dialog, and the model is written in Apply, which returns true when it changed something.
 * The page and options dialogs keep pending edits in their widgets and compare field by field.
 * Data sources are compared by checked rows, while variables and styles are edited in private
 * copies that replace the report's own. Within a dialog the fields drive each other through
 * signals, so the order of loading, connecting and blocking matters.
 */
#include "ui/designer/report_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/ansi_qstring.h"
#include "platform/number_format.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_frame.h"
#include "report/model/frx_page.h"
#include "ui/designer/designer_editors.h"

namespace {
// Table papers have codes from 1 to 255. This value is the data of the last combo item, where the
// size is whatever the width and height fields say.
constexpr int kCustomPaper = 256;

// The margin is half of the last digit a two-decimal field shows. A stored 25.456 is displayed as
// 25.46, and the gap of 0.004 is not taken for an edit, while a step to 25.47 is.
bool Differs(double a, double b) { return std::abs(a - b) > 0.005; }

// The buttons only set the dialog's result through accept and reject. No value is written here, so
// pressing OK alone leaves the report as it was until Apply runs.
QDialogButtonBox* OkCancel(QDialog* Dialog) {
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(b, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return b;
}

// The spin box rounds a value to two decimals and clamps it to the range, also when it is set from
// code. A computed negative column width therefore ends up as 0, the minimum given for that field.
QDoubleSpinBox* Millimetres(QWidget* Parent, double Min) {
    auto* e = new QDoubleSpinBox(Parent);
    e->setRange(Min, 5000);
    e->setDecimals(2);
    e->setSuffix(QStringLiteral(" мм"));
    return e;
}

// Compares names without regard to case, for finding tree and list rows by their text. Lookups in
// the variable list itself go through IndexOf and Find instead.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

// --- page setup ---

TfrxPageSettingsDialog::TfrxPageSettingsDialog(TfrxReportPage& Page, QWidget* Parent) : QDialog(Parent), FPage(Page) {
    setObjectName(QStringLiteral("frxPageSettingsDialog"));
    setWindowTitle(QStringLiteral("Параметры страницы"));
    auto* l = new QVBoxLayout(this);
    auto* paper = new QGroupBox(QStringLiteral("Бумага"), this);
    auto* pf = new QFormLayout(paper);
    PaperCB = new QComboBox(paper);
    // The item data holds the paper code, since gaps in the table make the row number differ from
    // it. Codes the table does not know get no row, so each row added here has a table entry
    // behind it.
    for (int code = 1; code < kCustomPaper; ++code)
        if (const TfrxPaper* p = frxFindPaper(code)) PaperCB->addItem(QString::fromLatin1(p->Name), code);
    // This item has to stay last: both SizeEdited and the initial selection fall back to count() -
    // 1 when no table paper fits.
    PaperCB->addItem(QStringLiteral("Другой"), kCustomPaper);
    WidthE = Millimetres(paper, 10);
    HeightE = Millimetres(paper, 10);
    pf->addRow(QStringLiteral("Размер бумаги:"), PaperCB);
    pf->addRow(QStringLiteral("Ширина:"), WidthE);
    pf->addRow(QStringLiteral("Высота:"), HeightE);
    PortraitRB = new QRadioButton(QStringLiteral("Книжная"), paper);
    LandscapeRB = new QRadioButton(QStringLiteral("Альбомная"), paper);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(PortraitRB);
    orientation->addWidget(LandscapeRB);
    pf->addRow(QStringLiteral("Ориентация:"), orientation);
    l->addWidget(paper);

    auto* margins = new QGroupBox(QStringLiteral("Поля"), this);
    auto* mf = new QFormLayout(margins);
    LeftE = Millimetres(margins, 0);
    TopE = Millimetres(margins, 0);
    RightE = Millimetres(margins, 0);
    BottomE = Millimetres(margins, 0);
    mf->addRow(QStringLiteral("Левое:"), LeftE);
    mf->addRow(QStringLiteral("Верхнее:"), TopE);
    mf->addRow(QStringLiteral("Правое:"), RightE);
    mf->addRow(QStringLiteral("Нижнее:"), BottomE);
    l->addWidget(margins);

    auto* columns = new QGroupBox(QStringLiteral("Колонки"), this);
    auto* cf = new QFormLayout(columns);
    ColumnsE = new QSpinBox(columns);
    // Zero is a valid value and means that no column layout is computed: ColumnsEdited then leaves
    // the width alone, and Apply writes neither width nor positions.
    ColumnsE->setRange(0, 64);
    ColumnWidthE = Millimetres(columns, 0);
    cf->addRow(QStringLiteral("Число колонок:"), ColumnsE);
    cf->addRow(QStringLiteral("Ширина колонки:"), ColumnWidthE);
    l->addWidget(columns);
    l->addWidget(OkCancel(this));

    (Page.Orientation() == poLandscape ? LandscapeRB : PortraitRB)->setChecked(true);
    WidthE->setValue(static_cast<double>(Page.PaperWidth()));
    HeightE->setValue(static_cast<double>(Page.PaperHeight()));
    // findData gives -1 for a code without a row, and the last item is chosen then.
    const int index = PaperCB->findData(Page.PaperSize());
    PaperCB->setCurrentIndex(index >= 0 ? index : PaperCB->count() - 1);
    LeftE->setValue(static_cast<double>(Page.LeftMargin));
    TopE->setValue(static_cast<double>(Page.TopMargin));
    RightE->setValue(static_cast<double>(Page.RightMargin));
    BottomE->setValue(static_cast<double>(Page.BottomMargin));
    ColumnsE->setValue(Page.Columns());
    ColumnWidthE->setValue(static_cast<double>(Page.ColumnWidth));

    // Connected only after the fields are loaded. Otherwise setting the width would run SizeEdited
    // and, with columns present, ColumnsEdited could replace the stored column width by a computed
    // one. The combo uses activated, which fires on a user's choice and not on setCurrentIndex, so
    // the handlers can select a paper without calling ChoosePaper again.
    connect(PaperCB, &QComboBox::activated, this, [this](int i) { ChoosePaper(PaperCB->itemData(i).toInt()); });
    connect(WidthE, &QDoubleSpinBox::valueChanged, this, &TfrxPageSettingsDialog::SizeEdited);
    connect(HeightE, &QDoubleSpinBox::valueChanged, this, &TfrxPageSettingsDialog::SizeEdited);
    connect(LandscapeRB, &QRadioButton::toggled, this, &TfrxPageSettingsDialog::Turned);
    connect(ColumnsE, &QSpinBox::valueChanged, this, &TfrxPageSettingsDialog::ColumnsEdited);
}

// Takes both sides from the table and keeps the chosen orientation. The last item and unknown
// codes change nothing, so choosing a free size starts from the sides already shown.
void TfrxPageSettingsDialog::ChoosePaper(int Code) {
    const TfrxPaper* p = frxFindPaper(Code);
    if (!p || Code >= kCustomPaper) return;
    {
        // Without the blockers SizeEdited would run between the two assignments. Going from 210 x
        // 297 to 297 x 420 it would see 297 x 297 and look up a paper for that.
        const QSignalBlocker bw(WidthE), bh(HeightE);
        // The table's sides are read as portrait, so they trade places for landscape.
        const bool landscape = LandscapeRB->isChecked();
        WidthE->setValue(static_cast<double>(landscape ? p->Height : p->Width));
        HeightE->setValue(static_cast<double>(landscape ? p->Width : p->Height));
    }
    // Selected by code and not by size, so the choice holds even if another paper has the same
    // sides. ColumnsEdited is called by hand because the blocked width signal did not lead to it.
    PaperCB->setCurrentIndex(PaperCB->findData(Code));
    ColumnsEdited();
}

// Runs after each edit of a side and picks the matching table paper, or the last item when there
// is none. With equal sides in the table the first row wins. The orientation buttons are not
// touched.
void TfrxPageSettingsDialog::SizeEdited() {
    // The table's paper whose sides these are, turned or not.
    int index = PaperCB->count() - 1;
    const double w = WidthE->value(), h = HeightE->value();
    // The bound leaves out the last item. The rows before it were added only when frxFindPaper
    // found their code, which is why p is used without a null check.
    for (int i = 0; i + 1 < PaperCB->count(); ++i) {
        const TfrxPaper* p = frxFindPaper(PaperCB->itemData(i).toInt());
        const double pw = static_cast<double>(p->Width), ph = static_cast<double>(p->Height);
        if ((!Differs(pw, w) && !Differs(ph, h)) || (!Differs(pw, h) && !Differs(ph, w))) {
            index = i;
            break;
        }
    }
    PaperCB->setCurrentIndex(index);
    ColumnsEdited();
}

// Listening to the landscape button alone is enough, because the two buttons exclude each other
// and it toggles on a switch in either direction. The paper choice stays, as SizeEdited matches a
// paper turned or not.
void TfrxPageSettingsDialog::Turned() {
    const bool landscape = LandscapeRB->isChecked();
    const double w = WidthE->value(), h = HeightE->value();
    // Swaps only when the sides contradict the orientation. At 210 x 297 a switch to landscape
    // gives 297 x 210; sides that already read 297 x 210 stay, and a square has nothing to swap.
    if ((w > h) == landscape || w == h) return;
    const QSignalBlocker bw(WidthE), bh(HeightE);
    WidthE->setValue(h);
    HeightE->setValue(w);
    ColumnsEdited();
}

// Divides the width between the margins evenly, with no gap between columns: 210 wide with margins
// of 10 and 10 leaves 190, so two columns get 95 each. With 0 columns there is no division and the
// old width stays.
void TfrxPageSettingsDialog::ColumnsEdited() {
    const int n = ColumnsE->value();
    if (n > 0) ColumnWidthE->setValue((WidthE->value() - LeftE->value() - RightE->value()) / n);
}

// Writes only what differs, in a fixed order: orientation, paper, margins, columns, and last the
// alignment of the children, which needs the final sizes. A page whose fields all match is not
// touched, and the result is false.
bool TfrxPageSettingsDialog::Apply() {
    bool changed = false;
    const TPrinterOrientation orientation = LandscapeRB->isChecked() ? poLandscape : poPortrait;
    if (orientation != FPage.Orientation()) {
        FPage.SetOrientation(orientation);
        changed = true;
    }
    const int code = PaperCB->currentData().toInt();
    const double w = WidthE->value(), h = HeightE->value();
    // Measured after the orientation is set, so that any effect of SetOrientation on the page's
    // sides is already part of the comparison.
    const bool sameSize = !Differs(static_cast<double>(FPage.PaperWidth()), w) &&
                          !Differs(static_cast<double>(FPage.PaperHeight()), h);
    // A table paper is set by its code alone, without writing the sides. It is set again for an
    // unchanged code if the page's sides no longer agree with the fields.
    if (code < kCustomPaper && frxFindPaper(code)) {
        if (code != FPage.PaperSize() || !sameSize) {
            FPage.SetPaperSize(code);
            changed = true;
        }
    } else if (!sameSize || FPage.PaperSize() < kCustomPaper) {
        // Reached when the sides differ, or when they are equal but the page still holds a table
        // code and the user moved to the last item.
        FPage.SetPaperWidth(w);
        FPage.SetPaperHeight(h);
        changed = true;
    }
    // Pairs each margin's address with its field, so one loop can compare and store. A margin
    // within the tolerance keeps its stored value with all its digits.
    const std::pair<Extended*, QDoubleSpinBox*> margins[] = {
        {&FPage.LeftMargin, LeftE}, {&FPage.TopMargin, TopE}, {&FPage.RightMargin, RightE}, {&FPage.BottomMargin, BottomE}};
    for (auto [m, e] : margins)
        if (Differs(static_cast<double>(*m), e->value())) {
            *m = e->value();
            changed = true;
        }
    const int columns = ColumnsE->value();
    const double width = ColumnWidthE->value();
    // The width counts as a change only while there are columns, since with 0 columns the field
    // has no meaning.
    if (columns != FPage.Columns() || (columns > 0 && Differs(static_cast<double>(FPage.ColumnWidth), width))) {
        FPage.SetColumns(columns);
        if (columns > 0) {
            // Written after SetColumns so that the dialog's width and positions are the last ones
            // stored. The positions are the left edges as text: 3 columns of 60 give 0, 60 and
            // 120.
            FPage.ColumnWidth = width;
            FPage.ColumnPositions()->Clear();
            for (int i = 0; i < columns; ++i) FPage.ColumnPositions()->Add(FloatToStr(i * width));
        }
        changed = true;
    }
    // Bands follow the printable width.
    if (changed) FPage.AlignChildren();
    return changed;
}

// --- report options ---

TfrxReportOptionsDialog::TfrxReportOptionsDialog(TfrxReport& Report, QWidget* Parent)
    : QDialog(Parent), FReport(Report) {
    setObjectName(QStringLiteral("frxReportOptionsDialog"));
    setWindowTitle(QStringLiteral("Параметры отчета"));
    auto* l = new QVBoxLayout(this);
    auto* info = new QGroupBox(QStringLiteral("Отчет"), this);
    auto* f = new QFormLayout(info);
    TfrxReportOptions* ro = Report.ReportOptions();
    NameE = new QLineEdit(AnsiToQString(ro->Name), info);
    AuthorE = new QLineEdit(AnsiToQString(ro->Author), info);
    DescriptionE = new QPlainTextEdit(info);
    QStringList description;
    for (const AnsiString& s : ro->Description.Lines()) description << AnsiToQString(s);
    DescriptionE->setPlainText(description.join(QLatin1Char('\n')));
    f->addRow(QStringLiteral("Название:"), NameE);
    f->addRow(QStringLiteral("Автор:"), AuthorE);
    f->addRow(QStringLiteral("Описание:"), DescriptionE);
    l->addWidget(info);

    auto* engine = new QGroupBox(QStringLiteral("Построение"), this);
    auto* e = new QVBoxLayout(engine);
    DoublePassCB = new QCheckBox(QStringLiteral("Двойной проход"), engine);
    DoublePassCB->setChecked(Report.EngineOptions()->DoublePass);
    PrintIfEmptyCB = new QCheckBox(QStringLiteral("Печатать пустой отчет"), engine);
    PrintIfEmptyCB->setChecked(Report.EngineOptions()->PrintIfEmpty);
    e->addWidget(DoublePassCB);
    e->addWidget(PrintIfEmptyCB);
    l->addWidget(engine);

    auto* preview = new QGroupBox(QStringLiteral("Просмотр"), this);
    auto* pf = new QFormLayout(preview);
    TfrxPreviewOptions* po = Report.PreviewOptions();
    OutlineVisibleCB = new QCheckBox(QStringLiteral("Показывать дерево"), preview);
    OutlineVisibleCB->setChecked(po->OutlineVisible);
    MaximizedCB = new QCheckBox(QStringLiteral("Во весь экран"), preview);
    MaximizedCB->setChecked(po->Maximized);
    AllowEditCB = new QCheckBox(QStringLiteral("Разрешить редактирование"), preview);
    AllowEditCB->setChecked(po->AllowEdit);
    ZoomModeCB = new QComboBox(preview);
    // The order of these texts must follow the values of TfrxZoomMode, because the row number is
    // cast to the enumeration and back.
    ZoomModeCB->addItems({QStringLiteral("Масштаб"), QStringLiteral("Страница целиком"), QStringLiteral("По ширине"),
                          QStringLiteral("Несколько страниц")});
    ZoomModeCB->setCurrentIndex(static_cast<int>(po->ZoomMode));
    ZoomE = new QSpinBox(preview);
    ZoomE->setRange(10, 1000);
    ZoomE->setSuffix(QStringLiteral(" %"));
    // The zoom is stored as a factor and shown in whole percent. Rounding matters: 0.29 * 100 is
    // slightly below 29 as a double, and a plain cast would show 28.
    ZoomE->setValue(static_cast<int>(std::lround(static_cast<double>(po->Zoom) * 100)));
    pf->addRow(OutlineVisibleCB);
    pf->addRow(MaximizedCB);
    pf->addRow(AllowEditCB);
    pf->addRow(QStringLiteral("Режим:"), ZoomModeCB);
    pf->addRow(QStringLiteral("Масштаб:"), ZoomE);
    l->addWidget(preview);
    l->addWidget(OkCancel(this));
}

bool TfrxReportOptionsDialog::Apply() {
    bool changed = false;
    // Assigns only on a difference and records it, which gives Apply its result. It is generic
    // because the fields are strings, flags and an enumeration.
    auto set = [&changed](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    TfrxReportOptions* ro = FReport.ReportOptions();
    set(ro->Name, QStringToAnsi(NameE->text()));
    set(ro->Author, QStringToAnsi(AuthorE->text()));
    // An emptied field leaves this list without lines and does not go through SetText. The
    // comparison is made between whole lists, so the stored description is replaced only when its
    // lines differ.
    TStringList description;
    const QString text = DescriptionE->toPlainText();
    if (!text.isEmpty()) description.SetText(QStringToAnsi(text));
    if (!(description == ro->Description)) {
        ro->Description.Assign(description);
        changed = true;
    }
    set(FReport.EngineOptions()->DoublePass, DoublePassCB->isChecked());
    set(FReport.EngineOptions()->PrintIfEmpty, PrintIfEmptyCB->isChecked());
    // The combo's index is raised to at least 0 below, because it is -1 while nothing is selected
    // and that must not be cast to a zoom mode.
    TfrxPreviewOptions* po = FReport.PreviewOptions();
    set(po->OutlineVisible, OutlineVisibleCB->isChecked());
    set(po->Maximized, MaximizedCB->isChecked());
    set(po->AllowEdit, AllowEditCB->isChecked());
    set(po->ZoomMode, static_cast<TfrxZoomMode>(std::max(0, ZoomModeCB->currentIndex())));
    // Compared in whole percent, as displayed. A stored factor of 0.333 shows as 33 and is kept
    // unless the user changes the number; writing it back unasked would turn it into 0.33.
    if (std::lround(static_cast<double>(po->Zoom) * 100) != ZoomE->value()) {
        po->Zoom = ZoomE->value() / 100.0;
        changed = true;
    }
    return changed;
}

// --- data sources ---

TfrxDataSetsDialog::TfrxDataSetsDialog(TfrxReport& Report, QWidget* Parent) : QDialog(Parent), FReport(Report) {
    setObjectName(QStringLiteral("frxDataSetsDialog"));
    setWindowTitle(QStringLiteral("Данные отчета"));
    auto* l = new QVBoxLayout(this);
    ListW = new QListWidget(this);
    l->addWidget(ListW);
    l->addWidget(OkCancel(this));
    // Adds a row and its source together, so that FSources[i] belongs to row i of the list. Apply
    // depends on this pairing, so rows must not be sorted, inserted or removed on their own.
    auto add = [this](const QString& name, TfrxDataSet* source, bool used) {
        auto* item = new QListWidgetItem(name, ListW);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
        FSources.push_back(source);
    };
    // The report's own entries come first and checked, in the report's order, which Apply relies
    // on. An entry with no data set behind it is listed by its stored name with a null source, so
    // it is not lost.
    for (auto& d : Report.Datasets()) {
        TfrxDataSet* source = d->DataSet();
        add(AnsiToQString(source ? source->UserName() : d->DataSetName()), source, true);
    }
    // The other available data sets follow unchecked. One is skipped if it is already listed as an
    // object or if a row has its name, so an unresolved entry and a data set of the same name do
    // not give two rows.
    for (TfrxDataSet* d : frxDesignerDataSets(&Report))
        if (std::find(FSources.begin(), FSources.end(), d) == FSources.end() && !Item(AnsiToQString(d->UserName())))
            add(AnsiToQString(d->UserName()), d, false);
}

// Returns the first row with this name, ignoring case, or null.
QListWidgetItem* TfrxDataSetsDialog::Item(const QString& UserName) const {
    for (int i = 0; i < ListW->count(); ++i)
        if (SameName(ListW->item(i)->text(), UserName)) return ListW->item(i);
    return nullptr;
}

// Collects the checked rows in list order and rebuilds the report's entries from them. Rebuilding
// discards the old entry objects, so pointers to them do not survive a call that returns true.
bool TfrxDataSetsDialog::Apply() {
    std::vector<int> wanted;
    for (int i = 0; i < ListW->count(); ++i)
        if (ListW->item(i)->checkState() == Qt::Checked) wanted.push_back(i);
    auto& list = FReport.Datasets();
    bool same = wanted.size() == list.size();
    // With n entries the unchanged state is exactly rows 0 to n - 1. For two entries, rows 0 and 1
    // mean no change; rows 0 and 2 have the same count, but 2 is not 1, so the second entry was
    // replaced by another source.
    for (size_t k = 0; same && k < wanted.size(); ++k) same = wanted[k] == static_cast<int>(k);
    if (same) return false;
    // The report's own entries are the first rows, in their order.
    std::vector<AnsiString> names;
    for (int row : wanted) names.push_back(QStringToAnsi(ListW->item(row)->text()));
    list.clear();
    for (size_t k = 0; k < wanted.size(); ++k) {
        // A row without a source is recreated from its name alone, which keeps the reference to a
        // data set that could not be resolved.
        if (TfrxDataSet* source = FSources[static_cast<size_t>(wanted[k])]) {
            FReport.AddDataset(source);
        } else {
            list.push_back(std::make_unique<TfrxDataSetItem>(&FReport));
            list.back()->SetDataSetName(names[k]);
        }
    }
    return true;
}

// --- variables ---

TfrxVariablesDialog::TfrxVariablesDialog(TfrxReport& Report, QWidget* Parent) : QDialog(Parent), FReport(Report) {
    setObjectName(QStringLiteral("frxVariablesDialog"));
    setWindowTitle(QStringLiteral("Переменные отчета"));
    // The edits go to this copy, so Cancel needs no undo. In the flat list a name with a leading
    // space is a category heading, and the variables after it, up to the next heading, belong to
    // it.
    for (auto& v : Report.Variables()) FList.Add(v->Name, v->Value);
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    Tree = new QTreeWidget(this);
    Tree->setHeaderLabels({QStringLiteral("Переменная"), QStringLiteral("Выражение")});
    row->addWidget(Tree, 1);
    auto* buttons = new QVBoxLayout;
    auto* category = new QPushButton(QStringLiteral("Новая категория"), this);
    auto* variable = new QPushButton(QStringLiteral("Новая переменная"), this);
    auto* rename = new QPushButton(QStringLiteral("Переименовать"), this);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    for (QPushButton* b : {category, variable, rename, remove}) buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    l->addLayout(row);
    auto* expression = new QFormLayout;
    ExpressionE = new QLineEdit(this);
    expression->addRow(QStringLiteral("Выражение:"), ExpressionE);
    l->addLayout(expression);
    l->addWidget(OkCancel(this));

    // An empty string stands for a cancelled dialog; the button handlers take it as nothing to do
    // and report no error.
    AskName = [this](const QString& title, const QString& proposed) {
        QInputDialog dialog(this);
        dialog.setWindowTitle(title);
        dialog.setLabelText(QStringLiteral("Имя:"));
        dialog.setTextValue(proposed);
        dialog.setCancelButtonText(QStringLiteral("Отмена"));
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    };
    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    auto refuse = [this] { ShowError(QStringLiteral("Duplicate name")); };
    connect(category, &QPushButton::clicked, this, [this, refuse] {
        const QString name = AskName(QStringLiteral("Новая категория"), FreeName(QStringLiteral("Category")));
        if (!name.isEmpty() && !AddCategory(name)) refuse();
    });
    connect(variable, &QPushButton::clicked, this, [this, refuse] {
        bool isCategory = false;
        // A selected category takes the new variable. With a variable selected, its parent
        // category does, and without either the name is cleared and the variable goes outside all
        // categories.
        QString at = SelectedName(&isCategory);
        if (!isCategory && Tree->currentItem() && Tree->currentItem()->parent())
            at = Tree->currentItem()->parent()->text(0);
        else if (!isCategory) at.clear();
        const QString name = AskName(QStringLiteral("Новая переменная"), FreeName(QStringLiteral("Variable")));
        if (!name.isEmpty() && !AddVariable(at, name, QString())) refuse();
    });
    connect(rename, &QPushButton::clicked, this, [this, refuse] {
        const QString old = SelectedName();
        if (old.isEmpty()) return;
        const QString name = AskName(QStringLiteral("Переименовать"), old);
        if (!name.isEmpty() && name != old && !Rename(old, name)) refuse();
    });
    connect(remove, &QPushButton::clicked, this, [this] { Remove(SelectedName()); });
    // Only a variable has an expression: for a category or an empty selection v is null, and the
    // field is cleared and disabled.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] {
        bool isCategory = false;
        const QString name = SelectedName(&isCategory);
        const QSignalBlocker block(ExpressionE);
        TfrxVariable* v = isCategory ? nullptr : FList.Find(QStringToAnsi(name));
        ExpressionE->setEnabled(v != nullptr);
        ExpressionE->setText(v ? AnsiToQString(v->Value.AsString()) : QString());
    });
    // textEdited fires for the user's typing and not for setText, so showing another variable's
    // expression does not write it back.
    connect(ExpressionE, &QLineEdit::textEdited, this,
            [this](const QString& text) { SetExpression(SelectedName(), text); });
    Fill();
    resize(520, 420);
}

// Rebuilds the tree from the flat list in one pass and selects the row named Current, if there is
// one. The list A, " Totals", B gives A at the top level, a bold Totals without its space, and B
// below it.
void TfrxVariablesDialog::Fill(const QString& Current) {
    const QSignalBlocker block(Tree);
    Tree->clear();
    QTreeWidgetItem* category = nullptr;
    QTreeWidgetItem* current = nullptr;
    for (auto& v : FItems) {
        QTreeWidgetItem* item;
        if (v->Name.starts_with(' ')) {
            item = category = new QTreeWidgetItem(Tree, {AnsiToQString(v->Name.substr(1))});
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setExpanded(true);
        } else {
            const QStringList texts{AnsiToQString(v->Name), AnsiToQString(v->Value.AsString())};
            item = category ? new QTreeWidgetItem(category, texts) : new QTreeWidgetItem(Tree, texts);
        }
        if (!Current.isEmpty() && SameName(item->text(0), Current)) current = item;
    }
    Tree->expandAll();
    if (current) Tree->setCurrentItem(current);
}

QString TfrxVariablesDialog::SelectedName(bool* IsCategory) const {
    QTreeWidgetItem* item = Tree->currentItem();
    if (IsCategory) *IsCategory = false;
    if (!item) return {};
    const AnsiString name = QStringToAnsi(item->text(0));
    // The item counts as a category if its name is found with the leading space, it stands at the
    // top level, and no plain variable has that name.
    if (IsCategory) *IsCategory = FList.IndexOf(" " + name) >= 0 && !item->parent() && FList.IndexOf(name) < 0;
    return item->text(0);
}

// Variables and categories share one set of names. The methods here are given bare names from the
// tree, and a name used for both kinds would be ambiguous.
bool TfrxVariablesDialog::Exists(const QString& Name) const {
    const AnsiString name = QStringToAnsi(Name);
    return FList.IndexOf(name) >= 0 || FList.IndexOf(" " + name) >= 0;
}

// Tries 1, 2, 3 and so on until a name is free, so a gap is filled first: with Variable1 and
// Variable3 present it returns Variable2.
QString TfrxVariablesDialog::FreeName(const QString& Base) const {
    for (int i = 1;; ++i)
        if (!Exists(Base + QString::number(i))) return Base + QString::number(i);
}

bool TfrxVariablesDialog::AddCategory(const QString& Name) {
    // Trimming also keeps the heading mark under the code's control: a space typed by the user
    // cannot turn a name into a heading.
    const QString name = Name.trimmed();
    if (name.isEmpty() || Exists(name)) return false;
    FList.Add(" " + QStringToAnsi(name));
    Fill(name);
    return true;
}

bool TfrxVariablesDialog::AddVariable(const QString& Category, const QString& Name, const QString& Expression) {
    const QString name = Name.trimmed();
    if (name.isEmpty() || Exists(name)) return false;
    if (!Category.isEmpty() && FList.IndexOf(" " + QStringToAnsi(Category)) < 0) return false;
    const Variant value(QStringToAnsi(Expression));
    // At the end of the list the variable would fall under the last heading. For A, " Totals", B
    // the search stops at index 1, and the new one lands between A and the heading.
    if (Category.isEmpty()) {
        // Before the first heading: outside every category.
        size_t at = 0;
        while (at < FItems.size() && !FItems[at]->Name.starts_with(' ')) ++at;
        auto v = std::make_unique<TfrxVariable>();
        v->Name = QStringToAnsi(name);
        v->Value = value;
        FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(v));
    } else {
        FList.AddVariable(QStringToAnsi(Category), QStringToAnsi(name), value);
    }
    Fill(name);
    return true;
}

// Looks for a variable first and for a category second. Only the name changes and the position
// stays, so a renamed category keeps the variables that follow it.
bool TfrxVariablesDialog::Rename(const QString& Old, const QString& New) {
    const QString name = New.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char(' '))) return false;
    const AnsiString old = QStringToAnsi(Old);
    int index = FList.IndexOf(old);
    const bool category = index < 0;
    if (category) index = FList.IndexOf(" " + old);
    if (index < 0) return false;
    // The new name may exist only if it is the old one in another case, so that total can become
    // Total even when the lookup ignores case.
    if (Exists(name) && !SameName(name, Old)) return false;
    // A heading gets its space back, since the names passed in come without it; otherwise it would
    // become an ordinary variable.
    FItems[static_cast<size_t>(index)]->Name = (category ? " " : "") + QStringToAnsi(name);
    Fill(name);
    return true;
}

// A variable takes precedence over a category of the same name. The tree is filled without a name,
// so no row is chosen afterwards.
bool TfrxVariablesDialog::Remove(const QString& Name) {
    if (Name.isEmpty()) return false;
    const AnsiString name = QStringToAnsi(Name);
    if (FList.IndexOf(name) >= 0) FList.DeleteVariable(name);
    else if (FList.IndexOf(" " + name) >= 0) FList.DeleteCategory(name);
    else return false;
    Fill();
    return true;
}

// Refuses unknown names and headings. The value becomes a string whatever type it had before.
bool TfrxVariablesDialog::SetExpression(const QString& Name, const QString& Expression) {
    TfrxVariable* v = Name.isEmpty() ? nullptr : FList.Find(QStringToAnsi(Name));
    if (!v || v->Name.starts_with(' ')) return false;
    v->Value = Variant(QStringToAnsi(Expression));
    // This runs on each keystroke, so the current row's text is updated in place; the tree is
    // rebuilt only when another variable was set.
    if (QTreeWidgetItem* item = Tree->currentItem(); item && SameName(item->text(0), Name))
        item->setText(1, Expression);
    else Fill(Name);
    return true;
}

bool TfrxVariablesDialog::Apply() {
    auto& target = FReport.Variables();
    // Order is compared along with content, since a variable's category follows from its position.
    // The type is checked too: the number 5 and the string "5" have the same text but are
    // different values.
    bool same = target.size() == FItems.size();
    for (size_t i = 0; same && i < FItems.size(); ++i)
        same = target[i]->Name == FItems[i]->Name && target[i]->Value.AsString() == FItems[i]->Value.AsString() &&
               target[i]->Value.Type() == FItems[i]->Value.Type();
    if (same) return false;
    target.clear();
    // Copies the items instead of moving them, so the dialog's own list stays intact and a second
    // Apply finds nothing to change.
    for (auto& v : FItems) {
        auto copy = std::make_unique<TfrxVariable>();
        copy->Name = v->Name;
        copy->Value = v->Value;
        target.push_back(std::move(copy));
    }
    return true;
}

// --- styles ---

TfrxStylesDialog::TfrxStylesDialog(TfrxReport& Report, QWidget* Parent) : QDialog(Parent), FReport(Report) {
    setObjectName(QStringLiteral("frxStylesDialog"));
    setWindowTitle(QStringLiteral("Стили"));
    // Edits go to this copy, and FDirty records whether any of them changed it. Apply hands over
    // the whole set and not single styles.
    FStyles.Assign(*Report.Styles());
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    ListW = new QListWidget(this);
    left->addWidget(ListW, 1);
    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    auto* lb = new QHBoxLayout;
    lb->addWidget(add);
    lb->addWidget(remove);
    left->addLayout(lb);
    row->addLayout(left, 1);
    auto* f = new QFormLayout;
    NameE = new QLineEdit(this);
    FontNameE = new QLineEdit(this);
    FontSizeE = new QSpinBox(this);
    FontSizeE->setRange(1, 400);
    BoldCB = new QCheckBox(QStringLiteral("Жирный"), this);
    ItalicCB = new QCheckBox(QStringLiteral("Курсив"), this);
    UnderlineCB = new QCheckBox(QStringLiteral("Подчеркнутый"), this);
    FontColorB = new TfrxColorButton(this, false);
    FillColorB = new TfrxColorButton(this);
    FrameCB = new QCheckBox(QStringLiteral("Рамка со всех сторон"), this);
    FrameWidthE = new QDoubleSpinBox(this);
    FrameWidthE->setRange(0.1, 20);
    FrameWidthE->setDecimals(1);
    FrameColorB = new TfrxColorButton(this, false);
    auto* styles = new QHBoxLayout;
    for (QCheckBox* c : {BoldCB, ItalicCB, UnderlineCB}) styles->addWidget(c);
    f->addRow(QStringLiteral("Имя:"), NameE);
    f->addRow(QStringLiteral("Шрифт:"), FontNameE);
    f->addRow(QStringLiteral("Размер:"), FontSizeE);
    f->addRow(QStringLiteral("Начертание:"), styles);
    f->addRow(QStringLiteral("Цвет шрифта:"), FontColorB);
    f->addRow(QStringLiteral("Заливка:"), FillColorB);
    f->addRow(FrameCB);
    f->addRow(QStringLiteral("Толщина рамки:"), FrameWidthE);
    f->addRow(QStringLiteral("Цвет рамки:"), FrameColorB);
    row->addLayout(f, 2);
    l->addLayout(row);
    l->addWidget(OkCancel(this));

    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    connect(add, &QPushButton::clicked, this, [this] { AddStyle(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveStyle(ListW->currentRow()); });
    connect(ListW, &QListWidget::currentRowChanged, this, [this] { ShowCurrent(); });
    // Loading a style sets the fields one by one, and some of them signal each change. Without the
    // guard the first signal would store the previous style's remaining fields into the newly
    // selected one.
    auto store = [this] {
        if (!FFilling) StoreCurrent();
    };
    connect(NameE, &QLineEdit::editingFinished, this, store);
    connect(FontNameE, &QLineEdit::editingFinished, this, store);
    connect(FontSizeE, &QSpinBox::valueChanged, this, store);
    connect(FrameWidthE, &QDoubleSpinBox::valueChanged, this, store);
    for (QCheckBox* c : {BoldCB, ItalicCB, UnderlineCB, FrameCB}) connect(c, &QCheckBox::toggled, this, store);
    for (TfrxColorButton* b : {FontColorB, FillColorB, FrameColorB})
        connect(b, &TfrxColorButton::ColorChanged, this, store);
    Fill(0);
}

// Signals are blocked while the list is rebuilt, and ShowCurrent then runs once for the final row.
// The row is limited to the last one: after removing row 2 of 3, row 1 is selected. An empty list
// gives -1, meaning no selection.
void TfrxStylesDialog::Fill(int Row) {
    {
        const QSignalBlocker block(ListW);
        ListW->clear();
        for (int i = 0; i < FStyles.Count(); ++i) ListW->addItem(AnsiToQString(FStyles.Items(i)->Name()));
        ListW->setCurrentRow(std::min(Row, ListW->count() - 1));
    }
    ShowCurrent();
}

// Loads the fields from the selected style, the reverse of StoreCurrent. With no valid row the
// fields are disabled and keep their last contents.
void TfrxStylesDialog::ShowCurrent() {
    const int row = ListW->currentRow();
    TfrxStyleItem* s = row >= 0 && row < FStyles.Count() ? FStyles.Items(row) : nullptr;
    FFilling = true;
    for (QWidget* w : std::initializer_list<QWidget*>{NameE, FontNameE, FontSizeE, BoldCB, ItalicCB, UnderlineCB,
                                                      FontColorB, FillColorB, FrameCB, FrameWidthE, FrameColorB})
        w->setEnabled(s != nullptr);
    if (s) {
        NameE->setText(AnsiToQString(s->Name()));
        FontNameE->setText(AnsiToQString(s->Font.Name()));
        FontSizeE->setValue(s->Font.Size());
        BoldCB->setChecked(s->Font.Style() & fsBold);
        ItalicCB->setChecked(s->Font.Style() & fsItalic);
        UnderlineCB->setChecked(s->Font.Style() & fsUnderline);
        FontColorB->SetColor(s->Font.Color());
        FillColorB->SetColor(s->Color);
        // Checked only for a frame on all four sides. A partial frame shows as unchecked, and
        // StoreCurrent takes care not to erase it.
        FrameCB->setChecked(s->Frame->Typ == (ftLeft | ftRight | ftTop | ftBottom));
        FrameWidthE->setValue(static_cast<double>(s->Frame->Width()));
        FrameColorB->SetColor(s->Frame->Color());
    }
    FFilling = false;
}

TfrxStyleItem* TfrxStylesDialog::AddStyle() {
    // The pending fields must be stored first, because Fill reloads them for the new style. A
    // refused name stops the addition, and the user stays on the style at fault.
    if (!StoreCurrent()) return nullptr;
    TfrxStyleItem* s = FStyles.Add();
    FDirty = true;
    Fill(FStyles.Count() - 1);
    return s;
}

void TfrxStylesDialog::RemoveStyle(int Row) {
    if (Row < 0 || Row >= FStyles.Count()) return;
    // The remaining styles are copied in order to a temporary set, with the set's name, and
    // assigned back. The removed style's fields are not stored first.
    TfrxStyles rest;
    rest.Name = FStyles.Name;
    for (int i = 0; i < FStyles.Count(); ++i)
        if (i != Row) rest.Add()->Assign(*FStyles.Items(i));
    FStyles.Assign(rest);
    FDirty = true;
    Fill(Row);
}

// Writes the fields into the selected style and sets FDirty for real differences only. True also
// covers the case of no selection; false means the name was refused. The name comes first, so a
// refusal leaves the rest of the style untouched.
bool TfrxStylesDialog::StoreCurrent() {
    const int row = ListW->currentRow();
    if (row < 0 || row >= FStyles.Count()) return true;
    TfrxStyleItem* s = FStyles.Items(row);
    const AnsiString name = QStringToAnsi(NameE->text().trimmed());
    if (!name.empty() && name != s->Name()) {
        try {
            s->SetName(name);
        } catch (const std::exception& e) {
            // Putting the old name back makes the field agree with the style again, so the next
            // call does not try the refused name and repeat the message.
            NameE->setText(AnsiToQString(s->Name()));
            ShowError(QString::fromUtf8(e.what()));
            return false;
        }
        ListW->item(row)->setText(AnsiToQString(name));
        FDirty = true;
    }
    // The font is changed through its setters without checking each one; comparing with this copy
    // afterwards tells whether anything really changed.
    const TGraphicFont before = s->Font;
    if (!FontNameE->text().trimmed().isEmpty()) s->Font.SetName(QStringToAnsi(FontNameE->text().trimmed()));
    s->Font.SetSize(FontSizeE->value());
    // Strike-out has no check box, so its bit is carried over from the current style; building the
    // set from the three boxes alone would drop it.
    s->Font.SetStyle((BoldCB->isChecked() ? fsBold : 0) | (ItalicCB->isChecked() ? fsItalic : 0) |
                     (UnderlineCB->isChecked() ? fsUnderline : 0) | (s->Font.Style() & fsStrikeOut));
    s->Font.SetColor(FontColorB->Color());
    if (!before.SameAs(s->Font)) FDirty = true;
    if (s->Color != FillColorB->Color()) {
        s->Color = FillColorB->Color();
        FDirty = true;
    }
    // Checked means all four sides. Unchecked removes the frame only if it was a full one; a style
    // with just ftLeft also shows as unchecked and keeps that side.
    const TfrxFrameTypes typ = FrameCB->isChecked() ? TfrxFrameTypes(ftLeft | ftRight | ftTop | ftBottom)
                                                    : (s->Frame->Typ == (ftLeft | ftRight | ftTop | ftBottom) ? 0
                                                                                                              : s->Frame->Typ);
    if (typ != s->Frame->Typ) {
        s->Frame->Typ = typ;
        FDirty = true;
    }
    if (Differs(static_cast<double>(s->Frame->Width()), FrameWidthE->value())) {
        s->Frame->SetWidth(FrameWidthE->value());
        FDirty = true;
    }
    if (s->Frame->Color() != FrameColorB->Color()) {
        s->Frame->SetColor(FrameColorB->Color());
        FDirty = true;
    }
    return true;
}

bool TfrxStylesDialog::Apply() {
    // Takes in what is still in the fields, such as a name whose editing has not finished, before
    // FDirty is tested.
    StoreCurrent();
    if (!FDirty) return false;
    FReport.SetStyles(&FStyles);
    return true;
}
