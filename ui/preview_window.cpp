/*
 * Shows a report's prepared pages in a window with a main view, an outline and thumbnail panel, a
 * find bar and a toolbar, and starts preparing, printing, saving, loading and export from there.
 * Prepare builds the report inside the window's own call and lets events in from the report's
 * callbacks, so other handlers can be entered halfway; FPreparing is what they test before
 * touching the pages. New pages reach the screen through PagesReady, which drops the search
 * position, reloads both views and the outline and then has UpdateControls match the buttons to
 * the state. Callbacks hung on the report for a run are put back when it ends.
 */
#include "ui/preview_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ansi_qstring.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_object_at.h"
#include "report/engine/frx_preview_pages.h"
#include "report/export/frx_export_filter.h"
#include "report/export/frx_image_export.h"
#include "report/export/frx_pdf_export.h"
#include "report/model/frx_ini_file.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_view.h"
#include "script/runtime/script.h"
#include "ui/export_dialogs.h"
#include "ui/page_setup_dialog.h"
#include "ui/password_dialog.h"
#include "ui/preview_view.h"
#include "ui/print_run.h"
#include "ui/progress_window.h"

namespace {
// The file functions of the pages and filters take byte strings, so the name is converted with
// Qt's encoding for file names, not with the conversion used for report text.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Must stay in ascending order: ZoomIn takes the first larger entry and ZoomOut, reading from the
// end, the first smaller one. The zoom box lists the same values.
const double kZooms[] = {0.25, 0.5, 0.75, 1, 1.5, 2, 4};

// Buttons is a bit mask and the enum value is the bit number, so a button of value 3 is tested by
// the bit worth 8. The cast only serves to call PreviewOptions(); nothing is changed.
bool HasButton(const TfrxReport& Report, TfrxPreviewButton Button) {
    return (const_cast<TfrxReport&>(Report).PreviewOptions()->Buttons >> Button) & 1;
}

// Where an object of a prepared page lies, in report units from the paper's corner.
// Odd pages with mirrored margins start at their right margin, as drawn.
QRectF ObjectRect(TfrxReportPage* Page, int Index, TfrxComponent* Obj) {
    // Index counts from 0, so an odd Index is the second, fourth, sixth page.
    const Extended left = Page->MirrorMargins && Index % 2 == 1 ? Page->RightMargin : Page->LeftMargin;
    // Object positions count from the corner inside the margins. The margins are brought to the
    // same units by fr01cm and added, which gives the coordinates SetHighlight and PageAtPoint
    // use.
    return QRectF(static_cast<double>(left * fr01cm + Obj->AbsLeft()),
                  static_cast<double>(Page->TopMargin * fr01cm + Obj->AbsTop()), static_cast<double>(Obj->Width()),
                  static_cast<double>(Obj->Height()));
}
}  // namespace

// The pages belong to Report and are held here by pointer, so Report has to outlive the window.
TfrxPreviewWindow::TfrxPreviewWindow(TfrxReport& Report, QWidget* parent)
    : QDialog(parent), FReport(Report), FPages(Report.PreviewPages()) {
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    const QString name = AnsiToQString(Report.ReportOptions()->Name);
    setWindowTitle(name.isEmpty() ? QStringLiteral("Предварительный просмотр")
                                  : QStringLiteral("Предварительный просмотр - ") + name);
    // Message boxes, the desktop's opener and the running of dialogs go through these function
    // members, so they can be replaced without touching the code that calls them.
    ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    UrlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ExecDialog = [](QDialog& d) { return d.exec(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The actions come first because CreateToolBar places them. Their handlers use widgets that do
    // not exist yet, which works because a handler runs only once its action is triggered.
    CreateActions();
    CreateToolBar();
    layout->addWidget(FToolBar);

    FNote = new QLabel(this);
    FNote->setObjectName(QStringLiteral("Note"));
    FNote->setWordWrap(true);
    FNote->setContentsMargins(8, 4, 8, 4);
    FNote->setStyleSheet(QStringLiteral("background: #fff3c0; color: black;"));
    FNote->hide();
    layout->addWidget(FNote);

    FFindBar = new QWidget(this);
    auto* find = new QHBoxLayout(FFindBar);
    find->setContentsMargins(6, 2, 6, 2);
    find->addWidget(new QLabel(QStringLiteral("Найти:"), FFindBar));
    FFindE = new QLineEdit(FFindBar);
    FFindE->setObjectName(QStringLiteral("FindE"));
    find->addWidget(FFindE, 1);
    FCaseCB = new QCheckBox(QStringLiteral("С учетом регистра"), FFindBar);
    find->addWidget(FCaseCB);
    auto* next = new QPushButton(QStringLiteral("Найти далее"), FFindBar);
    // Return in the page number box must not search as well.
    next->setAutoDefault(false);
    find->addWidget(next);
    auto* hide = new QToolButton(FFindBar);
    hide->setText(QStringLiteral("×"));
    find->addWidget(hide);
    // Return goes through the button's click, so both ways of searching share the handler below.
    connect(FFindE, &QLineEdit::returnPressed, next, &QPushButton::click);
    connect(next, &QPushButton::clicked, this, [this] {
        // A changed text or case setting starts a new search from the page in view; the same
        // request again goes on behind the last hit. Find stores both values, which is what makes
        // the second press a continuation.
        if (FFindE->text() != FFindText || FCaseCB->isChecked() != FFindCase) {
            if (!Find(FFindE->text(), FCaseCB->isChecked()))
                FStatus->setText(QStringLiteral("Текст не найден"));
        } else if (!FindNext()) {
            FStatus->setText(QStringLiteral("Текст не найден"));
        }
    });
    connect(hide, &QToolButton::clicked, FFindBar, &QWidget::hide);
    FFindBar->hide();
    layout->addWidget(FFindBar);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSide = new QTabWidget(FSplitter);
    FOutline = new QTreeWidget(FSide);
    FOutline->setObjectName(QStringLiteral("OutlineTree"));
    FOutline->header()->hide();
    FSide->addTab(FOutline, QStringLiteral("Дерево"));
    FThumbs = new TfrxPreviewView(FSide);
    FThumbs->setObjectName(QStringLiteral("Thumbnails"));
    // Page width mode lets the thumbnails follow the width of the side panel.
    FThumbs->SetZoomMode(zmPageWidth);
    FSide->addTab(FThumbs, QStringLiteral("Эскизы"));
    FView = new TfrxPreviewView(FSplitter);
    FSplitter->addWidget(FSide);
    FSplitter->addWidget(FView);
    // Extra width goes to the main view; the side panel keeps its size when the window grows.
    FSplitter->setStretchFactor(1, 1);
    layout->addWidget(FSplitter, 1);

    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("Status"));
    FStatus->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(FStatus);

    // The template's options give the first state; LoadSettings further down may replace it with
    // what the user left.
    TfrxPreviewOptions& o = *Report.PreviewOptions();
    FSplitter->setSizes({o.OutlineWidth, 800});
    FSide->setVisible(o.OutlineVisible || o.ThumbnailVisible);
    // When the template asks for both the outline and the thumbnails, the outline tab is in front
    // and the thumbnails stay one click away.
    FSide->setCurrentIndex(o.ThumbnailVisible && !o.OutlineVisible ? 1 : 0);
    FOutlineA->setChecked(FSide->isVisible());

    FView->SetPages(FPages);
    FThumbs->SetPages(FPages);
    // A fitting mode works out its own zoom from the view's size, so Zoom is read only for
    // zmDefault. A value of 0 or less counts as not set and gives 100%.
    if (o.ZoomMode != zmDefault)
        FView->SetZoomMode(o.ZoomMode);
    else
        FView->SetZoom(o.Zoom > 0 ? static_cast<double>(o.Zoom) : 1.0);

    // Connected after the first zoom is set. From here on scrolling or zooming in the view itself
    // also updates the page box, the zoom box and the marked thumbnail.
    connect(FView, &TfrxPreviewView::PageChanged, this, [this](int) { UpdateControls(); });
    connect(FView, &TfrxPreviewView::ZoomChanged, this, [this](double) { UpdateControls(); });
    connect(FView, &TfrxPreviewView::PageHovered, this, &TfrxPreviewWindow::OnHover);
    connect(FView, &TfrxPreviewView::PageMouse, this, &TfrxPreviewWindow::OnMouse);
    connect(FThumbs, &TfrxPreviewView::PageClicked, this, [this](int page, QPointF) { SetPageNo(page); });
    // AddOutlineItems has stored the page in UserRole and the distance from its top in UserRole +
    // 1.
    connect(FOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        FView->SetPageNo(item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toDouble());
    });

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // The window asks for 1000 by 760 but no more than the screen offers: 800 by 560 free
        // gives exactly that.
        resize(std::min(r.width(), 1000), std::min(r.height(), 760));
    } else {
        resize(1000, 760);
    }
    // Runs after the template's state and the default size are set, since saved values replace
    // both, and before UpdateControls, which shows the outcome.
    LoadSettings();
    UpdateControls();
}

