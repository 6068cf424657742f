// Alignment, size, clipboard and z-order commands for the selection.
#include "ui/designer/designer_commands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_dialog_controls.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/designer_clipboard.h"
#include "ui/designer/designer_window.h"
#include "ui/designer/object_inspector.h"

namespace {
// Arranges, reorders, copies and pastes the selected objects and puts these commands on the edit
// menu and tool bar. Alignment and spacing take their objects from Arranged, compare them by
// absolute position and apply the difference through Shift. Z-order works on the outermost objects
// among their siblings. The clipboard carries the fragment text of frxWriteObjects, and on the way
// back PasteTarget names the parent for each class read. Alignment, spacing, z-order and paste end
// in Changed when they did something; cut leaves the deletion to the window's DeleteSelected.
double D(Extended v) { return static_cast<double>(v); }
bool IsBand(const TfrxComponent* c) { return dynamic_cast<const TfrxBand*>(c) != nullptr; }

// Selected objects the commands arrange: bands and pages are laid out by
// the page, not by hand.
std::vector<TfrxComponent*> Arranged(const TfrxDesignerWindow& Designer) {
    // The order of the selection is kept, because the first object left here is the one the others
    // are aligned to.
    std::vector<TfrxComponent*> out;
    for (TfrxComponent* c : Designer.Selection())
        if (!c->IsPage() && !IsBand(c)) out.push_back(c);
    return out;
}

// rfDontModify forbids moving and sizing alike; the narrower flags forbid one of the two.
bool CanMove(const TfrxComponent& c) { return !c.HasRestriction(rfDontMove) && !c.HasRestriction(rfDontModify); }
bool CanSize(const TfrxComponent& c) { return !c.HasRestriction(rfDontSize) && !c.HasRestriction(rfDontModify); }

// Called after the objects have their new values, so that the inspector, where there is one, reads
// the current ones.
void Changed(TfrxDesignerWindow& Designer) {
    if (Designer.Inspector()) Designer.Inspector()->Refresh();
    Designer.SetModified();
}

// Moves an object by report pixels (its own coordinates follow its parent's).
bool Shift(TfrxComponent& c, double DX, double DY) {
    // A zero shift is no change: aligning what is already aligned must not mark the report
    // modified. A difference of absolute positions can be added to Left and Top as it is, since
    // the parent's offset is the same before and after.
    if (!CanMove(c) || (DX == 0 && DY == 0)) return false;
    c.SetLeft(c.Left() + DX);
    c.SetTop(c.Top() + DY);
    return true;
}

// Evens out the gaps along one axis. Objects 10 wide at 0, 30 and 80 use 30 of a span of 90, so
// each of the two gaps becomes 30 and the middle object moves from 30 to 40. Fewer than three
// objects have no middle one to move.
bool Space(const std::vector<TfrxComponent*>& Objects, bool Horizontal) {
    if (Objects.size() < 3) return false;
    std::vector<TfrxComponent*> sorted = Objects;
    auto start = [Horizontal](const TfrxComponent* c) { return D(Horizontal ? c->AbsLeft() : c->AbsTop()); };
    auto extent = [Horizontal](const TfrxComponent* c) { return D(Horizontal ? c->Width() : c->Height()); };
    // Sorted by position, not by selection order; objects that start at the same place keep their
    // selection order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const TfrxComponent* a, const TfrxComponent* b) { return start(a) < start(b); });
    // The first and last keep their places; the gaps between all become equal.
    double used = 0;
    for (const TfrxComponent* c : sorted) used += extent(c);
    const double span = start(sorted.back()) + extent(sorted.back()) - start(sorted.front());
    // Negative when the objects together are longer than the span; they then overlap by equal
    // amounts.
    const double gap = (span - used) / static_cast<double>(sorted.size() - 1);
    double at = start(sorted.front()) + extent(sorted.front()) + gap;
    bool changed = false;
    // Starts at the second object and stops before the last, as both ends stay put.
    for (size_t i = 1; i + 1 < sorted.size(); ++i) {
        TfrxComponent* c = sorted[i];
        const double d = at - start(c);
        // The tolerance absorbs rounding in the sums, so that objects already evenly spaced do not
        // count as changed.
        if (std::abs(d) > 1e-9) changed |= Horizontal ? Shift(*c, d, 0) : Shift(*c, 0, d);
        // Advances past an object that may not move as well, so the ones after it still get their
        // computed places.
        at += extent(c) + gap;
    }
    return changed;
}

// Where pasted objects of a class go: bands onto the current page, other
// objects of a report page into the selected band, else its first band.
TfrxComponent* PasteTarget(TfrxDesignerWindow& Designer, const TClassInfo& Class) {
    // Walks up from the selected object, itself included, to the nearest holder that suits the
    // class. The result is a proposal: frxReadObjects still asks it CanHold and leaves the object
    // out if it refuses.
    TfrxDesignSurface* surface = Designer.CurrentSurface();
    if (!surface) return nullptr;
    TfrxPage& page = surface->Page();
    if (surface->Kind() == TfrxDesignSurface::skDialog) {
        // Into the group box or panel the selection is in.
        if (TfrxComponent* s = Designer.Selected(); s && s->Page() == &page)
            for (TfrxComponent* c = s; c && c != &page; c = c->Parent())
                if (auto* control = dynamic_cast<TfrxDialogControl*>(c); control && control->IsContainer())
                    return c;
        return &page;
    }
    // Data page objects sit directly on the page.
    if (surface->Kind() != TfrxDesignSurface::skReport) return &page;
    if (Class.InheritsFrom(&ClassInfoFor<TfrxBand>())) return &page;
    // A selection left on another page must not draw the paste away from the page in view.
    if (TfrxComponent* s = Designer.Selected(); s && s->Page() == &page) {
        for (TfrxComponent* c = s; c && c != &page; c = c->Parent())
            if (IsBand(c)) return c;
    }
    for (TfrxComponent* c : page.AllObjects())
        if (IsBand(c)) return c;
    // A report page without bands has no place for other objects; null makes frxReadObjects skip
    // them.
    return nullptr;
}

// Compares positions within the parent, so it means something only for children of the same
// parent. Lefts of 10 and 10.4 are the same spot, 10 and 10.5 are not; sizes do not matter.
bool SameSpot(const TfrxComponent& a, const TfrxComponent& b) {
    return std::abs(D(a.Left() - b.Left())) < 0.5 && std::abs(D(a.Top() - b.Top())) < 0.5;
}

}  // namespace

