/*
 * Runs the main window: it loads data files into tabs, keeps the chosen template, exports the
 * active grid and shows or edits the report. Each loaded file becomes a table, a tab with a grid
 * and its view, and a report data source, so a template can reach the data by name. The user's
 * commands run inside Guard, which turns exceptions into an error box. The tab in front decides
 * what the counter and the exports work on, through ActiveGrid, and one report object serves both
 * showing and editing, which is why ReportBusy is asked before a template is loaded into it.
 */
#include "app/query_result_window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ansi_qstring.h"
#include "app/grid_view.h"
#include "gridexport/grid_export.h"
#include "gridexport/workbench_grid.h"
#include "gridexport/grid_model.h"
#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "ui/password_dialog.h"
#include "ui/preview_window.h"
#include "ui/report_host.h"

namespace {
// The grey strip above the tabs; its labels sit at fixed places.
class TNamePanel : public QWidget {
public:
    using QWidget::QWidget;
    QLabel* Template = nullptr;
    QLabel* Data = nullptr;

protected:
    // The labels are in no layout, so their places are set here on each resize. The pointers are
    // null until CreateNamePanel hands the labels over. At the panel's fixed height of 55 the data
    // label gets 55 - 18 = 37 pixels, and the width leaves 5 pixels free on either side.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const int w = std::max(0, width() - 10);
        if (Template) Template->setGeometry(5, 3, w, 15);
        if (Data) Data->setGeometry(5, 18, w, std::max(0, height() - 18));
    }
};

// Gives the path in the bytes the file system uses, for the loaders and writers that take a
// std::string.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString DefaultFolder() { return QDir::homePath() + QStringLiteral("/qrep/save"); }
}  // namespace

TFrmQueryResult::TFrmQueryResult(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Редактор отчетов"));
    // Liberation Sans measures like the narrow Windows faces the layout was made for.
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // The three handlers are set before anything that can fail or report, because Guard ends in
    // ShowError and ExportActive calls FileOpener. Being plain function members, they can be
    // replaced without touching the callers.
    ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    ShowWarning = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    FileOpener = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    frxInstallReportHost(this);
    fReport = std::make_unique<TfrxReport>();
    fReport->SetName("fReport");
    fReport->OnShowMessage = [this](const AnsiString& text) { ShowError(AnsiToQString(text)); };
    fReport->OnGetPassword = frxPasswordPrompt(this);

    // The actions come first: CreateBars puts them on buttons and copies the icon and state of
    // aSaveToXLS.
    CreateActions();
    CreateBars();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateNamePanel();
    layout->addWidget(pnName);
    pcA = new QTabWidget(central);
    pcA->setObjectName(QStringLiteral("pcA"));
    pcA->setTabPosition(QTabWidget::North);
    pcA->setUsesScrollButtons(true);
    pcA->setElideMode(Qt::ElideNone);
    pcA->tabBar()->setExpanding(false);
    // Goes through Guard like the commands, since counting the records may throw and an exception
    // must not pass through Qt's signal delivery.
    connect(pcA, &QTabWidget::currentChanged, this, [this](int index) { Guard([&] { pcAChange(index); }); });
    layout->addWidget(pcA, 1);
    setCentralWidget(central);

    resize(774, 480);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormCreate();
}

TFrmQueryResult::~TFrmQueryResult() {
    // Open previews show the report's pages: they go first.
    qDeleteAll(findChildren<TfrxPreviewWindow*>(Qt::FindDirectChildrenOnly));
    // Views and models go before the grids they show.
    delete pcA;
    // ActiveGrid tests this pointer, so a call that still comes during destruction finds no grid
    // instead of a deleted widget.
    pcA = nullptr;
    FGrids.clear();
    fReport.reset();
}

// Makes an action owned by the window, which is what Action() searches by name. A negative
// standardIcon leaves it without a picture. Adding it to the window lets its shortcut work even
// when no bar shows it.
QAction* TFrmQueryResult::NewAction(const char* name, const QString& caption, const QString& hint, int standardIcon) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setProperty("category", QStringLiteral("Exports"));
    if (standardIcon >= 0) a->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)));
    addAction(a);
    return a;
}

