/*
 * Converts property values to text and back for the object inspector, edits fonts, colours and
 * texts in dialogs, adds empty event routines to a report's script, and supplies the delegates
 * that edit and paint the inspector's rows. The parsers return an empty optional for text they
 * cannot read, so a caller can keep the old value. The editing delegate finds a row by its path,
 * fills a small box with the shown text and hands the edited text to the model. Actions behind the
 * "..." button start after that box has been closed.
 */
#include "ui/designer/inspector_editors.h"

#include <QColorDialog>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/ansi_qstring.h"
#include "platform/graphics/graphic_font.h"
#include "platform/locale_settings.h"
#include "platform/rtti.h"
#include "platform/string_list.h"
#include "script/parser/il_parser.h"
#include "script/runtime/script.h"
#include "ui/designer/object_inspector.h"

// The conversions below take their unit as an argument and do not read this setting.
TfrxInspectorUnits frxInspectorUnits = iuCentimeters;

namespace frx_inspector {
namespace {
// The fixed scale of all unit conversions: 96 pixels are 1 inch or 2.54 cm, so a centimetre is
// about 37.8 pixels.
constexpr double kPixelsPerInch = 96.0;
constexpr double kPixelsPerCm = kPixelsPerInch / 2.54;

// Red sits in the lowest byte: clRed is 0x0000FF and clBlue 0xFF0000. Lookup goes from the top
// both ways, so "clLtGray" can be typed, but its value 0xC0C0C0 is shown again as "clSilver".
struct TNamedColor {
    const char* Name;
    TColor Color;
};
// The platform's table; where two names share a value the first is shown.
constexpr TNamedColor kColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},      {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},        {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},    {"clNone", clNone},
    {"clDefault", clDefault},   {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clWindow", clWindow},     {"clWindowFrame", clWindowFrame}, {"clWindowText", clWindowText},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInfoBk", clInfoBk},     {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};


}  // namespace

// Gives the exact quotient without rounding; 48 pixels are 1.27 cm or 0.5 inch. Pixels pass
// through unchanged.
double PixelsToUnits(double Pixels, TfrxInspectorUnits Units) {
    switch (Units) {
        case iuCentimeters: return Pixels / kPixelsPerCm;
        case iuInches: return Pixels / kPixelsPerInch;
        case iuPixels: break;
    }
    return Pixels;
}

// The inverse of PixelsToUnits with the same constants, so a value converted there and back
// changes by no more than floating-point error.
double UnitsToPixels(double Value, TfrxInspectorUnits Units) {
    switch (Units) {
        case iuCentimeters: return Value * kPixelsPerCm;
        case iuInches: return Value * kPixelsPerInch;
        case iuPixels: break;
    }
    return Value;
}

QString UnitsCaption(TfrxInspectorUnits Units) {
    switch (Units) {
        case iuCentimeters: return QStringLiteral("Сантиметры");
        case iuInches: return QStringLiteral("Дюймы");
        case iuPixels: break;
    }
    return QStringLiteral("Пикселы");
}

// Decimals means digits after the point when Fixed, otherwise significant digits: 1234.5 with 2
// fixed decimals gives "1234.50", and with 6 significant digits "1234.5". Infinity and NaN are
// returned as Qt writes them.
QString FloatText(double Value, int Decimals, bool Fixed) {
    if (!std::isfinite(Value)) return QString::number(Value);
    QString s = Fixed ? QString::number(Value, 'f', Decimals) : QString::number(Value, 'g', Decimals);
    // Example: -0.004 with two decimals is written "-0.00". Without the sign and the zeros just
    // "." is left, so the sign goes. For "-0.01" a 1 remains and the sign stays.
    if (Fixed && s.startsWith(QLatin1Char('-')) && s.mid(1).remove(QLatin1Char('0')) == QStringLiteral("."))
        s.remove(0, 1);  // no "-0.00"
    // QString::number writes a point whatever the locale, so the separator from the settings is
    // put in last, after the test above that relies on the point.
    const QChar separator = QChar::fromLatin1(FormatSettings().DecimalSeparator);
    return s.replace(QLatin1Char('.'), separator);
}

