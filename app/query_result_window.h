// TFrmQueryResult: the workbench's main window. It loads data files into
// memory tables, shows each in a grid on a tab of its own, counts the active
// tab's records, exports its grid to HTML, text, Excel or XML, and shows
// reports made from a chosen template over the loaded tables.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/component.h"

class QAction;
class QLabel;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TdxDBGrid;
class TGridView;
class TfrxDBDataset;
class TfrxReport;

class TFrmQueryResult : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmQueryResult(QWidget* parent = nullptr);
    ~TFrmQueryResult() override;

    // Loads each file in list order; the first failure stops the list and is
    // shown by the error handler.
    void LoadDataFiles(const QStringList& files);

    // The window's error handler: runs fn and shows any error it raises.
    void Guard(const std::function<void()>& fn);
    // Shows an error text; a message box unless replaced (tests).
    std::function<void(const QString&)> ShowError;
    // Shows the warnings of a load (files that end inside a record), once
    // per list of files; a message box unless replaced (tests).
    std::function<void(const QString&)> ShowWarning;
    // Opens a written export file with its associated program; false when
    // that failed.
    std::function<bool(const QString&)> FileOpener;

    const QString& TemplateName() const { return FTemplateName; }
    const QString& TemplatePath() const { return FTemplatePath; }
    // The template choice without the dialog.
    void SetTemplate(const QString& path);

    // Grid of the active tab, or nullptr.
    TdxDBGrid* ActiveGrid() const;
    // Where an export of the active tab goes, for an extension like ".HTM".
    QString ExportFileName(const QString& extension) const;
    // The owner of the tables, data sources and grids.
    TComponent& Components() { return FOwner; }
    // The report root the report actions work on.
    TfrxReport& Report() { return *fReport; }
    // The report data sources of the loaded tables, in load order.
    const std::vector<TfrxDBDataset*>& DataSources() const { return FDataSources; }
    // The template "Редактировать отчет" uses while none is chosen.
    static QString DefaultTemplatePath();
    QAction* Action(const char* name) const;

    // Handlers of the tool bar and the actions.
    void dxBarButton10Click();
    void dxBarButton11Click();
    void aSaveToHTMLExecute();
    void aSaveToTextExecute();
    void aSaveToXLSExecute();
    void aSaveToXMLExecute();
    void aShowReportExecute();
    void aEditReportExecute();
    void aSaveExecute();
    void aUnsaveExecute();
    void pcAChange(int index);

    // File name without folder and extension (the last dot and what follows).
    static QString BaseName(const QString& path);
    // The data files named on a command line (the program's name first):
    // every argument but options, all of them after "--".
    static QStringList CommandLineFiles(const QStringList& arguments);

protected:
    QMenu* createPopupMenu() override { return nullptr; }  // the bars cannot be hidden

private:
    void CreateActions();
    void CreateBars();
    void CreateNamePanel();
    void FormCreate();
    void LoadDataFile(const QString& path, QStringList& warnings);
    void ExportActive(const QString& extension, const std::function<void(TdxDBGrid&, const std::string&)>& writer);
    void ShowErrorBox(const QString& text);
    // True when a preview is preparing the report (which it then brings
    // forward): the report must not be cleared under it.
    bool ReportBusy() const;
    QAction* NewAction(const char* name, const QString& caption, const QString& hint, int standardIcon);
    QToolButton* NewButton(QToolBar* bar, const char* name, Qt::ToolButtonStyle style);

    // The views point into these components: the destructor frees the
    // views first.
    TComponent FOwner;
    struct TGridTab {
        TdxDBGrid* Grid;
        QWidget* Tab;
        TGridView* View;
    };
    std::vector<TGridTab> FGrids;  // creation order
    std::vector<TfrxDBDataset*> FDataSources;
    // Goes before the data sources it reads.
    std::unique_ptr<TfrxReport> fReport;

    QString FTemplateName;
    QString FTemplatePath;

    QWidget* pnName = nullptr;
    QLabel* Lpat = nullptr;
    QLabel* Ldat = nullptr;
    QTabWidget* pcA = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolBar* ResultBar = nullptr;
    QLabel* bsCount = nullptr;
    QLabel* bsTotal = nullptr;

    QAction* aSaveToHTML = nullptr;
    QAction* aSaveToText = nullptr;
    QAction* aSaveToXLS = nullptr;
    QAction* aSaveToXML = nullptr;
    QAction* AClose = nullptr;
    QAction* aShowReport = nullptr;
    QAction* aEditReport = nullptr;
    QAction* aSave = nullptr;
    QAction* aPreview = nullptr;
    QAction* aUnsave = nullptr;
    QAction* aLoadData = nullptr;
    QAction* aLoadTemplate = nullptr;
};