void TFrmQueryResult::CreateActions() {
    aSaveToHTML = NewAction("aSaveToHTML", QStringLiteral("HTML файл"), QStringLiteral("HTML файл"),
                            QStyle::SP_FileLinkIcon);
    aSaveToText = NewAction("aSaveToText", QStringLiteral("Текстовый файл"), QStringLiteral("Текстовый файл"),
                            QStyle::SP_FileIcon);
    aSaveToXLS = NewAction("aSaveToXLS", QStringLiteral("Microsoft &Excel(r) файл"),
                           QStringLiteral("Microsoft Excel(r) файл"), QStyle::SP_FileDialogListView);
    aSaveToXML = NewAction("aSaveToXML", QStringLiteral(" XML файл"), QStringLiteral(" XML файл"),
                           QStyle::SP_FileDialogDetailedView);
    AClose = NewAction("AClose", QStringLiteral("&Закрыть"), QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton);
    aShowReport = NewAction("aShowReport", QStringLiteral("Отчет"), QStringLiteral("Отчет"),
                            QStyle::SP_FileDialogContentsView);
    aEditReport = NewAction("aEditReport", QStringLiteral("Редактировать отчет"),
                            QStringLiteral("Редактировать отчет"), QStyle::SP_FileDialogInfoView);
    aSave = NewAction("aSave", QStringLiteral("Сохранить"), QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton);
    aPreview = NewAction("aPreview", QStringLiteral("Просмотр"), QString(), QStyle::SP_FileDialogContentsView);
    aUnsave = NewAction("aUnsave", QStringLiteral("Отменить"), QStringLiteral("Отменить сохранение"),
                        QStyle::SP_DialogCancelButton);

    // Binds an action to a member function through Guard, so a handler may simply throw to report
    // an error. The handler pointer is captured by value because the lambda outlives this call.
    auto on = [this](QAction* a, void (TFrmQueryResult::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
    };
    on(aSaveToHTML, &TFrmQueryResult::aSaveToHTMLExecute);
    on(aSaveToText, &TFrmQueryResult::aSaveToTextExecute);
    on(aSaveToXLS, &TFrmQueryResult::aSaveToXLSExecute);
    on(aSaveToXML, &TFrmQueryResult::aSaveToXMLExecute);
    on(aShowReport, &TFrmQueryResult::aShowReportExecute);
    on(aEditReport, &TFrmQueryResult::aEditReportExecute);
    on(aSave, &TFrmQueryResult::aSaveExecute);
    on(aUnsave, &TFrmQueryResult::aUnsaveExecute);
    connect(AClose, &QAction::triggered, this, &QWidget::close);

    // Appends the key to the tooltip already set by NewAction, so it has to run after it and once
    // per action: for F9 the tip ends in " (F9)".
    const auto key = [](QAction* a, const QKeySequence& k) {
        a->setShortcut(k);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setToolTip(a->toolTip() + QStringLiteral(" (") + k.toString(QKeySequence::NativeText) + ')');
    };
    key(aShowReport, QKeySequence(Qt::Key_F9));
    key(aEditReport, QKeySequence(Qt::CTRL | Qt::Key_E));
    key(AClose, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The load buttons are not actions: their keys live here.
    aLoadData = new QAction(this);
    aLoadData->setObjectName(QStringLiteral("aLoadData"));
    aLoadData->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(aLoadData, &QAction::triggered, this, [this] { Guard([&] { dxBarButton10Click(); }); });
    addAction(aLoadData);
    aLoadTemplate = new QAction(this);
    aLoadTemplate->setObjectName(QStringLiteral("aLoadTemplate"));
    aLoadTemplate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(aLoadTemplate, &QAction::triggered, this, [this] { Guard([&] { dxBarButton11Click(); }); });
    addAction(aLoadTemplate);
}

// Looks among the window's direct children only, and returns null when no action has the name.
QAction* TFrmQueryResult::Action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The icon size is read from the bar at this moment, so the bar's own size must be set before its
// first button is made. Callers give the button its text or its default action afterwards.
QToolButton* TFrmQueryResult::NewButton(QToolBar* bar, const char* name, Qt::ToolButtonStyle style) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setToolButtonStyle(style);
    b->setIconSize(bar->iconSize());
    bar->addWidget(b);
    return b;
}

void TFrmQueryResult::CreateBars() {
    ToolBar = new QToolBar(QStringLiteral("ToolBar"), this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->toggleViewAction()->setEnabled(false);
    ToolBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, ToolBar);

    // Captions where the width allows; the report buttons show their picture.
    QToolButton* b = NewButton(ToolBar, "dxBarButton10", Qt::ToolButtonTextOnly);
    b->setText(QStringLiteral("Загрузить данные"));
    b->setToolTip(QStringLiteral("Загрузить данные (Ctrl+O)"));
    connect(b, &QToolButton::clicked, this, [this] { Guard([&] { dxBarButton10Click(); }); });

    b = NewButton(ToolBar, "dxBarButton11", Qt::ToolButtonTextOnly);
    b->setText(QStringLiteral("Загрузить шаблон"));
    b->setToolTip(QStringLiteral("Загрузить шаблон (Ctrl+T)"));
    connect(b, &QToolButton::clicked, this, [this] { Guard([&] { dxBarButton11Click(); }); });

    ToolBar->addSeparator();
    NewButton(ToolBar, "dxBarButton7", Qt::ToolButtonIconOnly)->setDefaultAction(aEditReport);
    NewButton(ToolBar, "dxBarButton6", Qt::ToolButtonIconOnly)->setDefaultAction(aShowReport);

    ToolBar->addSeparator();
    NewButton(ToolBar, "dxBarButton1", Qt::ToolButtonTextBesideIcon)->setDefaultAction(aSaveToHTML);
    NewButton(ToolBar, "dxBarButton2", Qt::ToolButtonTextBesideIcon)->setDefaultAction(aSaveToText);
    // Its own caption, so it is not the action's default button.
    b = NewButton(ToolBar, "dxBarButton3", Qt::ToolButtonTextBesideIcon);
    b->setText(QStringLiteral("MS &Excel файл"));
    b->setToolTip(QStringLiteral("MS Excel файл"));
    b->setIcon(aSaveToXLS->icon());
    b->setEnabled(aSaveToXLS->isEnabled());
    // Without a default action the button does not follow the action by itself: the line above
    // copies the present state and this one the later changes. A click triggers the action, so the
    // export still runs through its guarded handler.
    connect(aSaveToXLS, &QAction::enabledChanged, b, &QWidget::setEnabled);
    connect(b, &QToolButton::clicked, aSaveToXLS, &QAction::trigger);

    auto* spacer = new QWidget(ToolBar);
    // Takes up the free width, which pushes the close button to the right end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar->addWidget(spacer);
    ToolBar->addSeparator();
    NewButton(ToolBar, "dxBarButton5", Qt::ToolButtonTextBesideIcon)->setDefaultAction(AClose);

    // On no bar; the action stays reachable from the grids' menu.
    auto* xml = new QToolButton(this);
    xml->setObjectName(QStringLiteral("dxBarButton4"));
    xml->setDefaultAction(aSaveToXML);
    xml->hide();

    ResultBar = new QToolBar(QStringLiteral("ResultBar"), this);
    ResultBar->setObjectName(QStringLiteral("ResultBar"));
    ResultBar->setMovable(false);
    ResultBar->setFloatable(false);
    ResultBar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::BottomToolBarArea, ResultBar);
    bsCount = new QLabel(QStringLiteral("Количество найденных:"), ResultBar);
    bsCount->setObjectName(QStringLiteral("bsCount"));
    bsCount->setContentsMargins(4, 0, 6, 0);
    ResultBar->addWidget(bsCount);
    bsTotal = new QLabel(QStringLiteral("260000"), ResultBar);
    bsTotal->setObjectName(QStringLiteral("bsTotal"));
    ResultBar->addWidget(bsTotal);
}

