/*
 * Edits one memo's text, display format and highlight on three tabs. The constructor copies the
 * memo's values into the controls and fills a tree of fields, variables and functions, whose items
 * put a bracketed reference into the text when double-clicked. From then on the controls hold the
 * edits, and the memo stays as it was until Apply compares the two and writes back the parts that
 * differ. The preview and Apply both read the format controls through Format, so the sample shown
 * uses the same values that would be stored.
 */
#include "ui/designer/memo_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "app/ansi_qstring.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_memo_text.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "script/lib/sys_functions.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"
#include "ui/designer/designer_editors.h"

namespace {
// An item without text in this role is a heading: InsertItem refuses it, so a double click there
// leaves the memo text alone.
constexpr int kInsertRole = Qt::UserRole;
constexpr int kDescriptionRole = Qt::UserRole + 1;

const QString kData = QStringLiteral("Данные");
const QString kVariables = QStringLiteral("Переменные");
const QString kSystem = QStringLiteral("Системные переменные");
const QString kFunctions = QStringLiteral("Функции");

// The new item belongs to Parent, so nobody has to delete the returned pointer. The description
// role stays unset when there is none, and ShowDescription then reads it as an empty string.
QTreeWidgetItem* Leaf(QTreeWidgetItem* Parent, const QString& Text, const QString& Insert,
                      const QString& Description = {}) {
    auto* item = new QTreeWidgetItem(Parent, {Text});
    item->setData(0, kInsertRole, Insert);
    if (!Description.isEmpty()) item->setData(0, kDescriptionRole, Description);
    return item;
}

// "function Copy(S: String; ...): String" gives "Copy".
AnsiString RoutineName(const AnsiString& Syntax) {
    // The name starts after the first space, or at 0 when there is none, and ends before the first
    // delimiter. In "macrofunction COUNT(Band..." the space is at 13, so from is 14, the
    // parenthesis is at 19, and the five characters between give "COUNT". Without a delimiter the
    // rest of the text is the name.
    size_t from = Syntax.find(' ');
    from = from == AnsiString::npos ? 0 : from + 1;
    const size_t to = Syntax.find_first_of("(:; ", from);
    return Syntax.substr(from, to == AnsiString::npos ? AnsiString::npos : to - from);
}

// Keeps its own strings, because the script they are read from is destroyed as soon as the list is
// built.
struct TFunctionInfo {
    AnsiString Syntax, Category, Description;
};

// The library's functions as every report script has them, and the
// report's own ones.
const std::vector<TFunctionInfo>& LibraryFunctions() {
    // Built on the first call and shared by all later dialogs, so loading the script modules is
    // paid for once. The list takes no report as input and must not hold anything specific to one.
    static const std::vector<TFunctionInfo> list = [] {
        std::vector<TFunctionInfo> out;
        TfsScript script;
        script.LoadModules();
        // Items that are not methods, and methods without a category, are left out, since the tree
        // groups functions by category.
        for (int i = 0; i < script.ItemCount(); ++i)
            if (auto* m = dynamic_cast<TfsMethodHelper*>(script.ItemAt(i)); m && !m->Category.empty())
                out.push_back({m->Syntax, m->Category, m->Description});
        // The four aggregates share one parameter list, so SUM becomes "macrofunction SUM(Expr:
        // Variant; Band: Variant = 0; ...): Variant", a form RoutineName can parse like the
        // library's own.
        const char* aggregate = "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant";
        for (const char* f : {"SUM", "AVG", "MIN", "MAX"})
            out.push_back({AnsiString("macrofunction ") + f + aggregate, "ctAggregate",
                           AnsiString("The ") + f + " of the expression over the band's records"});
        out.push_back({"macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate",
                       "The number of records the band printed"});
        out.push_back({"macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "ctOther",
                       "TrueValue when Expr is true, else FalseValue"});
        return out;
    }();
    return list;
}
}  // namespace

