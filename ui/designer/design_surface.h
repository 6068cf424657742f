// One page of the designer. A report page is paper with margins and grid,
// bands as captioned strips and objects painted as they print; a dialog
// page is its form with each control drawn as a plain widget; the data
// page shows its non-visual objects as small labelled boxes. Objects are
// selected (click, Shift+click, rubber band, Ctrl+A), moved and sized with
// the mouse (eight handles) and the arrow keys.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include <vector>

class TfrxComponent;
class TfrxPage;
class TfrxReportPage;
class TfrxDesignerWindow;

class TfrxDesignSurface : public QWidget {
    Q_OBJECT
public:
    enum TKind { skReport, skDialog, skData };

    TfrxDesignSurface(TfrxDesignerWindow& Designer, TfrxPage& Page, QWidget* Parent);
    TfrxPage& Page() const { return FPage; }
    // The page as a report page, or none on dialog and data pages.
    TfrxReportPage* ReportPage() const;
    TKind Kind() const { return FKind; }
    // Widget position of a report point on the page (object coordinates).
    QPointF ToWidget(double X, double Y) const;
    // Report point (object coordinates) of a widget position.
    QPointF ToReport(QPointF P) const;
    // An object's rectangle in report coordinates (data page objects are
    // boxes of one size, whatever their Width and Height).
    QRectF ObjectRect(const TfrxComponent& C) const;
    // The topmost object (else band) under a widget point; none off them.
    TfrxComponent* ObjectAt(QPoint P) const;
    // The band whose caption is under a widget point, or none.
    TfrxComponent* BandCaptionAt(QPoint P) const;
    // The objects a click, the rubber band or Ctrl+A can select: views and
    // bands of a report page, the controls of a dialog, the data objects.
    std::vector<TfrxComponent*> SelectableObjects() const;
    // What a rubber band over a report rectangle selects: the objects it
    // touches, or the bands when it touches no object.
    std::vector<TfrxComponent*> ObjectsIn(const QRectF& ReportRect) const;
    // Band captions in widget coordinates, by band, laid out so that none
    // covers another.
    std::vector<std::pair<TfrxComponent*, QRectF>> BandCaptions() const;
    // The handle (0..7: corners clockwise from top left, then the middles
    // of top, right, bottom, left) of a selected object under a widget
    // point; -1 for none.
    int HandleAt(QPoint P, TfrxComponent** Object = nullptr) const;
    void UpdateSize();
    QSize sizeHint() const override;

signals:
    // The page moved or was drawn at another size: rulers follow.
    void GeometryChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    enum TDrag { dgNone, dgMove, dgResize, dgRubber };
    QRectF PaperRect() const;
    void PaintReportPage(class QPainter& P, const QRect& Exposed);
    void PaintDialogPage(class QPainter& P);
    void PaintDataPage(class QPainter& P);
    void PaintSelection(class QPainter& P);
    void ResizeTo(QPointF WidgetPos);
    void DropIntoBand(QPoint WidgetPos);

    TfrxDesignerWindow& FDesigner;
    TfrxPage& FPage;
    TKind FKind = skReport;
    TDrag FDrag = dgNone;
    QPointF FDragStart, FRubberEnd;
    double FStartLeft = 0, FStartTop = 0;
    bool FMoved = false;
    TfrxComponent* FPressed = nullptr;
    TfrxComponent* FResized = nullptr;
    int FHandle = -1;
    QRectF FStartRect;
};

// A ruler along the top or the left of a page, in centimetres from the
// page's origin, following the zoom and the scrolling.
class TfrxRuler : public QWidget {
    Q_OBJECT
public:
    TfrxRuler(Qt::Orientation Orientation, QWidget* Parent);
    void SetSurface(TfrxDesignSurface* Surface) { FSurface = Surface; }
    // The ruler's coordinate of the page origin, and one centimetre in
    // ruler pixels.
    double Origin() const;
    double PixelsPerCm() const;
    static constexpr int Thickness = 20;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    Qt::Orientation FOrientation;
    TfrxDesignSurface* FSurface = nullptr;
};

// The scrolled view of one page with its two rulers.
class TfrxDesignScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit TfrxDesignScroll(QWidget* Parent);
    // Takes the surface as its widget.
    void SetSurface(TfrxDesignSurface* Surface);
    TfrxRuler* HorizontalRuler() const { return FTop; }
    TfrxRuler* VerticalRuler() const { return FLeft; }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;
    bool focusNextPrevChild(bool Next) override;

private:
    void UpdateRulers();
    TfrxRuler* FTop = nullptr;
    TfrxRuler* FLeft = nullptr;
};
