/*
 * Lists the properties of the selected report objects in a two-column table and writes edits back
 * to the whole selection. Refresh walks the runtime type information into FRows, whose entry i
 * belongs to table row i + 1, below the fixed units row. Rows are found again by dotted path, so
 * the path is the key shared by the table items, the expanded groups and the lookup of targets.
 * Typed text goes through SetValue and ApplyToAll to Apply, which parses it for one holder at a
 * time; if one refuses, the holders already changed are put back. Finished and refused edits end
 * in a queued refresh, and FFilling keeps the table's own filling from being taken for edits.
 */
#include "ui/designer/object_inspector.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>

#include "app/ansi_qstring.h"
#include "platform/graphics/graphic_font.h"
#include "platform/rtti.h"
#include "platform/string_list.h"
#include "platform/wide_strings.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_report.h"
#include "ui/designer/designer_window.h"

namespace fi = frx_inspector;

namespace {
// Text that is no value of the property: said in the status bar, since it
// is only a typing slip.
class ETypedValue : public Exception {
public:
    using Exception::Exception;
};

// ApplyToAll catches this exception type apart from the others and reports it in the status bar,
// while other exceptions go to the designer's ShowError. Throw through here only for text that
// does not parse as a value of the property.
[[noreturn]] void Refuse(const char* Message, const std::string& Typed, const std::string& Name = {}) {
    throw ETypedValue(Format(Message, {Typed, Name}));
}

// Object levels that are listed, counted from the selection: depths 0, 1 and 2. This also ends the
// recursion of AddRows when objects refer to one another. An object property at depth 2 still gets
// its own row but no children, while the elements of a set there appear at depth 3.
constexpr int kMaxDepth = 3;
const char* const kCantRename = "Нельзя переименовать объект, унаследованный из родительского отчета";

// KindOf asks this only at depth 0, so a nested property that happens to be called Width stays a
// plain number and is not converted between units.
bool IsGeometry(const AnsiString& Name) {
    return Name == "Left" || Name == "Top" || Name == "Width" || Name == "Height";
}

// The length test comes first because size() is unsigned: for a name shorter than five characters
// the subtraction would wrap round. The bare name "Color" passes too.
bool EndsWithColor(const AnsiString& Name) {
    return Name.size() >= 5 && SameText(std::string_view(Name).substr(Name.size() - 5), "Color");
}

// Handler names are stored in ordinary string properties, so only the spelling sets them apart:
// "On" and then a capital letter. "OnClick" passes; "On" and "Only" do not.
bool IsEventName(const AnsiString& Name) {
    return Name.size() > 2 && Name[0] == 'O' && Name[1] == 'n' && Name[2] >= 'A' && Name[2] <= 'Z';
}

// Decides how a property is shown, parsed and edited: TextOf, Apply, Choices and EditWithDialog
// all switch on the result. The property's type decides first; the name only refines integers,
// floats and strings. A new kind therefore needs a case here and in those methods.
TfrxObjectInspector::TRowKind KindOf(const TPropInfo& Prop, int Depth) {
    using I = TfrxObjectInspector;
    const AnsiString& name = Prop.Name();
    switch (Prop.Kind()) {
        case TPropKind::pkInteger: return EndsWithColor(name) ? I::rkColor : I::rkInteger;
        case TPropKind::pkInt64: return I::rkInteger;
        case TPropKind::pkChar: return I::rkChar;
        case TPropKind::pkEnumeration:
            // Bool is described as an enumeration as well, so it has to be recognised before the
            // general case, or it would get a list of names instead of a check box.
            if (Prop.EnumType() == &EnumInfoFor<bool>()) return I::rkBoolean;
            // An enumeration without named values is edited as a number. The rkEnum and rkSet code
            // uses EnumType() without a null test and relies on this choice.
            return Prop.EnumType() && Prop.EnumType()->Count() > 0 ? I::rkEnum : I::rkInteger;
        case TPropKind::pkSet: return Prop.EnumType() ? I::rkSet : I::rkInteger;
        case TPropKind::pkFloat: return Depth == 0 && IsGeometry(name) ? I::rkGeometry : I::rkFloat;
        case TPropKind::pkString:
            if (IsEventName(name)) return I::rkEvent;
            if (Depth == 0 && name == "Style") return I::rkStyle;
            if (Depth == 0 && name == "DataSetName") return I::rkDataSetName;
            return I::rkString;
        case TPropKind::pkWString: return I::rkWideString;
        case TPropKind::pkVariant: return I::rkVariant;
        case TPropKind::pkClass:
            // Compared by exact class: a property declared with a class derived from TGraphicFont
            // becomes rkObject, whose own row cannot be edited.
            return Prop.PropClass() == &ClassInfoFor<TGraphicFont>() ? I::rkFont : I::rkObject;
        case TPropKind::pkComponent: return I::rkReference;
        case TPropKind::pkStrings:
        case TPropKind::pkWideStrings: return I::rkStrings;
        case TPropKind::pkMethod: break;
    }
    return I::rkReadOnly;
}

// The property of that name on this holder (classes redeclare their own).
const TPropInfo* PropOf(TObject& Holder, const TPropInfo& Like) {
    const TClassInfo* c = ClassInfoOf(Holder);
    const TPropInfo* p = c ? c->FindProperty(Like.Name()) : nullptr;
    // A property of the same name but another kind counts as absent. A row keeps the TPropInfo of
    // the first selected object, and its kind decides which getter and setter are used on the
    // other holders too.
    return p && p->Kind() == Like.Kind() && p->CanRead() ? p : nullptr;
}

// A string list's text with plain line feeds, no final break.
QString ListText(const TPropInfo& Prop, TObject& Holder) {
    QString text;
    if (Prop.Kind() == TPropKind::pkWideStrings) {
        if (TWideStrings* w = Prop.GetWideStrings(Holder)) text = QString::fromStdU16String(w->Text());
    } else if (TStringList* l = Prop.GetStrings(Holder)) {
        text = AnsiToQString(l->Text());
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only one break is dropped, so an intended blank last line survives: "a\r\nb\r\n" becomes
    // "a\nb", and "a\n\n" becomes "a\n". A missing list gives empty text.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

}  // namespace

// Sets up the table, the units row and the default dialogs. No property rows are made here; they
// come with the first Refresh.
TfrxObjectInspector::TfrxObjectInspector(TfrxDesignerWindow& Designer, QWidget* Parent)
    : QTableWidget(0, 2, Parent), FDesigner(Designer), FUnits(frxInspectorUnits) {
    setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->resizeSection(0, 150);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setItemDelegateForColumn(0, new TfrxInspectorNameDelegate(this));
    setItemDelegateForColumn(1, new TfrxInspectorDelegate(*this, this));

    // The first row chooses the units of the geometry.
    setRowCount(1);
    auto* caption = new QTableWidgetItem(QStringLiteral("Единицы"));
    caption->setFlags(Qt::ItemIsEnabled);
    setItem(0, 0, caption);
    auto* holder = new QTableWidgetItem();
    holder->setFlags(Qt::ItemIsEnabled);
    setItem(0, 1, holder);
    FUnitsBox = new QComboBox(this);
    for (TfrxInspectorUnits u : {iuCentimeters, iuInches, iuPixels}) FUnitsBox->addItem(fi::UnitsCaption(u), int(u));
    // Set before the signal is connected, so the initial choice does not run SetUnits and rebuild
    // the table during construction.
    FUnitsBox->setCurrentIndex(FUnitsBox->findData(int(FUnits)));
    setCellWidget(0, 1, FUnitsBox);
    connect(FUnitsBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetUnits(static_cast<TfrxInspectorUnits>(FUnitsBox->itemData(i).toInt())); });

    // EditWithDialog reaches the dialogs only through these members and treats an empty one like a
    // cancelled dialog. Each receives the current value by reference, changes it in place and
    // returns false to leave the property alone.
    ChooseFont = [this](TGraphicFont& Font) { return fi::ChooseFontDialog(this, Font); };
    ChooseColor = [this](TColor& Color) { return fi::ChooseColorDialog(this, Color); };
    EditText = [this](const QString& Caption, QString& Text) { return fi::EditTextDialog(this, Caption, Text); };

    // Connected after the units row has been built, so making those items does not call Changed.
    connect(this, &QTableWidget::itemChanged, this, &TfrxObjectInspector::Changed);
    // Whatever changed the report (the mouse, a command, undo), the rows
    // show it once the change is done.
    connect(&Designer, &TfrxDesignerWindow::ReportChanged, this, &TfrxObjectInspector::ScheduleRefresh);
}

// Changes only how geometry is shown and typed; the objects keep their pixels. The choice also
// goes into the global frxInspectorUnits, from which the constructor takes its starting value, so
// the next inspector opens with the same units.
void TfrxObjectInspector::SetUnits(TfrxInspectorUnits Value) {
    FUnits = Value;
    frxInspectorUnits = Value;
    {
        // When the units are set from code, moving the box would emit currentIndexChanged and call
        // SetUnits a second time.
        const QSignalBlocker block(FUnitsBox);
        FUnitsBox->setCurrentIndex(FUnitsBox->findData(int(Value)));
    }
    Refresh();
}

// Joins a burst of changes into one rebuild, run later from the event loop. The delay matters:
// Changed ends up here while the table is still delivering a signal about an item, and Refresh
// destroys the items.
void TfrxObjectInspector::ScheduleRefresh() {
    if (FRefreshPending) return;
    FRefreshPending = true;
    QMetaObject::invokeMethod(
        this, [this] {
            // A direct Refresh in the meantime has cleared the flag, and then this queued call has
            // nothing left to do.
            if (FRefreshPending) Refresh();
        },
        Qt::QueuedConnection);
}

// --- rows ---

void TfrxObjectInspector::Refresh() {
    // Rebuilds all property rows from the current selection. What the user sees as position is
    // saved first and put back at the end: the current row by its path, since row numbers shift
    // with the selection, and the scroll offset. The units row carries no path and is left out.
    FRefreshPending = false;
    const QString current = currentRow() > 0 ? item(currentRow(), 0)->data(PathRole).toString() : QString();
    const int scroll = verticalScrollBar()->value();
    // Creating and filling items emits itemChanged, which Changed would otherwise write back into
    // the report as if it had been typed.
    FFilling = true;
    // Cuts back to the units row instead of clearing the table, which would take the units box
    // with it.
    setRowCount(1);
    FRows.clear();
    std::vector<TObject*> holders;
    // Starts true and is and-ed over the selection, so the rows are locked only if every selected
    // object has rfDontModify. In a mixed selection they stay editable, and ApplyToAll passes over
    // the locked objects.
    bool locked = true;
    for (TfrxComponent* c : FDesigner.Selection()) {
        holders.push_back(c);
        locked = locked && c->HasRestriction(rfDontModify);
    }
    if (!holders.empty()) AddRows(holders, QString(), 0, locked);
    UpdateHidden();
    // The extra 1 skips the units row. NoUpdate moves the current cell without changing the
    // selection. If the path is no longer listed, no row is made current here.
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Path == current) setCurrentCell(static_cast<int>(i) + 1, 1, QItemSelectionModel::NoUpdate);
    // Comes after setCurrentCell, which may itself scroll the table to bring the cell into view.
    verticalScrollBar()->setValue(scroll);
    FFilling = false;
}

