// One report page of the designer: paper with margins and grid, bands as
// captioned strips, objects painted as they print, selection handles.
#pragma once

#include <QWidget>

class TfrxComponent;
class TfrxReportPage;
class TfrxDesignerWindow;

class TfrxDesignSurface : public QWidget {
    Q_OBJECT
public:
    TfrxDesignSurface(TfrxDesignerWindow& Designer, TfrxReportPage& Page, QWidget* Parent);
    TfrxReportPage& Page() const { return FPage; }
    // Widget position of a report point on the page (object coordinates).
    QPointF ToWidget(double X, double Y) const;
    // Report point (object coordinates) of a widget position.
    QPointF ToReport(QPointF P) const;
    // The topmost object (else band) under a widget point; none off them.
    TfrxComponent* ObjectAt(QPoint P) const;
    void UpdateSize();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TfrxDesignerWindow& FDesigner;
    TfrxReportPage& FPage;
    bool FDragging = false;
    QPointF FDragStart;
    double FStartLeft = 0, FStartTop = 0;
};