// The first arranged object is the model and stays as it is; the others are moved or sized to
// match it. With fewer than two there is nothing to match.
bool frxAlignSelection(TfrxDesignerWindow& Designer, TfrxAlignCommand Command) {
    const std::vector<TfrxComponent*> objects = Arranged(Designer);
    if (objects.size() < 2) return false;
    bool changed = false;
    if (Command == acSpaceHorizontally || Command == acSpaceVertically) {
        changed = Space(objects, Command == acSpaceHorizontally);
    } else {
        const TfrxComponent& first = *objects.front();
        const double l = D(first.AbsLeft()), t = D(first.AbsTop()), w = D(first.Width()), h = D(first.Height());
        for (size_t i = 1; i < objects.size(); ++i) {
            TfrxComponent& c = *objects[i];
            // Read inside the loop, because moving an earlier object also moves any later one that
            // lies within it.
            const double cl = D(c.AbsLeft()), ct = D(c.AbsTop()), cw = D(c.Width()), chh = D(c.Height());
            switch (Command) {
                case acLeft: changed |= Shift(c, l - cl, 0); break;
                // Right edges meet: with the model at 100 and 50 wide, an object at 20 and 30 wide
                // shifts by 150 - 50 = 100 to 120, and ends at 150 too.
                case acRight: changed |= Shift(c, l + w - (cl + cw), 0); break;
                case acTop: changed |= Shift(c, 0, t - ct); break;
                case acBottom: changed |= Shift(c, 0, t + h - (ct + chh)); break;
                case acCentersHorizontally: changed |= Shift(c, l + w / 2 - (cl + cw / 2), 0); break;
                case acCentersVertically: changed |= Shift(c, 0, t + h / 2 - (ct + chh / 2)); break;
                case acSameWidth:
                    // The comma keeps both the new width and the flag under the one condition.
                    if (CanSize(c) && cw != w) c.SetWidth(w), changed = true;
                    break;
                case acSameHeight:
                    if (CanSize(c) && chh != h) c.SetHeight(h), changed = true;
                    break;
                // Only the two spacing commands fall here, and they were handled before the loop.
                default: break;
            }
        }
    }
    if (changed) Changed(Designer);
    return changed;
}

// Moves the selected objects to one end of their parents' child lists. Only outermost objects are
// taken, since what is inside them goes along.
static bool Reorder(TfrxDesignerWindow& Designer, bool Front) {
    std::vector<TfrxComponent*> objects;
    for (TfrxComponent* c : frxOutermost(Designer.Selection()))
        if (c->Parent() && !c->HasRestriction(rfDontModify)) objects.push_back(c);
    if (objects.empty()) return false;
    bool changed = false;
    // In their present order, so that the moved ones keep it among themselves.
    auto indexOf = [](const TfrxComponent* c) {
        const auto& siblings = c->Parent()->Children();
        return std::find(siblings.begin(), siblings.end(), c) - siblings.begin();
    };
    // Indices compare only among siblings, so objects are grouped by parent first. Which parent
    // comes first does not matter, as each move touches one list.
    std::stable_sort(objects.begin(), objects.end(), [&](const TfrxComponent* a, const TfrxComponent* b) {
        return a->Parent() != b->Parent() ? a->Parent() < b->Parent() : indexOf(a) < indexOf(b);
    });
    // Each object sent back goes to index 0, ahead of those moved before it, so the last must go
    // first. With children A B C D and B and D selected, D moves first and then B, which gives B D
    // A C.
    if (!Front) std::reverse(objects.begin(), objects.end());
    for (TfrxComponent* c : objects) {
        TfrxComponent* parent = c->Parent();
        const int last = static_cast<int>(parent->Children().size()) - 1;
        const int before = static_cast<int>(indexOf(c));
        parent->SetChildIndex(c, Front ? last : 0);
        // The index is looked up again after the move; an object already at the wanted end adds no
        // change.
        changed |= indexOf(c) != before;
    }
    if (changed) Changed(Designer);
    return changed;
}