// Adds one row for each property that all holders share, then goes down into nested objects and
// sets. Holders must be non-empty and free of null pointers. The property list comes from the
// first holder, and the others can only take entries out of it.
void TfrxObjectInspector::AddRows(const std::vector<TObject*>& Holders, const QString& Prefix, int Depth, bool Locked) {
    const TClassInfo* cls = ClassInfoOf(*Holders.front());
    if (!cls) return;
    std::vector<const TPropInfo*> props;
    for (const TPropInfo* p : cls->Properties())
        if (p->CanRead() && p->Kind() != TPropKind::pkMethod) props.push_back(p);
    // Sorted by name without regard to case; the stable sort keeps the class's own order for names
    // that compare equal.
    std::stable_sort(props.begin(), props.end(), [](const TPropInfo* a, const TPropInfo* b) {
        return AnsiToQString(a->Name()).compare(AnsiToQString(b->Name()), Qt::CaseInsensitive) < 0;
    });
    const bool several = Holders.size() > 1;
    // One inherited object in the selection is enough to make the Name row read-only.
    bool inherited = false;
    for (TObject* h : Holders)
        if (TfrxComponent* c = TfrxComponent::Cast(h)) inherited = inherited || c->IsInherited();

    for (const TPropInfo* p : props) {
        const QString name = AnsiToQString(p->Name());
        // One name cannot go to several objects.
        if (Depth == 0 && several && name == QLatin1String("Name")) continue;
        if (!std::all_of(Holders.begin(), Holders.end(), [&](TObject* h) { return PropOf(*h, *p) != nullptr; }))
            continue;
        TRow row;
        // The path names every step from the selected object down: a property Size inside Font
        // gets "Font.Size". Targets splits it again at the dots.
        row.Path = Prefix.isEmpty() ? name : Prefix + QLatin1Char('.') + name;
        row.Prop = p;
        row.Depth = Depth;
        row.Kind = KindOf(*p, Depth);
        // The Restrictions row, and with it its element rows, stays editable on a locked object;
        // otherwise the lock could not be removed here.
        const bool unlocked = !Locked || (Depth == 0 && name == QLatin1String("Restrictions"));
        // String lists and fonts are changed inside the object the getter returns, so they need no
        // setter. An object row shows only a class name and has nothing to edit; its children have
        // rows of their own. The remaining kinds need a writable property.
        switch (row.Kind) {
            case rkStrings:
            case rkFont: row.Editable = unlocked; break;
            case rkObject:
            case rkReadOnly: row.Editable = false; break;
            default: row.Editable = unlocked && p->CanWrite(); break;
        }
        if (Depth == 0 && name == QLatin1String("Name") && inherited) row.Editable = false;

        QString text;
        bool first = true, agree = true;
        for (TObject* h : Holders) {
            QString t;
            // A getter that throws costs only its own row, which stays empty and read-only, and
            // the rest of the table is still built.
            try {
                t = TextOf(row, *h);
            } catch (const std::exception&) {
                row.Editable = false;
            }
            if (first) text = t;
            else if (t != text) agree = false;
            first = false;
        }
        // Values that differ between the selected objects show as an empty cell, so one object's
        // value is not taken for everyone's.
        if (!agree) text.clear();

        Qt::CheckState check = Qt::Unchecked;
        if (row.Kind == rkBoolean) {
            // TextOf gives exactly "True" or "False" for booleans, and the check state is read
            // from that text. Objects that disagree give a partly checked box.
            check = agree ? (text == QLatin1String("True") ? Qt::Checked : Qt::Unchecked) : Qt::PartiallyChecked;
            text.clear();
        }

        std::vector<TObject*> nested;
        if (row.Kind == rkObject || row.Kind == rkFont) {
            for (TObject* h : Holders) {
                TObject* o = PropOf(*h, *p)->GetObject(*h);
                // Stopping here leaves nested shorter than Holders, and the size test below then
                // discards it: children appear only if every selected object has this nested
                // object.
                if (!o) break;
                nested.push_back(o);
            }
            // The size test also protects front(): Holders is never empty, so equal sizes mean
            // that nested has a first element.
            if (nested.size() != Holders.size() || Depth + 1 >= kMaxDepth || !ClassInfoOf(*nested.front()))
                nested.clear();
            row.Group = !nested.empty();
        }
        row.Group = row.Group || row.Kind == rkSet;
        AddRow(row, name, text, check);

        // Children are added right after their parent and even while the group is closed.
        // UpdateHidden decides afterwards what is visible, so opening a group needs no rebuild.
        if (!nested.empty()) AddRows(nested, row.Path, Depth + 1, Locked);
        if (row.Kind == rkSet) {
            const TEnumInfo& elements = *p->EnumType();
            // Each element is one bit of a signed 64-bit ordinal. Stopping at 63 elements makes
            // bit 62 the highest one used and leaves the sign bit alone.
            for (int e = 0; e < elements.Count() && e < 63; ++e) {
                TRow er;
                er.Path = row.Path + QLatin1Char('.') + AnsiToQString(elements.Values[static_cast<size_t>(e)]);
                er.Kind = rkSetElement;
                er.Prop = p;
                er.Element = e;
                er.Depth = Depth + 1;
                er.Editable = row.Editable;
                int on = 0;
                for (TObject* h : Holders) {
                    try {
                        // Counts the holders that have this element. With two holders holding 5
                        // (binary 101) and 4 (binary 100), element 0 counts 1 and is partly
                        // checked, element 1 counts 0 and is unchecked, and element 2 counts 2 and
                        // is checked.
                        on += (PropOf(*h, *p)->GetOrd(*h) >> e) & 1;
                    } catch (const std::exception&) {
                        er.Editable = false;
                    }
                }
                const Qt::CheckState state = on == 0 ? Qt::Unchecked
                                             : on == static_cast<int>(Holders.size()) ? Qt::Checked
                                                                                      : Qt::PartiallyChecked;
                AddRow(er, AnsiToQString(elements.Values[static_cast<size_t>(e)]), QString(), state);
            }
        }
    }
}