// Comma and point both mean the decimal separator, and spaces are dropped: "1 234,5" is 1234.5 and
// "1,234" is 1.234. "1,234.5" ends up with two points and is refused.
std::optional<double> ParseFloat(const QString& Text) {
    QString s = Text.trimmed();
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A leading $ marks hexadecimal, so "$1F" is 31. Empty text and numbers beyond 64 bits give no
// value.
std::optional<int64_t> ParseInteger(const QString& Text) {
    const QString s = Text.trimmed();
    bool ok = false;
    const qlonglong v = s.startsWith(QLatin1Char('$')) ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// A value without a name is written as $ and eight hexadecimal digits, a form ParseColor reads
// back: 0x123456 becomes "$00123456".
QString ColorText(TColor Color) {
    for (const TNamedColor& c : kColors)
        if (c.Color == Color) return QString::fromLatin1(c.Name);
    return QStringLiteral("$%1").arg(static_cast<uint32_t>(Color), 8, 16, QLatin1Char('0')).toUpper();
}

// Names are tried first, in any case, then a decimal or $ number.
std::optional<TColor> ParseColor(const QString& Text) {
    const QString s = Text.trimmed();
    for (const TNamedColor& c : kColors)
        if (s.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) return c.Color;
    bool ok = false;
    qlonglong v = s.startsWith(QLatin1Char('$')) ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok);
    // The range covers 32 bits read as signed or unsigned, so -1 and $FFFFFFFF both pass and give
    // the same colour.
    if (!ok || v < INT32_MIN || v > UINT32_MAX) return std::nullopt;
    return static_cast<TColor>(static_cast<uint32_t>(v));
}

QStringList ColorNames() {
    QStringList names;
    for (const TNamedColor& c : kColors) names << QString::fromLatin1(c.Name);
    return names;
}

// Bit i stands for the element with ordinal i: with elements a, b, c the value 5 is shown as
// "[a,c]". Bits past the last element do not appear in the text.
QString SetText(int64_t Value, const TEnumInfo& Elements) {
    QStringList names;
    // Stops at 63 elements, since bit 63 is the sign of an int64_t; ParseSet keeps the same limit.
    for (int i = 0; i < Elements.Count() && i < 63; ++i)
        if (Value & (int64_t(1) << i)) names << AnsiToQString(Elements.Values[static_cast<size_t>(i)]);
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Reads what SetText writes, and also a bare list or a bare number. Empty text and "[]" give the
// empty set.
std::optional<int64_t> ParseSet(const QString& Text, const TEnumInfo& Elements) {
    QString s = Text.trimmed();
    if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
        // Within brackets the parts are always names. Without them a number is tried first, so "5"
        // sets bits 0 and 2.
        s = s.mid(1, s.size() - 2);
    } else if (std::optional<int64_t> v = ParseInteger(s)) {
        return *v;
    }
    int64_t value = 0;
    for (const QString& part : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int i = Elements.ValueOf(QStringToAnsi(part.trimmed()));
        // One unknown name refuses the whole text; a part of the set is never returned.
        if (i < 0 || i >= 63) return std::nullopt;
        value |= int64_t(1) << i;
    }
    return value;
}

namespace {
// How a language writes an empty event routine, and its main block where a
// program must have one.
struct TRoutineForm {
    const char* Language;
    std::vector<const char*> Routine;  // %s: the name
    // Empty for a language whose programs need no main block, which is how AddEventRoutine tells
    // the two groups apart.
    std::vector<const char*> MainBlock;
    const char* MainStart;  // the line a main block begins with, for scripts that do not parse
};
// The empty string that closes each Routine leaves a blank line between it and the text after it.
// AddEventRoutine drops that line when the routine ends the script.
const TRoutineForm kForms[] = {
    {"RiroreVazuru", {"procedure %s(Sender: TfrxComponent);", "begin", "", "end;", ""}, {"begin", "", "end."}, "begin"},
    {"R++Edizor", {"void %s(TfrxComponent Sender)", "{", "", "}", ""}, {"{", "", "}"}, "{"},
    {"ZezorAzudav", {"Sub %s(Sender)", "", "End Sub", ""}, {}, nullptr},
    {"JScript", {"function %s(Sender)", "{", "", "}", ""}, {}, nullptr},
};

// An unknown language gets the first entry, and AddEventRoutine then parses the script as that
// entry's language too.
const TRoutineForm& FormOf(const AnsiString& Language) {
    for (const TRoutineForm& f : kForms)
        if (SameText(Language, f.Language)) return f;
    return kForms[0];
}

bool IsRoutine(const TfsXMLItem& Item) {
    return SameText(Item.Name(), "procedure") || SameText(Item.Name(), "function");
}

// "line:col" as numbers from 1.
bool ParsePos(const AnsiString& Pos, int& Line, int& Col) {
    const size_t colon = Pos.find(':');
    if (colon == AnsiString::npos) return false;
    Line = std::atoi(Pos.substr(0, colon).c_str());
    Col = std::atoi(Pos.substr(colon + 1).c_str());
    return Line > 0;
}

// True for an empty string as well, since there is no character to find.
bool IsBlank(const AnsiString& s) { return s.find_first_not_of(" \t") == AnsiString::npos; }

}  // namespace

bool AddEventRoutine(TStringList& Script, const AnsiString& Language, const AnsiString& Name) {
    const TRoutineForm& form = FormOf(Language);
    const bool hasMain = !form.MainBlock.empty();
    std::vector<AnsiString> lines = Script.Lines();
    int line = 0, col = 1;  // where the main block begins; line 0: not found
    bool parsed = false;
    try {
        TfsScript script;
        script.Lines = Script.Text();
        script.SyntaxType = form.Language;
        TfsILParser parser(&script);
        if (parser.BuildIL()) {
            parsed = true;
            TfsXMLItem* root = parser.ILDocument().Root();
            // Languages without a main block of their own put the whole
            // program into one, routines among its statements.
            TfsXMLItem* scope = root;
            if (!hasMain)
                for (int i = 0; i < root->Count(); ++i)
                    if (SameText(root->Items(i)->Name(), "compoundstmt")) {
                        scope = root->Items(i);
                        break;
                    }
            // Only routines directly in this scope are compared, so one nested in another routine
            // does not count as present.
            for (int i = 0; i < scope->Count(); ++i) {
                TfsXMLItem* item = scope->Items(i);
                if (!IsRoutine(*item)) continue;
                for (int k = 0; k < item->Count(); ++k)
                    if (SameText(item->Items(k)->Name(), "name") && SameText(item->Items(k)->Prop("text"), Name))
                        return false;
            }
            if (hasMain) {
                // Searched from the end, so that the last block at the top level is taken as the
                // main one. An entry without a usable position leaves line at 0 and the search
                // goes on.
                for (int i = root->Count() - 1; i >= 0 && line == 0; --i)
                    if (SameText(root->Items(i)->Name(), "compoundstmt"))
                        ParsePos(root->Items(i)->Prop("pos"), line, col);
            } else {
                // Declarations and routines are passed over, so the new routine lands after them
                // and before the first statement that runs.
                for (int i = 0; i < scope->Count() && line == 0; ++i) {
                    TfsXMLItem* item = scope->Items(i);
                    const AnsiString& n = item->Name();
                    if (IsRoutine(*item) || SameText(n, "var") || SameText(n, "const") || SameText(n, "uses")) continue;
                    if (ParsePos(item->Prop("pos"), line, col)) col = 1;  // statements start their lines
                }
            }
        }
    } catch (const std::exception&) {
        // An unknown language or a grammar that cannot be read: the text
        // decides below.
    }
    if (!parsed) {
        // A declaring keyword must stand before the name, so a mere call does not match. The name
        // is escaped, because it becomes part of a pattern.
        const QRegularExpression declared(
            QStringLiteral("\\b(procedure|function|sub|void)\\s+%1\\s*[(;]")
                .arg(QRegularExpression::escape(AnsiToQString(Name))),
            QRegularExpression::CaseInsensitiveOption);
        if (declared.match(AnsiToQString(Script.Text())).hasMatch()) return false;
        if (form.MainStart)
            for (int i = static_cast<int>(lines.size()); i > 0 && line == 0; --i) {
                AnsiString t = lines[static_cast<size_t>(i - 1)];
                // On a blank line the search gives npos, so this erase removes everything. In the
                // next one npos + 1 wraps to 0, which does no harm to an empty string.
                t.erase(0, t.find_first_not_of(" \t"));
                t.erase(t.find_last_not_of(" \t") + 1);
                if (SameText(t, form.MainStart)) line = i, col = 1;
            }
    }
    // Also true for a script with no lines at all, so the branches below can count on at least one
    // line.
    const bool empty = std::all_of(lines.begin(), lines.end(), IsBlank);
    std::vector<AnsiString> routine;
    for (const char* l : form.Routine) routine.push_back(Format(l, {Name}));
    size_t at;
    if (empty) {
        lines.clear();
        at = 0;
        // A new script in a language that needs a main block gets one right away; otherwise the
        // routine alone would not be a whole program.
        if (hasMain) routine.insert(routine.end(), form.MainBlock.begin(), form.MainBlock.end());
    } else if (line > 0 && line <= static_cast<int>(lines.size())) {
        // The parser counts lines from 1, the vector from 0. A line outside the text is not used
        // and falls through to the branches below.
        at = static_cast<size_t>(line - 1);
        AnsiString& text = lines[at];
        // Columns count from 1 too. In "var i: Integer; begin" the block starts at column 17, so
        // cut is 16: the declaration stays, "begin" moves to a line of its own and the routine
        // goes between them. Mere indentation before the block causes no split.
        const size_t cut = std::min(text.size(), static_cast<size_t>(std::max(col, 1) - 1));
        if (cut > 0 && !IsBlank(text.substr(0, cut))) {
            // The main block begins after other text on its line.
            AnsiString rest = text.substr(cut);
            // text is a reference into lines, so it has to be shortened before the insert, which
            // may move the elements and leave it dangling.
            text.erase(cut);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), rest);
            ++at;
        }
    } else if (hasMain) {
        at = 0;  // no main block found: the routine goes first
    } else {
        at = lines.size();
        // Nothing was found to put the routine before, so it goes to the end. A blank line
        // separates it from the text above, unless one is there, and its own closing blank line is
        // dropped.
        if (!IsBlank(lines.back())) routine.insert(routine.begin(), AnsiString());
        routine.pop_back();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), routine.begin(), routine.end());
    // The caller's list is changed only here; until now the work was done on a copy.
    Script.Clear();
    for (const AnsiString& l : lines) Script.Add(l);
    return true;
}

