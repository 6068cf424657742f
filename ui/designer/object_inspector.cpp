#include "ui/designer/object_inspector.h"

#include <QHeaderView>

#include <algorithm>

#include "platform/rtti.h"
#include "report/model/frx_report.h"
#include "ui/designer/designer_window.h"

namespace {
QString FromAnsi(const AnsiString& s) { return QString::fromStdString(AnsiToUtf8(s)); }
AnsiString ToAnsi(const QString& s) { return Utf8ToAnsi(s.toStdString()); }
bool Has(const TfrxComponent& c, TfrxRestriction r) { return (c.Restrictions() & (1u << r)) != 0; }
}  // namespace

TfrxObjectInspector::TfrxObjectInspector(TfrxDesignerWindow& Designer, QWidget* Parent)
    : QTableWidget(0, 2, Parent), FDesigner(Designer) {
    setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    connect(this, &QTableWidget::itemChanged, this, &TfrxObjectInspector::Changed);
}

void TfrxObjectInspector::Refresh() {
    TfrxComponent* selected = FDesigner.Selected();
    FFilling = true;
    setRowCount(0);
    const TClassInfo* cls = selected ? ClassInfoOf(*selected) : nullptr;
    if (cls) {
        const bool locked = Has(*selected, rfDontModify);
        for (const TPropInfo* prop : cls->Properties()) {
            if (!prop->CanRead()) continue;
            QString text;
            bool editable = prop->CanWrite() && !locked;
            bool boolean = false;
            bool checked = false;
            try {
                switch (prop->Kind()) {
                    case TPropKind::pkInteger:
                    case TPropKind::pkInt64: text = QString::number(prop->GetOrd(*selected)); break;
                    case TPropKind::pkEnumeration:
                        if (prop->EnumType() == &EnumInfoFor<bool>()) {
                            boolean = true;
                            checked = prop->GetOrd(*selected) != 0;
                        } else {
                            text = FromAnsi(prop->EnumType() ? prop->EnumType()->NameOf(prop->GetOrd(*selected))
                                                             : AnsiString());
                        }
                        break;
                    case TPropKind::pkFloat: text = QString::number(prop->GetFloat(*selected), 'g', 12); break;
                    case TPropKind::pkString: text = FromAnsi(prop->GetStr(*selected)); break;
                    case TPropKind::pkWString:
                        text = QString::fromStdU16String(prop->GetWideStr(*selected));
                        break;
                    default: editable = false; break;
                }
            } catch (const std::exception&) {
                editable = false;
            }
            const int row = rowCount();
            insertRow(row);
            auto* name = new QTableWidgetItem(FromAnsi(prop->Name()));
            name->setFlags(Qt::ItemIsEnabled);
            setItem(row, 0, name);
            auto* value = new QTableWidgetItem(text);
            value->setData(Qt::UserRole, FromAnsi(prop->Name()));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (editable) flags |= boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
            value->setFlags(flags);
            if (boolean) value->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            setItem(row, 1, value);
        }
    }
    FFilling = false;
}

void TfrxObjectInspector::Changed(QTableWidgetItem* Item) {
    TfrxComponent* selected = FDesigner.Selected();
    if (FFilling || !selected || Item->column() != 1) return;
    const AnsiString name = ToAnsi(Item->data(Qt::UserRole).toString());
    const TPropInfo* prop = GetPropInfo(*selected, name);
    if (!prop) return;
    const QString text = Item->text().trimmed();
    bool ok = true;
    try {
        switch (prop->Kind()) {
            case TPropKind::pkInteger:
            case TPropKind::pkInt64: {
                const qlonglong v = text.toLongLong(&ok);
                if (ok) prop->SetOrd(*selected, v);
                break;
            }
            case TPropKind::pkEnumeration:
                if (prop->EnumType() == &EnumInfoFor<bool>()) {
                    prop->SetOrd(*selected, Item->checkState() == Qt::Checked ? 1 : 0);
                } else if (prop->EnumType()) {
                    const int v = prop->EnumType()->ValueOf(ToAnsi(text));
                    ok = v >= 0;
                    if (ok) prop->SetOrd(*selected, v);
                }
                break;
            case TPropKind::pkFloat: {
                // Either decimal separator: users type what their locale shows.
                const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                if (ok) prop->SetFloat(*selected, v);
                break;
            }
            case TPropKind::pkString:
                if (prop->Name() == "Name") {
                    const std::vector<TfrxComponent*> all = FDesigner.Report().AllObjects();
                    const AnsiString n = ToAnsi(text);
                    const bool taken = std::any_of(all.begin(), all.end(), [&](TfrxComponent* c) {
                        return c != selected && SameText(c->Name(), n);
                    });
                    if (taken || n.empty()) {
                        FDesigner.ShowError(QStringLiteral("Duplicate name"));
                        ok = false;
                        break;
                    }
                }
                prop->SetStr(*selected, ToAnsi(text));
                break;
            case TPropKind::pkWString: prop->SetWideStr(*selected, text.toStdU16String()); break;
            default: ok = false; break;
        }
    } catch (const std::exception& e) {
        FDesigner.ShowError(QString::fromUtf8(e.what()));
        ok = false;
    }
    if (ok) FDesigner.SetModified();
    // Shows what the object took (or kept), after the table's own edit ends.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