// The entry in FRows and the table row must be added together and at the end, because the rest of
// the code finds one from the other by adding or subtracting 1.
void TfrxObjectInspector::AddRow(const TRow& Row, const QString& Caption, const QString& Text, Qt::CheckState Check) {
    FRows.push_back(Row);
    const int r = rowCount();
    insertRow(r);
    auto* name = new QTableWidgetItem(Caption);
    name->setData(PathRole, Row.Path);
    name->setData(DepthRole, Row.Depth);
    // 0 marks a row without children, 1 a closed group and 2 an open one; SetExpanded updates the
    // same value.
    name->setData(GroupRole, Row.Group ? (IsExpanded(Row.Path) ? 2 : 1) : 0);
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (Row.Kind == rkEvent) name->setToolTip(QStringLiteral("Двойной щелчок: новый обработчик в сценарии"));
    setItem(r, 0, name);
    auto* value = new QTableWidgetItem(Text);
    value->setData(PathRole, Row.Path);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool checkable = Row.Kind == rkBoolean || Row.Kind == rkSetElement;
    // Check box rows get the checkable flag instead of the editable one, so no text editor opens
    // over them. Without either flag the row can still be selected and shows its state.
    if (Row.Editable) flags |= checkable ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    value->setFlags(flags);
    if (checkable) value->setCheckState(Check);
    if (!Row.Editable) value->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    setItem(r, 1, value);
}

