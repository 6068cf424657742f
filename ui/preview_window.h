// The preview window: the prepared pages of a report in a continuous page
// view, with zoom, page navigation, the outline and thumbnails, text
// search, printing, export to PDF and PNG and the prepared report files
// (.fp3). It can prepare the report itself, showing pages as they come.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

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
    bool LoadFile(const QString& FileName);
    bool SaveFile(const QString& FileName);
    // Qt's print dialog, then the print run.
    void Print();

    // The link at a point of a page ("" when none).
    AnsiString LinkAt(int Page, const QPointF& OnPage, QRectF* Rect = nullptr);
    // Follows a link: "#anchor" and "@page" inside the preview, anything
    // else through the desktop.
    void FollowLink(const AnsiString& Link);

    std::function<void(const QString&)> ShowError;
    std::function<bool(const QUrl&)> UrlOpener;

signals:
    void Prepared(bool Ok);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateActions();
    void CreateToolBar();
    void UpdateControls();
    void BuildOutline();
    void AddOutlineItems(QTreeWidgetItem* Parent);
    bool Guard(const std::function<void()>& Fn);
    void ExportWith(const QString& Caption, const std::function<void(class TfrxProgressWindow&)>& Run);
    void ShowFindBar();
    void OnHover(int Page, QPointF OnPage);
    void OnClick(int Page, QPointF OnPage);
    bool FindFrom(int Page, int Object);
    void SaveDialog();
    void OpenDialog();
    void ExportDialog(bool Pdf);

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

    bool FPreparing = false;
    bool FCloseRequested = false;
    QString FFindText;
    bool FFindCase = false;
    int FFoundPage = -1;
    int FFoundObject = -1;
};