QString FontText(const TGraphicFont& Font) {
    return AnsiToQString(Font.Name()) + QStringLiteral(", ") + QString::number(Font.Size());
}

// Font is written only after the dialog is confirmed; on cancel it keeps its values and the result
// is false.
bool ChooseFontDialog(QWidget* Parent, TGraphicFont& Font) {
    QFont initial(AnsiToQString(Font.Name()), Font.Size());
    initial.setBold(Font.Style() & fsBold);
    initial.setItalic(Font.Style() & fsItalic);
    initial.setUnderline(Font.Style() & fsUnderline);
    initial.setStrikeOut(Font.Style() & fsStrikeOut);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, Parent, QStringLiteral("Шрифт"));
    if (!ok) return false;
    Font.SetName(QStringToAnsi(chosen.family()));
    // pointSize is -1 for a font measured in pixels; the old size is kept then.
    if (chosen.pointSize() > 0) Font.SetSize(chosen.pointSize());
    TFontStyles style = 0;
    if (chosen.bold()) style |= fsBold;
    if (chosen.italic()) style |= fsItalic;
    if (chosen.underline()) style |= fsUnderline;
    if (chosen.strikeOut()) style |= fsStrikeOut;
    Font.SetStyle(style);
    return true;
}

bool ChooseColorDialog(QWidget* Parent, TColor& Color) {
    // A system colour such as clBtnFace is resolved to plain RGB to start the dialog. Confirming
    // therefore stores an RGB value, even if the shade was not changed.
    const uint32_t rgb = ColorToRGB(Color);
    const QColor chosen = QColorDialog::getColor(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)), Parent,
                                                 QStringLiteral("Цвет"));
    if (!chosen.isValid()) return false;
    // Packs red into the lowest byte, as in the table above: red 255, green 128, blue 0 gives
    // 0x0080FF.
    Color = static_cast<TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    return true;
}