// Builds the strip and its two labels. The concrete type is kept in a local because pnName does
// not expose the label pointers that resizeEvent needs.
void TFrmQueryResult::CreateNamePanel() {
    auto* panel = new TNamePanel(this);
    pnName = panel;
    pnName->setObjectName(QStringLiteral("pnName"));
    pnName->setFixedHeight(55);
    pnName->setAutoFillBackground(true);
    QPalette pal = pnName->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::WindowText, Qt::white);
    pnName->setPalette(pal);
    QFont bold = pnName->font();
    bold.setBold(true);

    Lpat = new QLabel(QStringLiteral("Шаблон:"), pnName);
    Lpat->setObjectName(QStringLiteral("Lpat"));
    Ldat = new QLabel(QStringLiteral("Данные:"), pnName);
    Ldat->setObjectName(QStringLiteral("Ldat"));
    Ldat->setWordWrap(true);
    Ldat->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* l : {Lpat, Ldat}) {
        l->setFont(bold);
        l->setPalette(pal);
        // File names and paths are shown as they are; with automatic detection a name containing
        // tags could be drawn as rich text.
        l->setTextFormat(Qt::PlainText);
    }
    // From here on resizeEvent places the labels; the two moves below only hold until the first
    // resize.
    panel->Template = Lpat;
    panel->Data = Ldat;
    Lpat->move(5, 3);
    Ldat->move(5, 18);
}

