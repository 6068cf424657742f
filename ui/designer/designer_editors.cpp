// Memo, script and report settings editors.
#include "app/ansi_qstring.h"
#include "ui/designer/designer_editors.h"

#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QPixmap>

#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/designer_window.h"
#include "ui/designer/memo_editor.h"
#include "ui/designer/report_settings.h"
#include "ui/designer/script_editor.h"

// Opens the modal editors for memos, pages and report settings and adds them to the designer's
// menus. The settings dialogs and the memo editor run through this replaceable function, which
// answers whether the dialog was accepted. Only then is Apply called, and only when Apply returns
// true is the report marked modified. The colour button stands apart: it keeps one TColor, runs
// its own colour dialog and signals when the value changes.
std::function<bool(QDialog& Dialog)> frxRunEditorDialog = [](QDialog& Dialog) {
    return Dialog.exec() == QDialog::Accepted;
};

namespace {
// TColor keeps red in the lowest byte and blue in the third, the reverse of Qt's packed form, so
// the parts are taken out one by one: 0x0000FF is pure red.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Runs the dialog and announces what its Apply changed as one change.
template <class TDialog, class... TArgs>
bool RunSettings(TfrxDesignerWindow& Designer, TArgs&... Args) {
    // The arguments pass by reference, so the dialog gets the caller's page or report and not a
    // copy. It lives on the stack and is gone on return, with the window as parent meanwhile.
    TDialog dialog(Args..., &Designer);
    if (!frxRunEditorDialog(dialog) || !dialog.Apply()) return false;
    Designer.SetModified();
    return true;
}

// The page in view if it is a report page, else the first report page, so that page settings also
// open from a dialog or data page. Null when the report has none.
TfrxReportPage* PageToSet(TfrxDesignerWindow& Designer) {
    if (TfrxDesignSurface* s = Designer.CurrentSurface())
        if (TfrxReportPage* page = s->ReportPage()) return page;
    for (TfrxPage* p : Designer.Report().Pages())
        if (auto* rp = dynamic_cast<TfrxReportPage*>(p)) return rp;
    return nullptr;
}
}  // namespace

TfrxColorButton::TfrxColorButton(QWidget* Parent, bool AllowNone) : QPushButton(Parent) {
    if (AllowNone) {
        // "None" must stay reachable once a colour is chosen.
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Выбрать цвет..."), this, &TfrxColorButton::Choose);
        menu->addAction(QStringLiteral("Нет"), this, [this] { SetColor(clNone); });
        setMenu(menu);
    } else {
        connect(this, &QPushButton::clicked, this, &TfrxColorButton::Choose);
    }
    // Gives the new button its text and icon; nobody outside can be connected yet to hear the
    // signal.
    SetColor(AllowNone ? clNone : clBlack);
}

void TfrxColorButton::SetColor(TColor Value) {
    // Compared before the field is overwritten. The caption is set even for an equal value, which
    // the constructor's call relies on.
    const bool changed = Value != FColor;
    FColor = Value;
    // System colours (negative) and "none" show no swatch.
    if (Value == clNone || Value < 0 || Value > 0xFFFFFF) {
        setIcon(QIcon());
        setText(Value == clNone ? QStringLiteral("Нет") : QStringLiteral("Системный"));
    } else {
        QPixmap swatch(28, 14);
        swatch.fill(ToQColor(Value));
        setIcon(QIcon(swatch));
        // The caption is in Qt's order, #rrggbb: the value 0x0000FF reads #ff0000.
        setText(ToQColor(Value).name());
    }
    // Sent last, so that listeners find the new colour and caption in place.
    if (changed) emit ColorChanged();
}

void TfrxColorButton::Choose() {
    QColorDialog dialog(this);
    // Only a plain RGB value can be preselected; "none" and system colours have no red, green and
    // blue parts to decode.
    if (FColor >= 0 && FColor <= 0xFFFFFF) dialog.setCurrentColor(ToQColor(FColor));
    if (dialog.exec() == QDialog::Accepted) SetColor(FromQColor(dialog.currentColor()));
}

// Either restriction refuses the memo before an editor is opened.
bool frxEditMemo(TfrxDesignerWindow& Designer, TfrxMemoView& Memo) {
    if (Memo.HasRestriction(rfDontModify) || Memo.HasRestriction(rfDontEdit)) return false;
    TfrxMemoEditor editor(Designer.Report(), Memo, &Designer);
    if (!frxRunEditorDialog(editor) || !editor.Apply()) return false;
    Designer.SetModified();
    return true;
}

bool frxEditPageSettings(TfrxDesignerWindow& Designer) {
    TfrxReportPage* page = PageToSet(Designer);
    if (!page || !RunSettings<TfrxPageSettingsDialog>(Designer, *page)) return false;
    // The surfaces take the new paper size.
    Designer.SetZoom(Designer.Zoom());
    return true;
}

bool frxEditReportOptions(TfrxDesignerWindow& Designer) {
    return RunSettings<TfrxReportOptionsDialog>(Designer, Designer.Report());
}

bool frxEditDataSets(TfrxDesignerWindow& Designer) {
    return RunSettings<TfrxDataSetsDialog>(Designer, Designer.Report());
}

bool frxEditVariables(TfrxDesignerWindow& Designer) {
    return RunSettings<TfrxVariablesDialog>(Designer, Designer.Report());
}

bool frxEditStyles(TfrxDesignerWindow& Designer) {
    return RunSettings<TfrxStylesDialog>(Designer, Designer.Report());
}

void frxInstallEditors(TfrxDesignerWindow& Designer) {
    TfrxDesignerWindow* d = &Designer;
    QAction* memo = Designer.EditMenu()->addAction(QStringLiteral("Текст объекта..."), d, [d] {
        // The selection may be empty or something other than a memo; the cast then gives null and
        // nothing opens.
        if (auto* m = dynamic_cast<TfrxMemoView*>(d->Selected())) frxEditMemo(*d, *m);
    });
    memo->setObjectName(QStringLiteral("frxEditMemo"));
    memo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Uses the same cast as the handler, so the action is offered just for a memo selected on the
    // page in view.
    Designer.EnableWhen(memo, [d] { return dynamic_cast<TfrxMemoView*>(d->Selected()) && d->SelectionOnCurrentPage(); });

    QMenu* report = Designer.ReportMenu();
    // The object names give code a handle on the actions that does not depend on the displayed
    // text.
    report->addAction(QStringLiteral("Параметры страницы..."), d, [d] { frxEditPageSettings(*d); })
        ->setObjectName(QStringLiteral("frxPageSettings"));
    report->addAction(QStringLiteral("Параметры отчета..."), d, [d] { frxEditReportOptions(*d); })
        ->setObjectName(QStringLiteral("frxReportOptions"));
    report->addAction(QStringLiteral("Данные..."), d, [d] { frxEditDataSets(*d); })
        ->setObjectName(QStringLiteral("frxDataSets"));
    report->addAction(QStringLiteral("Переменные..."), d, [d] { frxEditVariables(*d); })
        ->setObjectName(QStringLiteral("frxVariables"));
    report->addAction(QStringLiteral("Стили..."), d, [d] { frxEditStyles(*d); })
        ->setObjectName(QStringLiteral("frxStyles"));
    report->addSeparator();
    frxInstallScriptPage(Designer);
}