// Only reads the memo. Report and Memo must outlive the dialog, since later methods go back to the
// memo for comparing and writing.
TfrxMemoEditor::TfrxMemoEditor(TfrxReport& Report, TfrxMemoView& Memo, QWidget* Parent)
    : QDialog(Parent), FReport(Report), FMemo(Memo) {
    setObjectName(QStringLiteral("frxMemoEditor"));
    setWindowTitle(QStringLiteral("Текст объекта - ") + AnsiToQString(Memo.Name()));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    // Text and the tree of what it can refer to.
    auto* split = new QSplitter(Qt::Horizontal, tabs);
    TextE = new QPlainTextEdit(split);
    TextE->setObjectName(QStringLiteral("TextE"));
    // Without wrapping, each row on screen is one line of the memo.
    TextE->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    // Lines are joined with a plain line feed because Apply splits the editor's text on the same
    // character.
    for (int i = 0; i < Memo.Memo()->Count(); ++i) lines << QString::fromStdU16String(Memo.Memo()->Get(i));
    TextE->setPlainText(lines.join(QLatin1Char('\n')));
    auto* side = new QWidget(split);
    auto* sl = new QVBoxLayout(side);
    sl->setContentsMargins(0, 0, 0, 0);
    Tree = new QTreeWidget(side);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    DescriptionL = new QLabel(side);
    DescriptionL->setWordWrap(true);
    DescriptionL->setMinimumHeight(48);
    DescriptionL->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    sl->addWidget(Tree, 1);
    sl->addWidget(DescriptionL);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    tabs->addTab(split, QStringLiteral("Текст"));
    FillTree();
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { InsertItem(item); });
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowDescription(item); });

    // Display format.
    auto* format = new QWidget(tabs);
    auto* ff = new QFormLayout(format);
    KindCB = new QComboBox(format);
    // The order must follow the values of TfrxFormatKind: the index is cast from the kind below
    // and back to it in Format.
    KindCB->addItems({QStringLiteral("Текст"), QStringLiteral("Число"), QStringLiteral("Дата и время"),
                      QStringLiteral("Логический")});
    FormatE = new QLineEdit(format);
    DecimalSeparatorE = new QLineEdit(format);
    SampleL = new QLabel(format);
    SampleL->setObjectName(QStringLiteral("SampleL"));
    ff->addRow(QStringLiteral("Вид:"), KindCB);
    ff->addRow(QStringLiteral("Формат:"), FormatE);
    ff->addRow(QStringLiteral("Десятичный разделитель:"), DecimalSeparatorE);
    ff->addRow(QStringLiteral("Пример:"), SampleL);
    const TfrxFormat* df = Memo.DisplayFormat();
    // The controls get their values before the signals are connected, so loading them does not
    // trigger a preview for each one; the single UpdateSample call after the connections draws the
    // first.
    KindCB->setCurrentIndex(static_cast<int>(df->Kind));
    FormatE->setText(AnsiToQString(df->FormatStr));
    DecimalSeparatorE->setText(AnsiToQString(df->DecimalSeparator));
    tabs->addTab(format, QStringLiteral("Формат"));
    connect(KindCB, &QComboBox::currentIndexChanged, this, &TfrxMemoEditor::UpdateSample);
    connect(FormatE, &QLineEdit::textChanged, this, &TfrxMemoEditor::UpdateSample);
    connect(DecimalSeparatorE, &QLineEdit::textChanged, this, &TfrxMemoEditor::UpdateSample);
    UpdateSample();

    // Highlight.
    auto* highlight = new QWidget(tabs);
    auto* hf = new QFormLayout(highlight);
    const TfrxHighlight* h = Memo.Highlight();
    ConditionE = new QLineEdit(AnsiToQString(h->Condition), highlight);
    FontColorB = new TfrxColorButton(highlight, false);
    FontColorB->SetColor(h->Font.Color());
    FillColorB = new TfrxColorButton(highlight);
    FillColorB->SetColor(h->Color);
    auto* styles = new QHBoxLayout;
    BoldCB = new QCheckBox(QStringLiteral("Жирный"), highlight);
    ItalicCB = new QCheckBox(QStringLiteral("Курсив"), highlight);
    UnderlineCB = new QCheckBox(QStringLiteral("Подчеркнутый"), highlight);
    StrikeOutCB = new QCheckBox(QStringLiteral("Зачеркнутый"), highlight);
    // The style is a set of bits, one per check box; Apply puts it together again from the same
    // four masks.
    const TFontStyles st = h->Font.Style();
    BoldCB->setChecked(st & fsBold);
    ItalicCB->setChecked(st & fsItalic);
    UnderlineCB->setChecked(st & fsUnderline);
    StrikeOutCB->setChecked(st & fsStrikeOut);
    for (QCheckBox* c : {BoldCB, ItalicCB, UnderlineCB, StrikeOutCB}) styles->addWidget(c);
    hf->addRow(QStringLiteral("Условие:"), ConditionE);
    hf->addRow(QStringLiteral("Цвет шрифта:"), FontColorB);
    hf->addRow(QStringLiteral("Цвет фона:"), FillColorB);
    hf->addRow(QStringLiteral("Начертание:"), styles);
    tabs->addTab(highlight, QStringLiteral("Выделение"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // The buttons only close the dialog with a result. Storing the edits is a separate step, done
    // by Apply.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 480);
}

// Appends the four top-level branches without clearing the tree, so a second call would double
// them. Tree must exist before it runs.
void TfrxMemoEditor::FillTree() {
    auto* data = new QTreeWidgetItem(Tree, {kData});
    std::vector<TfrxDataSet*> sources;
    auto add = [&](TfrxDataSet* d) {
        // Skips null pointers and sources already listed. The report's own datasets are added
        // first, so they lead the branch and a designer source that is also in the report appears
        // once.
        if (d && std::find(sources.begin(), sources.end(), d) == sources.end()) sources.push_back(d);
    };
    for (auto& item : FReport.Datasets()) add(item->DataSet());
    for (TfrxDataSet* d : frxDesignerDataSets(&FReport)) add(d);
    // Entries of the report's list whose data is not loaded show by name.
    for (auto& item : FReport.Datasets())
        if (!item->DataSet() && !item->DataSetName().empty())
            new QTreeWidgetItem(data, {AnsiToQString(item->DataSetName())});
    for (TfrxDataSet* d : sources) {
        const QString name = AnsiToQString(d->UserName());
        auto* node = new QTreeWidgetItem(data, {name});
        // Declared outside the try block, so the loop below still runs after an exception, over
        // whatever names the list holds by then.
        TStringList fields;
        try {
            d->GetFieldList(fields);
        } catch (const std::exception&) {
            // A source not connected to data shows without fields.
        }
        // Field Name of dataset Customers inserts [Customers."Name"]. Both values go into one arg
        // call, so a percent sign in a dataset name is not taken for a placeholder.
        for (const AnsiString& f : fields.Lines())
            Leaf(node, AnsiToQString(f), QStringLiteral("[%1.\"%2\"]").arg(name, AnsiToQString(f)));
    }

    // Variables up to the first heading have no category.
    auto* variables = new QTreeWidgetItem(Tree, {kVariables});
    QTreeWidgetItem* category = variables;
    for (auto& v : FReport.Variables()) {
        // A leading space marks a heading: " Totals" opens the category "Totals", and the
        // variables after it go there until the next heading. The result depends on the order of
        // the report's list, so this branch is not sorted.
        if (v->Name.starts_with(' ')) category = new QTreeWidgetItem(variables, {AnsiToQString(v->Name.substr(1))});
        else Leaf(category, AnsiToQString(v->Name), QLatin1Char('[') + AnsiToQString(v->Name) + QLatin1Char(']'));
    }

    auto* system = new QTreeWidgetItem(Tree, {kSystem});
    for (const AnsiString& s : FReport.SysVariables())
        Leaf(system, AnsiToQString(s), QLatin1Char('[') + AnsiToQString(s) + QLatin1Char(']'));

    auto* functions = new QTreeWidgetItem(Tree, {kFunctions});
    std::map<QString, QTreeWidgetItem*> categories;
    for (const TFunctionInfo& f : LibraryFunctions()) {
        const QString cat = QString::fromUtf8(lib::CategoryText(f.Category));
        // A reference into the map: a new key starts as null, and the assignment below stores the
        // node for the next function of that category. The key is the displayed text, so
        // categories shown under the same text share a node.
        QTreeWidgetItem*& node = categories[cat];
        if (!node) node = new QTreeWidgetItem(functions, {cat});
        const QString name = AnsiToQString(RoutineName(f.Syntax));
        QString description = AnsiToQString(f.Syntax);
        if (!f.Description.empty()) description += QLatin1Char('\n') + AnsiToQString(f.Description);
        Leaf(node, name, QLatin1Char('[') + name + QStringLiteral("()]"), description);
    }
    // Sorting covers direct children only, hence one call for the categories and one for each
    // category's functions. It comes after the last insertion, as later items would be appended
    // unsorted.
    functions->sortChildren(0, Qt::AscendingOrder);
    for (auto& [name, node] : categories) node->sortChildren(0, Qt::AscendingOrder);
    data->setExpanded(true);
}

// Searches depth first below the top item named Top and returns the first match in display order,
// which may be a heading as well as a leaf; null when there is none. The top item itself never
// matches.
QTreeWidgetItem* TfrxMemoEditor::FindItem(const QString& Top, const QString& Text) const {
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = Tree->topLevelItem(i);
        if (top->text(0) != Top) continue;
        QList<QTreeWidgetItem*> stack{top};
        while (!stack.isEmpty()) {
            QTreeWidgetItem* item = stack.takeLast();
            if (item != top && item->text(0) == Text) return item;
            // Children are pushed last to first because takeLast pops from the end: for children A
            // and B the list holds B, A, so A and its subtree are visited before B.
            for (int c = item->childCount() - 1; c >= 0; --c) stack.append(item->child(c));
        }
    }
    return nullptr;
}