bool frxBringToFront(TfrxDesignerWindow& Designer) { return Reorder(Designer, true); }
bool frxSendToBack(TfrxDesignerWindow& Designer) { return Reorder(Designer, false); }

// Bands are left out although the surface can select them. True means there was a page to select
// on, even if the selection came out empty.
bool frxSelectAll(TfrxDesignerWindow& Designer) {
    TfrxDesignSurface* surface = Designer.CurrentSurface();
    if (!surface) return false;
    std::vector<TfrxComponent*> objects;
    for (TfrxComponent* c : surface->SelectableObjects())
        if (!IsBand(c)) objects.push_back(c);
    Designer.SetSelection(std::move(objects));
    return true;
}

// The bytes are copied with their length, as the string ends with this function.
QByteArray frxObjectsToXml(const std::vector<TfrxComponent*>& Objects) {
    const std::string xml = frxWriteObjects(Objects);
    return QByteArray(xml.data(), static_cast<qsizetype>(xml.size()));
}

bool frxCopySelection(TfrxDesignerWindow& Designer) {
    const std::vector<TfrxComponent*> roots = frxOutermost(Designer.Selection());
    if (roots.empty()) return false;
    const QByteArray xml = frxObjectsToXml(roots);
    // The clipboard takes ownership in setMimeData, so the data is not deleted here.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(frxObjectsMimeType), xml);
    data->setText(QString::fromUtf8(xml));
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

// Objects that are inherited or restricted against deletion or modification stay in the report and
// are not copied either.
bool frxCutSelection(TfrxDesignerWindow& Designer) {
    std::vector<TfrxComponent*> gone;
    for (TfrxComponent* c : frxOutermost(Designer.Selection()))
        if (!c->IsInherited() && !c->HasRestriction(rfDontDelete) && !c->HasRestriction(rfDontModify)) gone.push_back(c);
    if (gone.empty()) return false;
    // Copying and deleting both act on the selection, so it is first narrowed to what may go.
    Designer.SetSelection(gone);
    // Copying comes first: if it fails, nothing is deleted.
    if (!frxCopySelection(Designer)) return false;
    return Designer.DeleteSelected();
}

bool frxPasteObjects(TfrxDesignerWindow& Designer) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    QByteArray xml = data->data(QString::fromLatin1(frxObjectsMimeType));
    // The text form pastes as well (from another designer, or an editor).
    if (xml.isEmpty() && data->hasText() && data->text().contains(QString::fromLatin1(frxFragmentRoot)))
        xml = data->text().toUtf8();
    if (xml.isEmpty()) return false;
    // The view points into xml, which therefore has to live until the reading is over.
    std::vector<TfrxComponent*> pasted =
        frxReadObjects(Designer.Report(), std::string_view(xml.constData(), static_cast<size_t>(xml.size())),
                       [&Designer](const TClassInfo& Class) { return PasteTarget(Designer, Class); });
    if (pasted.empty()) return false;
    // A copy pasted over its source moves aside, by steps of the grid.
    for (int round = 0; round < 50; ++round) {
        bool covers = false;
        for (TfrxComponent* c : pasted)
            for (TfrxComponent* other : c->Parent()->Children())
                if (other != c && std::find(pasted.begin(), pasted.end(), other) == pasted.end() &&
                    SameSpot(*c, *other))
                    covers = true;
        if (!covers) break;
        for (TfrxComponent* c : pasted) {
            // Bands shift down only and keep their Left.
            if (!IsBand(c)) c->SetLeft(c->Left() + 2 * frxDesignerGrid);
            c->SetTop(c->Top() + 2 * frxDesignerGrid);
        }
    }
    Designer.SetSelection(pasted);
    Changed(Designer);
    return true;
}