// Sets the starting state: saving and undoing stay disabled until aEditReportExecute enables them,
// and the report gets a minimal content. That content is what aEditReportExecute writes out when
// the template file does not exist yet and no other template has been loaded.
void TFrmQueryResult::FormCreate() {
    aSave->setEnabled(false);
    aUnsave->setEnabled(false);
    // The design-time report: an empty script, a data page and an A4 page.
    // The script is set whole: a new report already holds an empty one.
    fReport->ScriptText()->Clear();
    fReport->ScriptText()->Add("begin");
    fReport->ScriptText()->Add("");
    fReport->ScriptText()->Add("end.");
    fReport->CheckDataPage();
    auto* page = TfrxComponent::Create<TfrxReportPage>(fReport.get());
    page->SetName("Page1");
    page->SetPaperSize(9);
    page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
}

// Runs fn and shows whatever it throws as text. The catch order matters: Exception comes first
// because its message is read as UTF-8, while what() of other exceptions is read in the local
// encoding. Calls may nest; the inner one swallows the exception, so the outer one sees a normal
// return.
void TFrmQueryResult::Guard(const std::function<void()>& fn) {
    QString text;
    try {
        fn();
        return;
    } catch (const Exception& e) {
        text = QString::fromStdString(e.Message());
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // Shown after the catch blocks have ended, so the exception is already released while the
    // modal box runs its own event loop.
    ShowError(text);
}

void TFrmQueryResult::ShowErrorBox(const QString& text) { ShowError(text); }

// Drops the folder and the last extension only: "/d/a.b.bin" gives "a.b". A name without a dot
// stays whole, and ".bin" gives an empty string.
QString TFrmQueryResult::BaseName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Skips the program name and anything that starts with a dash, up to "--"; after that each
// argument is a file. So "qrep -x a.bin -- -b.bin" gives a.bin and -b.bin. A lone dash counts as
// an option, and a second "--" as a file name.
QStringList TFrmQueryResult::CommandLineFiles(const QStringList& arguments) {
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (options && a == QLatin1String("--")) options = false;
        else if (!options || !a.startsWith(QLatin1Char('-'))) files << a;
    }
    return files;
}

