/*
 * Shows a report's pages one below another in a scrolling view, with zoom, marks and mouse
 * signals. UpdatePages reads the page sizes, FitZoom derives the zoom in the fit modes, and Layout
 * turns sizes and zoom into the page tops that scrolling, painting and hit testing all work from.
 * A change of size or zoom must therefore be followed by Layout before positions are used.
 * Painting fetches pages from a small cache of drawn images, and FLastPage holds the page last
 * reported, so PageChanged isn't repeated for the same one.
 */
#include "ui/preview_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/graphics/qt_image.h"
#include "report/engine/frx_preview_pages.h"

namespace {
constexpr int kGap = 10;
// Bounds the images kept; PageImage drops the one unused for longest.
constexpr size_t kCachedPages = 8;
// A page drawn larger than this is drawn at a smaller zoom and stretched, so
// that a zoom of several hundred percent cannot exhaust memory.
constexpr double kMaxPixels = 6000.0 * 6000.0;
}  // namespace

TfrxPreviewView::TfrxPreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PreviewView"));
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

// The pointer is kept, so the pages must stay alive until others, or null for an empty view, are
// set. FLastPage of -1 makes Layout report the page even if the number is the same as before.
void TfrxPreviewView::SetPages(TfrxPreviewPages* Pages) {
    FPages = Pages;
    FLastPage = -1;
    UpdatePages(true);
}

void TfrxPreviewView::UpdatePages(bool Redraw) {
    const int count = FPages ? FPages->Count() : 0;
    // Pages already read keep their sizes: the store is only appended to
    // while preparing, except when a first pass is dropped.
    if (count < PageCount()) Redraw = true;
    // A redraw forgets all sizes and images, and the loop below reads every page again. Otherwise
    // only pages not yet known are read.
    if (Redraw) {
        FCache.clear();
        FSizes.clear();
    } else if (FPages && FPages->Engine.Running) {
        // The last page may have been drawn while it was still being filled.
        const int last = PageCount() - 1;
        // With five pages known, last is 4: its image and size are dropped, and the loop below
        // reads that page again along with any new ones.
        FCache.remove_if([last](const TCached& c) { return c.Index >= last; });
        if (last >= 0) FSizes.pop_back();
    }
    for (int i = PageCount(); i < count; ++i) {
        const auto [w, h] = FPages->PageSize(i);
        // At least 1 each way, as FitZoom divides by these.
        FSizes.emplace_back(std::max(1, w), std::max(1, h));
    }
    // The zoom comes first, since the tops that Layout computes depend on it.
    if (FZoomMode != zmDefault) FitZoom();
    Layout();
    viewport()->update();
}

// The one place where page units become pixels, so layout, painting and hit testing round alike. A
// 794 x 1123 page at 0.5 gives 397 x 562.
QSize TfrxPreviewView::Scaled(int Index) const {
    const QSize s = FSizes[static_cast<size_t>(Index)];
    return QSize(std::max(1, static_cast<int>(std::lround(s.width() * FZoom))),
                 std::max(1, static_cast<int>(std::lround(s.height() * FZoom))));
}