// A row is visible only if every group above it is open. For "A.B.C" the loop looks up "A" and
// then "A.B"; the row's own path is not asked. A top-level path has a single part, so the loop
// does not run and the row stays visible.
void TfrxObjectInspector::UpdateHidden() {
    for (size_t i = 0; i < FRows.size(); ++i) {
        const QStringList parts = FRows[i].Path.split(QLatin1Char('.'));
        bool hidden = false;
        QString prefix;
        for (int k = 0; k + 1 < parts.size() && !hidden; ++k) {
            prefix += (k ? QStringLiteral(".") : QString()) + parts[k];
            hidden = !FExpanded.contains(prefix);
        }
        setRowHidden(static_cast<int>(i) + 1, hidden);
    }
}

// The path is remembered even when no such row is listed at the moment. Refresh does not clear
// FExpanded, so a group opened for one object is open for the next one that has it.
void TfrxObjectInspector::SetExpanded(const QString& Path, bool Value) {
    if (Value) FExpanded.insert(Path);
    else FExpanded.remove(Path);
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].Path != Path || !FRows[i].Group) continue;
        // setData emits itemChanged. The former value is put back rather than false, so that a
        // call during a refresh does not end the protection early.
        const bool filling = FFilling;
        FFilling = true;
        item(static_cast<int>(i) + 1, 0)->setData(GroupRole, Value ? 2 : 1);
        FFilling = filling;
    }
    UpdateHidden();
}

// The pointer goes into FRows and is valid only until the next Refresh. Callers that change the
// report or open a dialog copy the row first.
const TfrxObjectInspector::TRow* TfrxObjectInspector::RowOf(const QString& Path) const {
    for (const TRow& r : FRows)
        if (r.Path == Path) return &r;
    return nullptr;
}

QTableWidgetItem* TfrxObjectInspector::ValueItem(const QString& Path) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Path == Path) return item(static_cast<int>(i) + 1, 1);
    return nullptr;
}

// --- values ---

QString TfrxObjectInspector::TextOf(const TRow& Row, TObject& Holder) const {
    // Looked up again on this holder, because Row.Prop belongs to the class of the first selected
    // object.
    const TPropInfo* p = PropOf(Holder, *Row.Prop);
    if (!p) return QString();
    switch (Row.Kind) {
        case rkInteger: return QString::number(p->GetOrd(Holder));
        case rkChar: {
            const int64_t c = p->GetOrd(Holder);
            // Character 0 is shown as empty text, and Apply turns empty text back into 0.
            return c ? AnsiToQString(AnsiString(1, static_cast<char>(c))) : QString();
        }
        case rkEnum: {
            const int64_t v = p->GetOrd(Holder);
            // A value that has no name in the enumeration is shown as its number.
            const AnsiString& n = p->EnumType()->NameOf(v);
            return n.empty() ? QString::number(v) : AnsiToQString(n);
        }
        case rkBoolean: return p->GetOrd(Holder) ? QStringLiteral("True") : QStringLiteral("False");
        case rkSet: return fi::SetText(p->GetOrd(Holder), *p->EnumType());
        case rkSetElement:
            return (p->GetOrd(Holder) >> Row.Element) & 1 ? QStringLiteral("True") : QStringLiteral("False");
        case rkColor: return fi::ColorText(static_cast<TColor>(p->GetOrd(Holder)));
        case rkFloat: return fi::FloatText(p->GetFloat(Holder), 12, false);
        case rkGeometry: {
            // Geometry is held in pixels and converted only for display; Apply makes the reverse
            // conversion with the same FUnits.
            const double v = fi::PixelsToUnits(p->GetFloat(Holder), FUnits);
            return FUnits == iuPixels ? fi::FloatText(v, 12, false) : fi::FloatText(v, 2, true);
        }
        case rkString:
        case rkStyle:
        case rkDataSetName:
        case rkEvent: return AnsiToQString(p->GetStr(Holder));
        case rkWideString: return QString::fromStdU16String(p->GetWideStr(Holder));
        case rkVariant: return AnsiToQString(VarToStr(p->GetVariant(Holder)));
        case rkFont: {
            auto* font = dynamic_cast<TGraphicFont*>(p->GetObject(Holder));
            return font ? fi::FontText(*font) : QString();
        }
        case rkObject: {
            TObject* o = p->GetObject(Holder);
            return o ? QStringLiteral("(%1)").arg(AnsiToQString(ClassNameOf(*o))) : QString();
        }
        case rkStrings: {
            const QString text = ListText(*p, Holder);
            const qsizetype br = text.indexOf(QLatin1Char('\n'));
            // The cell has room for the first line only: "a\nb" shows as "a ...". The dialog gets
            // the full text from ListText, not from the cell.
            return br < 0 ? text : text.left(br) + QStringLiteral(" ...");
        }
        case rkReference: {
            if (auto* ref = dynamic_cast<TComponent*>(p->GetObject(Holder))) return AnsiToQString(ref->Name());
            // With no object set, the holder may still keep the name of a reference that could not
            // be resolved. Showing that name tells it apart from a reference that is really empty.
            if (auto* kept = dynamic_cast<TfrxKeptReferences*>(&Holder))
                if (const AnsiString* n = kept->KeptReference(p->Name())) return AnsiToQString(*n);
            return QString();
        }
        case rkReadOnly: break;
    }
    return QString();
}

