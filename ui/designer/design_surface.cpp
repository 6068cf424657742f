/*
 * Shows one page of a report template as an editable drawing and turns mouse and key input into
 * selecting, moving, resizing and re-parenting its objects. The page kind is fixed at construction
 * and decides the painting routine, the paper size and the position of the coordinate origin.
 * Drawing and hit testing both go through ToWidget, ToReport and ObjectRect, so what is seen and
 * what is clicked agree. A mouse press chooses a drag mode, moves apply it from the values saved
 * at the press, and the release finishes it. The selection, zoom and grid settings belong to the
 * designer window and are asked for afresh each time. The scroll area at the end hosts the surface
 * and repaints two rulers whenever the surface reports a change of geometry.
 */
#include "ui/designer/design_surface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/ansi_qstring.h"
#include "platform/color.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/qt_image.h"
#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_dialog_controls.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/designer_editors.h"
#include "ui/designer/designer_window.h"
#include "ui/designer/object_inspector.h"

namespace {
// Free widget pixels around the paper. The gap is not zoomed: PaperRect and ToWidget both add it
// after scaling, and they must keep doing so alike, or the objects would shift against the paper.
constexpr int kGap = 20;
// A dialog form's border and caption bar, in report pixels.
constexpr double kFormBorder = 4, kFormCaption = 22;
// The side of a data object's box.
constexpr double kDataBox = 32;
// Off-screen pages larger than this are drawn without their objects'
// pictures (a template may ask for any paper).
constexpr int kMaxBitmapSide = 12000;


double D(Extended v) { return static_cast<double>(v); }

// Window sizes from template values that may be anything.
double Sane(double v, double Fallback) { return std::isfinite(v) && v > 0 && v < 100000 ? v : Fallback; }


// The channels are passed one by one because a Windows colour value holds red in its low byte,
// where Qt's packed colour holds blue.
QColor ToQColor(TColor c) {
    const uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont ControlFont(const TfrxComponent& c, double Zoom) {
    const TGraphicFont& f = c.GetFont();
    QFont q(AnsiToQString(f.Name()));
    const int h = f.Height();
    // A negative Height is already a size in pixels; otherwise the point size is converted at 96
    // dots per inch. Size 8 gives 8 * 96 / 72 = 10.67 pixels, which at zoom 1.5 is set as 16.
    const double px = h < 0 ? -h : f.Size() * 96.0 / 72;
    // Qt rejects a pixel size of zero or less, so a tiny zoom still gives one pixel. A height that
    // is zero, negative or absurdly large is replaced by 11 before zooming.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(Sane(px, 11) * Zoom))));
    q.setBold(f.Style() & fsBold);
    q.setItalic(f.Style() & fsItalic);
    return q;
}

// Strips accelerator marks from a control's text: "&Save && exit" becomes "Save & exit". A lone
// ampersand at the very end is dropped as well.
QString Caption(const AnsiString& s) {
    QString t = AnsiToQString(s);
    // "&&" shows one ampersand; a single one marks the accelerator.
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('&')) {
            // The extra step of i consumes the second ampersand of the pair; without it that one
            // would be taken for the mark of the next character.
            if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += t[i];
    }
    return out;
}

// Edges a handle moves: left, top, right, bottom.
struct THandleEdges {
    bool L, T, R, B;
};
// The order must match HandlePoint: 0 to 3 are the corners clockwise from top left, 4 to 7 the
// top, right, bottom and left sides. HandleAt and PaintSelection also rely on it when they single
// out 6 for bands and 4 and above for the sides.
constexpr THandleEdges kEdges[8] = {{true, true, false, false},  {false, true, true, false},
                                    {false, false, true, true},  {true, false, false, true},
                                    {false, true, false, false}, {false, false, true, false},
                                    {false, false, false, true}, {true, false, false, false}};

// Gives the centre of handle i on r, in the coordinates of r. Index 7, the left side, is served by
// the default branch.
QPointF HandlePoint(const QRectF& r, int i) {
    switch (i) {
        case 0: return r.topLeft();
        case 1: return r.topRight();
        case 2: return r.bottomRight();
        case 3: return r.bottomLeft();
        case 4: return {r.center().x(), r.top()};
        case 5: return {r.right(), r.center().y()};
        case 6: return {r.center().x(), r.bottom()};
        default: return {r.left(), r.center().y()};
    }
}
}  // namespace

// The page and the designer are kept by reference and must outlive the widget. The kind has to be
// known before UpdateSize runs, because PaperRect branches on it.
TfrxDesignSurface::TfrxDesignSurface(TfrxDesignerWindow& Designer, TfrxPage& Page, QWidget* Parent)
    : QWidget(Parent), FDesigner(Designer), FPage(Page) {
    if (dynamic_cast<TfrxReportPage*>(&Page)) FKind = skReport;
    else if (Page.IsDialogPage()) FKind = skDialog;
    else FKind = skData;
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, so mouseMoveEvent has no
    // hovering to deal with.
    setMouseTracking(false);
    UpdateSize();
}

// Null unless the page is a report page, so callers check FKind before they use the result.
TfrxReportPage* TfrxDesignSurface::ReportPage() const { return dynamic_cast<TfrxReportPage*>(&FPage); }

