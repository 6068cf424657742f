// The report designer: a tab per report page drawn on paper with its
// margins and grid, bands as captioned strips and every object painted as
// it prints; objects selected, moved and sized with the mouse and the
// arrow keys, their published properties in the inspector.
//
// Every change to the report is made and then announced with
// SetModified(), which is where undo takes its snapshot; a change that
// adds or removes pages, or replaces the report's objects, calls
// RebuildPages() as well.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <cmath>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMessageBox;
class QTabWidget;
class QToolBar;
class TfrxPreviewWindow;
class TfrxComponent;
class TfrxReport;
class TfrxDesignSurface;
class TfrxObjectInspector;

// Grid step and snap, in report pixels.
inline constexpr double frxDesignerGrid = 4.0;
// The nearest grid line.
inline double frxSnapToGrid(double V) { return std::round(V / frxDesignerGrid) * frxDesignerGrid; }

class TfrxDesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrxDesignerWindow(TfrxReport& Report, QWidget* Parent = nullptr);
    ~TfrxDesignerWindow() override;

    // The open designer, or none.
    static TfrxDesignerWindow* Current();

    TfrxReport& Report() const { return FReport; }
    double Zoom() const { return FZoom; }
    void SetZoom(double Value);

    // The selection: objects of one page, the first being the one the
    // inspector shows when they differ.
    const std::vector<TfrxComponent*>& Selection() const { return FSelection; }
    TfrxComponent* Selected() const { return FSelection.empty() ? nullptr : FSelection.front(); }
    bool IsSelected(const TfrxComponent* Object) const;
    void Select(TfrxComponent* Object);
    void SetSelection(std::vector<TfrxComponent*> Objects);
    // Shift+click: adds an object, or takes it out when already in.
    void ToggleSelected(TfrxComponent* Object);

    // Placing and sizing by mouse keep to the grid; the grid is drawn.
    bool SnapToGrid = true;
    bool ShowGrid = true;

    // A mouse drag on a page: the changes it makes as the mouse moves are
    // one undo step, taken when it ends.
    bool Dragging() const { return FDragging; }
    void SetDragging(bool Value);

    bool Modified() const { return FModified; }
    // Announces a change already made to the report.
    void SetModified();
    // Marks the report as matching its file (after save, or undo back to it).
    void SetUnmodified();

    // Moves (Resize: sizes) the selection by a step in report pixels,
    // skipping objects whose restrictions forbid it; true when something
    // changed.
    bool MoveSelected(double DX, double DY, bool Resize);
    // Places the first selected object at a position snapped to the grid,
    // the others keeping their offsets to it.
    bool PlaceSelected(double Left, double Top);
    bool DeleteSelected();
    // Saves to the report's file (asking for one when it has none); false
    // when cancelled or failed, with a message for the failure.
    bool Save();
    // Asks for a file and saves there; the report's file is that one after.
    bool SaveAs();
    // An empty report with one page, after asking to save the changes;
    // false when cancelled.
    bool NewReport();
    // Prepares a copy of the report as it stands over the loaded tables
    // and shows it; the designed report is not touched.
    void Preview();

    // Messages and the question on closing with unsaved changes; message
    // boxes unless replaced (tests answer them).
    std::function<void(const QString&)> ShowError;
    enum TSaveAnswer { saSave, saDiscard, saCancel };
    std::function<TSaveAnswer()> AskSave;
    // The file to save to (Current: the report's file), empty when
    // cancelled; a file dialog unless replaced.
    std::function<QString(const QString& Current)> AskFileName;

    QTabWidget* Tabs() const { return FTabs; }
    TfrxObjectInspector* Inspector() const { return FInspector; }
    TfrxDesignSurface* CurrentSurface() const;
    const std::vector<TfrxDesignSurface*>& Surfaces() const { return FSurfaces; }
    // Recreates the page tabs from the report's pages, keeping the current
    // tab where its page still exists.
    void RebuildPages();
    void RepaintSurfaces();

    // Menus and the tool bar that the designer's parts add their actions to.
    QMenu* FileMenu() const { return FFileMenu; }
    QMenu* EditMenu() const { return FEditMenu; }
    QMenu* ViewMenu() const { return FViewMenu; }
    QMenu* InsertMenu() const { return FInsertMenu; }
    QMenu* ReportMenu() const { return FReportMenu; }
    QToolBar* ToolBar() const { return FToolBar; }

    // The action is enabled only while When() holds: checked again after
    // every selection, change and switch of tab.
    void EnableWhen(QAction* Action, std::function<bool()> When);
    void UpdateActions();
    // The page shown is a report page (bands and objects go there).
    bool OnReportPage() const;
    // Something is selected, all of it on the page shown, and no page.
    bool SelectionOnCurrentPage() const;

signals:
    void SelectionChanged();
    // After SetModified: the report changed.
    void ReportChanged();
    void DragEnded();
    // The report was written to its file.
    void Saved();
    // The report was replaced by a new one (ReportChanged follows): its
    // history starts again.
    void ReportReplaced();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void UpdateTitle();
    bool SaveTo(const std::string& File);

    TfrxReport& FReport;
    QTabWidget* FTabs = nullptr;
    TfrxObjectInspector* FInspector = nullptr;
    std::vector<TfrxDesignSurface*> FSurfaces;
    std::vector<TfrxComponent*> FSelection;
    QMenu* FFileMenu = nullptr;
    QMenu* FEditMenu = nullptr;
    QMenu* FViewMenu = nullptr;
    QMenu* FInsertMenu = nullptr;
    QMenu* FReportMenu = nullptr;
    QToolBar* FToolBar = nullptr;
    double FZoom = 1.0;
    bool FModified = false;
    bool FDragging = false;
    QPointer<TfrxPreviewWindow> FPreview;
    std::vector<std::pair<QPointer<QAction>, std::function<bool()>>> FActionRules;
};

// Opens the designer on a report; refused (false) when one is open.
// Modal: returns when the window closes, and frees it.
bool frxShowDesigner(QWidget* Parent, TfrxReport& Report, bool Modal);
// Message box buttons in the program's language.
void frxRussianButtons(QMessageBox& Box);
// Tests: the designer opens without a modal loop.
extern bool frxDesignerModeless;

// The designer's parts add their actions, docks and editors here; each is
// defined in its own source.
void frxInstallEditCommands(TfrxDesignerWindow& Designer);  // designer_commands.cpp
void frxInstallPalette(TfrxDesignerWindow& Designer);       // designer_palette.cpp
void frxInstallEditors(TfrxDesignerWindow& Designer);       // designer_editors.cpp
void frxInstallUndo(TfrxDesignerWindow& Designer);          // designer_undo.cpp
