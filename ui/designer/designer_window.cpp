/*
 * Runs the designer's main window: it shows a report's pages as tabs, keeps the selection, saves
 * and previews the report, and enables actions by rules. Code that edits report objects calls
 * SetModified afterwards, which brings title, tabs and surfaces up to date and then emits
 * ReportChanged. Selections go through SetSelection, which refreshes the inspector and emits
 * SelectionChanged; both signals end in UpdateActions. FSelection and FSurfaces hold plain
 * pointers into the report, so they have to be emptied or rebuilt whenever pages or objects are
 * freed. frxShowDesigner prepares the report before the window is built and permits one designer
 * at a time.
 */
#include "ui/designer/designer_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "app/ansi_qstring.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/designer_clipboard.h"
#include "ui/designer/object_inspector.h"
#include "ui/preview_window.h"
#include "ui/report_host.h"

// Read when frxShowDesigner opens a window, so a later change has no effect on one already open.
bool frxDesignerModeless = false;

// Box.button gives null for a standard button the box lacks, so one table serves boxes with
// different sets. Call it after the buttons have been added.
void frxRussianButtons(QMessageBox& Box) {
    const struct {
        QMessageBox::StandardButton Button;
        const char* Text;
    } texts[] = {{QMessageBox::Save, "Сохранить"}, {QMessageBox::Discard, "Не сохранять"},
                 {QMessageBox::Cancel, "Отмена"}, {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}};
    for (const auto& t : texts)
        if (QAbstractButton* b = Box.button(t.Button)) b->setText(QString::fromUtf8(t.Text));
}

namespace {
// Set by the constructor. As a QPointer it turns null by itself when the window is destroyed, so
// Current() cannot return a dead window.
QPointer<TfrxDesignerWindow> gCurrent;
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;



}  // namespace