// The paper, form or data area in widget pixels. Sizes are worked out in report pixels first and
// zoomed at the end; every unusable size has a fallback, so a broken template still gets an area
// to show.
QRectF TfrxDesignSurface::PaperRect() const {
    const double z = FDesigner.Zoom();
    double w = 0, h = 0;
    switch (FKind) {
        case skReport: {
            const TfrxReportPage* rp = ReportPage();
            w = Sane(D(rp->PaperWidth() * frMM), 794);
            h = Sane(D(rp->PaperHeight() * frMM), 1123);
            break;
        }
        case skDialog: {
            const auto& dp = static_cast<const TfrxDialogPage&>(FPage);
            // A form without a usable outer size gets one from its client area plus the frame.
            // With both missing this is 300 + 2 * 4 = 308 wide and 200 + 2 * 4 + 22 = 230 high.
            w = Sane(D(FPage.Width()), Sane(D(dp.ClientWidth), 300) + 2 * kFormBorder);
            h = Sane(D(FPage.Height()), Sane(D(dp.ClientHeight), 200) + 2 * kFormBorder + kFormCaption);
            break;
        }
        case skData: {
            w = Sane(D(FPage.Width()), 600);
            h = Sane(D(FPage.Height()), 400);
            // The area grows until each direct child's box fits with one more box side to spare: a
            // child at Left 700 asks for 700 + 64 = 764. A position out of range yields 0 here and
            // so adds nothing.
            for (const TfrxComponent* c : FPage.Children()) {
                w = std::max(w, Sane(D(c->Left()) + 2 * kDataBox, 0));
                h = std::max(h, Sane(D(c->Top()) + 2 * kDataBox, 0));
            }
            break;
        }
    }
    return {static_cast<double>(kGap), static_cast<double>(kGap), w * z, h * z};
}

// The gap is counted twice, once for each side of the paper.
QSize TfrxDesignSurface::sizeHint() const {
    const QRectF r = PaperRect();
    return {static_cast<int>(r.width()) + 2 * kGap, static_cast<int>(r.height()) + 2 * kGap};
}

// Nothing here watches the zoom or the page's dimensions, so this has to be called again after
// either changes. The signal is sent even if the size stays the same, since the rulers also depend
// on the origin.
void TfrxDesignSurface::UpdateSize() {
    setFixedSize(sizeHint());
    emit GeometryChanged();
}

// Scrolling moves this widget inside the viewport, which changes where the rulers' zero point
// lies.
void TfrxDesignSurface::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    emit GeometryChanged();
}

// Maps report pixels to widget pixels. The origin is the corner of the printable area on a report
// page and the corner of the client area on a form. On a form at zoom 2, the point (10, 10) lands
// at 20 + (4 + 10) * 2 = 48 across and 20 + (26 + 10) * 2 = 92 down.
QPointF TfrxDesignSurface::ToWidget(double X, double Y) const {
    const double z = FDesigner.Zoom();
    double ox = 0, oy = 0;
    if (FKind == skReport) {
        const TfrxReportPage* rp = ReportPage();
        ox = D(rp->LeftMargin * frMM);
        oy = D(rp->TopMargin * frMM);
    } else if (FKind == skDialog) {
        ox = kFormBorder;
        oy = kFormBorder + kFormCaption;
    }
    return {kGap + (ox + X) * z, kGap + (oy + Y) * z};
}

// The inverse of ToWidget. It takes the origin from ToWidget itself, so margins and form frames
// are dealt with in one place. The zoom is a divisor and must not be zero.
QPointF TfrxDesignSurface::ToReport(QPointF P) const {
    const double z = FDesigner.Zoom();
    const QPointF origin = ToWidget(0, 0);
    return {(P.x() - origin.x()) / z, (P.y() - origin.y()) / z};
}

// The object's place in report pixels, counted from the page's origin and not from its parent. A
// data object gets a fixed box whatever size it stores, and a negative size counts as zero so that
// left never exceeds right.
QRectF TfrxDesignSurface::ObjectRect(const TfrxComponent& C) const {
    if (FKind == skData) return {D(C.AbsLeft()), D(C.AbsTop()), kDataBox, kDataBox};
    return {D(C.AbsLeft()), D(C.AbsTop()), std::max(0.0, D(C.Width())), std::max(0.0, D(C.Height()))};
}

// Keeps the order of AllObjects, which ObjectAt relies on to find the topmost object. On a report
// page anything that is neither a view nor a band is left out, as it is not drawn there either.
std::vector<TfrxComponent*> TfrxDesignSurface::SelectableObjects() const {
    std::vector<TfrxComponent*> out;
    for (TfrxComponent* c : FPage.AllObjects())
        if (FKind != skReport || dynamic_cast<TfrxView*>(c) || dynamic_cast<TfrxBand*>(c)) out.push_back(c);
    return out;
}

TfrxComponent* TfrxDesignSurface::ObjectAt(QPoint P) const {
    const QPointF r = ToReport(P);
    auto inside = [&](const TfrxComponent* c) {
        const QRectF o = ObjectRect(*c);
        // All four edges count as inside. QRectF::contains would refuse a rectangle without width
        // or height, and a line could then not be clicked.
        return r.x() >= o.left() && r.y() >= o.top() && r.x() <= o.right() && r.y() <= o.bottom();
    };
    const std::vector<TfrxComponent*> all = SelectableObjects();
    // Later objects are painted over earlier ones, so they are hit first;
    // a band only where none of its objects is.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!dynamic_cast<TfrxBand*>(*it) && inside(*it)) return *it;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (dynamic_cast<TfrxBand*>(*it) && inside(*it)) return *it;
    return nullptr;
}

// Lays out the captions of the bands in widget pixels; other page kinds have none. Painting and
// BandCaptionAt both use this layout, so a caption is clicked exactly where it is drawn, even when
// it was pushed aside.
std::vector<std::pair<TfrxComponent*, QRectF>> TfrxDesignSurface::BandCaptions() const {
    std::vector<std::pair<TfrxComponent*, QRectF>> out;
    if (FKind != skReport) return out;
    std::vector<TfrxBand*> bands;
    for (TfrxComponent* c : FPage.AllObjects())
        if (auto* b = dynamic_cast<TfrxBand*>(c)) bands.push_back(b);
    // Each caption gives way to those placed before it, so the bands are handled from top to
    // bottom. The stable sort leaves bands with equal tops in page order, which keeps their
    // captions from swapping places between calls.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const TfrxBand* a, const TfrxBand* b) { return a->AbsTop() < b->AbsTop(); });
    // The font must be the one PaintReportPage draws the captions with, or the measured widths
    // would not fit the text.
    QFont f = font();
    f.setPointSizeF(7);
    const QFontMetricsF fm(f);
    const double ch = fm.height() + 2;
    for (TfrxBand* b : bands) {
        const QString caption = AnsiToQString(ClassNameOf(*b)) + QStringLiteral(": ") + AnsiToQString(b->Name());
        const QPointF tl = ToWidget(D(b->AbsLeft()), D(b->AbsTop()));
        // Above the strip, in the gap bands keep between them, so that the
        // caption does not hide the band's first object; beside the one
        // before when the bands are closer than a caption is high.
        QRectF r(tl.x(), tl.y() - ch, fm.horizontalAdvance(caption) + 8, ch);
        // A shift can run into another caption, so the search repeats until a full pass moves
        // nothing. If an earlier caption spans 20 to 100, an overlapping one moves to 102. It ends
        // because r moves only to the right, past each obstacle at most once.
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& [other, o] : out)
                if (o.intersects(r)) {
                    r.moveLeft(o.right() + 2);
                    moved = true;
                }
        }
        out.emplace_back(b, r);
    }
    return out;
}