void TfrxPreviewView::Layout() {
    const int count = PageCount();
    // One entry more than there are pages: the last holds the end of the content. Two pages 100
    // pixels high give 10, 120 and 230.
    FTops.assign(static_cast<size_t>(count) + 1, 0);
    FWidth = 0;
    int y = kGap;
    for (int i = 0; i < count; ++i) {
        FTops[static_cast<size_t>(i)] = y;
        const QSize s = Scaled(i);
        y += s.height() + kGap;
        FWidth = std::max(FWidth, s.width());
    }
    FTops[static_cast<size_t>(count)] = y;
    const QSize vp = viewport()->size();
    verticalScrollBar()->setPageStep(vp.height());
    // Narrowing the range can move the scroll position, so the current page is worked out only
    // after both bars are set.
    verticalScrollBar()->setRange(0, std::max(0, y - vp.height()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setRange(0, std::max(0, FWidth + 2 * kGap - vp.width()));
    const int page = PageNo();
    if (page != FLastPage) {
        FLastPage = page;
        emit PageChanged(page);
    }
}

// Fits the current page, whose size sets the zoom for all. It changes only FZoom and reports it;
// the caller runs Layout afterwards.
void TfrxPreviewView::FitZoom() {
    if (PageCount() == 0) return;
    const int index = std::clamp(PageNo(), 0, PageCount() - 1);
    const QSize s = FSizes[static_cast<size_t>(index)];
    // The vertical bar is always there in a report of several pages.
    const double w = std::max(10, viewport()->width() - 2 * kGap);
    const double h = std::max(10, viewport()->height() - 2 * kGap);
    // A viewport 820 wide leaves 800 between the gaps, so a page 800 wide gets zoom 1. The
    // whole-page modes take the smaller of the width and height ratios.
    double z = w / s.width();
    if (FZoomMode == zmWholePage || FZoomMode == zmManyPages) z = std::min(z, h / s.height());
    z = std::clamp(z, 0.02, 20.0);
    // Skips the signal when the fit comes out the same.
    if (std::abs(z - FZoom) > 1e-6) {
        FZoom = z;
        emit ZoomChanged(FZoom);
    }
}

void TfrxPreviewView::SetZoom(double Value) {
    Value = std::clamp(Value, 0.02, 20.0);
    // Set before the early return, so that asking for the zoom already in use still leaves a fit
    // mode.
    FZoomMode = zmDefault;
    if (std::abs(Value - FZoom) < 1e-9) return;
    // Taken before Layout: the scroll position is in pixels and would fall on a different page
    // once the tops have moved.
    const int page = PageNo();
    FZoom = Value;
    Layout();
    SetPageNo(page);
    emit ZoomChanged(FZoom);
    viewport()->update();
}

void TfrxPreviewView::SetZoomMode(TfrxZoomMode Value) {
    const int page = PageNo();
    FZoomMode = Value;
    // Leaving the fit modes keeps the zoom they last gave.
    if (Value == zmDefault) return;
    FitZoom();
    Layout();
    SetPageNo(page);
    viewport()->update();
}

int TfrxPreviewView::PageNo() const {
    if (PageCount() == 0) return 0;
    // The page that holds the line a little below the top edge.
    const int y = verticalScrollBar()->value() + kGap + 1;
    // Finds the first top below the line and steps back one; the end entry is left out. With tops
    // 10 and 120, scroll 110 looks at 121 and gives page 1, while 108 looks at 119 and gives page
    // 0. The offset matches SetPageNo, which stops one gap above a page.
    auto it = std::upper_bound(FTops.begin(), FTops.end() - 1, y);
    return std::clamp(static_cast<int>(it - FTops.begin()) - 1, 0, PageCount() - 1);
}

void TfrxPreviewView::SetPageNo(int Index, double Top) {
    if (PageCount() == 0) return;
    Index = std::clamp(Index, 0, PageCount() - 1);
    // Top is in unscaled page units, measured from the page's top.
    verticalScrollBar()->setValue(FTops[static_cast<size_t>(Index)] - kGap + static_cast<int>(Top * FZoom));
    // Near the end the bar may stop short of the page asked for, and scrolling then reports an
    // earlier one. The requested page is reported here as the last word.
    if (Index != FLastPage) {
        FLastPage = Index;
        emit PageChanged(Index);
    }
}

// Rect is in unscaled page units; an empty one removes the mark. A mark already in full view
// doesn't scroll, otherwise it is put a third of the way down: 200 pixels in a view 600 high,
// unless the page's top limits it.
void TfrxPreviewView::SetHighlight(int Page, const QRectF& Rect) {
    FHighlightPage = Rect.isEmpty() ? -1 : Page;
    FHighlight = Rect;
    if (FHighlightPage >= 0 && FHighlightPage < PageCount()) {
        const int top = FTops[static_cast<size_t>(Page)] + static_cast<int>(Rect.top() * FZoom);
        const int bottom = FTops[static_cast<size_t>(Page)] + static_cast<int>(Rect.bottom() * FZoom);
        QScrollBar* v = verticalScrollBar();
        // The marked page stays the current one: its top never goes below
        // the view's top edge.
        if (top < v->value() || bottom > v->value() + viewport()->height())
            v->setValue(std::max(FTops[static_cast<size_t>(Page)] - kGap, top - viewport()->height() / 3));
    }
    viewport()->update();
}

void TfrxPreviewView::SetMarkedPage(int Index) {
    // Marking the same page again doesn't scroll back to it.
    if (Index == FMarked) return;
    FMarked = Index;
    if (Index >= 0 && Index < PageCount()) {
        QScrollBar* v = verticalScrollBar();
        // The bottom is the next page's top, gap included; for the last page it is the extra end
        // entry. A page taller than the view never fits, so it is scrolled to its top.
        const int top = FTops[static_cast<size_t>(Index)], bottom = FTops[static_cast<size_t>(Index) + 1];
        if (top < v->value() || bottom > v->value() + viewport()->height()) v->setValue(top - kGap);
    }
    viewport()->update();
}

int TfrxPreviewView::Left(int Index) const {
    // Pages are centred in the wider of content and viewport: a 300 pixel page in a 500 pixel view
    // starts at 100. Narrower pages are centred under the widest one.
    const int room = std::max(FWidth + 2 * kGap, viewport()->width());
    return (room - Scaled(Index).width()) / 2 - horizontalScrollBar()->value();
}

// Gives -1 in the gaps and beside a page, and OnPage is then left as it was. Otherwise the point
// is divided by the zoom, back to page units.
int TfrxPreviewView::PageAtPoint(const QPoint& Point, QPointF* OnPage) const {
    if (PageCount() == 0) return -1;
    const int y = Point.y() + verticalScrollBar()->value();
    auto it = std::upper_bound(FTops.begin(), FTops.end() - 1, y);
    const int index = static_cast<int>(it - FTops.begin()) - 1;
    if (index < 0 || index >= PageCount()) return -1;
    const QSize s = Scaled(index);
    const int x = Point.x() - Left(index), py = y - FTops[static_cast<size_t>(index)];
    if (x < 0 || py < 0 || x >= s.width() || py >= s.height()) return -1;
    if (OnPage) *OnPage = QPointF(x / FZoom, py / FZoom);
    return index;
}

QImage TfrxPreviewView::PageImage(int Index) {
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
        if (it->Index == Index && it->Zoom == FZoom) {
            // A hit moves to the front, which keeps the list in order of last use.
            FCache.splice(FCache.begin(), FCache, it);
            return FCache.front().Image;
        }
    QSize s = Scaled(Index);
    double zoom = FZoom;
    const double pixels = static_cast<double>(s.width()) * s.height();
    if (pixels > kMaxPixels) {
        // The root spreads the cut over both sides: 12000 x 12000 is four times the limit, so f is
        // 0.5 and the page is drawn at 6000 x 6000.
        const double f = std::sqrt(kMaxPixels / pixels);
        zoom *= f;
        s = QSize(std::max(1, static_cast<int>(s.width() * f)), std::max(1, static_cast<int>(s.height() * f)));
    }
    QImage image;
    {
        TBitmap bitmap(s.width(), s.height());
        if (FPages) FPages->DrawPageTo(Index, bitmap.Canvas(), zoom, zoom, 0, 0);
        image = bitmap.Data().Image;
    }
    // Filed under the view's zoom, not the reduced one, so that the lookup above finds it at the
    // next paint.
    FCache.push_front({Index, FZoom, image});
    if (FCache.size() > kCachedPages) FCache.pop_back();
    return image;
}

void TfrxPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    if (PageCount() == 0) return;
    const int top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    auto it = std::upper_bound(FTops.begin(), FTops.end() - 1, top);
    int first = std::max(0, static_cast<int>(it - FTops.begin()) - 1);
    for (int i = first; i < PageCount() && FTops[static_cast<size_t>(i)] < bottom; ++i) {
        const QSize s = Scaled(i);
        const QRect r(Left(i), FTops[static_cast<size_t>(i)] - top, s.width(), s.height());
        // The first page found may lie wholly above the view when the top edge falls in the gap
        // after it.
        if (r.bottom() < 0) continue;
        // The shadow goes first, and the page then covers all but 3 pixels at the right and
        // bottom.
        p.fillRect(r.translated(3, 3), QColor(0x40, 0x40, 0x40));
        const QImage image = PageImage(i);
        if (image.size() == s)
            p.drawImage(r.topLeft(), image);
        else
            p.drawImage(r, image);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past its rectangle, so it is shrunk to stay on the
        // page.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (i == FMarked) {
            p.setPen(QPen(QColor(0x00, 0x60, 0xd0), 3));
            p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
        if (i == FHighlightPage) {
            const QRectF h(r.left() + FHighlight.left() * FZoom, r.top() + FHighlight.top() * FZoom,
                           FHighlight.width() * FZoom, FHighlight.height() * FZoom);
            p.fillRect(h, QColor(0x30, 0x80, 0xff, 0x50));
            p.setPen(QPen(QColor(0x00, 0x40, 0xc0), 1));
            p.drawRect(h);
        }
    }
}

void TfrxPreviewView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Noted before the tops change. In a fit mode the view returns to this page; at a fixed zoom
    // the pixel position stands.
    const int page = PageNo();
    if (FZoomMode != zmDefault) FitZoom();
    Layout();
    if (FZoomMode != zmDefault) SetPageNo(page);
}