// Text is both the initial content and the result, and is replaced only when the dialog is
// accepted.
bool EditTextDialog(QWidget* Parent, const QString& Caption, QString& Text) {
    QDialog dialog(Parent);
    dialog.setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(&dialog);
    edit->setPlainText(Text);
    // Without wrapping, each row on the screen is one real line of the text.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(520, 360);
    if (dialog.exec() != QDialog::Accepted) return false;
    Text = edit->toPlainText();
    return true;
}

}  // namespace frx_inspector

// --- the delegate ---

namespace {
using TRow = TfrxObjectInspector::TRow;

// A line or a combo box, and the button of a dialog where the kind has one.
class TEditorBox : public QWidget {
public:
    explicit TEditorBox(QWidget* Parent) : QWidget(Parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The box lies over the cell, so it fills its own background to keep the cell's text from
        // showing through.
        setAutoFillBackground(true);
    }
    // createEditor makes either Line or Combo, never both, and Button just for kinds with
    // HasDialog; the pointers that stay null tell the other methods which case they have.
    QLineEdit* Line = nullptr;
    QComboBox* Combo = nullptr;
    QToolButton* Button = nullptr;
};

// These kinds take their list from the inspector's Choices; the others are edited in a line.
bool UsesCombo(TfrxObjectInspector::TRowKind Kind) {
    using I = TfrxObjectInspector;
    return Kind == I::rkEnum || Kind == I::rkColor || Kind == I::rkReference || Kind == I::rkStyle ||
           Kind == I::rkDataSetName;
}

// A colour has both a combo box and the button. For an event the button creates the handler
// instead of opening a dialog here.
bool HasDialog(TfrxObjectInspector::TRowKind Kind) {
    using I = TfrxObjectInspector;
    return Kind == I::rkColor || Kind == I::rkFont || Kind == I::rkStrings || Kind == I::rkEvent;
}

// Only the dialog changes these; the line just shows the value.
bool DialogOnly(TfrxObjectInspector::TRowKind Kind) {
    using I = TfrxObjectInspector;
    return Kind == I::rkFont || Kind == I::rkStrings;
}

}  // namespace