TfrxComponent* TfrxDesignSurface::BandCaptionAt(QPoint P) const {
    for (const auto& [band, r] : BandCaptions())
        if (r.contains(P)) return band;
    return nullptr;
}

// Finds what a rubber band touches; full enclosure is not needed. The rectangle is normalized
// first, because a drag up or to the left arrives with a negative size.
std::vector<TfrxComponent*> TfrxDesignSurface::ObjectsIn(const QRectF& ReportRect) const {
    const QRectF sel = ReportRect.normalized();
    auto touches = [&](const TfrxComponent* c) {
        const QRectF o = ObjectRect(*c);
        // A line has no width or height, yet it is touched.
        return o.left() <= sel.right() && o.right() >= sel.left() && o.top() <= sel.bottom() &&
               o.bottom() >= sel.top();
    };
    std::vector<TfrxComponent*> objects, bands;
    for (TfrxComponent* c : SelectableObjects()) {
        if (!touches(c)) continue;
        (dynamic_cast<TfrxBand*>(c) ? bands : objects).push_back(c);
    }
    // Bands are returned only if nothing else was touched, since a rectangle drawn around objects
    // inside a band nearly always touches the band too.
    return objects.empty() ? bands : objects;
}

// Returns an index into kEdges, or -1 when no handle is hit. *Object is written only on a hit, and
// Object may be null.
int TfrxDesignSurface::HandleAt(QPoint P, TfrxComponent** Object) const {
    // Data boxes have one fixed size, so there is nothing to drag.
    if (FKind == skData) return -1;
    const double z = FDesigner.Zoom();
    for (TfrxComponent* s : FDesigner.Selection()) {
        // The selection belongs to the whole designer: it may hold objects of another page, or
        // this page itself after a click on empty paper. Neither has handles here.
        if (s->Page() != &FPage || s == &FPage) continue;
        if (s->HasRestriction(rfDontSize) || s->HasRestriction(rfDontModify)) continue;
        const QRectF o = ObjectRect(*s);
        const QRectF r(ToWidget(o.left(), o.top()), QSizeF(o.width() * z, o.height() * z));
        const bool band = dynamic_cast<TfrxBand*>(s) != nullptr;
        for (int i = 0; i < 8; ++i) {
            // Bands take their width from the page: only their height changes.
            if (band && i != 6) continue;
            const QPointF h = HandlePoint(r, i);
            // The reach is in widget pixels and does not follow the zoom. It is one pixel wider on
            // each side than the square drawn in PaintSelection, which makes a handle easier to
            // catch.
            if (std::abs(P.x() - h.x()) <= 3.5 && std::abs(P.y() - h.y()) <= 3.5) {
                if (Object) *Object = s;
                return i;
            }
        }
    }
    return -1;
}

// Paints from back to front: the page, the selection frames, then the rubber band, so that handles
// are not hidden by objects.
void TfrxDesignSurface::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xa0, 0xa0, 0xa0));
    switch (FKind) {
        case skReport: PaintReportPage(p, Event->rect()); break;
        case skDialog: PaintDialogPage(p); break;
        case skData: PaintDataPage(p); break;
    }
    PaintSelection(p);
    // FMoved is set once the pointer has travelled far enough, so a plain click does not flash a
    // rectangle.
    if (FDrag == dgRubber && FMoved) {
        p.setPen(QPen(QColor(0, 0, 0x80), 1, Qt::DashLine));
        p.setBrush(QColor(0x30, 0x60, 0xc0, 0x30));
        p.drawRect(QRectF(FDragStart, FRubberEnd).normalized());
    }
}