// Finds, for each selected object, the object that directly holds the row's property. For
// "Font.Size" the loop follows "Font" and stops before "Size", which is the property itself; a
// path without dots gives the selected object. Objects on which a step is missing or null are left
// out, so the result can be shorter than the selection, or empty.
std::vector<TfrxObjectInspector::TTarget> TfrxObjectInspector::Targets(const TRow& Row) const {
    QStringList parts = Row.Path.split(QLatin1Char('.'));
    // The last part of an element's path is the element's name, not a property, so it goes before
    // the walk.
    if (Row.Kind == rkSetElement) parts.removeLast();
    std::vector<TTarget> out;
    for (TfrxComponent* root : FDesigner.Selection()) {
        TObject* cur = root;
        for (int i = 0; cur && i + 1 < parts.size(); ++i) {
            const TClassInfo* c = ClassInfoOf(*cur);
            const TPropInfo* p = c ? c->FindProperty(QStringToAnsi(parts[i])) : nullptr;
            cur = p && p->Kind() == TPropKind::pkClass ? p->GetObject(*cur) : nullptr;
        }
        if (cur && PropOf(*cur, *Row.Prop)) out.push_back({root, cur});
    }
    return out;
}

// Collects the objects a reference of this class may point to. Both Choices and Apply use it, so a
// name offered in the list is also one that Apply can find.
std::vector<TObject*> TfrxObjectInspector::Candidates(const TClassInfo* Class) const {
    std::vector<TObject*> out;
    auto add = [&](TObject* o) {
        // The sources can overlap, and a data set may be missing from its item; nulls, objects of
        // another class and repeats are dropped here.
        if (o && IsA(*o, Class) && std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    };
    TfrxReport& report = FDesigner.Report();
    for (TfrxComponent* c : report.AllObjects()) add(c);
    if (Class && Class->InheritsFrom(&ClassInfoFor<TfrxDataSet>())) {
        for (const auto& item : report.Datasets()) add(item->DataSet());
        for (TfrxDataSet* d : frxDesignerDataSets(&report)) add(d);
    }
    return out;
}

// The values offered for a row. An unknown path, or a kind without a fixed set of values, gives an
// empty list.
QStringList TfrxObjectInspector::Choices(const QString& Path) const {
    const TRow* row = RowOf(Path);
    QStringList out;
    if (!row) return out;
    switch (row->Kind) {
        case rkEnum:
            for (const AnsiString& v : row->Prop->EnumType()->Values) out << AnsiToQString(v);
            break;
        case rkBoolean: out << QStringLiteral("False") << QStringLiteral("True"); break;
        case rkColor: out = fi::ColorNames(); break;
        case rkReference:
            for (TObject* o : Candidates(row->Prop->PropClass()))
                if (auto* c = dynamic_cast<TComponent*>(o); c && !c->Name().empty()) out << AnsiToQString(c->Name());
            out.sort(Qt::CaseInsensitive);
            // The empty entry stands for no reference, since Apply sets null for blank text. It is
            // added after sorting so that it stays on top.
            out.prepend(QString());
            break;
        case rkStyle:
            for (const AnsiString& s : FDesigner.Report().Styles()->GetList()) out << AnsiToQString(s);
            out.prepend(QString());
            break;
        case rkDataSetName:
            for (const auto& item : FDesigner.Report().Datasets())
                if (!item->DataSetName().empty()) out << AnsiToQString(item->DataSetName());
            out.removeDuplicates();
            out.prepend(QString());
            break;
        default: break;
    }
    return out;
}

// Parses the text for the row's kind and sets it on one holder. Bad text throws before a setter is
// called, and ApplyToAll takes care of the holders already changed. Root is the selected object
// above Holder and is needed only for renaming.
void TfrxObjectInspector::Apply(const TRow& Row, TfrxComponent& Root, TObject& Holder, const QString& Text) {
    const TPropInfo* p = PropOf(Holder, *Row.Prop);
    if (!p) return;
    const std::string name = AnsiToUtf8(p->Name());
    const std::string typed = Text.trimmed().toStdString();
    auto refuse = [&](const char* Message) { Refuse(Message, typed); };
    auto invalid = [&]() { Refuse(msg::InvalidPropertyValue, typed, name); };
    switch (Row.Kind) {
        case rkInteger: {
            const std::optional<int64_t> v = fi::ParseInteger(Text);
            if (!v) refuse(msg::InvalidInteger);
            p->SetOrd(Holder, *v);
            break;
        }
        case rkChar: {
            const AnsiString s = QStringToAnsi(Text);
            if (s.size() > 1) invalid();
            // Without the cast to unsigned char a character above 127 could be sign-extended: byte
            // 0xC0 has to give 192, not -64.
            p->SetOrd(Holder, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
            break;
        }
        case rkEnum: {
            int v = p->EnumType()->ValueOf(QStringToAnsi(Text.trimmed()));
            // Names are tried first, then a number as an index. With three values "2" is accepted
            // and "3" is refused.
            if (v < 0) {
                const std::optional<int64_t> n = fi::ParseInteger(Text);
                if (!n || *n < 0 || *n >= p->EnumType()->Count()) invalid();
                v = static_cast<int>(*n);
            }
            p->SetOrd(Holder, v);
            break;
        }
        case rkBoolean: {
            const QString t = Text.trimmed();
            const bool on = t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
            const bool off = t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0");
            if (!on && !off) invalid();
            p->SetOrd(Holder, on ? 1 : 0);
            break;
        }
        case rkSet: {
            const std::optional<int64_t> v = fi::ParseSet(Text, *p->EnumType());
            if (!v) invalid();
            p->SetOrd(Holder, *v);
            break;
        }
        case rkSetElement: {
            const int64_t bit = int64_t(1) << Row.Element;
            const int64_t cur = p->GetOrd(Holder);
            const bool on = Text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            // Only this element's bit changes, so objects that differ in other elements keep their
            // differences. Element 1 is bit value 2: switching it on turns 5 into 7, and switching
            // it off turns 7 back into 5.
            p->SetOrd(Holder, on ? cur | bit : cur & ~bit);
            break;
        }
        case rkColor: {
            const std::optional<TColor> v = fi::ParseColor(Text);
            if (!v) invalid();
            p->SetOrd(Holder, *v);
            break;
        }
        case rkFloat:
        case rkGeometry: {
            const std::optional<double> v = fi::ParseFloat(Text);
            if (!v) refuse(msg::InvalidFloat);
            p->SetFloat(Holder, Row.Kind == rkGeometry ? fi::UnitsToPixels(*v, FUnits) : *v);
            break;
        }
        case rkString:
            // A selected object's own name has to pass the checks in Rename. A property called
            // Name further down is set like any other string, as typed and with its spaces.
            if (Row.Depth == 0 && p->Name() == "Name") {
                if (!Rename(Root, Text)) return;
                break;
            }
            p->SetStr(Holder, QStringToAnsi(Text));
            break;
        case rkStyle:
        case rkDataSetName: p->SetStr(Holder, QStringToAnsi(Text.trimmed())); break;
        case rkEvent: {
            const AnsiString handler = QStringToAnsi(Text.trimmed());
            // Empty text is allowed and detaches the handler. A bad name throws a plain Exception,
            // so it is shown as an error and not just as a note in the status bar.
            if (!handler.empty() && !IsValidIdent(handler)) throw Exception(Format(msg::InvalidName, {typed}));
            p->SetStr(Holder, handler);
            break;
        }
        case rkWideString: p->SetWideStr(Holder, Text.toStdU16String()); break;
        case rkVariant: p->SetVariant(Holder, Variant(QStringToAnsi(Text))); break;
        case rkReference: {
            const AnsiString wanted = QStringToAnsi(Text.trimmed());
            TObject* target = nullptr;
            if (!wanted.empty()) {
                // Names match without regard to case and the first match wins. Blank text skips
                // the search and sets the reference to null, while an unknown name is refused.
                for (TObject* o : Candidates(p->PropClass()))
                    if (auto* c = dynamic_cast<TComponent*>(o); c && SameText(c->Name(), wanted)) {
                        target = o;
                        break;
                    }
                if (!target) invalid();
            }
            p->SetObject(Holder, target);
            // The name an unresolved reference kept is replaced by the choice.
            if (auto* kept = dynamic_cast<TfrxKeptReferences*>(&Holder)) kept->ForgetReference(p->Name());
            break;
        }
        case rkStrings: {
            if (p->Kind() == TPropKind::pkWideStrings) {
                if (TWideStrings* w = p->GetWideStrings(Holder)) w->SetText(Text.toStdU16String());
            } else if (TStringList* l = p->GetStrings(Holder)) {
                l->SetText(QStringToAnsi(Text));
            }
            break;
        }
        case rkFont: {
            // "Name, Size" typed
            auto* font = dynamic_cast<TGraphicFont*>(p->GetObject(Holder));
            // Split at the last comma, so a name may contain commas itself: "A, B, 12" gives the
            // name "A, B" and size 12. Without a comma there is no size, and the text is refused.
            const qsizetype comma = Text.lastIndexOf(QLatin1Char(','));
            const std::optional<int64_t> size = comma < 0 ? std::nullopt : fi::ParseInteger(Text.mid(comma + 1));
            if (!font || !size || *size <= 0 || Text.left(comma).trimmed().isEmpty()) invalid();
            // Starts from a copy of the present font, so only name and size change and the other
            // attributes stay as they were.
            TGraphicFont f(*font);
            f.SetName(QStringToAnsi(Text.left(comma).trimmed()));
            f.SetSize(static_cast<int>(*size));
            // The setter receives the address of a local, so this relies on it copying the
            // contents. A property without a setter has its existing font object changed in place.
            if (p->CanWrite()) p->SetObject(Holder, &f);
            else font->Assign(f);
            break;
        }
        case rkObject:
        case rkReadOnly: invalid(); break;
    }
}

// Returns false if the name is already exactly this one, and throws if it may not be used. The
// comparison comes before the inheritance test, so confirming an inherited object's unchanged name
// is no error.
bool TfrxObjectInspector::Rename(TfrxComponent& Object, const QString& Text) {
    const AnsiString name = QStringToAnsi(Text.trimmed());
    if (name == Object.Name()) return false;
    if (Object.IsInherited()) throw Exception(kCantRename);
    // A change of case only, such as "memo1" to "Memo1", skips the validity and duplicate tests.
    // Any other name must be a valid identifier and differ, ignoring case, from every other object
    // in the report.
    if (!SameText(name, Object.Name())) {
        if (!IsValidIdent(name)) throw Exception(Format(msg::InvalidName, {Text.trimmed().toStdString()}));
        for (TfrxComponent* c : FDesigner.Report().AllObjects())
            if (c != &Object && SameText(c->Name(), name)) throw EComponentError("Duplicate name");
    }
    // A change of case only: the name is free, the object takes it as typed.
    if (SameText(name, Object.Name())) Object.SetName(AnsiString());
    Object.SetName(name);
    return true;
}

// Runs Set on each target of the row as one step: either all of them take the value or the saved
// values are put back. True means that at least one holder was set; false covers a read-only row,
// no usable target and a refusal.
bool TfrxObjectInspector::ApplyToAll(const TRow& Row, const std::function<void(TfrxComponent&, TObject&)>& Set) {
    if (!Row.Editable) return false;
    // The lock itself stays open to change, or nothing could lift it.
    const bool restrictions =
        Row.Path == QLatin1String("Restrictions") || Row.Path.startsWith(QLatin1String("Restrictions."));
    // What each changed holder had, to put back when a later one refuses.
    struct TUndo {
        // Which of the value fields is filled depends on the kind of Prop; the others keep their
        // defaults.
        TObject* Holder = nullptr;
        const TPropInfo* Prop = nullptr;
        int64_t Ord = 0;
        double Float = 0;
        AnsiString Str;
        WideString Wide;
        Variant Var;
        TObject* Ref = nullptr;
        QString List;
        std::unique_ptr<TGraphicFont> Font;
    };
    std::vector<TUndo> undo;
    auto save = [&](TObject& Holder) {
        TUndo u;
        u.Holder = &Holder;
        u.Prop = PropOf(Holder, *Row.Prop);
        const TPropInfo& p = *u.Prop;
        switch (p.Kind()) {
            case TPropKind::pkFloat: u.Float = p.GetFloat(Holder); break;
            case TPropKind::pkString: u.Str = p.GetStr(Holder); break;
            case TPropKind::pkWString: u.Wide = p.GetWideStr(Holder); break;
            case TPropKind::pkVariant: u.Var = p.GetVariant(Holder); break;
            case TPropKind::pkComponent: u.Ref = p.GetObject(Holder); break;
            case TPropKind::pkStrings:
            case TPropKind::pkWideStrings: u.List = ListText(p, Holder); break;
            // Only fonts are copied, because an object property of any other class has a row that
            // is never editable and so does not get this far.
            case TPropKind::pkClass:
                if (auto* f = dynamic_cast<TGraphicFont*>(p.GetObject(Holder)))
                    u.Font = std::make_unique<TGraphicFont>(*f);
                break;
            default:
                if (p.IsOrdinal()) u.Ord = p.GetOrd(Holder);
                break;
        }
        undo.push_back(std::move(u));
    };
    auto restore = [&] {
        // Newest first: should one holder have been saved twice, its oldest value is written last
        // and wins.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            TObject& h = *it->Holder;
            const TPropInfo& p = *it->Prop;
            try {
                switch (p.Kind()) {
                    case TPropKind::pkFloat: p.SetFloat(h, it->Float); break;
                    case TPropKind::pkString:
                        // A component's name is put back with SetName directly and not through
                        // Rename, so the checks made for typed names do not apply to the old one.
                        if (TfrxComponent* c = TfrxComponent::Cast(&h); c && p.Name() == "Name") c->SetName(it->Str);
                        else p.SetStr(h, it->Str);
                        break;
                    case TPropKind::pkWString: p.SetWideStr(h, it->Wide); break;
                    case TPropKind::pkVariant: p.SetVariant(h, it->Var); break;
                    case TPropKind::pkComponent: p.SetObject(h, it->Ref); break;
                    case TPropKind::pkStrings:
                        if (TStringList* l = p.GetStrings(h)) l->SetText(QStringToAnsi(it->List));
                        break;
                    case TPropKind::pkWideStrings:
                        if (TWideStrings* w = p.GetWideStrings(h)) w->SetText(it->List.toStdU16String());
                        break;
                    case TPropKind::pkClass:
                        if (auto* f = dynamic_cast<TGraphicFont*>(p.GetObject(h)); f && it->Font) f->Assign(*it->Font);
                        break;
                    default:
                        if (p.IsOrdinal()) p.SetOrd(h, it->Ord);
                        break;
                }
            } catch (const std::exception&) {
                // It had this value a moment ago.
            }
        }
    };
    try {
        for (const TTarget& t : Targets(Row)) {
            // Locked objects in a mixed selection are passed over without a message, and the
            // others still take the value.
            if (t.Root->HasRestriction(rfDontModify) && !restrictions) continue;
            // Saved before Set runs, so a holder whose setter throws halfway is itself among those
            // restored.
            save(*t.Holder);
            Set(*t.Root, *t.Holder);
        }
    } catch (const ETypedValue& e) {
        restore();
        Refused(QString::fromUtf8(e.what()));
        // The cell still shows the refused text; the refresh brings back what the objects really
        // hold.
        ScheduleRefresh();
        return false;
    } catch (const std::exception& e) {
        restore();
        FDesigner.ShowError(QString::fromUtf8(e.what()));
        ScheduleRefresh();
        return false;
    }
    // Every target was locked or none was found. The report is then not marked as modified.
    if (undo.empty()) return false;
    FDesigner.SetModified();
    ScheduleRefresh();
    return true;
}

void TfrxObjectInspector::Refused(const QString& Text) {
    FDesigner.statusBar()->showMessage(Text, 5000);
}

// Sets a row from text, whether typed in the table or returned by a dialog. Returns false for a
// path that is not listed and for whatever ApplyToAll turns down.
bool TfrxObjectInspector::SetValue(const QString& Path, const QString& Text) {
    const TRow* found = RowOf(Path);
    if (!found) return false;
    // A copy, because the pointer from RowOf dies when a refresh clears FRows.
    const TRow row = *found;
    TfrxComponent* renamed = nullptr;
    const bool done = ApplyToAll(row, [&](TfrxComponent& Root, TObject& Holder) {
        Apply(row, Root, Holder, Text);
        // Reached only if Apply did not throw. It runs even when Rename found the name unchanged,
        // and in that case the tabs of a page are simply rebuilt.
        if (row.Depth == 0 && row.Prop->Name() == "Name") renamed = &Root;
    });
    // Tabs carry page names.
    if (done && renamed && renamed->IsPage()) {
        FDesigner.RebuildPages();
        FDesigner.Select(renamed);
    }
    return done;
}

// Receives every itemChanged of the table, including changes the inspector makes itself, hence the
// tests for FFilling and the value column. The units row has no path, so RowOf finds nothing for
// it.
void TfrxObjectInspector::Changed(QTableWidgetItem* Item) {
    if (FFilling || Item->column() != 1) return;
    const QString path = Item->data(PathRole).toString();
    const TRow* row = RowOf(path);
    if (!row) return;
    const bool check = row->Kind == rkBoolean || row->Kind == rkSetElement;
    // A partly checked box (objects that differ) becomes checked.
    const bool on = Item->checkState() != Qt::Unchecked;
    const QString text = check ? (on ? QStringLiteral("True") : QStringLiteral("False")) : Item->text();
    // ApplyToAll schedules no refresh when it returns early, for instance for a read-only row, and
    // the cell would go on showing text that was not applied.
    if (!SetValue(path, text)) ScheduleRefresh();
}

// Opens the dialog that suits the row, starting from the first target's value, and applies the
// result to the whole selection. Returns false when the dialog is cancelled or the kind has none.
bool TfrxObjectInspector::EditWithDialog(const QString& Path) {
    const TRow* found = RowOf(Path);
    if (!found || !found->Editable) return false;
    // A dialog may run an event loop of its own, in which a pending refresh can replace FRows; the
    // copy stays valid.
    const TRow row = *found;
    const std::vector<TTarget> targets = Targets(row);
    if (targets.empty()) return false;
    TObject& first = *targets.front().Holder;
    const TPropInfo* p = PropOf(first, *row.Prop);
    switch (row.Kind) {
        case rkFont: {
            auto* font = dynamic_cast<TGraphicFont*>(p->GetObject(first));
            if (!font || !ChooseFont) return false;
            TGraphicFont chosen(*font);
            if (!ChooseFont(chosen)) return false;
            // The font is passed on as an object and not as text, because the "Name, Size" form
            // that Apply reads would lose everything else chosen in the dialog.
            return ApplyToAll(row, [&](TfrxComponent&, TObject& Holder) {
                const TPropInfo* hp = PropOf(Holder, *row.Prop);
                if (hp->CanWrite()) hp->SetObject(Holder, &chosen);
                else if (auto* f = dynamic_cast<TGraphicFont*>(hp->GetObject(Holder))) f->Assign(chosen);
            });
        }
        case rkColor: {
            TColor color = static_cast<TColor>(p->GetOrd(first));
            if (!ChooseColor || !ChooseColor(color)) return false;
            return SetValue(Path, fi::ColorText(color));
        }
        case rkStrings: {
            QString text = ListText(*p, first);
            if (!EditText || !EditText(Path, text)) return false;
            return SetValue(Path, text);
        }
        case rkEvent: return CreateEventHandler(Path);
        default: break;
    }
    return false;
}

// Gives the selected objects a handler: adds a routine to the script, then writes its name into
// the event property. A name already in the property is used again. Otherwise the name is put
// together from object and property, so "Memo1" and "OnClick" give "Memo1OnClick", and all
// selected objects share that one routine.
bool TfrxObjectInspector::CreateEventHandler(const QString& Path) {
    const TRow* found = RowOf(Path);
    if (!found || found->Kind != rkEvent || !found->Editable) return false;
    const TRow row = *found;
    TfrxComponent* first = nullptr;
    // The first object that may be modified supplies the name, since the locked ones will not take
    // the handler.
    for (const TTarget& t : Targets(row))
        if (!t.Root->HasRestriction(rfDontModify)) {
            first = t.Root;
            break;
        }
    if (!first) return false;
    TObject* holder = Targets(row).front().Holder;
    // The event may belong to a nested object, so the present name is read from the holder found
    // under first, not from first itself.
    for (const TTarget& t : Targets(row))
        if (t.Root == first) holder = t.Holder;
    QString name = TextOf(row, *holder).trimmed();
    if (name.isEmpty()) {
        // The report root has no name of its own in a template.
        const AnsiString object = first->Name().empty() ? first->BaseName() : first->Name();
        name = AnsiToQString(object) + AnsiToQString(row.Prop->Name());
    }
    // Tested before the script is touched, so a bad name leaves the script as it was.
    if (!IsValidIdent(QStringToAnsi(name))) {
        FDesigner.ShowError(QString::fromStdString(Format(msg::InvalidName, {name.toStdString()})));
        return false;
    }
    TfrxReport& report = FDesigner.Report();
    TStringList before;
    // The script text is copied before the routine goes in, because the undo in ApplyToAll covers
    // only the property values and not the script.
    before.Assign(*report.ScriptText());
    const bool added = fi::AddEventRoutine(*report.ScriptText(), report.GetScriptLanguage(), QStringToAnsi(name));
    const bool named = ApplyToAll(row, [&](TfrxComponent& Root, TObject& Holder) { Apply(row, Root, Holder, name); });
    // If the routine was already there, added is false and the script is left alone even when the
    // name was refused.
    if (!named && added) {
        // Nothing took the name: the new routine would be left over.
        report.ScriptText()->Assign(before);
    }
    return named;
}

// --- mouse ---

void TfrxObjectInspector::mousePressEvent(QMouseEvent* Event) {
    // A left click anywhere in a group's name cell opens or closes the group. The event is not
    // passed on in that case, so the table does not move its selection.
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (index.isValid() && index.column() == 0 && index.row() > 0 && Event->button() == Qt::LeftButton) {
        // Table row 1 is FRows entry 0; row 0 holds the units and was ruled out above.
        const size_t i = static_cast<size_t>(index.row() - 1);
        if (i < FRows.size() && FRows[i].Group) {
            SetExpanded(FRows[i].Path, !IsExpanded(FRows[i].Path));
            return;
        }
    }
    QTableWidget::mousePressEvent(Event);
}

void TfrxObjectInspector::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (index.isValid() && index.row() > 0 && Event->button() == Qt::LeftButton) {
        const size_t i = static_cast<size_t>(index.row() - 1);
        if (i < FRows.size()) {
            const TRow& row = FRows[i];
            if (index.column() == 0 && row.Group) return;  // the press toggled it
            // These kinds open their dialog, or for an event create the handler, in place of the
            // cell editor that the base class would start on a double click. Colours are not among
            // them, so a double click there goes to the base class.
            if (index.column() == 1 && row.Editable &&
                (row.Kind == rkEvent || row.Kind == rkFont || row.Kind == rkStrings)) {
                // Copied because the edit can lead to a refresh, after which the reference into
                // FRows would be invalid.
                const QString path = row.Path;
                EditWithDialog(path);
                return;
            }
        }
    }
    QTableWidget::mouseDoubleClickEvent(Event);
}