TfrxInspectorDelegate::TfrxInspectorDelegate(TfrxObjectInspector& Inspector, QObject* Parent)
    : QStyledItemDelegate(Parent), FInspector(Inspector) {}

// A null result means that the cell has no text editor, as for booleans, set elements, objects and
// read-only rows.
QWidget* TfrxInspectorDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                             const QModelIndex& Index) const {
    const QString path = Index.data(TfrxObjectInspector::PathRole).toString();
    const TRow* row = FInspector.RowOf(path);
    if (!row || !row->Editable) return nullptr;
    if (row->Kind == TfrxObjectInspector::rkBoolean || row->Kind == TfrxObjectInspector::rkSetElement)
        return nullptr;
    if (row->Kind == TfrxObjectInspector::rkObject || row->Kind == TfrxObjectInspector::rkReadOnly) return nullptr;
    (void)Option;
    auto* box = new TEditorBox(Parent);
    // createEditor is const, but the delegate's commitData and closeEditor signals can be emitted
    // only through a non-const object.
    auto* self = const_cast<TfrxInspectorDelegate*>(this);
    if (UsesCombo(row->Kind)) {
        box->Combo = new QComboBox(box);
        box->Combo->addItems(FInspector.Choices(path));
        // Colours and data source names may be typed; the others are picked.
        const bool typed = row->Kind == TfrxObjectInspector::rkColor || row->Kind == TfrxObjectInspector::rkDataSetName;
        box->Combo->setEditable(typed);
        box->layout()->addWidget(box->Combo);
        // The view gives focus to the box; the proxy passes it on, so typing works at once.
        box->setFocusProxy(box->Combo);
        // activated comes from the user's choice and not from setCurrentIndex, so filling the
        // editor does not commit anything. The data must be committed before the editor is closed.
        QObject::connect(box->Combo, &QComboBox::activated, box, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
    } else {
        box->Line = new QLineEdit(box);
        box->Line->setFrame(false);
        box->Line->setReadOnly(DialogOnly(row->Kind));
        box->layout()->addWidget(box->Line);
        box->setFocusProxy(box->Line);
    }
    if (HasDialog(row->Kind)) {
        box->Button = new QToolButton(box);
        box->Button->setText(QStringLiteral("..."));
        // Clicking the button leaves the keyboard focus in the line or combo box.
        box->Button->setFocusPolicy(Qt::NoFocus);
        box->layout()->addWidget(box->Button);
        TfrxObjectInspector* inspector = &FInspector;
        const bool event = row->Kind == TfrxObjectInspector::rkEvent;
        // Captures the path and a flag rather than row, because a refresh may replace the rows
        // before the delayed call runs.
        QObject::connect(box->Button, &QToolButton::clicked, box, [self, box, inspector, path, event] {
            // The editor goes first: the dialog's change refreshes the rows.
            emit self->closeEditor(box);
            // Runs from the event loop, after the button's click has been dealt with. With the
            // inspector as context, the call is dropped if the inspector is gone by then.
            QTimer::singleShot(0, inspector, [inspector, path, event] {
                if (event) inspector->CreateEventHandler(path);
                else inspector->EditWithDialog(path);
            });
        });
    }
    return box;
}

// Text missing from the list, such as "$00123456" for a colour, goes into the edit field of a
// combo box that allows typing. In the others nothing is selected, which setModelData takes as no
// change.
void TfrxInspectorDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    auto* box = dynamic_cast<TEditorBox*>(Editor);
    if (!box) return QStyledItemDelegate::setEditorData(Editor, Index);
    const QString text = Index.data(Qt::DisplayRole).toString();
    if (box->Combo) {
        // MatchFixedString compares the whole text without regard to case.
        const int i = box->Combo->findText(text, Qt::MatchFixedString);
        if (i >= 0) box->Combo->setCurrentIndex(i);
        else if (box->Combo->isEditable()) box->Combo->setEditText(text);
        else box->Combo->setCurrentIndex(-1);
    } else if (box->Line) {
        box->Line->setText(text);
    }
}

