// The report designer: a tab per report page drawn on paper with its
// margins and grid, bands as captioned strips and every object painted as
// it prints; one object selected at a time, moved and sized with the mouse
// and the arrow keys, its published properties in the inspector.
#pragma once

#include <QMainWindow>
#include <QWidget>

#include <functional>
#include <vector>

class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class TfrxComponent;
class TfrxReport;
class TfrxReportPage;
class TfrxDesignerWindow;

// Grid step and snap, in report pixels.
inline constexpr double frxDesignerGrid = 4.0;

class TfrxDesignSurface : public QWidget {
    Q_OBJECT
public:
    TfrxDesignSurface(TfrxDesignerWindow& Designer, TfrxReportPage& Page, QWidget* Parent);
    TfrxReportPage& Page() const { return FPage; }
    // Widget position of a report point on the page (object coordinates).
    QPointF ToWidget(double X, double Y) const;
    // The topmost object (else band) under a widget point; none off them.
    TfrxComponent* ObjectAt(QPoint P) const;
    void UpdateSize();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TfrxDesignerWindow& FDesigner;
    TfrxReportPage& FPage;
    bool FDragging = false;
    QPointF FDragStart;
    double FStartLeft = 0, FStartTop = 0;
};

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
    TfrxComponent* Selected() const { return FSelected; }
    void Select(TfrxComponent* Object);
    bool Modified() const { return FModified; }
    void SetModified();

    // Moves (Resize: sizes) the selection by a step in report pixels,
    // unless its restrictions forbid it; true when something changed.
    bool MoveSelected(double DX, double DY, bool Resize);
    // Places the selection at a position snapped to the grid.
    bool PlaceSelected(double Left, double Top);
    bool DeleteSelected();
    // Saves to the report's file (asking for one when it has none); false
    // when cancelled or failed, with a message for the failure.
    bool Save();

    // Messages and the question on closing with unsaved changes; message
    // boxes unless replaced (tests answer them).
    std::function<void(const QString&)> ShowError;
    enum TSaveAnswer { saSave, saDiscard, saCancel };
    std::function<TSaveAnswer()> AskSave;

    QTabWidget* Tabs() const { return FTabs; }
    QTableWidget* Inspector() const { return FInspector; }
    TfrxDesignSurface* CurrentSurface() const;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void UpdateTitle();
    void FillInspector();
    void InspectorChanged(QTableWidgetItem* Item);
    void RepaintSurfaces();

    TfrxReport& FReport;
    QTabWidget* FTabs = nullptr;
    QTableWidget* FInspector = nullptr;
    std::vector<TfrxDesignSurface*> FSurfaces;
    TfrxComponent* FSelected = nullptr;
    double FZoom = 1.0;
    bool FModified = false;
    bool FFilling = false;
};

// Opens the designer on a report; refused (false) when one is open.
// Modal: returns when the window closes, and frees it.
bool frxShowDesigner(QWidget* Parent, TfrxReport& Report, bool Modal);
// Tests: the designer opens without a modal loop.
extern bool frxDesignerModeless;
