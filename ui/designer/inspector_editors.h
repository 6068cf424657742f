// What the object inspector's editors share: the texts values are shown
// and typed in (units, colours, sets, fonts), the delegate that puts an
// editor of the property's kind into a value cell, and the dialogs the
// inspector asks through replaceable hooks.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>

#include "platform/color.h"
#include "platform/strings.h"

struct TEnumInfo;
class TGraphicFont;
class TStringList;
class TfrxObjectInspector;

// The units geometry (Left, Top, Width, Height) is shown and typed in.
enum TfrxInspectorUnits { iuCentimeters, iuInches, iuPixels };
// What a new inspector starts with: centimetres, then the user's last choice.
extern TfrxInspectorUnits frxInspectorUnits;

namespace frx_inspector {

// Report pixels in a unit and back.
double PixelsToUnits(double Pixels, TfrxInspectorUnits Units);
double UnitsToPixels(double Value, TfrxInspectorUnits Units);
QString UnitsCaption(TfrxInspectorUnits Units);

// A number with the program's decimal separator, at most Decimals places
// (trailing zeros kept for fixed units, as designers show them).
QString FloatText(double Value, int Decimals, bool Fixed);
// Either separator; none for text that is no number.
std::optional<double> ParseFloat(const QString& Text);
std::optional<int64_t> ParseInteger(const QString& Text);

// Colours by their names in the platform's table, others as "$00BBGGRR".
QString ColorText(TColor Color);
// A name, "$hex" or a decimal number.
std::optional<TColor> ParseColor(const QString& Text);
// The names of the table, in its order.
QStringList ColorNames();

// "[fsBold,fsItalic]"
QString SetText(int64_t Value, const TEnumInfo& Elements);
// The bracketed list (brackets optional) or a number; none when a name is
// not an element.
std::optional<int64_t> ParseSet(const QString& Text, const TEnumInfo& Elements);

// "Arial, 10"
QString FontText(const TGraphicFont& Font);

// Adds an empty routine Name(Sender) in the script's language before its
// main block (a script with none gets one where the language needs it);
// false, and nothing added, when the script has a routine of that name.
bool AddEventRoutine(TStringList& Script, const AnsiString& Language, const AnsiString& Name);

// The default dialogs behind the inspector's hooks.
bool ChooseFontDialog(QWidget* Parent, TGraphicFont& Font);
bool ChooseColorDialog(QWidget* Parent, TColor& Color);
bool EditTextDialog(QWidget* Parent, const QString& Caption, QString& Text);

}  // namespace frx_inspector

// Puts the editor of a row's kind into its value cell: a line, a combo box
// of names, and a button for the kinds with a dialog.
class TfrxInspectorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TfrxInspectorDelegate(TfrxObjectInspector& Inspector, QObject* Parent);
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override;

private:
    TfrxObjectInspector& FInspector;
};

// The name cell: indented by the row's depth, with the branch mark of a
// group that opens.
class TfrxInspectorNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kIndent = 14;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