// The order matters: menus, tool bar and page tabs come first, then the inspector, the default
// hooks and the installed parts, and last the first check of the action rules.
TfrxDesignerWindow::TfrxDesignerWindow(TfrxReport& Report, QWidget* Parent) : QMainWindow(Parent), FReport(Report) {
    gCurrent = this;
    FFileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    FEditMenu = menuBar()->addMenu(QStringLiteral("Правка"));
    FViewMenu = menuBar()->addMenu(QStringLiteral("Вид"));
    FInsertMenu = menuBar()->addMenu(QStringLiteral("Вставка"));
    FReportMenu = menuBar()->addMenu(QStringLiteral("Отчет"));
    FToolBar = addToolBar(QStringLiteral("Стандартная"));
    FToolBar->setObjectName(QStringLiteral("Standard"));

    FTabs = new QTabWidget(this);
    setCentralWidget(FTabs);
    // FInspector is still null at this point, which is why RebuildPages tests it before
    // refreshing; the refresh at the end of the constructor makes up for it.
    RebuildPages();

    FInspector = new TfrxObjectInspector(*this, this);
    auto* dock = new QDockWidget(QStringLiteral("Инспектор объектов"), this);
    // QMainWindow tells docks and tool bars apart by object name when a layout is saved or
    // restored, so the name should stay the same even if the caption changes.
    dock->setObjectName(QStringLiteral("Inspector"));
    dock->setWidget(FInspector);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Room for values such as "(TfrxHighlight)" and the font's name.
    resizeDocks({dock}, {320}, Qt::Horizontal);

    QAction* create = FFileMenu->addAction(QStringLiteral("Новый отчет"), this, [this] { NewReport(); });
    create->setObjectName(QStringLiteral("aNewReport"));
    create->setShortcut(QKeySequence::New);
    QAction* save = FFileMenu->addAction(QStringLiteral("Сохранить"), this, [this] { Save(); });
    save->setObjectName(QStringLiteral("aSave"));
    save->setShortcut(QKeySequence::Save);
    QAction* saveAs = FFileMenu->addAction(QStringLiteral("Сохранить как..."), this, [this] { SaveAs(); });
    saveAs->setObjectName(QStringLiteral("aSaveAs"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    FFileMenu->addSeparator();
    QAction* preview = FFileMenu->addAction(QStringLiteral("Предварительный просмотр"), this, [this] { Preview(); });
    preview->setObjectName(QStringLiteral("aPreview"));
    preview->setShortcut(QKeySequence(Qt::Key_F5));
    // Pictures where the style has them, so that the bar fits the window;
    // the texts stay as tool tips.
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    create->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    preview->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FToolBar->addAction(create);
    FToolBar->addAction(save);
    FToolBar->addAction(preview);
    // FZoom is read when the action fires. From 1.0, six steps reach about 3.81 and the seventh is
    // cut from 4.77 to 4.0, so stepping back gives 3.2 rather than 3.81. Ctrl+= is accepted too,
    // because plus often shares that key and would need Shift.
    QAction* zoomIn = FViewMenu->addAction(QStringLiteral("Увеличить"), this, [this] { SetZoom(FZoom * 1.25); });
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* zoomOut = FViewMenu->addAction(QStringLiteral("Уменьшить"), this, [this] { SetZoom(FZoom / 1.25); });
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));

    // These three are defaults and may be replaced. They are set before the parts are installed,
    // so a part finds them callable.
    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    AskSave = [this] {
        QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("Сохранить изменения в отчете?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        frxRussianButtons(box);
        const int answer = box.exec();
        // Whatever is not Save or Discard counts as Cancel, including closing the box with Escape,
        // so an unclear answer never loses changes.
        return answer == QMessageBox::Save ? saSave : answer == QMessageBox::Discard ? saDiscard : saCancel;
    };
    AskFileName = [this](const QString& current) {
        QFileDialog dialog(this, QStringLiteral("Сохранить отчет"), current, QStringLiteral("Отчеты (*.fr3)"));
        // Qt's own dialog, whose captions can be given in the program's language.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog opens on the report's present file; a report without one starts with no name
        // filled in.
        if (!current.isEmpty()) dialog.selectFile(current);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };

    // Parts need the menus, tool bar, tabs, inspector and hooks made above. A rule they hand to
    // EnableWhen is called at once, so it must cope with the window as it stands here.
    frxInstallEditCommands(*this);
    frxInstallPalette(*this);
    frxInstallEditors(*this);
    frxInstallUndo(*this);

    // A selection left on another page would be cut, moved or deleted
    // out of sight.
    connect(FTabs, &QTabWidget::currentChanged, this, [this] {
        // A selected page fails this test as well, so it is dropped on a switch of tab.
        // RebuildPages empties FSelection before it touches the tabs, so switches it causes skip
        // this step.
        if (!FSelection.empty() && !SelectionOnCurrentPage()) SetSelection({});
        UpdateActions();
    });
    // Qt calls slots in the order they were connected, so slots that the parts connected to these
    // signals above run before the rules are checked again.
    connect(this, &TfrxDesignerWindow::SelectionChanged, this, &TfrxDesignerWindow::UpdateActions);
    connect(this, &TfrxDesignerWindow::ReportChanged, this, &TfrxDesignerWindow::UpdateActions);

    resize(1100, 760);
    UpdateTitle();
    FInspector->Refresh();
    UpdateActions();
}

// When is moved into the list, so the first check calls the stored rule; the parameter is empty by
// then.
void TfrxDesignerWindow::EnableWhen(QAction* Action, std::function<bool()> When) {
    FActionRules.emplace_back(Action, std::move(When));
    Action->setEnabled(FActionRules.back().second());
}

// An action that was deleted leaves a null QPointer and is passed over. A rule must not call
// EnableWhen, since growing the list would break this loop.
void TfrxDesignerWindow::UpdateActions() {
    for (auto& [action, when] : FActionRules)
        if (action) action->setEnabled(when());
}

// False too when the current tab has no surface, as with the script's tab, because CurrentSurface
// then gives null.
bool TfrxDesignerWindow::OnReportPage() const {
    const TfrxDesignSurface* s = CurrentSurface();
    return s && s->Kind() == TfrxDesignSurface::skReport;
}

// Reads Page() of each selected object, so FSelection must hold live objects whenever this can
// run, which includes each check of the action rules that use it.
bool TfrxDesignerWindow::SelectionOnCurrentPage() const {
    const TfrxDesignSurface* s = CurrentSurface();
    if (!s || FSelection.empty()) return false;
    return std::all_of(FSelection.begin(), FSelection.end(), [s](TfrxComponent* c) {
        return c != &s->Page() && c->Page() == &s->Page();
    });
}

TfrxDesignerWindow::~TfrxDesignerWindow() {
    // A newer window may have taken over gCurrent; only this window's own entry is cleared.
    if (gCurrent == this) gCurrent = nullptr;
}

TfrxDesignerWindow* TfrxDesignerWindow::Current() { return gCurrent.data(); }

// The tab holds the scroll area, and a scroll area puts its viewport between itself and the widget
// it scrolls, so the tab page is the surface's grandparent. Null when there is no tab or the
// current one was not made from a page.
TfrxDesignSurface* TfrxDesignerWindow::CurrentSurface() const {
    QWidget* page = FTabs->currentWidget();
    for (TfrxDesignSurface* s : FSurfaces)
        if (s->parentWidget() && s->parentWidget()->parentWidget() == page) return s;
    return nullptr;
}

// Throws away all tabs and makes them anew, then picks the tab to show: the one with the former
// caption, else the one at the former index, else the first report page. If the former tab came
// after the pages, the last tab is shown once such a tab exists again.
void TfrxDesignerWindow::RebuildPages() {
    const QString current = FTabs->count() > 0 ? FTabs->tabText(FTabs->currentIndex()) : QString();
    // A page renamed (or renamed back by undo) is still the one shown.
    const int currentPage = CurrentSurface() ? FTabs->currentIndex() : -1;
    // The tab after the pages (the script) is added again by its part.
    const bool afterPages = FTabs->count() > 0 && currentPage < 0;
    // The selection may point into pages that are gone.
    FSelection.clear();
    // Emptied before any tab goes: removing tabs emits currentChanged, whose handler asks
    // CurrentSurface and must not meet a surface being deleted.
    FSurfaces.clear();
    // The pages may be freed already (undo, a new report): the tabs other
    // than the current one go first, so that no surface of a freed page is
    // ever shown on the way.
    QWidget* shown = FTabs->currentWidget();
    // Counting down keeps the indices still to visit valid. removeTab just takes the widget out,
    // so it is deleted separately.
    for (int i = FTabs->count() - 1; i >= 0; --i)
        if (QWidget* w = FTabs->widget(i); w != shown) {
            FTabs->removeTab(i);
            delete w;
        }
    while (FTabs->count() > 0) {
        QWidget* w = FTabs->widget(0);
        FTabs->removeTab(0);
        delete w;
    }
    // Every page in the report's order: data, dialogs and report pages.
    int firstReportPage = -1;
    for (TfrxPage* page : FReport.Pages()) {
        auto* scroll = new TfrxDesignScroll(FTabs);
        auto* surface = new TfrxDesignSurface(*this, *page, scroll);
        scroll->SetSurface(surface);
        FSurfaces.push_back(surface);
        const int index = FTabs->addTab(scroll, AnsiToQString(page->Name()));
        if (firstReportPage < 0 && surface->Kind() == TfrxDesignSurface::skReport) firstReportPage = index;
    }
    // Opening shows the first report page.
    if (firstReportPage >= 0) FTabs->setCurrentIndex(firstReportPage);
    bool found = false;
    for (int i = 0; i < FTabs->count(); ++i)
        if (FTabs->tabText(i) == current) {
            FTabs->setCurrentIndex(i);
            found = true;
        }
    // Example: the second of three pages, Page2, was renamed Main. No caption matches Page2 any
    // more, so index 1 is used and the same page stays in front.
    if (!found && currentPage >= 0 && currentPage < FTabs->count()) FTabs->setCurrentIndex(currentPage);
    if (FInspector) FInspector->Refresh();
    emit SelectionChanged();
    // Counted after the signal, so a tab that a slot has added behind the pages is seen: with
    // three surfaces and four tabs, index 3 is shown.
    if (afterPages && FTabs->count() > static_cast<int>(FSurfaces.size())) FTabs->setCurrentIndex(FTabs->count() - 1);
}

void TfrxDesignerWindow::SetZoom(double Value) {
    FZoom = std::clamp(Value, kMinZoom, kMaxZoom);
    for (TfrxDesignSurface* s : FSurfaces) {
        s->UpdateSize();
        s->update();
    }
}

void TfrxDesignerWindow::RepaintSurfaces() {
    for (TfrxDesignSurface* s : FSurfaces) s->update();
}

void TfrxDesignerWindow::UpdateTitle() {
    // The file name is taken as UTF-8, matching SaveAs, which builds it with toStdString.
    const QString file = FReport.FileName().empty() ? QStringLiteral("Без имени")
                                                    : QString::fromStdString(FReport.FileName());
    setWindowTitle(QStringLiteral("Дизайнер отчетов - ") + file + (FModified ? QStringLiteral(" *") : QString()));
}

// ReportChanged goes out last, when flag, title, captions and sizes already agree with the report.
// Tabs are not recreated here, so each surface must still refer to a live page.
void TfrxDesignerWindow::SetModified() {
    FModified = true;
    UpdateTitle();
    // Tabs are named after their pages, which the inspector may rename.
    for (TfrxDesignSurface* s : FSurfaces)
        if (const int i = FTabs->indexOf(s->parentWidget() ? s->parentWidget()->parentWidget() : nullptr); i >= 0)
            FTabs->setTabText(i, AnsiToQString(s->Page().Name()));
    // The paper may have another size (the page's properties in the inspector).
    for (TfrxDesignSurface* s : FSurfaces) {
        s->UpdateSize();
        s->update();
    }
    emit ReportChanged();
}

// Repeating the same value does nothing, so DragEnded is sent once per drag. FDragging is already
// false by then, and slots see the drag as finished.
void TfrxDesignerWindow::SetDragging(bool Value) {
    if (FDragging == Value) return;
    FDragging = Value;
    if (!Value) emit DragEnded();
}

void TfrxDesignerWindow::SetUnmodified() {
    FModified = false;
    UpdateTitle();
}

bool TfrxDesignerWindow::IsSelected(const TfrxComponent* Object) const {
    return std::find(FSelection.begin(), FSelection.end(), Object) != FSelection.end();
}

void TfrxDesignerWindow::SetSelection(std::vector<TfrxComponent*> Objects) {
    // Select(nullptr) arrives as a list with one null and so ends as an empty selection.
    Objects.erase(std::remove(Objects.begin(), Objects.end(), nullptr), Objects.end());
    FSelection = std::move(Objects);
    FInspector->Refresh();
    RepaintSurfaces();
    emit SelectionChanged();
}

void TfrxDesignerWindow::Select(TfrxComponent* Object) { SetSelection({Object}); }

void TfrxDesignerWindow::ToggleSelected(TfrxComponent* Object) {
    if (!Object) return;
    // An added object goes to the back, so the first one keeps its leading role. Taking out the
    // first hands that role to the next.
    std::vector<TfrxComponent*> s = FSelection;
    auto it = std::find(s.begin(), s.end(), Object);
    if (it != s.end()) s.erase(it);
    else s.push_back(Object);
    SetSelection(std::move(s));
}

// Each object is judged by its own restrictions, so a mixed selection changes in part and still
// returns true.
bool TfrxDesignerWindow::MoveSelected(double DX, double DY, bool Resize) {
    bool changed = false;
    for (TfrxComponent* s : FSelection) {
        if (s->HasRestriction(rfDontModify)) continue;
        if (Resize) {
            // A report page is as large as its paper.
            if (s->HasRestriction(rfDontSize) || dynamic_cast<TfrxReportPage*>(s)) continue;
            // Sizes stop at zero: a width of 10 with DX of -16 becomes 0, not -6.
            s->SetWidth(std::max(0.0, static_cast<double>(s->Width()) + DX));
            s->SetHeight(std::max(0.0, static_cast<double>(s->Height()) + DY));
        } else {
            // A form's Left and Top are where it opens on the screen, not
            // drawn here: arrows would change them out of sight.
            if (s->HasRestriction(rfDontMove) || s->IsPage()) continue;
            s->SetLeft(s->Left() + DX);
            s->SetTop(s->Top() + DY);
        }
        changed = true;
    }
    // When every object was skipped, the report is not marked as modified and no ReportChanged is
    // sent.
    if (!changed) return false;
    FInspector->Refresh();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::PlaceSelected(double Left, double Top) {
    TfrxComponent* first = Selected();
    if (!first) return false;
    // The first object's move sets the step for all. With a grid of 4, Left 13 snaps to 12; if the
    // first stands at 5, dx is 7, and another at 30 goes to 37. The others are not snapped
    // themselves.
    const double dx = (SnapToGrid ? frxSnapToGrid(Left) : Left) - static_cast<double>(first->Left());
    const double dy = (SnapToGrid ? frxSnapToGrid(Top) : Top) - static_cast<double>(first->Top());
    // Pointer moves that snap to where the first object already stands end here, without
    // announcing a change.
    if (dx == 0 && dy == 0) return false;
    bool changed = false;
    for (TfrxComponent* s : FSelection) {
        if (s->HasRestriction(rfDontModify) || s->HasRestriction(rfDontMove) || s->IsPage()) continue;
        s->SetLeft(s->Left() + dx);
        s->SetTop(s->Top() + dy);
        changed = true;
    }
    if (!changed) return false;
    FInspector->Refresh();
    SetModified();
    return true;
}

// Inherited objects, pages and those restricted from deletion or change are left in the report.
// They still leave the selection, which is emptied as a whole once something can be deleted.
bool TfrxDesignerWindow::DeleteSelected() {
    std::vector<TfrxComponent*> gone;
    for (TfrxComponent* s : FSelection)
        if (!s->HasRestriction(rfDontDelete) && !s->HasRestriction(rfDontModify) && !s->IsInherited() && !dynamic_cast<TfrxPage*>(s))
            gone.push_back(s);
    if (gone.empty()) return false;
    // An object inside a band that goes too is freed with the band.
    const std::vector<TfrxComponent*> roots = frxOutermost(gone);
    // Emptied before anything is freed, so neither the inspector's refresh nor a rule meets a
    // pointer to a deleted object.
    FSelection.clear();
    for (TfrxComponent* s : roots) {
        // Objects the report owns go through their owner, which holds them.
        if (s->Owner()) s->Free();
        else delete s;
    }
    FInspector->Refresh();
    emit SelectionChanged();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::Save() {
    if (FReport.FileName().empty()) return SaveAs();
    return SaveTo(FReport.FileName());
}

bool TfrxDesignerWindow::SaveAs() {
    QString chosen = AskFileName(QString::fromStdString(FReport.FileName()));
    if (chosen.isEmpty()) return false;
    // A name without a suffix gets one: "sales" becomes "sales.fr3". In "sales.v2" the part after
    // the dot counts as a suffix, so that name is kept.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".fr3");
    return SaveTo(chosen.toStdString());
}

bool TfrxDesignerWindow::SaveTo(const std::string& File) {
    try {
        // Written to a temporary file beside it and renamed over it, so a
        // failed save leaves the old file whole.
        FReport.SaveToFile(File);
    } catch (const std::exception& e) {
        // FModified stays set after a failure, so closing the window asks again.
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // Comes before the signal, so slots of Saved already see an unmodified report.
    SetUnmodified();
    emit Saved();
    return true;
}

bool TfrxDesignerWindow::NewReport() {
    if (FModified) {
        const TSaveAnswer answer = AskSave();
        // Save returns false both when cancelled and when it failed; either way the old report
        // stays open with its changes.
        if (answer == saCancel || (answer == saSave && !Save())) return false;
    }
    // Clears the report and forgets its file.
    FReport.LoadFromFile(std::string(), false);
    FReport.CheckDataPage();
    auto* page = TfrxComponent::Create<TfrxReportPage>(&FReport);
    // The page needs its name before RebuildPages, which uses it as the tab's caption.
    page->CreateUniqueName();
    page->SetDefaults();
    // Until this call FSelection and FSurfaces may still point into the old report, so nothing
    // that reads them should come in between.
    RebuildPages();
    SetUnmodified();
    RepaintSurfaces();
    emit ReportReplaced();
    emit ReportChanged();
    return true;
}

// Writes the report to a memory stream, loads that into a separate TfrxReport and shows the copy.
// Problems in loading are reported through ShowError, and no preview opens.
void TfrxDesignerWindow::Preview() {
    // The copy being prepared is still in use.
    if (FPreview && FPreview->Preparing()) {
        FPreview->raise();
        return;
    }
    auto copy = std::make_unique<TfrxReport>();
    try {
        TMemoryStream ms;
        FReport.SaveToStream(ms);
        // Writing leaves the position at the end; without the rewind the load would find nothing
        // to read.
        ms.SetPosition(0);
        // The copy is the same report: its password is not asked again.
        copy->ReportOptions()->HiddenPassword = FReport.ReportOptions()->Password;
        // Silent for the load alone, whose problems are read from Errors() below. Afterwards the
        // copy gets the designed report's own mode.
        copy->EngineOptions()->NewSilentMode = simSilent;
        copy->LoadFromStream(ms);
        copy->EngineOptions()->NewSilentMode = FReport.EngineOptions()->NewSilentMode;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (!copy->Errors().empty()) {
        QString text;
        for (const AnsiString& e : copy->Errors()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + AnsiToQString(e);
        ShowError(text);
        return;
    }
    copy->OnShowMessage = [this](const AnsiString& text) { ShowError(AnsiToQString(text)); };
    // Deleting the earlier window also frees its copy through the destroyed connection made below.
    // It is not preparing any more, as that case returned at the top.
    if (FPreview) delete FPreview.data();
    // From here the copy has no automatic owner. An exception is caught, so control always reaches
    // the check below, which either ties the copy to its window or deletes it.
    TfrxReport* report = copy.release();
    try {
        frxShowPreview(this, *report, true, true);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // The last preview may be an older window if this one failed to open, so its report is
    // compared with the copy before the two are tied together.
    TfrxPreviewWindow* window = frxLastPreview();
    if (window && &window->Report() == report) {
        // The copy lives as long as the preview that shows it.
        FPreview = window;
        // Qt emits destroyed from its base class destructors, so the preview window's own
        // destructor has finished with the report. No receiver is given, so the connection does
        // not depend on the designer.
        connect(window, &QObject::destroyed, [report] { delete report; });
    } else {
        delete report;
    }
}

// An ignored event keeps the window open, both on Cancel and when the save did not succeed.
void TfrxDesignerWindow::closeEvent(QCloseEvent* Event) {
    if (FModified) {
        const TSaveAnswer answer = AskSave();
        if (answer == saCancel || (answer == saSave && !Save())) {
            Event->ignore();
            return;
        }
    }
    Event->accept();
}

bool frxShowDesigner(QWidget* Parent, TfrxReport& Report, bool Modal) {
    if (gCurrent) {
        gCurrent->raise();
        gCurrent->activateWindow();
        return false;
    }
    // The designer changes the report's objects: names the script declared
    // and expressions compiled against them go, and data sources a run left
    // on a record are let go.
    Report.Evaluator()->Reset();
    // Sources marked CloseDataSource are left as they are. An item whose DataSet is null is passed
    // over, since dynamic_cast of null gives null.
    for (auto& item : Report.Datasets())
        if (auto* db = dynamic_cast<TfrxDBDataset*>(item->DataSet()); db && !db->CloseDataSource) db->DetachSource();
    // Must come before the window is made, because its constructor builds the tabs from the
    // report's pages.
    Report.CheckDataPage();
    auto* window = new TfrxDesignerWindow(Report, Parent);
    window->setWindowFlag(Qt::Window);
    if (Modal && !frxDesignerModeless) {
        QPointer<TfrxDesignerWindow> guard(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowModality(Qt::ApplicationModal);
        // An accepted close deletes the window through WA_DeleteOnClose, and its destroyed signal
        // ends the loop. A close refused by closeEvent leaves the window open and the loop
        // running.
        QEventLoop loop;
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        window->show();
        loop.exec();
    } else {
        // The call returns at once here, and the window keeps a reference to the report, so the
        // report has to outlive it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    return true;
}