void TfrxPreviewView::scrollContentsBy(int, int) {
    // The whole viewport is repainted rather than shifted, as paintEvent places pages from the
    // scroll bars.
    viewport()->update();
    const int page = PageNo();
    if (page != FLastPage) {
        FLastPage = page;
        emit PageChanged(page);
    }
}

namespace {
// 0 left, 1 right, 2 middle; -1 for any other button.
int ReportButton(Qt::MouseButton B) {
    switch (B) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: return -1;
    }
}

// Packs modifiers and buttons into one number: Ctrl with a left double click is 4 + 8 + 64 = 76.
int ReportShift(const QMouseEvent* e, bool DblClick) {
    const Qt::KeyboardModifiers m = e->modifiers();
    const Qt::MouseButtons b = e->buttons() | e->button();
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::AltModifier ? 2 : 0) | (m & Qt::ControlModifier ? 4 : 0) |
           (b & Qt::LeftButton ? 8 : 0) | (b & Qt::RightButton ? 16 : 0) | (b & Qt::MiddleButton ? 32 : 0) |
           (DblClick ? 64 : 0);
}
}  // namespace

// A left press on a page sends both PageClicked and PageMouse, the other known buttons only
// PageMouse. A press off the pages sends neither.
void TfrxPreviewView::mousePressEvent(QMouseEvent* e) {
    QPointF at;
    const int page = PageAtPoint(e->position().toPoint(), &at);
    if (e->button() == Qt::LeftButton && page >= 0) emit PageClicked(page, at);
    if (const int button = ReportButton(e->button()); button >= 0 && page >= 0)
        emit PageMouse(page, at, button, ReportShift(e, false), false);
    QAbstractScrollArea::mousePressEvent(e);
}

// Qt delivers the first press of a double click to mousePressEvent, so listeners have already had
// a single-click PageMouse by now.
void TfrxPreviewView::mouseDoubleClickEvent(QMouseEvent* e) {
    QPointF at;
    const int page = PageAtPoint(e->position().toPoint(), &at);
    if (const int button = ReportButton(e->button()); button >= 0 && page >= 0)
        emit PageMouse(page, at, button, ReportShift(e, true), true);
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

void TfrxPreviewView::mouseMoveEvent(QMouseEvent* e) {
    QPointF at;
    const int page = PageAtPoint(e->position().toPoint(), &at);
    // Sent off the pages too, with page -1 and a zero point, so a listener can tell that the
    // pointer has left. Mouse tracking brings these moves without a button held.
    emit PageHovered(page, at);
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TfrxPreviewView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        // The factors are inverses, so a step in and a step out return to the same zoom, within
        // SetZoom's limits: 1 to 1.25 and back to 1.
        SetZoom(FZoom * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}
