// The object inspector: the published properties of the selected objects,
// read through the class registry and sorted by name, with nested objects
// (Font, Frame, ...) and sets as groups that open. With several objects
// selected it shows the properties they all have, a value where they all
// agree, and a change goes to each of them.
//
// A property is named by its path from the object ("Font.Style", and
// "Font.Style.fsBold" for an element of a set); the editors and the tests
// go through the same calls (SetValue, EditWithDialog, CreateEventHandler).
#pragma once

#include <QSet>
#include <QTableWidget>

#include <functional>
#include <vector>

#include "platform/color.h"
#include "ui/designer/inspector_editors.h"

class TObject;
class TPropInfo;
class TClassInfo;
class TGraphicFont;
class TfrxComponent;
class TfrxDesignerWindow;
class QComboBox;

class TfrxObjectInspector : public QTableWidget {
    Q_OBJECT
public:
    // How a row is shown and edited.
    enum TRowKind {
        rkInteger, rkFloat, rkGeometry, rkChar, rkEnum, rkBoolean, rkSet, rkSetElement, rkColor, rkFont, rkObject,
        rkString, rkWideString, rkVariant, rkStrings, rkReference, rkStyle, rkDataSetName, rkEvent, rkReadOnly
    };
    struct TRow {
        QString Path;
        TRowKind Kind = rkReadOnly;
        const TPropInfo* Prop = nullptr;
        int Element = -1;  // of a set
        int Depth = 0;
        bool Group = false;  // has rows below it
        bool Editable = false;
    };

    // Both cells of a row carry its path; the name cell its depth and
    // whether it is a group (0: none, 1: closed, 2: open).
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int DepthRole = Qt::UserRole + 2;
    static constexpr int GroupRole = Qt::UserRole + 3;

    TfrxObjectInspector(TfrxDesignerWindow& Designer, QWidget* Parent);

    // Shows the selection's properties again (after a selection or change).
    void Refresh();

    TfrxInspectorUnits Units() const { return FUnits; }
    void SetUnits(TfrxInspectorUnits Value);

    // The row of a path, none when the selection has no such property.
    const TRow* RowOf(const QString& Path) const;
    QTableWidgetItem* ValueItem(const QString& Path) const;
    // A group's rows below it are shown only while it is open.
    bool IsExpanded(const QString& Path) const { return FExpanded.contains(Path); }
    void SetExpanded(const QString& Path, bool Value);

    // Sets a property of every selected object from its text as the row
    // shows it (a number in the inspector's units, a name, "[a,b]", an
    // object name, a handler name); a set element from "True"/"False".
    // False when the text or a setter is refused (with a message) or
    // nothing could change; the old values are kept then.
    bool SetValue(const QString& Path, const QString& Text);
    // The names a combo box offers: values of an enumeration, colours,
    // the report's objects a reference can take (empty first), styles.
    QStringList Choices(const QString& Path) const;
    // The dialog of the row's kind: the font, the colour, the text of a
    // string list; false when cancelled or not such a row.
    bool EditWithDialog(const QString& Path);
    // An event: the handler the object names, or a new empty routine named
    // <Object>On<Event> added to the report's script before its main block
    // in the script's language; the name set on every selected object.
    bool CreateEventHandler(const QString& Path);

    // The dialogs, replaceable (tests answer them). Each edits its argument
    // and returns false when cancelled.
    std::function<bool(TGraphicFont& Font)> ChooseFont;
    std::function<bool(TColor& Color)> ChooseColor;
    std::function<bool(const QString& Caption, QString& Text)> EditText;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    struct TTarget {
        TfrxComponent* Root = nullptr;
        TObject* Holder = nullptr;
    };

    void Changed(QTableWidgetItem* Item);
    void ScheduleRefresh();
    void AddRows(const std::vector<TObject*>& Holders, const QString& Prefix, int Depth, bool Locked);
    void AddRow(const TRow& Row, const QString& Caption, const QString& Text, Qt::CheckState Check);
    void UpdateHidden();
    // Every selected object's holder of the property at Path (the object,
    // or the nested object the path goes through); none where a path part
    // is missing.
    std::vector<TTarget> Targets(const TRow& Row) const;
    QString TextOf(const TRow& Row, TObject& Holder) const;
    // Sets one holder's value from the row's text; raises when the text or
    // the setter refuses it.
    void Apply(const TRow& Row, TfrxComponent& Root, TObject& Holder, const QString& Text);
    bool ApplyToAll(const TRow& Row, const std::function<void(TfrxComponent&, TObject&)>& Set);
    bool Rename(TfrxComponent& Object, const QString& Text);
    // The report's objects a reference of the class can name.
    std::vector<TObject*> Candidates(const TClassInfo* Class) const;
    void Refused(const QString& Text);

    TfrxDesignerWindow& FDesigner;
    std::vector<TRow> FRows;  // table row i + 1 (row 0 holds the units)
    QSet<QString> FExpanded;
    QComboBox* FUnitsBox = nullptr;
    TfrxInspectorUnits FUnits = iuCentimeters;
    bool FFilling = false;
    bool FRefreshPending = false;
};