bool TfrxMemoEditor::InsertItem(QTreeWidgetItem* Item) {
    if (!Item) return false;
    const QString text = Item->data(0, kInsertRole).toString();
    if (text.isEmpty()) return false;
    // Replaces the selection if there is one, otherwise inserts at the cursor. The focus then
    // returns to the text so that typing can go on.
    TextE->insertPlainText(text);
    TextE->setFocus();
    return true;
}

void TfrxMemoEditor::ShowDescription(QTreeWidgetItem* Item) {
    DescriptionL->setText(Item ? Item->data(0, kDescriptionRole).toString() : QString());
}

TfrxFormat TfrxMemoEditor::Format() const {
    TfrxFormat f;
    // Starts from the memo's format so that anything without a control here keeps its value.
    f.Assign(*FMemo.DisplayFormat());
    // The index is -1 when nothing is selected; it is raised to 0 to stay a valid kind.
    f.Kind = static_cast<TfrxFormatKind>(std::max(0, KindCB->currentIndex()));
    f.FormatStr = QStringToAnsi(FormatE->text());
    f.DecimalSeparator = QStringToAnsi(DecimalSeparatorE->text());
    return f;
}

void TfrxMemoEditor::UpdateSample() {
    const TfrxFormat f = Format();
    Variant sample;
    switch (f.Kind) {
        case fkNumeric: sample = Variant(1234.5678); break;
        case fkDateTime: sample = Variant::FromDate(45277.5625); break;
        case fkBoolean: sample = Variant(true); break;
        default: sample = Variant(WideString(u"Текст")); break;
    }
    QString text;
    // Runs on every keystroke, so a half-typed format can reach the formatter; an exception shows
    // as "?" instead of leaving the signal handler.
    try {
        text = QString::fromStdU16String(frxFormatValue(sample, f));
    } catch (const std::exception&) {
        text = QStringLiteral("?");
    }
    SampleL->setText(text);
}