namespace {
// The open dialog both load buttons use; empty when cancelled.
QStringList ChooseFiles(QWidget* parent, const QString& filter, QFileDialog::FileMode mode) {
    QFileDialog dialog(parent, QStringLiteral("Выбрать файлы"), DefaultFolder(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}
}  // namespace

void TFrmQueryResult::dxBarButton10Click() {
    // A cancelled dialog gives an empty list, which LoadDataFiles ignores, so labels and tabs stay
    // as they were.
    LoadDataFiles(ChooseFiles(this, QStringLiteral("Все файлы (*.bin)"), QFileDialog::ExistingFiles));
}

void TFrmQueryResult::dxBarButton11Click() {
    const QStringList files = ChooseFiles(this, QStringLiteral("Все файлы (*.fr3)"), QFileDialog::ExistingFile);
    if (!files.isEmpty()) SetTemplate(files.first());
}

// Only remembers the template; nothing is read until the report is shown or edited. The path is
// made absolute so that a later change of the working directory does not matter, and the bare name
// becomes part of the export file names.
void TFrmQueryResult::SetTemplate(const QString& path) {
    FTemplateName = BaseName(path);
    FTemplatePath = QFileInfo(path).absoluteFilePath();
    Lpat->setText(QStringLiteral("Шаблон: ") + FTemplatePath);
}

// Loads the files in order under one Guard, so the first file that throws ends the list. Tabs made
// before it stay, and the warnings gathered so far are still shown. The label starts afresh on
// each call and names only the latest batch, while tabs from earlier calls remain.
void TFrmQueryResult::LoadDataFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    QStringList warnings;
    Guard([&] {
        Ldat->setText(QStringLiteral("Данные: "));
        for (const QString& file : files) LoadDataFile(file, warnings);
    });
    // The counter shows the active table from the first load on.
    Guard([&] { pcAChange(pcA->currentIndex()); });
    if (!warnings.isEmpty()) ShowWarning(warnings.join(QLatin1Char('\n')));
}

// Turns one file into a table, a tab, a grid, a data source and a view, in that order. Exceptions
// are left to the Guard in LoadDataFiles; warnings go into the caller's list, to be shown together
// at the end.
void TFrmQueryResult::LoadDataFile(const QString& path, QStringList& warnings) {
    const QString base = BaseName(path);
    Ldat->setText(Ldat->text() + base + QLatin1Char(','));

    auto* table = TComponent::Create<TdxMemData>(&FOwner);
    table->SetName("mData_" + QStringToAnsi(base));
    // Comes before any widget is made, so a file that cannot be loaded leaves no empty tab behind.
    LoadTable(*table, LocalPath(path));
    const std::string warning = IncompleteRecordWarning(*table, LocalPath(path));
    if (!warning.empty()) warnings << QString::fromLocal8Bit(warning);

    auto* tab = new QWidget;
    {
        // The counter is set once the whole list is loaded.
        QSignalBlocker block(pcA);
        pcA->addTab(tab, base);
    }
    TdxDBGrid* grid = CreateWorkbenchGrid(FOwner, *table);
    // The view does not exist yet and is filled in at the end through FGrids.back(), so nothing
    // may add another entry in between.
    FGrids.push_back({grid, tab, nullptr});
    // Templates reach the table through the global list of data sources.
    auto* source = TComponent::Create<TfrxDBDataset>(&FOwner);
    const AnsiString sourceName = "Dset_" + QStringToAnsi(base);
    try {
        source->SetName(sourceName);
    } catch (const Exception&) {
        // Not an identifier (a space, a dash): reachable by its user name only.
    }
    // Stands outside the try, so the source gets its user name whether or not SetName accepted the
    // text. For orders.bin both are Dset_orders.
    source->SetUserName(sourceName);
    source->SetDataSet(table);
    FDataSources.push_back(source);

    auto* view = new TGridView(grid, tab);
    // Sorting and grouping errors in the view end in this window's error box. The lambda holds the
    // window, which deletes the views in its destructor.
    view->Guard = [this](const std::function<void()>& fn) { Guard(fn); };
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With this menu policy the view's own actions form its context menu, so a right click offers
    // the four exports.
    view->addActions({aSaveToHTML, aSaveToText, aSaveToXLS, aSaveToXML});
    auto* fill = new QVBoxLayout(tab);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(view);
    FGrids.back().View = view;
}

// Finds the grid by its page widget and not by the tab's number, so it does not depend on FGrids
// and the tabs having the same order. Returns null when there is no tab or the page has no entry.
TdxDBGrid* TFrmQueryResult::ActiveGrid() const {
    QWidget* page = pcA ? pcA->currentWidget() : nullptr;
    if (!page) return nullptr;
    for (const TGridTab& g : FGrids)
        if (g.Tab == page) return g.Grid;
    return nullptr;
}

// The index is ignored, as the active grid is looked up anew; that lets LoadDataFiles call it
// directly as well. Without a grid or a data set the counter keeps its last text.
void TFrmQueryResult::pcAChange(int) {
    TdxDBGrid* grid = ActiveGrid();
    if (!grid || !grid->DataSet()) return;
    bsTotal->setText(QString::number(grid->DataSet()->RecordCount()));
}

QString TFrmQueryResult::ExportFileName(const QString& extension) const {
    // A TMPDIR that names no folder would put exports at the root.
    QString dir = QDir::tempPath();
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QStringLiteral("/tmp");
    // With template bill and the second tab in front, ".HTM" gives bill1.HTM in the temporary
    // folder; with no template chosen the name is just 1.HTM. Exporting the same tab again under
    // the same template gives the same name.
    return dir + QLatin1Char('/') + FTemplateName + QString::number(pcA->currentIndex()) + extension;
}

// Common path of the four exports. Without an active grid it does nothing. If the writer throws,
// the exception goes to the Guard around the action and the file is not opened; a failure to open
// it afterwards is reported separately, with the file already written.
void TFrmQueryResult::ExportActive(const QString& extension,
                                   const std::function<void(TdxDBGrid&, const std::string&)>& writer) {
    const QString path = ExportFileName(extension);
    TdxDBGrid* grid = ActiveGrid();
    if (!grid) return;
    writer(*grid, LocalPath(path));
    if (!FileOpener(path)) ShowErrorBox(QStringLiteral("Файл не открывается !"));
}

void TFrmQueryResult::aSaveToHTMLExecute() {
    ExportActive(QStringLiteral(".HTM"), [](TdxDBGrid& g, const std::string& p) { ExportToHTML(g, p, true); });
}

void TFrmQueryResult::aSaveToTextExecute() {
    ExportActive(QStringLiteral(".txt"),
                 [](TdxDBGrid& g, const std::string& p) { ExportToText(g, p, true, "\t", "|", "|"); });
}

void TFrmQueryResult::aSaveToXLSExecute() {
    ExportActive(QStringLiteral(".XLS"), [](TdxDBGrid& g, const std::string& p) { ExportToXLS(g, p, true); });
}

void TFrmQueryResult::aSaveToXMLExecute() {
    ExportActive(QStringLiteral(".xml"), [](TdxDBGrid& g, const std::string& p) { ExportToXML(g, p, true); });
}

QString TFrmQueryResult::DefaultTemplatePath() { return QDir::homePath() + QStringLiteral("/qrep/temp.fr3"); }

// True while the latest preview is still preparing this window's report; loading a template then
// would change the report under it. That preview is brought to the front so the user sees why
// nothing else happens. A preview of another report, or one that has finished, does not block.
bool TFrmQueryResult::ReportBusy() const {
    TfrxPreviewWindow* preview = frxLastPreview();
    if (!preview || &preview->Report() != fReport.get() || !preview->Preparing()) return false;
    preview->raise();
    preview->activateWindow();
    return true;
}

void TFrmQueryResult::aShowReportExecute() {
    if (ReportBusy()) return;
    // Reads the template from disk each time, so changes saved since the last showing are picked
    // up. Errors reach the action's Guard, unlike those in the try of aEditReportExecute.
    fReport->LoadFromFile(LocalPath(FTemplatePath), false);
    fReport->ShowReport(true);
}

void TFrmQueryResult::aEditReportExecute() {
    if (ReportBusy()) return;
    // The default path is used for this call only and not stored, so FTemplatePath stays empty and
    // the template label unchanged.
    const QString path = FTemplatePath.isEmpty() ? DefaultTemplatePath() : FTemplatePath;
    if (!QFileInfo::exists(path)) {
        // The default template's folder is made here; a chosen template's
        // folder exists, as the dialog asked.
        if (FTemplatePath.isEmpty()) QDir().mkpath(QFileInfo(path).absolutePath());
        // A missing file is first written from the report as it stands, so the load below finds
        // one. This is outside the try: a failed save is shown by Guard, and the designer does not
        // open.
        fReport->SaveToFile(LocalPath(path));
    }
    try {
        fReport->LoadFromFile(LocalPath(path), false);
        fReport->OpenDesigner(true, false);
    } catch (...) {
        // Errors of the template and the designer are dropped; the actions
        // are enabled all the same.
    }
    aSave->setEnabled(true);
    aUnsave->setEnabled(true);
}

void TFrmQueryResult::aSaveExecute() {}

// Returns both actions to the disabled state FormCreate gave them; the next aEditReportExecute
// enables them again.
void TFrmQueryResult::aUnsaveExecute() {
    aSave->setEnabled(false);
    aUnsave->setEnabled(false);
}