// Paints the exposed part of the paper into an image, adds the grid there, and then draws margins,
// paper edge and bands directly on the widget. The image step is needed because the grid looks at
// the finished pixels.
void TfrxDesignSurface::PaintReportPage(QPainter& p, const QRect& Exposed) {
    const TfrxReportPage& page = *ReportPage();
    const double z = FDesigner.Zoom();
    const QRectF paper = PaperRect();
    const int pw = static_cast<int>(paper.width()), ph = static_cast<int>(paper.height());
    if (pw <= 0 || ph <= 0) return;
    const QPointF origin = ToWidget(0, 0);
    const std::vector<TfrxComponent*> all = FPage.AllObjects();
    // The right and bottom ends of the printable area in widget pixels; together with the origin
    // they bound both the grid and the dashed margin frame.
    const double right = kGap + pw - D(page.RightMargin * frMM) * z;
    const double bottom = kGap + ph - D(page.BottomMargin * frMM) * z;

    // Only the part of the paper that is to be shown is drawn: a large
    // page at a high zoom stays quick to scroll.
    const QRect clip = Exposed.intersected(QRect(kGap, kGap, pw, ph));
    if (!clip.isEmpty()) {
        QImage image;
        if (clip.width() <= kMaxBitmapSide && clip.height() <= kMaxBitmapSide) {
            // Objects paint themselves on the report canvas, as in print.
            TBitmap bitmap(clip.width(), clip.height());
            // Moves the origin from widget to bitmap coordinates, because the bitmap's corner is
            // the corner of the exposed part. With the origin at 58 and the clip starting at 300,
            // objects are painted with an offset of -242.
            const double ox = origin.x() - clip.left(), oy = origin.y() - clip.top();
            for (TfrxComponent* c : all)
                if (auto* view = dynamic_cast<TfrxView*>(c)) {
                    try {
                        view->Paint(bitmap.Canvas(), z, z, ox, oy);
                    } catch (const std::exception&) {
                        // One object that cannot paint must not hide the others.
                    }
                }
            image = bitmap.Data().Image;
        } else {
            image = QImage(std::min(clip.width(), kMaxBitmapSide), std::min(clip.height(), kMaxBitmapSide),
                           QImage::Format_RGB32);
            image.fill(Qt::white);
        }
        if (FDesigner.ShowGrid) {
            // The grid over the printable area, under the object frames.
            QPainter ip(&image);
            // Below zoom 1.5 only every second grid position is shown, so that the dots do not
            // crowd together.
            const double step = frxDesignerGrid * z * (z < 1.5 ? 2 : 1);
            ip.setPen(QColor(0xc8, 0xc8, 0xc8));
            // Starts at the first grid position inside the clip while staying in phase with the
            // origin, so areas repainted at different times line up. With origin 50, step 8 and
            // clip left 75, 25 / 8 rounds up to 4 and x0 is 82. A clip that begins in the margin
            // starts at the origin.
            const double x0 = origin.x() + std::ceil(std::max(0.0, clip.left() - origin.x()) / step) * step;
            const double y0 = origin.y() + std::ceil(std::max(0.0, clip.top() - origin.y()) / step) * step;
            const double x1 = std::min(right, static_cast<double>(clip.left() + image.width()));
            const double y1 = std::min(bottom, static_cast<double>(clip.top() + image.height()));
            for (double y = y0; y < y1; y += step)
                for (double x = x0; x < x1; x += step) {
                    const int ix = static_cast<int>(x) - clip.left(), iy = static_cast<int>(y) - clip.top();
                    // A dot is set only on a pure white pixel, which makes the grid seem to lie
                    // behind the objects although it is drawn after them. The range checks come
                    // first because QImage::pixel needs a position inside the image.
                    if (ix >= 0 && iy >= 0 && ix < image.width() && iy < image.height() &&
                        image.pixel(ix, iy) == 0xffffffffu)
                        ip.drawPoint(ix, iy);
                }
        }
        // Clip and image share their top left corner, so the pixels land where the offsets above
        // assumed.
        p.drawImage(clip.topLeft(), image);
    }
    p.setPen(QPen(QColor(0x80, 0x80, 0xff), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(origin, QPointF(right, bottom)));
    p.setPen(Qt::black);
    // With a one-pixel pen QPainter covers one pixel more than the given width and height, so this
    // frame lies just outside the paper on all sides.
    p.drawRect(kGap - 1, kGap - 1, pw + 1, ph + 1);

    // Bands: a dotted outline and a caption with their class and name.
    for (TfrxComponent* c : all) {
        auto* band = dynamic_cast<TfrxBand*>(c);
        if (!band) continue;
        const QRectF o = ObjectRect(*band);
        p.setPen(QPen(QColor(0x60, 0x90, 0xd0), 1, Qt::DotLine));
        p.drawRect(QRectF(ToWidget(o.left(), o.top()), QSizeF(o.width() * z, o.height() * z)));
    }
    // Size 7 of the widget's font, as measured in BandCaptions.
    QFont f = font();
    f.setPointSizeF(7);
    p.setFont(f);
    for (const auto& [band, cr] : BandCaptions()) {
        // The text has to be built in the same way as in BandCaptions, which sized cr for it with
        // 8 spare pixels; the inset of 4 below uses half of them.
        const QString caption = AnsiToQString(ClassNameOf(*band)) + QStringLiteral(": ") + AnsiToQString(band->Name());
        p.fillRect(cr, QColor(0xd8, 0xe4, 0xf4, 0xd0));
        p.setPen(QColor(0x20, 0x40, 0x80));
        p.drawText(cr.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    }
}

// Draws an imitation of the form: frame, caption bar, then each control by its class. The controls
// are painted from their properties; no real widgets are created.
void TfrxDesignSurface::PaintDialogPage(QPainter& p) {
    const auto& page = static_cast<const TfrxDialogPage&>(FPage);
    const double z = FDesigner.Zoom();
    const QRectF form = PaperRect();
    p.fillRect(form, ToQColor(page.Color));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::NoBrush);
    p.drawRect(form.adjusted(0, 0, -1, -1));
    // The bar lies within the border. At zoom 1 a form 308 wide that starts at 20 has its bar from
    // 24, 300 wide and 22 high.
    const QRectF bar(form.left() + kFormBorder * z, form.top() + kFormBorder * z,
                     form.width() - 2 * kFormBorder * z, kFormCaption * z);
    p.fillRect(bar, QColor(0x30, 0x58, 0xa8));
    QFont cf = font();
    cf.setPixelSize(std::max(1, static_cast<int>(12 * z)));
    cf.setBold(true);
    p.setFont(cf);
    p.setPen(Qt::white);
    p.drawText(bar.adjusted(4 * z, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, AnsiToQString(page.Caption));

    p.save();
    const QPointF client = ToWidget(0, 0);
    // Controls reaching beyond the client area are cut off as on a real window. The save before
    // and the restore at the end confine this clip to the controls; otherwise PaintSelection would
    // lose handles outside the client area.
    p.setClipRect(QRectF(client, QPointF(form.right() - kFormBorder * z, form.bottom() - kFormBorder * z)));
    // Pre-order: a container is drawn before the controls inside it.
    for (TfrxComponent* c : FPage.AllObjects()) {
        const QRectF o = ObjectRect(*c);
        const QRectF r(ToWidget(o.left(), o.top()), QSizeF(o.width() * z, o.height() * z));
        p.setFont(ControlFont(*c, z));
        const QColor fontColor = ToQColor(c->GetFont().Color());
        auto* control = dynamic_cast<TfrxDialogControl*>(c);
        const QColor back = control ? ToQColor(control->Color) : QColor(Qt::lightGray);
        // The common look of edit-like controls: filled box, grey frame, text inset. It works on
        // the r, back and fontColor of the current control and leaves the pen in the font colour.
        auto sunken = [&](const QString& text, Qt::Alignment align) {
            p.fillRect(r, back);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(fontColor);
            p.drawText(r.adjusted(3 * z, 2 * z, -3 * z, -2 * z), align, text);
        };
        // Draws a check box or radio button with its text to the right of the mark.
        auto mark = [&](const QString& text, bool round, bool checked) {
            // The mark is 13 pixels at zoom 1 but no taller than the control, and it is centred
            // vertically: in a control 17 high it starts 2 pixels down.
            const double s = std::min(13 * z, r.height());
            const QRectF box(r.left(), r.top() + (r.height() - s) / 2, s, s);
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(Qt::white);
            if (round) p.drawEllipse(box);
            else p.drawRect(box);
            if (checked) {
                p.setBrush(Qt::black);
                // The dot is inset by s / 3.5 on each side, so a mark of 13 gets a dot of about
                // 5.6.
                if (round) p.drawEllipse(box.adjusted(s / 3.5, s / 3.5, -s / 3.5, -s / 3.5));
                else p.drawText(box, Qt::AlignCenter, QStringLiteral("✓"));
            }
            // The brush must be cleared, because the next control's frame is drawn with drawRect
            // and would be filled with it.
            p.setBrush(Qt::NoBrush);
            p.setPen(fontColor);
            p.drawText(r.adjusted(s + 4 * z, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        };
        // The first matching class wins, so a control class derived from one tested here has to be
        // tested before its base.
        if (auto* l = dynamic_cast<TfrxLabelControl*>(c)) {
            p.setPen(fontColor);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, Caption(l->Caption));
        } else if (auto* e = dynamic_cast<TfrxEditControl*>(c)) {
            sunken(AnsiToQString(e->Text), Qt::AlignVCenter | Qt::AlignLeft);
        } else if (auto* m = dynamic_cast<TfrxMemoControl*>(c)) {
            sunken(AnsiToQString(m->Lines()->Text()), Qt::AlignTop | Qt::AlignLeft);
        } else if (auto* b = dynamic_cast<TfrxButtonControl*>(c)) {
            // Light lines at the top and left with dark ones at the bottom and right make the
            // button look raised.
            p.fillRect(r, back);
            p.setPen(Qt::white);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(fontColor);
            p.drawText(r, Qt::AlignCenter, Caption(b->Caption));
        } else if (auto* cb = dynamic_cast<TfrxCheckBoxControl*>(c)) {
            mark(Caption(cb->Caption), false, cb->Checked);
        } else if (auto* rb = dynamic_cast<TfrxRadioButtonControl*>(c)) {
            mark(Caption(rb->Caption), true, rb->Checked);
        } else if (auto* lb = dynamic_cast<TfrxListBoxControl*>(c)) {
            sunken(AnsiToQString(lb->Items()->Text()), Qt::AlignTop | Qt::AlignLeft);
        } else if (auto* co = dynamic_cast<TfrxComboBoxControl*>(c)) {
            sunken(AnsiToQString(co->Text), Qt::AlignVCenter | Qt::AlignLeft);
            // The arrow field is square up to 16 pixels at zoom 1 and narrower for a low control.
            // It is painted over the right end of the text field, and its arrow uses the pen left
            // by sunken.
            const double a = std::min(r.height(), 16 * z);
            const QRectF arrow(r.right() - a, r.top(), a, r.height());
            p.fillRect(arrow.adjusted(1, 1, -1, -1), QColor(0xe0, 0xe0, 0xe0));
            p.drawText(arrow, Qt::AlignCenter, QStringLiteral("▾"));
        } else if (dynamic_cast<TfrxDateEditControl*>(c)) {
            // A fixed pattern stands for the date; the control's own value is not shown.
            sunken(QStringLiteral("__.__.____"), Qt::AlignVCenter | Qt::AlignLeft);
        } else if (auto* g = dynamic_cast<TfrxGroupBoxControl*>(c)) {
            const QString text = Caption(g->Caption);
            const QFontMetricsF fm(p.font());
            p.setPen(QColor(0x80, 0x80, 0x80));
            // The frame starts half a text line down, so that it runs through the middle of the
            // caption.
            p.drawRect(r.adjusted(0, fm.height() / 2, -1, -1));
            const QRectF tr(r.left() + 8 * z, r.top(), fm.horizontalAdvance(text) + 4 * z, fm.height());
            // Painting the form's colour behind the caption interrupts the frame line there.
            p.fillRect(tr, ToQColor(page.Color));
            p.setPen(fontColor);
            p.drawText(tr, Qt::AlignCenter, text);
        } else if (auto* pn = dynamic_cast<TfrxPanelControl*>(c)) {
            p.fillRect(r, back);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(fontColor);
            p.drawText(r, Qt::AlignCenter, Caption(pn->Caption));
        } else if (dynamic_cast<TfrxBevelControl*>(c)) {
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            // A control known only by name: its place and class.
            p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r, Qt::AlignCenter, AnsiToQString(ClassNameOf(*c)));
        }
    }
    p.restore();
}

// Shows each data object as a box with the first three letters of its base name and the full name
// underneath.
void TfrxDesignSurface::PaintDataPage(QPainter& p) {
    const double z = FDesigner.Zoom();
    const QRectF area = PaperRect();
    p.fillRect(area, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(area.adjusted(-1, -1, 0, 0));
    QFont f = font();
    f.setPixelSize(std::max(1, static_cast<int>(11 * z)));
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (TfrxComponent* c : FPage.AllObjects()) {
        const QRectF o = ObjectRect(*c);
        const QRectF r(ToWidget(o.left(), o.top()), QSizeF(o.width() * z, o.height() * z));
        p.fillRect(r, QColor(0xe8, 0xee, 0xf8));
        p.setPen(QColor(0x40, 0x60, 0xa0));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter, AnsiToQString(c->BaseName()).left(3));
        const QString name = AnsiToQString(c->Name());
        const double w = fm.horizontalAdvance(name);
        p.setPen(Qt::black);
        // The field is as wide as the measured name and centred on the box, so a name longer than
        // the box spreads evenly to both sides instead of being cut.
        p.drawText(QRectF(r.center().x() - w / 2 - 2, r.bottom() + 2, w + 4, fm.height()), Qt::AlignCenter, name);
    }
}

// Frames every selected object of this page. The object returned by Selected has blue handles and
// the others grey ones, so the main object of a group can be told apart.
void TfrxDesignSurface::PaintSelection(QPainter& p) {
    const double z = FDesigner.Zoom();
    for (TfrxComponent* s : FDesigner.Selection()) {
        if (s->Page() != &FPage || s == &FPage) continue;
        const QRectF o = ObjectRect(*s);
        const QRectF r(ToWidget(o.left(), o.top()), QSizeF(o.width() * z, o.height() * z));
        p.setPen(QPen(QColor(0, 0, 0xc0), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(s == FDesigner.Selected() ? QColor(0, 0, 0xc0) : QColor(0x80, 0x80, 0x80));
        const bool band = dynamic_cast<TfrxBand*>(s) != nullptr;
        // Objects that cannot be resized keep their corner squares as a sign of selection,
        // although HandleAt ignores them. A band in this state shows only its frame: its single
        // handle is 6, and handles from 4 up are left out.
        const bool fixed = s->HasRestriction(rfDontSize) || s->HasRestriction(rfDontModify) || FKind == skData;
        for (int i = 0; i < 8; ++i) {
            if ((band && i != 6) || (fixed && i >= 4)) continue;
            p.drawRect(QRectF(HandlePoint(r, i) - QPointF(2.5, 2.5), QSizeF(5, 5)));
        }
    }
}

// Decides what the coming drag will do, testing in this order: resize handles, band captions,
// objects, and finally a rubber band.
void TfrxDesignSurface::mousePressEvent(QMouseEvent* Event) {
    setFocus();
    if (Event->button() != Qt::LeftButton) return;
    const QPoint pos = Event->position().toPoint();
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    FDragStart = FRubberEnd = Event->position();
    FMoved = false;
    FPressed = nullptr;

    TfrxComponent* handled = nullptr;
    // With Shift held the handles are passed over, so an object beneath one can still be added to
    // or taken from the selection.
    const int handle = shift ? -1 : HandleAt(pos, &handled);
    if (handle >= 0) {
        FDrag = dgResize;
        FDesigner.SetDragging(true);
        FResized = handled;
        FHandle = handle;
        // These bounds are relative to the parent, as SetBounds expects them. ResizeTo works from
        // this saved rectangle on every move, so rounding to the grid does not add up.
        FStartRect = QRectF(D(handled->Left()), D(handled->Top()), D(handled->Width()), D(handled->Height()));
        return;
    }
    // Captions come first: they lie outside their own band and may cover objects of the band
    // above.
    TfrxComponent* hit = BandCaptionAt(pos);
    const bool onCaption = hit != nullptr;
    if (!hit) hit = ObjectAt(pos);
    // A band is taken by its caption; pressed elsewhere it starts a rubber
    // band, and a plain click on it selects it.
    const bool onObject = hit && (onCaption || !dynamic_cast<TfrxBand*>(hit));
    if (shift && onObject) {
        FDesigner.ToggleSelected(hit);
        FDrag = dgNone;
        return;
    }
    if (onObject) {
        // Pressing an object that is already selected keeps the whole selection, which is what
        // lets a group be dragged.
        if (!FDesigner.IsSelected(hit)) FDesigner.Select(hit);
        FDrag = dgMove;
        FDesigner.SetDragging(true);
        // The start is that of the designer's main object, which may differ from the one pressed;
        // mouseMoveEvent places that same object.
        FStartLeft = D(FDesigner.Selected()->Left());
        FStartTop = D(FDesigner.Selected()->Top());
        return;
    }
    FDrag = dgRubber;
    // Either the band under the pointer or null. It is used at release if the press turns out to
    // be a plain click.
    FPressed = hit;
}

void TfrxDesignSurface::mouseMoveEvent(QMouseEvent* Event) {
    // The distance from the press in report pixels, not from the previous event, so each move
    // replaces the last result instead of adding to it.
    const QPointF d = (Event->position() - FDragStart) / FDesigner.Zoom();
    switch (FDrag) {
        case dgMove:
            if (!FDesigner.Selected()) return;
            // A click that barely moves is a click, not a move.
            if (!FMoved && std::abs(d.x()) < 1 && std::abs(d.y()) < 1) return;
            // Once set, the threshold no longer applies, so the object can also be dragged back to
            // exactly where it began.
            FMoved = true;
            // Bands keep to the page's width: they move up and down only.
            FDesigner.PlaceSelected(dynamic_cast<TfrxBand*>(FDesigner.Selected()) ? FStartLeft : FStartLeft + d.x(),
                                    FStartTop + d.y());
            break;
        case dgResize:
            FMoved = true;
            ResizeTo(Event->position());
            break;
        case dgRubber:
            FRubberEnd = Event->position();
            // This limit is in widget pixels and so feels the same at any zoom.
            if ((FRubberEnd - FDragStart).manhattanLength() > 3) FMoved = true;
            update();
            break;
        case dgNone: break;
    }
}

void TfrxDesignSurface::mouseReleaseEvent(QMouseEvent* Event) {
    // The mode is cleared before the work below, so a repaint that happens meanwhile no longer
    // sees a drag.
    const TDrag drag = FDrag;
    FDrag = dgNone;
    // A click that did not move must not hand the object to another band.
    if (drag == dgMove && FMoved) DropIntoBand(Event->position().toPoint());
    if (drag == dgRubber) {
        const bool shift = Event->modifiers() & Qt::ShiftModifier;
        if (!FMoved) {
            // A click on an empty form or on paper outside the bands selects
            // the page, so that the inspector shows it.
            TfrxComponent* target = FPressed;
            if (!target && FKind != skData && PaperRect().contains(Event->position())) target = &FPage;
            // A plain click beside the paper, or on an empty spot of a data page, leaves target
            // null and clears the selection. With Shift the selection stays as it was.
            if (!shift) FDesigner.Select(target);
        } else {
            const QRectF r(ToReport(FDragStart), ToReport(Event->position()));
            std::vector<TfrxComponent*> chosen = ObjectsIn(r);
            if (shift) {
                // The old selection comes first and the newly touched objects follow, without
                // duplicates.
                std::vector<TfrxComponent*> all = FDesigner.Selection();
                for (TfrxComponent* c : chosen)
                    if (!FDesigner.IsSelected(c)) all.push_back(c);
                chosen = std::move(all);
            }
            FDesigner.SetSelection(std::move(chosen));
        }
    }
    FResized = nullptr;
    FPressed = nullptr;
    update();
    // Closes the drag opened at the press, after the drop has been applied. It is also called when
    // none was opened, as after a rubber band.
    FDesigner.SetDragging(false);
}

// Sets the bounds of the pressed object from the pointer's total distance. Only the edges listed
// in kEdges for the handle move; the opposite ones keep their saved values.
void TfrxDesignSurface::ResizeTo(QPointF WidgetPos) {
    TfrxComponent* c = FResized;
    if (!c || FHandle < 0) return;
    const QPointF d = (WidgetPos - FDragStart) / FDesigner.Zoom();
    // The edge itself is snapped, not the distance, so an edge that began off the grid lands on
    // it.
    auto snap = [&](double v) {
        return FDesigner.SnapToGrid ? frxSnapToGrid(v) : v;
    };
    const THandleEdges e = kEdges[FHandle];
    // An object that may not move keeps its left and top edges.
    const bool movable = !c->HasRestriction(rfDontMove);
    double l = FStartRect.left(), t = FStartRect.top(), r = FStartRect.right(), b = FStartRect.bottom();
    // An edge stops at the opposite one, so the size can reach zero but not turn negative. With
    // edges at 40 and 100, dragging the left one by 80 gives min(120, 100) and a width of 0.
    if (e.L && movable) l = std::min(snap(l + d.x()), r);
    if (e.R) r = std::max(snap(r + d.x()), l);
    if (e.T && movable) t = std::min(snap(t + d.y()), b);
    if (e.B) b = std::max(snap(b + d.y()), t);
    // With the grid on, many moves end on the same bounds; leaving here avoids refreshing the
    // inspector and marking the report as modified for nothing. The comparison is with the current
    // bounds, so dragging back to the start is still applied.
    if (l == D(c->Left()) && t == D(c->Top()) && r - l == D(c->Width()) && b - t == D(c->Height())) return;
    c->SetBounds(l, t, r - l, b - t);
    if (FDesigner.Inspector()) FDesigner.Inspector()->Refresh();
    FDesigner.SetModified();
}

// Hands the dragged views to the band under the pointer while keeping them in place on the page.
// The pointer decides, not the objects' own positions, so a whole group goes to the same band.
void TfrxDesignSurface::DropIntoBand(QPoint WidgetPos) {
    if (FKind != skReport) return;
    const QPointF at = ToReport(WidgetPos);
    TfrxBand* target = nullptr;
    const std::vector<TfrxComponent*> all = FPage.AllObjects();
    // Searching from the end finds the band painted last when several overlap.
    for (auto it = all.rbegin(); it != all.rend() && !target; ++it)
        if (auto* b = dynamic_cast<TfrxBand*>(*it); b && ObjectRect(*b).contains(at)) target = b;
    if (!target) return;
    bool changed = false;
    for (TfrxComponent* s : FDesigner.Selection()) {
        // Only a view that sits directly on a different band changes its parent; views nested in
        // another container stay with it.
        if (!dynamic_cast<TfrxView*>(s) || s->Parent() == target || !dynamic_cast<TfrxBand*>(s->Parent())) continue;
        // Objects of a parent report stay where that report put them.
        if (s->IsInherited() || s->HasRestriction(rfDontMove) || s->HasRestriction(rfDontModify)) continue;
        // Both offsets are taken before SetParent, because the absolute position depends on the
        // parent. A view at 150 from the top dropped into a band at 120 gets Top 30.
        const Extended left = s->AbsLeft() - target->AbsLeft(), top = s->AbsTop() - target->AbsTop();
        s->SetParent(target);
        s->SetLeft(left);
        s->SetTop(top);
        changed = true;
    }
    if (!changed) return;
    if (FDesigner.Inspector()) FDesigner.Inspector()->Refresh();
    FDesigner.SetModified();
}

// Qt sends this in place of the second press, so no new drag may start here, and the release that
// follows finds dgNone. Over an empty spot ObjectAt gives null and the cast stays null.
void TfrxDesignSurface::mouseDoubleClickEvent(QMouseEvent* Event) {
    FDrag = dgNone;
    FDesigner.SetDragging(false);
    if (auto* memo = dynamic_cast<TfrxMemoView*>(ObjectAt(Event->position().toPoint()))) frxEditMemo(FDesigner, *memo);
}

void TfrxDesignSurface::keyPressEvent(QKeyEvent* Event) {
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    // Ctrl moves by a pixel; plain arrows by the grid.
    const double step = ctrl ? 1.0 : frxDesignerGrid;
    switch (Event->key()) {
        case Qt::Key_Left: FDesigner.MoveSelected(-step, 0, shift); break;
        case Qt::Key_Right: FDesigner.MoveSelected(step, 0, shift); break;
        case Qt::Key_Up: FDesigner.MoveSelected(0, -step, shift); break;
        case Qt::Key_Down: FDesigner.MoveSelected(0, step, shift); break;
        case Qt::Key_Delete: FDesigner.DeleteSelected(); break;
        case Qt::Key_Escape: FDesigner.Select(nullptr); break;
        case Qt::Key_A:
            if (!ctrl) {
                QWidget::keyPressEvent(Event);
                return;
            }
            {
                // Selecting everything leaves the bands out, so a following move or delete acts on
                // the objects and not on the bands that carry them.
                std::vector<TfrxComponent*> objects;
                for (TfrxComponent* c : SelectableObjects())
                    if (!dynamic_cast<TfrxBand*>(c)) objects.push_back(c);
                FDesigner.SetSelection(std::move(objects));
            }
            break;
        // Other keys go to the base class, which ignores them so that they reach the parent
        // widget. The early return keeps them from being accepted below.
        default: QWidget::keyPressEvent(Event); return;
    }
    // Handled keys stop here; otherwise the arrows would scroll the surrounding area as well.
    Event->accept();
}

TfrxRuler::TfrxRuler(Qt::Orientation Orientation, QWidget* Parent) : QWidget(Parent), FOrientation(Orientation) {}

// Where the page's zero point lies in the ruler's own coordinates. Both are related through the
// ruler's parent, which must therefore be an ancestor of the surface too.
double TfrxRuler::Origin() const {
    if (!FSurface || !parentWidget()) return 0;
    const QPointF o = FSurface->mapTo(parentWidget(), FSurface->ToWidget(0, 0)) - QPointF(pos());
    return FOrientation == Qt::Horizontal ? o.x() : o.y();
}

// Measured by mapping two points 10 mm apart, so the ruler follows the zoom without asking for it
// and the page's margins cancel out.
double TfrxRuler::PixelsPerCm() const {
    if (!FSurface) return 0;
    const QPointF a = FSurface->ToWidget(0, 0), b = FSurface->ToWidget(D(10 * frMM), D(10 * frMM));
    return FOrientation == Qt::Horizontal ? b.x() - a.x() : b.y() - a.y();
}

void TfrxRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf0, 0xf0, 0xf0));
    const bool h = FOrientation == Qt::Horizontal;
    p.setPen(QColor(0x80, 0x80, 0x80));
    if (h) p.drawLine(0, height() - 1, width(), height() - 1);
    else p.drawLine(width() - 1, 0, width() - 1, height());
    const double cm = PixelsPerCm();
    // Leaves the ruler empty without a surface, where cm is 0, and at scales too small to draw.
    // Written as a negation, the test also catches a value that is not a number.
    if (!(cm > 1)) return;
    const double origin = Origin();
    const double length = h ? width() : height();
    // Millimetres where they are far enough apart, else half centimetres.
    const int parts = cm >= 40 ? 10 : 2;
    // At 40 pixels per centimetre there are ten parts of 4 pixels; at 38 there are two of 19.
    const double step = cm / parts;
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x30));
    // Only the marks in view are visited, and first is negative when the zero point lies inside
    // the ruler. With origin 60, step 4 and length 300 they run from -15 to 60.
    const long first = static_cast<long>(std::floor(-origin / step)), last = static_cast<long>(std::ceil((length - origin) / step));
    for (long i = first; i <= last; ++i) {
        // Computed from the index instead of adding step again and again, so rounding errors do
        // not build up along the ruler.
        const double at = origin + i * step;
        const bool whole = i % parts == 0;
        // Three lengths: whole centimetres longest, half centimetres next when millimetres are
        // shown, the rest shortest.
        const double tick = whole ? Thickness * 0.6 : (parts == 10 && i % 5 == 0 ? Thickness * 0.4 : Thickness * 0.25);
        if (h) p.drawLine(QPointF(at, Thickness - tick), QPointF(at, Thickness));
        else p.drawLine(QPointF(Thickness - tick, at), QPointF(Thickness, at));
        // Zero has no label. Marks before it are numbered -1, -2 and so on, and the division is
        // exact because i is a multiple of parts.
        if (whole && i != 0) {
            const QString label = QString::number(i / parts);
            if (h) p.drawText(QRectF(at + 2, 0, cm, Thickness * 0.55), Qt::AlignLeft | Qt::AlignTop, label);
            else p.drawText(QRectF(0, at + 1, Thickness * 0.55, cm), Qt::AlignLeft | Qt::AlignTop, label);
        }
    }
}