TfrxPreviewWindow::~TfrxPreviewWindow() = default;

void TfrxPreviewWindow::CreateActions() {
    // Builds one action and ties it to the window. The first key of the list also goes into the
    // tool tip in the desktop's spelling, as in "Печать (Ctrl+P)".
    auto make = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                       const QList<QKeySequence>& keys, auto handler) {
        auto* a = new QAction(style()->standardIcon(icon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        QString tip = caption;
        if (!keys.isEmpty()) tip += QStringLiteral(" (") + keys.first().toString(QKeySequence::NativeText) + ')';
        a->setToolTip(tip);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, handler);
        // Adding the action to the window as well as to the toolbar keeps its keys working when
        // the toolbar does not hold it, which F11 relies on.
        addAction(a);
        return a;
    };
    FPrintA = make("PrintB", QStringLiteral("Печать"), QStyle::SP_DialogYesButton, {QKeySequence(Qt::CTRL | Qt::Key_P)},
                   [this] { Print(); });
    FOpenA = make("OpenB", QStringLiteral("Открыть"), QStyle::SP_DialogOpenButton, {QKeySequence(Qt::CTRL | Qt::Key_O)},
                  [this] { OpenDialog(); });
    FSaveA = make("SaveB", QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton,
                  {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { SaveDialog(); });
    FPdfA = make("PdfB", QStringLiteral("Экспорт в PDF"), QStyle::SP_FileIcon, {}, [this] { ExportDialog(true); });
    FPngA = make("PngB", QStringLiteral("Экспорт в PNG"), QStyle::SP_FileDialogContentsView, {},
                 [this] { ExportDialog(false); });
    FFindA = make("FindB", QStringLiteral("Поиск"), QStyle::SP_FileDialogContentsView,
                  {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { ShowFindBar(); });
    // Ctrl with the equals key is accepted too, because on many keyboards plus is that key with
    // Shift.
    FZoomInA = make("ZoomInB", QStringLiteral("Увеличить"), QStyle::SP_ArrowUp,
                    {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                    [this] { ZoomIn(); });
    FZoomOutA = make("ZoomOutB", QStringLiteral("Уменьшить"), QStyle::SP_ArrowDown,
                     {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { ZoomOut(); });
    FOutlineA = make("OutlineB", QStringLiteral("Дерево и эскизы"), QStyle::SP_FileDialogListView, {},
                     [this](bool on) { FSide->setVisible(on); });
    FOutlineA->setCheckable(true);
    // Checking FOutlineA keeps the toggle in step with the panel, so its next click hides it.
    // setChecked does not send triggered, so the toggle's own handler is not run here.
    FThumbsA = make("ThumbB", QStringLiteral("Эскизы"), QStyle::SP_FileDialogDetailedView, {}, [this] {
        FSide->setVisible(true);
        FSide->setCurrentIndex(1);
        FOutlineA->setChecked(true);
    });
    FFirstA = make("FirstB", QStringLiteral("Первая страница"), QStyle::SP_MediaSkipBackward,
                   {QKeySequence(Qt::Key_Home)}, [this] { First(); });
    FPriorA = make("PriorB", QStringLiteral("Предыдущая страница"), QStyle::SP_MediaSeekBackward,
                   {QKeySequence(Qt::Key_PageUp)}, [this] { Prior(); });
    FNextA = make("NextB", QStringLiteral("Следующая страница"), QStyle::SP_MediaSeekForward,
                  {QKeySequence(Qt::Key_PageDown)}, [this] { Next(); });
    FLastA = make("LastB", QStringLiteral("Последняя страница"), QStyle::SP_MediaSkipForward,
                  {QKeySequence(Qt::Key_End)}, [this] { Last(); });
    // Only raises the flag. The click arrives while Prepare is letting events in, and the run ends
    // when the script hook or the engine next looks at the flag.
    FStopA = make("StopB", QStringLiteral("Остановить"), QStyle::SP_BrowserStop, {}, [this] { FReport.Terminated = true; });
    FPageSetupA = make("PageSetupB", QStringLiteral("Параметры страницы"), QStyle::SP_FileDialogInfoView, {},
                       [this] { PageSetup(); });
    FFullScreenA = make("FullScreenB", QStringLiteral("Во весь экран"), QStyle::SP_TitleBarMaxButton,
                        {QKeySequence(Qt::Key_F11)}, [this] { SetFullScreen(!FullScreen()); });
    FCloseA = make("CloseB", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton, {}, [this] { close(); });
}

void TfrxPreviewWindow::CreateToolBar() {
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setIconSize(QSize(16, 16));
    // An action the report does not grant is disabled as well as hidden, so its keys are dead too.
    // UpdateControls later reads isVisible() as "granted" and leaves the others alone.
    const auto show = [this](QAction* a, bool on) {
        a->setVisible(on);
        a->setEnabled(on);
        if (on) FToolBar->addAction(a);
    };
    show(FPrintA, HasButton(FReport, pbPrint));
    show(FOpenA, HasButton(FReport, pbLoad));
    show(FSaveA, HasButton(FReport, pbSave));
    show(FPdfA, HasButton(FReport, pbExport) || HasButton(FReport, pbExportQuick));
    show(FPngA, HasButton(FReport, pbExport));
    FToolBar->addSeparator();
    show(FFindA, HasButton(FReport, pbFind));
    const bool zoom = HasButton(FReport, pbZoom);
    show(FZoomOutA, zoom);
    FZoomCB = new QComboBox(FToolBar);
    FZoomCB->setObjectName(QStringLiteral("ZoomCB"));
    FZoomCB->setEditable(true);
    FZoomCB->addItem(QStringLiteral("Целая страница"));
    FZoomCB->addItem(QStringLiteral("По ширине"));
    // The entries read 25% up to 400%; SetZoomText turns such a text back into a factor.
    for (double z : kZooms) FZoomCB->addItem(QString::number(std::lround(z * 100)) + '%');
    FZoomCB->setMinimumContentsLength(12);
    // textActivated is sent for the user's choice, not for setEditText, so UpdateControls can
    // write into the box without setting the zoom again.
    connect(FZoomCB, &QComboBox::textActivated, this, &TfrxPreviewWindow::SetZoomText);
    // The box is made even when it is not granted, because UpdateControls writes to it without
    // asking. The same goes for the page box and the count label below.
    if (zoom) FToolBar->addWidget(FZoomCB);
    else FZoomCB->hide();
    show(FZoomInA, zoom);
    show(FPageSetupA, HasButton(FReport, pbPageSetup));
    // F11 works even when the button is not shown.
    FFullScreenA->setEnabled(true);
    // This bit works the other way round: when set it takes the button away. So does pbNoClose
    // further down.
    if (!HasButton(FReport, pbNoFullScreen)) FToolBar->addAction(FFullScreenA);
    // pbTools, pbEdit and pbNoEmail have no button: there is no designer to
    // edit pages in and no mail client to hand a report to.
    show(FOutlineA, HasButton(FReport, pbOutline));
    show(FThumbsA, HasButton(FReport, pbOutline));
    FToolBar->addSeparator();
    const bool nav = HasButton(FReport, pbNavigator);
    show(FFirstA, nav);
    show(FPriorA, nav);
    FPageE = new QLineEdit(FToolBar);
    FPageE->setObjectName(QStringLiteral("PageE"));
    // With this validator QLineEdit sends returnPressed only for a number from 1 up, so an empty
    // box or a 0 goes nowhere.
    FPageE->setValidator(new QIntValidator(1, 1000000000, FPageE));
    FPageE->setMaximumWidth(60);
    FPageE->setAlignment(Qt::AlignCenter);
    // The box counts from 1 and the view from 0.
    connect(FPageE, &QLineEdit::returnPressed, this, [this] { SetPageNo(FPageE->text().toInt() - 1); });
    FPageCountL = new QLabel(FToolBar);
    FPageCountL->setObjectName(QStringLiteral("PageCountL"));
    if (nav) {
        FToolBar->addWidget(FPageE);
        FToolBar->addWidget(FPageCountL);
    } else {
        FPageE->hide();
        FPageCountL->hide();
    }
    show(FNextA, nav);
    show(FLastA, nav);
    FToolBar->addSeparator();
    // Always placed on the bar; UpdateControls shows it only while preparing.
    FToolBar->addAction(FStopA);
    show(FCloseA, !HasButton(FReport, pbNoClose));
}

// Brings the page box, zoom box, buttons and marked thumbnail in line with the view and
// FPreparing. It changes neither page nor zoom, so it may be called after any change, also twice.
void TfrxPreviewWindow::UpdateControls() {
    const int count = PageCount(), page = PageNo();
    // While the cursor is in the box its text is left alone, since the refreshes during preparing
    // would otherwise overwrite a number being typed. Without pages the box is empty.
    if (!FPageE->hasFocus()) FPageE->setText(count ? QString::number(page + 1) : QString());
    FPageCountL->setText(QStringLiteral(" из ") + QString::number(count) + ' ');
    {
        const TfrxZoomMode mode = FView->ZoomMode();
        // zmManyPages has no entry of its own and is shown as whole page. Outside the fitting
        // modes the factor is rounded to whole percent, so 0.333 reads 33%.
        if (mode == zmWholePage || mode == zmManyPages)
            FZoomCB->setEditText(QStringLiteral("Целая страница"));
        else if (mode == zmPageWidth)
            FZoomCB->setEditText(QStringLiteral("По ширине"));
        else
            FZoomCB->setEditText(QString::number(std::lround(FView->Zoom() * 100)) + '%');
    }
    // Printing, saving, export and search need finished pages. Opening a file needs none, so below
    // it is held back only by a run in progress.
    const bool ready = !FPreparing && count > 0;
    for (QAction* a : {FPrintA, FSaveA, FPdfA, FPngA, FFindA})
        if (a->isVisible()) a->setEnabled(ready);
    if (FOpenA->isVisible()) FOpenA->setEnabled(!FPreparing);
    // Page setup also needs a template page, which pages read from a file do not have.
    if (FPageSetupA->isVisible()) FPageSetupA->setEnabled(ready && TemplatePage());
    FStopA->setVisible(FPreparing);
    FStopA->setEnabled(FPreparing);
    FThumbs->SetMarkedPage(count ? page : -1);
}

void TfrxPreviewWindow::SetNote(const QString& Text) {
    FNote->setText(Text);
    // An empty text takes the whole strip away, not only its words.
    FNote->setVisible(!Text.isEmpty());
}

QString TfrxPreviewWindow::Note() const { return FNote->text(); }

// Builds the report while the window stays alive. Returns true only when the run succeeded and was
// not stopped; false also when a run is already going on, which can happen because events are let
// in below.
bool TfrxPreviewWindow::Prepare(bool ClearPages) {
    if (FPreparing) return false;
    FPreparing = true;
    FFromFile = false;
    FStatus->clear();
    UpdateControls();
    auto oldProgress = FReport.OnProgress;
    auto oldPassword = FReport.OnGetPassword;
    // A password handler set by the caller is kept; the window's own prompt stands in only when
    // there is none, and only for this run.
    if (!FReport.OnGetPassword) FReport.OnGetPassword = frxPasswordPrompt(this);
    QElapsedTimer shown;
    shown.start();
    // The view and the events run at most every 50 ms, so that preparing
    // is hardly slowed and the window answers within a fraction of a second.
    const auto refresh = [this, &shown](bool force) {
        // Calls 10 and 49 ms after the last refresh return at once, one at 50 ms goes through. The
        // timer restarts before the drawing, so the time spent drawing counts towards the next
        // interval.
        if (!force && shown.elapsed() < 50) return;
        shown.restart();
        FView->UpdatePages();
        FThumbs->UpdatePages();
        UpdateControls();
        // Here clicks, Escape and close reach the window in the middle of the build. The 20 ms
        // limit keeps a stream of events from holding up the report.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // The lambda holds a copy of refresh, which refers to the local timer, so it must not stay on
    // the report after Prepare returns. The earlier handler is still called, and first.
    FReport.OnProgress = [this, refresh, oldProgress](const AnsiString& text) {
        if (oldProgress) oldProgress(text);
        FStatus->setText(AnsiToQString(text));
        // The first page shows as soon as it is there.
        refresh(FView->PageCount() == 0 && FPages->Count() > 0);
    };
    // A script that loops long still lets the window answer and stops on a cancel.
    std::vector<std::pair<TfsScript*, TfsRunLineEvent>> runLine;
    // Both the evaluator's own script and the one in its cache can run report code, so both are
    // hooked. Each old handler is saved with its script for putting back.
    for (TfsScript* s : {FReport.Evaluator()->Script(), &FReport.Evaluator()->Cache().Script()}) {
        runLine.emplace_back(s, s->OnRunLine);
        TfsRunLineEvent previous = s->OnRunLine;
        s->OnRunLine = [this, s, previous, refresh](TfsScript* sender, const AnsiString& unit, const AnsiString& pos) {
            if (previous) previous(sender, unit, pos);
            refresh(false);
            // Stops the script itself; a long loop in it would otherwise go on until it returned
            // to the engine.
            if (FReport.Terminated) s->Terminate();
        };
    }
    bool ok = false;
    const TfrxSilentMode silentMode = FReport.EngineOptions()->NewSilentMode;
    // The caller's silent mode is overridden only for this run and put back below, also after an
    // exception.
    if (FSilent) FReport.EngineOptions()->NewSilentMode = simSilent;
    // Exceptions end here so that the restoring below is reached. ok is then still false, and a
    // silent window shows no message.
    try {
        if (ClearPages) FPages->Clear();
        ok = FReport.BuildReport(false);
    } catch (const Exception& e) {
        if (!FSilent) ShowError(QString::fromStdString(e.Message()));
    } catch (const std::exception& e) {
        if (!FSilent) ShowError(QString::fromLocal8Bit(e.what()));
    }
    FReport.EngineOptions()->NewSilentMode = silentMode;
    // These handlers refer to the timer in this function, so they have to go before it returns.
    for (auto& [s, handler] : runLine) s->OnRunLine = handler;
    FReport.OnProgress = oldProgress;
    FReport.OnGetPassword = oldPassword;
    // A stopped run keeps the pages made so far.
    if (FReport.Terminated) ok = false;
    // Cleared before PagesReady, because UpdateControls keeps the buttons disabled as long as it
    // is set.
    FPreparing = false;
    FStatus->setText(ok ? QString() : QStringLiteral("Построение отчета прервано"));
    PagesReady();
    emit Prepared(ok);
    // A close asked for during the run was put off by closeEvent. It comes last, after the
    // listeners of Prepared have been told.
    if (FCloseRequested) close();
    return ok;
}

void TfrxPreviewWindow::PagesReady() {
    // The search position and the highlight are indexes into the old pages and mean nothing in the
    // new ones.
    FFoundPage = FFoundObject = -1;
    FView->SetHighlight(-1, {});
    // The views come before UpdateControls because PageCount and PageNo are answered by the main
    // view. True also drops drawings kept from the old pages.
    FView->UpdatePages(true);
    FThumbs->UpdatePages(true);
    BuildOutline();
    UpdateControls();
}

void TfrxPreviewWindow::BuildOutline() {
    FOutline->clear();
    TfrxOutline* outline = FPages->Outline();
    // The outline has a current level that its calls work on, so the walk starts from the root and
    // leaves the root as current level afterwards.
    outline->LevelRoot();
    AddOutlineItems(nullptr);
    outline->LevelRoot();
    if (FReport.PreviewOptions()->OutlineExpand) FOutline->expandAll();
}

// Adds the entries of the outline's current level under Parent, or as top items when it is null,
// then goes down into each.
void TfrxPreviewWindow::AddOutlineItems(QTreeWidgetItem* Parent) {
    TfrxOutline* outline = FPages->Outline();
    const int count = outline->Count();
    for (int i = 0; i < count; ++i) {
        AnsiString text;
        int page = 0, top = 0;
        outline->GetItem(i, text, page, top);
        auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FOutline);
        item->setText(0, AnsiToQString(text));
        item->setData(0, Qt::UserRole, page);
        item->setData(0, Qt::UserRole + 1, top);
        // Every step down is paired with a step up, so the outline is back on this level when i
        // moves on. Without that, i and count would be applied to another level's entries.
        outline->LevelDown(i);
        AddOutlineItems(item);
        outline->LevelUp();
    }
}

int TfrxPreviewWindow::PageNo() const { return FView->PageNo(); }
// This is the view's count, not that of FPages; during a run it grows only when refresh calls
// UpdatePages.
int TfrxPreviewWindow::PageCount() const { return FView->PageCount(); }

void TfrxPreviewWindow::SetPageNo(int Index) {
    FView->SetPageNo(Index);
    UpdateControls();
}

void TfrxPreviewWindow::First() { SetPageNo(0); }
// The index is not limited here: on the first page this passes -1, as Last does without pages. The
// view's SetPageNo is relied on to take an index outside the pages.
void TfrxPreviewWindow::Prior() { SetPageNo(PageNo() - 1); }
void TfrxPreviewWindow::Next() { SetPageNo(PageNo() + 1); }
void TfrxPreviewWindow::Last() { SetPageNo(PageCount() - 1); }

void TfrxPreviewWindow::ZoomIn() {
    // The tolerance keeps a zoom that differs from a step only by rounding from finding that step
    // again. From 0.8 the result is 1, from 1 it is 1.5; above the list it grows by half, so 4
    // becomes 6.
    for (double z : kZooms)
        if (z > FView->Zoom() + 1e-6) return FView->SetZoom(z);
    FView->SetZoom(FView->Zoom() * 1.5);
}

void TfrxPreviewWindow::ZoomOut() {
    // The mirror of ZoomIn: 1.2 goes to 1, and 0.25, the lowest step, is divided by 1.5.
    for (auto it = std::rbegin(kZooms); it != std::rend(kZooms); ++it)
        if (*it < FView->Zoom() - 1e-6) return FView->SetZoom(*it);
    FView->SetZoom(FView->Zoom() / 1.5);
}

void TfrxPreviewWindow::SetZoomText(const QString& Text) {
    if (Text == QStringLiteral("Целая страница")) {
        FView->SetZoomMode(zmWholePage);
    } else if (Text == QStringLiteral("По ширине")) {
        FView->SetZoomMode(zmPageWidth);
    } else {
        QString t = Text.trimmed();
        // "150%" and "150" both give 1.5. Text that is no number, or is not above 0, leaves the
        // zoom as it was, and UpdateControls puts the present value back in the box.
        if (t.endsWith('%')) t.chop(1);
        bool ok = false;
        const double percent = t.toDouble(&ok);
        if (ok && percent > 0) FView->SetZoom(percent / 100);
    }
    UpdateControls();
}

void TfrxPreviewWindow::ShowFindBar() {
    // The search action is disabled while preparing and without pages, and the bar stays closed
    // then.
    if (!FFindA->isEnabled()) return;
    FFindBar->show();
    FFindE->setFocus();
    FFindE->selectAll();
}

bool TfrxPreviewWindow::Find(const QString& Text, bool CaseSensitive) {
    FFindText = Text;
    FFindCase = CaseSensitive;
    // The bar is filled as well, so that after a search started from code its button sees the same
    // text and case and goes on with FindNext.
    FFindE->setText(Text);
    FCaseCB->setChecked(CaseSensitive);
    if (Text.isEmpty()) return false;
    return FindFrom(PageNo(), 0);
}

bool TfrxPreviewWindow::FindNext() {
    if (FFindText.isEmpty()) return false;
    // With no hit yet the search starts at the page in view. After a hit on object 4 it goes on at
    // object 5 of that page, so an object holding the text twice is found once.
    if (FFoundPage < 0) return FindFrom(PageNo(), 0);
    return FindFrom(FFoundPage, FFoundObject + 1);
}

bool TfrxPreviewWindow::FindFrom(int Page, int Object) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Qt::CaseSensitivity cs = FFindCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool found = false;
    // Object applies only to the first page searched; the loop sets it to 0 for the following
    // ones, also when a page is skipped. The search ends at the last page and does not wrap to the
    // start.
    for (int p = std::max(0, Page); p < PageCount() && !found; ++p, Object = 0) {
        TfrxReportPage* page = FPages->PageAt(p);
        if (!page) continue;
        const std::vector<TfrxComponent*> objects = page->AllObjects();
        for (int i = Object; i < static_cast<int>(objects.size()); ++i) {
            // Only memo objects carry text here; others still count in the index, so that
            // FFoundObject fits the list AllObjects returns next time.
            auto* memo = dynamic_cast<TfrxCustomMemoView*>(objects[static_cast<size_t>(i)]);
            if (!memo) continue;
            const WideString text = memo->Text();
            if (!QString::fromStdU16String(text).contains(FFindText, cs)) continue;
            // Set only on a hit. After a failed search the last position stays, so pressing again
            // looks from the same place.
            FFoundPage = p;
            FFoundObject = i;
            FView->SetHighlight(p, ObjectRect(page, p, memo));
            found = true;
            break;
        }
    }
    QApplication::restoreOverrideCursor();
    UpdateControls();
    return found;
}

AnsiString TfrxPreviewWindow::LinkAt(int Page, const QPointF& OnPage, QRectF* Rect) {
    // While preparing the pages are still changing, so no link is looked up and the result is
    // empty, as for a place without one.
    if (Page < 0 || FPreparing) return {};
    TfrxReportPage* page = FPages->PageAt(Page);
    if (!page) return {};
    const std::vector<TfrxComponent*> objects = page->AllObjects();
    // The topmost object first: later objects are drawn over earlier ones.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        auto* view = dynamic_cast<TfrxView*>(*it);
        // An object without a link is passed over, not taken as covering, so a link beneath it is
        // still found. Rect is written only when one is.
        if (!view || view->URL.empty() || !view->Visible()) continue;
        const QRectF r = ObjectRect(page, Page, view);
        if (!r.contains(OnPage)) continue;
        if (Rect) *Rect = r;
        return view->URL;
    }
    return {};
}

// The first character decides: '#' leads to an anchor, '@' to a page number, anything else goes to
// OpenUrl.
void TfrxPreviewWindow::FollowLink(const AnsiString& Link) {
    if (Link.empty()) return;
    // As a click on the link does: a missing anchor goes nowhere, a page
    // number is kept within the report.
    if (Link[0] == '#') {
        int page = 0, top = 0;
        if (frxFindAnchor(*FPages, Link.substr(1), page, top) && page >= 0 && page < PageCount()) {
            FView->SetPageNo(page, top);
            UpdateControls();
        }
    } else if (Link[0] == '@') {
        int32_t n = 0;
        // Page numbers in links start at 1. In a report of 10 pages "@0" goes to index 0 and "@99"
        // to index 9. The inner max keeps the upper bound at 1 when there are no pages, since
        // clamp needs its bounds in order.
        if (TryStrToInt(Link.substr(1), n)) SetPageNo(std::clamp(n, 1, std::max(1, PageCount())) - 1);
    } else {
        OpenUrl(AnsiToQString(Link));
    }
}

TfrxObjectAtResult TfrxPreviewWindow::ObjectAt(int Page, QPointF OnPage, bool Click, int Button, int Shift,
                                               bool DblClick) {
    TfrxObjectAtHooks hooks;
    // The press of a double click has already opened its link once.
    if (!DblClick) hooks.OpenURL = [this](const std::string& url) { OpenUrl(QString::fromStdString(url)); };
    // The engine reads the toggled groups when the report is made again.
    if (auto* engine = dynamic_cast<TfrxEngine*>(FReport.Engine())) hooks.DrillDown = &engine->DrillDownList;
    // The view reports points in report units, while frxObjectAt takes whole pixels together with
    // the scale. A point at 100, 50 with zoom 1.5 is passed as 150, 75.
    const double z = FView->Zoom();
    return frxObjectAt(*FPages, Page, static_cast<int>(OnPage.x() * z), static_cast<int>(OnPage.y() * z),
                       static_cast<TfrxMouseButton>(Button), Shift, z, 0, 0, Click, DblClick, crDefault, hooks);
}

void TfrxPreviewWindow::OpenUrl(const QString& Link) {
    // A report file decides the link: only web and mail addresses go to the
    // desktop, never a local file or program it could start.
    const QUrl url(Link);
    const QString scheme = url.scheme().toLower();
    // A link without a scheme fails this test too. It gets a message instead of being ignored, so
    // the user sees why nothing opened.
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "ftp")) {
        ShowError(QStringLiteral("Ссылка не открывается: ") + Link);
        return;
    }
    if (!UrlOpener(url)) ShowError(QStringLiteral("Не удалось открыть ссылку ") + Link);
}

