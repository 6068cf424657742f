// The page view of the preview: every prepared page one below the other,
// scrolled continuously, drawn through the store at the view's zoom. Only
// the pages in sight are built and drawn; the last few drawings are kept.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include <list>
#include <vector>

#include "report/model/frx_report.h"

class TfrxPreviewPages;

class TfrxPreviewView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TfrxPreviewView(QWidget* parent = nullptr);

    void SetPages(TfrxPreviewPages* Pages);
    TfrxPreviewPages* Pages() const { return FPages; }
    // Reads the page count and sizes again (new pages while preparing, a
    // file loaded); drawings of pages already seen are kept unless Redraw.
    void UpdatePages(bool Redraw = false);
    int PageCount() const { return static_cast<int>(FSizes.size()); }

    // 1 is 96 dots an inch, the report's own unit.
    double Zoom() const { return FZoom; }
    void SetZoom(double Value);
    TfrxZoomMode ZoomMode() const { return FZoomMode; }
    // Whole page and page width follow the view's size; zmDefault keeps Zoom.
    void SetZoomMode(TfrxZoomMode Value);

    // The page at the top of the view (0-based).
    int PageNo() const;
    // Scrolls so that page Index starts at the top, Top report units down.
    void SetPageNo(int Index, double Top = 0);
    // Marks a rectangle of a page (report units; an empty one marks none)
    // and brings it into view.
    void SetHighlight(int Page, const QRectF& Rect);
    // The page under a point of the viewport and the point on it in report
    // units; -1 outside the pages.
    int PageAtPoint(const QPoint& Point, QPointF* OnPage = nullptr) const;
    // The page at the current zoom, as drawn on the screen.
    QImage PageImage(int Index);
    // Thumbnails: a frame around the current page of the main view.
    void SetMarkedPage(int Index);

signals:
    void PageChanged(int Index);
    void PageClicked(int Index, QPointF OnPage);
    void PageHovered(int Index, QPointF OnPage);
    // Any button, a double click too; Shift holds the report's shift
    // flags (1 shift, 2 alt, 4 ctrl, 8 left, 16 right, 32 middle, 64 double).
    void PageMouse(int Index, QPointF OnPage, int Button, int Shift, bool DblClick);
    void ZoomChanged(double Zoom);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void Layout();
    void FitZoom();
    int Left(int Index) const;
    QSize Scaled(int Index) const;

    TfrxPreviewPages* FPages = nullptr;
    std::vector<QSize> FSizes;  // report units
    std::vector<int> FTops;     // view pixels, one more than pages
    int FWidth = 0;             // widest page, view pixels
    double FZoom = 1;
    TfrxZoomMode FZoomMode = zmDefault;
    int FLastPage = -1;
    int FMarked = -1;
    int FHighlightPage = -1;
    QRectF FHighlight;
    struct TCached {
        int Index;
        double Zoom;
        QImage Image;
    };
    std::list<TCached> FCache;
};