TfrxDesignScroll::TfrxDesignScroll(QWidget* Parent) : QScrollArea(Parent) {
    setBackgroundRole(QPalette::Dark);
    // Keeps a strip free above and to the left of the viewport. The rulers are children of the
    // scroll area and not of the viewport, so they stay put while the page scrolls.
    setViewportMargins(TfrxRuler::Thickness, TfrxRuler::Thickness, 0, 0);
    FTop = new TfrxRuler(Qt::Horizontal, this);
    FLeft = new TfrxRuler(Qt::Vertical, this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRulers(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRulers(); });
}

void TfrxDesignScroll::SetSurface(TfrxDesignSurface* Surface) {
    // The scroll area takes ownership of the surface and deletes the one it held before.
    setWidget(Surface);
    FTop->SetSurface(Surface);
    FLeft->SetSurface(Surface);
    connect(Surface, &TfrxDesignSurface::GeometryChanged, this, [this] { UpdateRulers(); });
}

void TfrxDesignScroll::resizeEvent(QResizeEvent* Event) {
    QScrollArea::resizeEvent(Event);
    // The base class has to lay out the viewport first, because the rulers are placed along its
    // edges.
    const QRect v = viewport()->geometry();
    const int t = TfrxRuler::Thickness;
    FTop->setGeometry(v.left(), v.top() - t, v.width(), t);
    FLeft->setGeometry(v.left() - t, v.top(), t, v.height());
    UpdateRulers();
}

void TfrxDesignScroll::scrollContentsBy(int DX, int DY) {
    // The base class moves the surface first, since the rulers read its position when they
    // repaint.
    QScrollArea::scrollContentsBy(DX, DY);
    UpdateRulers();
}

// QScrollArea's own version would scroll the newly focused child into view; calling QWidget
// directly goes around that.
bool TfrxDesignScroll::focusNextPrevChild(bool Next) {
    // The page keeps where the user scrolled it when its tab loses focus.
    return QWidget::focusNextPrevChild(Next);
}

// Only schedules the repaints, so several calls for one scroll step are merged into one drawing.
void TfrxDesignScroll::UpdateRulers() {
    FTop->update();
    FLeft->update();
}