// Handles text, format and highlight independently and returns true if at least one was written,
// which tells the caller whether the memo changed.
bool TfrxMemoEditor::Apply() {
    bool changed = false;
    // The editor's lines against the memo's, so that an untouched text is
    // no change.
    const QStringList lines = TextE->toPlainText().split(QLatin1Char('\n'));
    std::vector<WideString> wanted;
    for (const QString& l : lines) wanted.push_back(l.toStdU16String());
    // Splitting an empty text still yields one empty string, while a memo without lines has a
    // count of 0. Clearing the list makes the two equal, so an untouched empty memo is not
    // reported as changed.
    if (wanted.size() == 1 && wanted[0].empty()) wanted.clear();
    std::vector<WideString> current;
    for (int i = 0; i < FMemo.Memo()->Count(); ++i) current.push_back(FMemo.Memo()->Get(i));
    if (wanted != current) {
        WideString text;
        // The separator goes before every line but the first: "a" and "b" give "a\r\nb" with no
        // trailing break, and an empty list gives an empty text.
        for (size_t i = 0; i < wanted.size(); ++i) text += (i ? u"\r\n" : u"") + wanted[i];
        FMemo.SetText(text);
        changed = true;
    }

    const TfrxFormat f = Format();
    TfrxFormat* df = FMemo.DisplayFormat();
    // Comparing these three is enough, since Format copies the rest from this same object.
    if (f.Kind != df->Kind || f.FormatStr != df->FormatStr || f.DecimalSeparator != df->DecimalSeparator) {
        df->Assign(f);
        changed = true;
    }

    TfrxHighlight* h = FMemo.Highlight();
    const AnsiString condition = QStringToAnsi(ConditionE->text());
    const TFontStyles style = (BoldCB->isChecked() ? fsBold : 0) | (ItalicCB->isChecked() ? fsItalic : 0) |
                              (UnderlineCB->isChecked() ? fsUnderline : 0) |
                              (StrikeOutCB->isChecked() ? fsStrikeOut : 0);
    if (condition != h->Condition || FontColorB->Color() != h->Font.Color() || FillColorB->Color() != h->Color ||
        style != h->Font.Style()) {
        // A new highlight keeps the memo's typeface; only colour and style stand out.
        if (AnsiToQString(h->Condition).trimmed().isEmpty() && !ConditionE->text().trimmed().isEmpty()) {
            h->Font.SetName(FMemo.Font()->Name());
            h->Font.SetSize(FMemo.Font()->Size());
            h->Font.SetCharset(FMemo.Font()->Charset());
        }
        // Must follow the test above, which needs the old condition to tell a new highlight from
        // an edited one.
        h->Condition = condition;
        h->Font.SetColor(FontColorB->Color());
        h->Font.SetStyle(style);
        h->Color = FillColorB->Color();
        changed = true;
    }
    return changed;
}
