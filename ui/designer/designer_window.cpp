#include "ui/designer/designer_window.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/object_inspector.h"

bool frxDesignerModeless = false;

namespace {
QPointer<TfrxDesignerWindow> gCurrent;
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;

QString FromAnsi(const AnsiString& s) { return QString::fromStdString(AnsiToUtf8(s)); }

double Snap(double v) { return std::round(v / frxDesignerGrid) * frxDesignerGrid; }

bool Has(const TfrxComponent& c, TfrxRestriction r) { return (c.Restrictions() & (1u << r)) != 0; }
}  // namespace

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
    RebuildPages();

    FInspector = new TfrxObjectInspector(*this, this);
    auto* dock = new QDockWidget(QStringLiteral("Инспектор объектов"), this);
    dock->setObjectName(QStringLiteral("Inspector"));
    dock->setWidget(FInspector);
    addDockWidget(Qt::LeftDockWidgetArea, dock);

    QAction* save = FFileMenu->addAction(QStringLiteral("Сохранить"), this, [this] { Save(); });
    save->setShortcut(QKeySequence::Save);
    QAction* zoomIn = FViewMenu->addAction(QStringLiteral("Увеличить"), this, [this] { SetZoom(FZoom * 1.25); });
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* zoomOut = FViewMenu->addAction(QStringLiteral("Уменьшить"), this, [this] { SetZoom(FZoom / 1.25); });
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));

    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    AskSave = [this] {
        const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("Сохранить изменения в отчете?"),
                                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        return answer == QMessageBox::Save ? saSave : answer == QMessageBox::Discard ? saDiscard : saCancel;
    };

    frxInstallEditCommands(*this);
    frxInstallPalette(*this);
    frxInstallEditors(*this);
    frxInstallUndo(*this);

    resize(1100, 760);
    UpdateTitle();
    FInspector->Refresh();
}

TfrxDesignerWindow::~TfrxDesignerWindow() {
    if (gCurrent == this) gCurrent = nullptr;
}

TfrxDesignerWindow* TfrxDesignerWindow::Current() { return gCurrent.data(); }

TfrxDesignSurface* TfrxDesignerWindow::CurrentSurface() const {
    QWidget* page = FTabs->currentWidget();
    for (TfrxDesignSurface* s : FSurfaces)
        if (s->parentWidget() && s->parentWidget()->parentWidget() == page) return s;
    return nullptr;
}

void TfrxDesignerWindow::RebuildPages() {
    const QString current = FTabs->count() > 0 ? FTabs->tabText(FTabs->currentIndex()) : QString();
    // The selection may point into pages that are gone.
    FSelection.clear();
    FSurfaces.clear();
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
        const int index = FTabs->addTab(scroll, FromAnsi(page->Name()));
        if (firstReportPage < 0 && surface->Kind() == TfrxDesignSurface::skReport) firstReportPage = index;
    }
    // Opening shows the first report page.
    if (firstReportPage >= 0) FTabs->setCurrentIndex(firstReportPage);
    for (int i = 0; i < FTabs->count(); ++i)
        if (FTabs->tabText(i) == current) FTabs->setCurrentIndex(i);
    if (FInspector) FInspector->Refresh();
    emit SelectionChanged();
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
    const QString file = FReport.FileName().empty() ? QStringLiteral("Без имени")
                                                    : QString::fromStdString(FReport.FileName());
    setWindowTitle(QStringLiteral("Дизайнер отчетов - ") + file + (FModified ? QStringLiteral(" *") : QString()));
}

void TfrxDesignerWindow::SetModified() {
    FModified = true;
    UpdateTitle();
    RepaintSurfaces();
    emit ReportChanged();
}

void TfrxDesignerWindow::SetUnmodified() {
    FModified = false;
    UpdateTitle();
}

bool TfrxDesignerWindow::IsSelected(const TfrxComponent* Object) const {
    return std::find(FSelection.begin(), FSelection.end(), Object) != FSelection.end();
}

void TfrxDesignerWindow::SetSelection(std::vector<TfrxComponent*> Objects) {
    Objects.erase(std::remove(Objects.begin(), Objects.end(), nullptr), Objects.end());
    FSelection = std::move(Objects);
    FInspector->Refresh();
    RepaintSurfaces();
    emit SelectionChanged();
}

void TfrxDesignerWindow::Select(TfrxComponent* Object) { SetSelection({Object}); }

void TfrxDesignerWindow::ToggleSelected(TfrxComponent* Object) {
    if (!Object) return;
    std::vector<TfrxComponent*> s = FSelection;
    auto it = std::find(s.begin(), s.end(), Object);
    if (it != s.end()) s.erase(it);
    else s.push_back(Object);
    SetSelection(std::move(s));
}

bool TfrxDesignerWindow::MoveSelected(double DX, double DY, bool Resize) {
    bool changed = false;
    for (TfrxComponent* s : FSelection) {
        if (Has(*s, rfDontModify)) continue;
        if (Resize) {
            if (Has(*s, rfDontSize)) continue;
            s->SetWidth(std::max(0.0, static_cast<double>(s->Width()) + DX));
            s->SetHeight(std::max(0.0, static_cast<double>(s->Height()) + DY));
        } else {
            if (Has(*s, rfDontMove)) continue;
            s->SetLeft(s->Left() + DX);
            s->SetTop(s->Top() + DY);
        }
        changed = true;
    }
    if (!changed) return false;
    FInspector->Refresh();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::PlaceSelected(double Left, double Top) {
    TfrxComponent* first = Selected();
    if (!first) return false;
    const double dx = (SnapToGrid ? Snap(Left) : Left) - static_cast<double>(first->Left());
    const double dy = (SnapToGrid ? Snap(Top) : Top) - static_cast<double>(first->Top());
    if (dx == 0 && dy == 0) return false;
    bool changed = false;
    for (TfrxComponent* s : FSelection) {
        if (Has(*s, rfDontModify) || Has(*s, rfDontMove)) continue;
        s->SetLeft(s->Left() + dx);
        s->SetTop(s->Top() + dy);
        changed = true;
    }
    if (!changed) return false;
    FInspector->Refresh();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::DeleteSelected() {
    std::vector<TfrxComponent*> gone;
    for (TfrxComponent* s : FSelection)
        if (!Has(*s, rfDontDelete) && !Has(*s, rfDontModify) && !s->IsInherited() && !dynamic_cast<TfrxPage*>(s))
            gone.push_back(s);
    if (gone.empty()) return false;
    // An object inside a band that goes too is freed with the band.
    std::vector<TfrxComponent*> roots;
    for (TfrxComponent* s : gone) {
        bool inside = false;
        for (TfrxComponent* p = s->Parent(); p && !inside; p = p->Parent())
            inside = std::find(gone.begin(), gone.end(), p) != gone.end();
        if (!inside) roots.push_back(s);
    }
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
    std::string file = FReport.FileName();
    if (file.empty()) {
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет"), QString(),
                                                            QStringLiteral("Отчеты (*.fr3)"));
        if (chosen.isEmpty()) return false;
        file = chosen.toStdString();
    }
    try {
        FReport.SaveToFile(file);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    SetUnmodified();
    return true;
}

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
    auto* window = new TfrxDesignerWindow(Report, Parent);
    window->setWindowFlag(Qt::Window);
    if (Modal && !frxDesignerModeless) {
        QPointer<TfrxDesignerWindow> guard(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        window->show();
        loop.exec();
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    return true;
}