namespace {
// A report object's cursor code as the desktop's cursor.
Qt::CursorShape CursorShape(int Code) {
    // Some codes share a shape, such as -7 and -15. A code not listed gives the arrow, so a report
    // with an unknown cursor still shows one.
    switch (Code) {
    case -1: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: case -15: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: case -14: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: case -17: return Qt::WaitCursor;
    case -12: case -16: return Qt::DragMoveCursor;
    case -13: case -18: return Qt::ForbiddenCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}
}  // namespace

void TfrxPreviewWindow::OnHover(int Page, QPointF OnPage) {
    // A link or hint text stays only while the mouse is over its object;
    // other news in the status line is left alone.
    QString hover;
    // Outside the pages and while preparing r keeps its initial values, so the cursor is set from
    // those and does not stay as the last object left it.
    TfrxObjectAtResult r;
    if (Page >= 0 && !FPreparing) {
        r = ObjectAt(Page, OnPage, false);
        // A link's text goes before a hint when the object has both.
        hover = AnsiToQString(r.LinkText.empty() ? r.HintText : r.LinkText);
    }
    // The line is cleared only if it still shows what the last hover wrote. If "Текст не найден"
    // has been put there since, leaving the object does not wipe it.
    if (!hover.isEmpty()) FStatus->setText(hover);
    else if (!FHoverStatus.isEmpty() && FStatus->text() == FHoverStatus) FStatus->clear();
    FHoverStatus = hover;
    FView->viewport()->setCursor(CursorShape(r.Cursor));
    // The tool tip changes only when the result says so; between the two flags it stays, so moving
    // within one object does not make it flicker.
    if (r.ShowHint) FView->viewport()->setToolTip(AnsiToQString(r.Hint));
    if (r.HideHint) FView->viewport()->setToolTip(QString());
}

// Passes a plain left click on as OnMouse would get it: 8 is the flag for the left button in
// Shift.
void TfrxPreviewWindow::OnClick(int Page, QPointF OnPage) { OnMouse(Page, OnPage, mbLeft, 8, false); }

void TfrxPreviewWindow::OnMouse(int Page, QPointF OnPage, int Button, int Shift, bool DblClick) {
    // The range test comes before ObjectAt casts Button to the enum. The FPreparing test is needed
    // because clicks are delivered during a build.
    if (Page < 0 || FPreparing || Button < mbLeft || Button > mbMiddle) return;
    const TfrxObjectAtResult r = ObjectAt(Page, OnPage, true, Button, Shift, DblClick);
    if (r.Reprepare) {
        // The page in view is kept if the new report still has it, otherwise the first is shown.
        // The jump and repaint in r speak of the old pages, hence the return.
        const int shown = PageNo();
        Prepare(true);
        SetPageNo(shown < PageCount() ? shown : 0);
        return;
    }
    // A negative JumpPage means the click leads nowhere.
    if (r.JumpPage >= 0) FView->SetPageNo(r.JumpPage, r.JumpTop);
    // The click may have changed how objects look, so drawings already kept are made again.
    if (r.Repaint) FView->UpdatePages(true);
    UpdateControls();
}

// Runs Fn and turns an exception into a message. True means only that nothing was thrown; a
// function with a result of its own has to hand it out through a captured variable, as ExportWith
// does.
bool TfrxPreviewWindow::Guard(const std::function<void()>& Fn) {
    QString text;
    try {
        Fn();
        return true;
    } catch (const Exception& e) {
        text = QString::fromStdString(e.Message());
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    }
    ShowError(text);
    return false;
}

bool TfrxPreviewWindow::ExportWith(TfrxCustomExportFilter& Filter, const QString& FileName) {
    if (FPreparing || PageCount() == 0) return false;
    TfrxProgressWindow progress(FReport, QStringLiteral("Экспорт"), this);
    progress.show();
    // The run tells its progress and failures through the report's hooks.
    auto oldProgress = FReport.OnProgress;
    auto oldMessage = FReport.OnShowMessage;
    // Refers to the local progress window, so the old handlers have to be back before this
    // function returns. Guard lets no report or standard exception past, so the lines doing that
    // are reached.
    FReport.OnProgress = [&progress](const AnsiString& text) { progress.Step(AnsiToQString(text)); };
    FReport.OnShowMessage = [this](const AnsiString& text) { ShowError(AnsiToQString(text)); };
    // The options are already set when the filter comes here, so it must not ask for them again.
    Filter.ShowDialog = false;
    Filter.FileName = LocalPath(FileName);
    TfrxExportHooks hooks;
    hooks.HasPreview = true;
    hooks.PreviewPage = PageNo();
    hooks.ProcessMessages = [&progress] { progress.ProcessEvents(); };
    // A stopped Prepare leaves the flag set, which would count this export as stopped. It is
    // cleared again afterwards so that a cancelled export does not affect what runs next.
    FReport.Terminated = false;
    bool ok = false;
    Guard([&] { ok = frxExportPages(*FPages, &Filter, hooks); });
    // A stopped export counts as failed even if the filter itself returned true.
    ok = ok && !FReport.Terminated;
    FReport.Terminated = false;
    FReport.OnProgress = oldProgress;
    FReport.OnShowMessage = oldMessage;
    return ok;
}

bool TfrxPreviewWindow::ExportToPDF(const QString& FileName) {
    TfrxPDFExportFilter pdf(*FPages);
    pdf.Export.Title = FReport.ReportOptions()->Name;
    return ExportWith(pdf, FileName);
}

bool TfrxPreviewWindow::ExportToPNG(const QString& FileName) {
    TfrxImageExportFilter png;
    // Success also needs at least one entry in Written, so a run that ended without an image is
    // reported as a failure.
    return ExportWith(png, FileName) && !png.Written.empty();
}

bool TfrxPreviewWindow::LoadFile(const QString& FileName) {
    if (FPreparing) return false;
    const std::string path = LocalPath(FileName);
    // Read once on the side, so that a file that fails halfway leaves the
    // pages shown as they were.
    bool ok = Guard([&] {
        TfrxReport scratch;
        scratch.PreviewPages()->ReadFromFile(path, true);
    });
    if (!ok) return false;
    ok = Guard([&] { FPages->ReadFromFile(path, true); });
    // The file read well once but not now, so the pages may be half replaced; an empty view is
    // shown instead of a mixture.
    if (!ok) FPages->Clear();
    // Tells TemplatePage that these pages did not come from the report's template; Prepare resets
    // it.
    FFromFile = ok;
    PagesReady();
    return ok;
}

bool TfrxPreviewWindow::SaveFile(const QString& FileName) {
    return Guard([&] { FPages->WriteToFile(LocalPath(FileName)); });
}

void TfrxPreviewWindow::Print() {
    if (FPreparing || PageCount() == 0) return;
    // The run tells its failures as report messages: here they reach the window.
    auto old = FReport.OnShowMessage;
    FReport.OnShowMessage = [this](const AnsiString& text) { ShowError(AnsiToQString(text)); };
    // Guard catches a failure of the print run, so the old message handler is put back in any
    // case.
    Guard([&] { frxPrintWithDialog(this, *FPages, Printer, PrintDialog); });
    FReport.OnShowMessage = old;
}

namespace {
// Returns an empty string when the user cancels. A name typed without an extension gets suffix;
// for opening only existing files are accepted.
QString AskFile(QWidget* parent, bool save, const QString& title, const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, title, QDir::homePath(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}
}  // namespace

void TfrxPreviewWindow::SaveDialog() {
    const QString f = AskFile(this, true, QStringLiteral("Сохранить отчет"),
                              QStringLiteral("Подготовленный отчет (*.fp3)"), QStringLiteral("fp3"));
    if (!f.isEmpty()) SaveFile(f);
}

void TfrxPreviewWindow::OpenDialog() {
    const QString f = AskFile(this, false, QStringLiteral("Открыть отчет"),
                              QStringLiteral("Подготовленный отчет (*.fp3)"), QStringLiteral("fp3"));
    if (!f.isEmpty()) LoadFile(f);
}

void TfrxPreviewWindow::ExportDialog(bool Pdf) { ExportWithOptions(Pdf); }

bool TfrxPreviewWindow::ExportWithOptions(bool Pdf, const QString& FileName) {
    if (FPreparing || PageCount() == 0) return false;
    // A name given by the caller is used as it is. Otherwise the file dialog comes up when this is
    // called, which is after the options have been accepted.
    const auto fileName = [&] {
        if (!FileName.isEmpty()) return FileName;
        return Pdf ? AskFile(this, true, QStringLiteral("Экспорт в PDF"), QStringLiteral("Файл PDF (*.pdf)"),
                             QStringLiteral("pdf"))
                   : AskFile(this, true, QStringLiteral("Экспорт в PNG"), QStringLiteral("Рисунок PNG (*.png)"),
                             QStringLiteral("png"));
    };
    if (Pdf) {
        TfrxPDFExportFilter pdf(*FPages);
        pdf.Export.Title = FReport.ReportOptions()->Name;
        TfrxPDFExportDialog dialog(pdf, this);
        if (ExecDialog(dialog) != QDialog::Accepted) return false;
        dialog.ApplyTo(pdf);
        const QString f = fileName();
        if (f.isEmpty() || !ExportWith(pdf, f)) return false;
        // Goes straight to UrlOpener because OpenUrl refuses file links; this file was just
        // written here. If it cannot be opened the export still counts as done.
        if (dialog.OpenAfterExport() && !UrlOpener(QUrl::fromLocalFile(f)))
            ShowError(QStringLiteral("Не удалось открыть файл ") + f);
        return true;
    }
    TfrxImageExportFilter png;
    TfrxImageExportDialog dialog(png, this);
    if (ExecDialog(dialog) != QDialog::Accepted) return false;
    dialog.ApplyTo(png);
    const QString f = fileName();
    return !f.isEmpty() && ExportWith(png, f) && !png.Written.empty();
}

TfrxReportPage* TfrxPreviewWindow::TemplatePage() const {
    // Pages read from a file have no template to be made again from.
    if (FFromFile) return nullptr;
    for (TfrxPage* page : FReport.Pages())
        if (auto* rp = dynamic_cast<TfrxReportPage*>(page)) return rp;
    return nullptr;
}

// Returns true once the dialog was accepted and the report run again, whatever that run came to.
bool TfrxPreviewWindow::PageSetup() {
    if (FPreparing || PageCount() == 0) return false;
    TfrxReportPage* first = TemplatePage();
    if (!first) return false;
    TfrxPageSetupDialog dialog(
        static_cast<double>(first->PaperWidth()), static_cast<double>(first->PaperHeight()),
        QMarginsF(static_cast<double>(first->LeftMargin), static_cast<double>(first->TopMargin),
                  static_cast<double>(first->RightMargin), static_cast<double>(first->BottomMargin)),
        this);
    if (ExecDialog(dialog) != QDialog::Accepted) return false;
    // The layout of every page depends on the paper, so the report is made
    // again on the template's pages set up this way.
    const QMarginsF m = dialog.Margins();
    for (TfrxPage* page : FReport.Pages()) {
        auto* rp = dynamic_cast<TfrxReportPage*>(page);
        if (!rp) continue;
        // The orientation is set before the sizes, so whatever it does to the paper the dialog's
        // width and height have the last word.
        rp->SetOrientation(dialog.Landscape() ? poLandscape : poPortrait);
        rp->SetPaperWidth(dialog.PaperWidth());
        rp->SetPaperHeight(dialog.PaperHeight());
        rp->LeftMargin = m.left();
        rp->TopMargin = m.top();
        rp->RightMargin = m.right();
        rp->BottomMargin = m.bottom();
    }
    const int shown = PageNo();
    Prepare(true);
    // With page index 7 in view and only 5 pages after the change, index 4 is shown.
    SetPageNo(std::min(shown, PageCount() - 1));
    return true;
}

void TfrxPreviewWindow::SetFullScreen(bool On) {
    if (On == FullScreen()) return;
    if (On) {
        // Remembered for leaving full screen; SaveSettings uses it too when the window is closed
        // in full screen.
        FWasMaximized = isMaximized();
        showFullScreen();
    } else if (FWasMaximized) {
        showMaximized();
    } else {
        showNormal();
    }
}

namespace {
const char kSection[] = "Preview";
}

void TfrxPreviewWindow::LoadSettings() {
    try {
        const std::unique_ptr<TfrxIniFile> ini = FReport.GetIniFile();
        // SaveSettings always writes ZoomMode, so an empty value means nothing was saved yet and
        // the template's state stays.
        if (!ini || ini->ReadString(kSection, "ZoomMode").empty()) return;
        const int mode = ini->ReadInteger(kSection, "ZoomMode", FView->ZoomMode());
        const int zoom = ini->ReadInteger(kSection, "Zoom", static_cast<int>(std::lround(FView->Zoom() * 100)));
        // Any other mode means a fixed zoom, stored in whole percent: 150 becomes 1.5. A value
        // outside 10 to 1000 is ignored.
        if (mode == zmWholePage || mode == zmPageWidth || mode == zmManyPages)
            FView->SetZoomMode(static_cast<TfrxZoomMode>(mode));
        else if (zoom >= 10 && zoom <= 1000)
            FView->SetZoom(zoom / 100.0);
        const bool outline = ini->ReadBool(kSection, "OutlineVisible", false);
        const bool thumbs = ini->ReadBool(kSection, "ThumbnailVisible", false);
        FSide->setVisible(outline || thumbs);
        FSide->setCurrentIndex(thumbs && !outline ? 1 : 0);
        FOutlineA->setChecked(FSide->isVisible());
        const int width = ini->ReadInteger(kSection, "OutlineWidth", 0);
        // Widths outside these limits are ignored. In a window 1000 wide a saved 250 leaves 750
        // for the main view, which is asked for at no less than 200.
        if (width > 20 && width < 2000) FSplitter->setSizes({width, std::max(200, this->width() - width)});
        const int l = ini->ReadInteger(kSection, "Left", -1), t = ini->ReadInteger(kSection, "Top", -1);
        const int ww = ini->ReadInteger(kSection, "Width", 0), hh = ini->ReadInteger(kSection, "Height", 0);
        // A position is taken only together with a usable size, and only when neither coordinate
        // is negative, the default for a missing one being -1.
        if (ww >= 200 && hh >= 150 && ww <= 20000 && hh <= 20000) {
            resize(ww, hh);
            if (l >= 0 && t >= 0) move(l, t);
        }
        // Only noted here; setVisible applies it when the window is first shown.
        FSavedMaximized = ini->ReadBool(kSection, "Maximized", false) ? 1 : 0;
    } catch (const Exception&) {
        // Unreadable settings leave the template's own.
    }
}

void TfrxPreviewWindow::SaveSettings() {
    try {
        const std::unique_ptr<TfrxIniFile> ini = FReport.GetIniFile();
        if (!ini) return;
        ini->WriteInteger(kSection, "ZoomMode", FView->ZoomMode());
        ini->WriteInteger(kSection, "Zoom", static_cast<int>(std::lround(FView->Zoom() * 100)));
        // isVisibleTo asks whether the panel would show with the window, so the answer does not
        // depend on the window being on screen at that moment.
        const bool side = FSide->isVisibleTo(this);
        // At most one of the two flags is written as true; with the panel hidden both are false.
        // LoadSettings reads panel and tab back from the pair.
        ini->WriteBool(kSection, "OutlineVisible", side && FSide->currentIndex() == 0);
        ini->WriteBool(kSection, "ThumbnailVisible", side && FSide->currentIndex() == 1);
        // A hidden panel has width 0, and then the width saved earlier is kept.
        if (const int width = FSplitter->sizes().value(0); width > 0) ini->WriteInteger(kSection, "OutlineWidth", width);
        const bool maximized = FullScreen() ? FWasMaximized : isMaximized();
        ini->WriteBool(kSection, "Maximized", maximized);
        // Only the normal window's place and size are saved. Those of a maximized or full screen
        // window would leave nothing sensible to go back to.
        if (!maximized && !FullScreen()) {
            ini->WriteInteger(kSection, "Left", x());
            ini->WriteInteger(kSection, "Top", y());
            ini->WriteInteger(kSection, "Width", width());
            ini->WriteInteger(kSection, "Height", height());
        }
        ini->UpdateFile();
    } catch (const Exception&) {
        // Settings that cannot be written must not keep the window open.
    }
}

void TfrxPreviewWindow::closeEvent(QCloseEvent* e) {
    if (FPreparing) {
        // Preparing runs inside this window's events: it ends first, then
        // the window closes.
        FReport.Terminated = true;
        // Prepare looks at this at its end and calls close() again, which then passes the test
        // above. The settings are saved on that second call.
        FCloseRequested = true;
        e->ignore();
        return;
    }
    SaveSettings();
    QDialog::closeEvent(e);
}

void TfrxPreviewWindow::setVisible(bool Visible) {
    // The window's last state wins over the template's Maximized.
    if (Visible && FSavedMaximized >= 0) {
        // Changes only the maximized bit, and does so before the window is shown. The value is
        // then used up, so hiding and showing again later keeps the state the user has chosen
        // since.
        setWindowState(FSavedMaximized ? windowState() | Qt::WindowMaximized : windowState() & ~Qt::WindowMaximized);
        FSavedMaximized = -1;
    }
    QDialog::setVisible(Visible);
}

void TfrxPreviewWindow::keyPressEvent(QKeyEvent* e) {
    // Escape closes, as in a dialog, but never in the middle of preparing.
    if (e->key() == Qt::Key_Escape) {
        // One press undoes one thing: full screen first, then the find bar, then the window. The
        // key is not passed on, because QDialog would answer it with reject() instead of the
        // close() that leads to closeEvent.
        if (FullScreen()) SetFullScreen(false);
        else if (FFindBar->isVisible()) FFindBar->hide();
        else close();
        return;
    }
    QDialog::keyPressEvent(e);
}