// A read-only line is not written back: its text merely shows a value that the dialog changes.
void TfrxInspectorDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
    auto* box = dynamic_cast<TEditorBox*>(Editor);
    if (!box) return QStyledItemDelegate::setModelData(Editor, Model, Index);
    if (box->Combo) {
        if (box->Combo->currentIndex() < 0 && !box->Combo->isEditable()) return;
        Model->setData(Index, box->Combo->currentText(), Qt::EditRole);
    } else if (box->Line && !box->Line->isReadOnly()) {
        Model->setData(Index, box->Line->text(), Qt::EditRole);
    }
}

void TfrxInspectorDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                                 const QModelIndex&) const {
    // Takes the whole cell, where the base class would use the part of it meant for the text.
    Editor->setGeometry(Option.rect);
}

void TfrxInspectorNameDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                      const QModelIndex& Index) const {
    QStyleOptionViewItem opt = Option;
    initStyleOption(&opt, Index);
    const QWidget* widget = Option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The whole cell's background first: the text moves right of it.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, Painter, widget);
    const int depth = Index.data(TfrxObjectInspector::DepthRole).toInt();
    const int group = Index.data(TfrxObjectInspector::GroupRole).toInt();
    // The branch mark has its own square of kIndent width to the left of the name; at depth 2 it
    // starts 2 * kIndent from the cell's edge.
    QRect branch(opt.rect.left() + depth * kIndent, opt.rect.top(), kIndent, opt.rect.height());
    // 0 means no mark, 2 an open group, and another value a closed one.
    if (group) {
        QStyleOption mark;
        mark.rect = branch;
        mark.palette = opt.palette;
        mark.state = QStyle::State_Children | QStyle::State_Enabled;
        if (group == 2) mark.state |= QStyle::State_Open;
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &mark, Painter, widget);
    }
    // QRect::right() is the last column inside the rectangle, so the text starts one further on.
    opt.rect.setLeft(branch.right() + 1);
    // The background is already painted over the full width. Brush, selection and hover are
    // removed so that the item does not paint a second one over the narrower part.
    opt.backgroundBrush = Qt::NoBrush;
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_MouseOver;
    // Asks Option, since the flag was just taken out of opt. The highlighted text colour has to be
    // set by hand, as the style no longer sees a selected item.
    if (Option.state & QStyle::State_Selected)
        opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
}
