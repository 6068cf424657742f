// The preview window: the prepared pages of a report in a continuous page
// view, with zoom, page navigation, the outline and thumbnails, text
// search, printing, export to PDF and PNG and the prepared report files
// (.fp3). It can prepare the report itself, showing pages as they come.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

#include "report/model/frx_page.h"
#include "report/model/frx_report.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TPrinter;
class TfrxCustomExportFilter;
struct TfrxObjectAtResult;
class TfrxPreviewPages;
class TfrxPreviewView;
class TfrxComponent;

class TfrxPreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPreviewWindow(TfrxReport& Report, QWidget* parent = nullptr);
    ~TfrxPreviewWindow() override;

    TfrxReport& Report() const { return FReport; }
    TfrxPreviewView* View() const { return FView; }
    TfrxPreviewView* Thumbnails() const { return FThumbs; }
    QTreeWidget* OutlineTree() const { return FOutline; }
    QToolBar* ToolBar() const { return FToolBar; }

    // Prepares the report into its pages while the window shows them;
    // false when preparation failed or was cancelled.
    bool Prepare(bool ClearPages);
    bool Preparing() const { return FPreparing; }
    // The pages are there (prepared, loaded or given).
    void PagesReady();
    // Preparation errors are not shown (the template view of editing).
    void SetSilent(bool Value) { FSilent = Value; }
    // A line above the pages (for example that editing is not available).
    void SetNote(const QString& Text);
    QString Note() const;

    int PageNo() const;  // 0-based
    int PageCount() const;
    void SetPageNo(int Index);
    void First();
    void Prior();
    void Next();
    void Last();
    void ZoomIn();
    void ZoomOut();
    // "Целая страница", "По ширине" or a percentage such as "150%".
    void SetZoomText(const QString& Text);

    // Searches memo texts from the current place on, across pages; the
    // found object is marked and scrolled into view. False when not found.
    bool Find(const QString& Text, bool CaseSensitive = false);
    bool FindNext();
    int FoundPage() const { return FFoundPage; }

    // These report failures through ShowError and return false.
    bool ExportToPDF(const QString& FileName);
    bool ExportToPNG(const QString& FileName);
    // The export's options dialog first (Cancel exports nothing), then the
    // file dialog unless FileName is given.
    bool ExportWithOptions(bool Pdf, const QString& FileName = {});
    // Runs the options and page setup dialogs (tests answer them instead).
    std::function<int(QDialog&)> ExecDialog;

    // Paper size, orientation and margins of the report's pages, which is
    // then made again; false when cancelled or there is no template.
    bool PageSetup();
    void SetFullScreen(bool On);
    bool FullScreen() const { return isFullScreen(); }

    // The window's own settings in the report's IniFile: read when the
    // window opens, written when it closes.
    void LoadSettings();
    void SaveSettings();
    bool LoadFile(const QString& FileName);
    bool SaveFile(const QString& FileName);
    // The print dialog, then the print run on Printer (the system's
    // printers when none).
    void Print();
    TPrinter* Printer = nullptr;
    // Replaces the print dialog (tests).
    std::function<bool(TfrxPrintOptions&, TfrxDuplexMode&)> PrintDialog;

    // The link at a point of a page ("" when none); the mouse goes through
    // the report's own object look-up.
    AnsiString LinkAt(int Page, const QPointF& OnPage, QRectF* Rect = nullptr);
    // Follows a link: "#anchor" and "@page" inside the preview, anything
    // else through the desktop.
    void FollowLink(const AnsiString& Link);
    // Web and mail links through UrlOpener; others are refused.
    void OpenUrl(const QString& Link);
    // The mouse over a point of a page (report units) and a click there.
    void OnHover(int Page, QPointF OnPage);
    void OnClick(int Page, QPointF OnPage);
    // Any mouse button (0 left, 1 right, 2 middle), the report's shift
    // flags, and whether it is a double click.
    void OnMouse(int Page, QPointF OnPage, int Button, int Shift, bool DblClick);

    std::function<void(const QString&)> ShowError;
    std::function<bool(const QUrl&)> UrlOpener;

signals:
    void Prepared(bool Ok);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void setVisible(bool Visible) override;

private:
    void CreateActions();
    void CreateToolBar();
    void UpdateControls();
    void BuildOutline();
    void AddOutlineItems(QTreeWidgetItem* Parent);
    bool Guard(const std::function<void()>& Fn);
    bool ExportWith(TfrxCustomExportFilter& Filter, const QString& FileName);
    void ShowFindBar();
    TfrxObjectAtResult ObjectAt(int Page, QPointF OnPage, bool Click, int Button = 0, int Shift = 0,
                                bool DblClick = false);
    bool FindFrom(int Page, int Object);
    void SaveDialog();
    void OpenDialog();
    void ExportDialog(bool Pdf);
    TfrxReportPage* TemplatePage() const;

    TfrxReport& FReport;
    TfrxPreviewPages* FPages;
    TfrxPreviewView* FView = nullptr;
    TfrxPreviewView* FThumbs = nullptr;
    QTreeWidget* FOutline = nullptr;
    QTabWidget* FSide = nullptr;
    QSplitter* FSplitter = nullptr;
    QToolBar* FToolBar = nullptr;
    QLineEdit* FPageE = nullptr;
    QLabel* FPageCountL = nullptr;
    QComboBox* FZoomCB = nullptr;
    QLabel* FNote = nullptr;
    QLabel* FStatus = nullptr;
    // The link or hint text the mouse last put in the status line.
    QString FHoverStatus;
    QWidget* FFindBar = nullptr;
    QLineEdit* FFindE = nullptr;
    QCheckBox* FCaseCB = nullptr;

    QAction* FPrintA = nullptr;
    QAction* FOpenA = nullptr;
    QAction* FSaveA = nullptr;
    QAction* FPdfA = nullptr;
    QAction* FPngA = nullptr;
    QAction* FFindA = nullptr;
    QAction* FFirstA = nullptr;
    QAction* FPriorA = nullptr;
    QAction* FNextA = nullptr;
    QAction* FLastA = nullptr;
    QAction* FZoomInA = nullptr;
    QAction* FZoomOutA = nullptr;
    QAction* FOutlineA = nullptr;
    QAction* FThumbsA = nullptr;
    QAction* FStopA = nullptr;
    QAction* FCloseA = nullptr;
    QAction* FPageSetupA = nullptr;
    QAction* FFullScreenA = nullptr;

    bool FPreparing = false;
    bool FSilent = false;
    bool FCloseRequested = false;
    bool FWasMaximized = false;
    bool FFromFile = false;
    // Maximized as last closed (-1: no settings), applied when first shown.
    int FSavedMaximized = -1;
    QString FFindText;
    bool FFindCase = false;
    int FFoundPage = -1;
    int FFoundObject = -1;
};