void frxInstallEditCommands(TfrxDesignerWindow& Designer) {
    // The actions outlive this call, so their handlers hold a copy of this pointer and no
    // reference to a local.
    TfrxDesignerWindow* d = &Designer;
    QMenu* edit = Designer.EditMenu();
    QToolBar* bar = Designer.ToolBar();
    const auto selected = [d] { return d->SelectionOnCurrentPage(); };
    const auto onPage = [d] { return d->CurrentSurface() != nullptr; };
    auto add = [&](QMenu* menu, const char* name, const QString& text, std::function<void()> run, QKeySequence key = {},
                   bool onBar = false, std::function<bool()> when = {}) {
        // With the window as context, the connection ends when the window is destroyed.
        QAction* a = menu->addAction(text, d, std::move(run));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        if (onBar) bar->addAction(a);
        // Actions given no condition are not registered for enabling.
        if (when) d->EnableWhen(a, std::move(when));
        return a;
    };
    bar->addSeparator();
    add(edit, "aCut", QStringLiteral("Вырезать"), [d] { frxCutSelection(*d); }, QKeySequence::Cut, true, selected);
    add(edit, "aCopy", QStringLiteral("Копировать"), [d] { frxCopySelection(*d); }, QKeySequence::Copy, true, selected);
    add(edit, "aPaste", QStringLiteral("Вставить"), [d] { frxPasteObjects(*d); }, QKeySequence::Paste, true, onPage);
    add(edit, "aDelete", QStringLiteral("Удалить"), [d] { d->DeleteSelected(); }, {}, false, selected);
    // Ctrl+A is the page's own key, so that the inspector keeps it for text.
    add(edit, "aSelectAll", QStringLiteral("Выделить все"), [d] { frxSelectAll(*d); }, {}, false, onPage);
    edit->addSeparator();
    add(edit, "aBringToFront", QStringLiteral("На передний план"), [d] { frxBringToFront(*d); }, {}, true, selected);
    add(edit, "aSendToBack", QStringLiteral("На задний план"), [d] { frxSendToBack(*d); }, {}, true, selected);
    edit->addSeparator();
    QMenu* align = edit->addMenu(QStringLiteral("Выравнивание"));
    bar->addSeparator();
    // One button for the whole menu keeps the bar within the window.
    auto* alignButton = new QToolButton(bar);
    alignButton->setObjectName(QStringLiteral("AlignButton"));
    // The button borrows the menu's own action, and with it the text and the enabled state set
    // below.
    alignButton->setDefaultAction(align->menuAction());
    alignButton->setPopupMode(QToolButton::InstantPopup);
    alignButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(alignButton);
    const struct {
        const char* Name;
        const char* Text;
        TfrxAlignCommand Command;
        bool OnBar;
    } commands[] = {
        {"aAlignLeft", "По левому краю", acLeft, false},
        {"aAlignRight", "По правому краю", acRight, false},
        {"aAlignTop", "По верхнему краю", acTop, false},
        {"aAlignBottom", "По нижнему краю", acBottom, false},
        {"aCentersHorizontally", "Центры по горизонтали", acCentersHorizontally, false},
        {"aCentersVertically", "Центры по вертикали", acCentersVertically, false},
        {"aSameWidth", "Одинаковая ширина", acSameWidth, false},
        {"aSameHeight", "Одинаковая высота", acSameHeight, false},
        {"aSpaceHorizontally", "Равные интервалы по горизонтали", acSpaceHorizontally, false},
        {"aSpaceVertically", "Равные интервалы по вертикали", acSpaceVertically, false},
    };
    // Two objects are the least that alignment accepts. Bands and pages count here but are dropped
    // by Arranged, so an enabled command may still find nothing to do.
    d->EnableWhen(align->menuAction(), [d] { return d->Selection().size() > 1 && d->SelectionOnCurrentPage(); });
    for (const auto& c : commands) {
        // Copied out of the table, which is gone by the time the action runs.
        const TfrxAlignCommand command = c.Command;
        add(align, c.Name, QString::fromUtf8(c.Text), [d, command] { frxAlignSelection(*d, command); }, {}, c.OnBar,
            [d] { return d->Selection().size() > 1 && d->SelectionOnCurrentPage(); });
    }

    QMenu* view = Designer.ViewMenu();
    view->addSeparator();
    QAction* snap = view->addAction(QStringLiteral("Привязка к сетке"));
    snap->setCheckable(true);
    // Set before connecting, so that showing the present state does not fire the handler.
    snap->setChecked(Designer.SnapToGrid);
    QObject::connect(snap, &QAction::toggled, d, [d](bool on) { d->SnapToGrid = on; });
    QAction* grid = view->addAction(QStringLiteral("Показывать сетку"));
    grid->setCheckable(true);
    grid->setChecked(Designer.ShowGrid);
    // Unlike snapping, which only stores its flag here, the grid is visible at once and needs a
    // repaint.
    QObject::connect(grid, &QAction::toggled, d, [d](bool on) {
        d->ShowGrid = on;
        d->RepaintSurfaces();
    });
}
