#include "ui/designer/design_surface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/graphics/canvas.h"
#include "platform/graphics/qt_image.h"
#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/designer_editors.h"
#include "ui/designer/designer_window.h"

namespace {
constexpr int kGap = 20;
QString FromAnsi(const AnsiString& s) { return QString::fromStdString(AnsiToUtf8(s)); }
}  // namespace

TfrxDesignSurface::TfrxDesignSurface(TfrxDesignerWindow& Designer, TfrxReportPage& Page, QWidget* Parent)
    : QWidget(Parent), FDesigner(Designer), FPage(Page) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    UpdateSize();
}

QSize TfrxDesignSurface::sizeHint() const {
    const double z = FDesigner.Zoom();
    return {static_cast<int>(FPage.PaperWidth() * frMM * z) + 2 * kGap,
            static_cast<int>(FPage.PaperHeight() * frMM * z) + 2 * kGap};
}

void TfrxDesignSurface::UpdateSize() { setFixedSize(sizeHint()); }

QPointF TfrxDesignSurface::ToWidget(double X, double Y) const {
    const double z = FDesigner.Zoom();
    return {kGap + (static_cast<double>(FPage.LeftMargin * frMM) + X) * z,
            kGap + (static_cast<double>(FPage.TopMargin * frMM) + Y) * z};
}

QPointF TfrxDesignSurface::ToReport(QPointF P) const {
    const double z = FDesigner.Zoom();
    const QPointF origin = ToWidget(0, 0);
    return {(P.x() - origin.x()) / z, (P.y() - origin.y()) / z};
}

TfrxComponent* TfrxDesignSurface::ObjectAt(QPoint P) const {
    const double z = FDesigner.Zoom();
    const QPointF origin = ToWidget(0, 0);
    const double x = (P.x() - origin.x()) / z, y = (P.y() - origin.y()) / z;
    auto inside = [&](const TfrxComponent* c) {
        const double l = static_cast<double>(c->AbsLeft()), t = static_cast<double>(c->AbsTop());
        return x >= l && y >= t && x <= l + static_cast<double>(c->Width()) && y <= t + static_cast<double>(c->Height());
    };
    const std::vector<TfrxComponent*> all = FPage.AllObjects();
    // Later objects are painted over earlier ones, so they are hit first.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (dynamic_cast<TfrxView*>(*it) && inside(*it)) return *it;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (dynamic_cast<TfrxBand*>(*it) && inside(*it)) return *it;
    return nullptr;
}

void TfrxDesignSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xa0, 0xa0, 0xa0));
    const double z = FDesigner.Zoom();
    const int pw = static_cast<int>(FPage.PaperWidth() * frMM * z), ph = static_cast<int>(FPage.PaperHeight() * frMM * z);
    if (pw <= 0 || ph <= 0) return;
    const QPointF origin = ToWidget(0, 0);
    const std::vector<TfrxComponent*> all = FPage.AllObjects();

    // Objects paint themselves on the report canvas, as in print.
    TBitmap bitmap(pw, ph);
    const double ox = origin.x() - kGap, oy = origin.y() - kGap;
    for (TfrxComponent* c : all)
        if (auto* view = dynamic_cast<TfrxView*>(c)) {
            try {
                view->Paint(bitmap.Canvas(), z, z, ox, oy);
            } catch (const std::exception&) {
                // One object that cannot paint must not hide the others.
            }
        }
    QImage image = bitmap.Data().Image;
    {
        QPainter ip(&image);
        // The grid over the printable area, under the object frames.
        const double right = pw - static_cast<double>(FPage.RightMargin * frMM) * z;
        const double bottom = ph - static_cast<double>(FPage.BottomMargin * frMM) * z;
        const double step = frxDesignerGrid * z * (z < 1.5 ? 2 : 1);
        ip.setPen(QColor(0xc8, 0xc8, 0xc8));
        for (double y = oy; y < bottom; y += step)
            for (double x = ox; x < right; x += step)
                if (image.pixel(static_cast<int>(x), static_cast<int>(y)) == 0xffffffffu)
                    ip.drawPoint(QPointF(x, y));
        ip.setPen(QPen(QColor(0x80, 0x80, 0xff), 1, Qt::DashLine));
        ip.drawRect(QRectF(ox, oy, right - ox, bottom - oy));
    }
    p.drawImage(kGap, kGap, image);
    p.setPen(Qt::black);
    p.drawRect(kGap - 1, kGap - 1, pw + 1, ph + 1);

    // Bands: a dotted outline and a caption with their class and name.
    for (TfrxComponent* c : all) {
        auto* band = dynamic_cast<TfrxBand*>(c);
        if (!band) continue;
        const QPointF tl = ToWidget(static_cast<double>(band->AbsLeft()), static_cast<double>(band->AbsTop()));
        const QRectF r(tl, QSizeF(static_cast<double>(band->Width()) * z, static_cast<double>(band->Height()) * z));
        p.setPen(QPen(QColor(0x60, 0x90, 0xd0), 1, Qt::DotLine));
        p.drawRect(r);
        const QString caption = FromAnsi(ClassNameOf(*band)) + QStringLiteral(": ") + FromAnsi(band->Name());
        QFont f = font();
        f.setPointSizeF(7);
        p.setFont(f);
        // Above the strip, in the gap bands keep between them, so that the
        // caption does not hide the band's first object.
        const double ch = QFontMetricsF(f).height() + 2;
        const QRectF cr(r.left(), r.top() - ch, QFontMetricsF(f).horizontalAdvance(caption) + 8, ch);
        p.fillRect(cr, QColor(0xd8, 0xe4, 0xf4, 0xd0));
        p.setPen(QColor(0x20, 0x40, 0x80));
        p.drawText(cr.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    }

    for (TfrxComponent* s : FDesigner.Selection()) {
        if (s->Page() != &FPage) continue;
        const QPointF tl = ToWidget(static_cast<double>(s->AbsLeft()), static_cast<double>(s->AbsTop()));
        const QRectF r(tl, QSizeF(static_cast<double>(s->Width()) * z, static_cast<double>(s->Height()) * z));
        p.setPen(QPen(QColor(0, 0, 0xc0), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(s == FDesigner.Selected() ? QColor(0, 0, 0xc0) : QColor(0x80, 0x80, 0x80));
        for (QPointF h : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            p.drawRect(QRectF(h - QPointF(2.5, 2.5), QSizeF(5, 5)));
    }
}

void TfrxDesignSurface::mousePressEvent(QMouseEvent* Event) {
    setFocus();
    if (Event->button() != Qt::LeftButton) return;
    TfrxComponent* hit = ObjectAt(Event->position().toPoint());
    if (Event->modifiers() & Qt::ShiftModifier) {
        FDesigner.ToggleSelected(hit);
        return;
    }
    // A press on an object already selected drags the whole selection.
    if (!hit || !FDesigner.IsSelected(hit)) FDesigner.Select(hit);
    if (hit) {
        FDragging = true;
        FDragStart = Event->position();
        FStartLeft = static_cast<double>(FDesigner.Selected()->Left());
        FStartTop = static_cast<double>(FDesigner.Selected()->Top());
    }
}

void TfrxDesignSurface::mouseMoveEvent(QMouseEvent* Event) {
    if (!FDragging || !FDesigner.Selected()) return;
    const QPointF d = (Event->position() - FDragStart) / FDesigner.Zoom();
    // A click that barely moves is a click, not a move.
    if (std::abs(d.x()) < 1 && std::abs(d.y()) < 1) return;
    FDesigner.PlaceSelected(FStartLeft + d.x(), FStartTop + d.y());
}

void TfrxDesignSurface::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

void TfrxDesignSurface::mouseDoubleClickEvent(QMouseEvent* Event) {
    FDragging = false;
    if (auto* memo = dynamic_cast<TfrxMemoView*>(ObjectAt(Event->position().toPoint()))) frxEditMemo(FDesigner, *memo);
}

void TfrxDesignSurface::keyPressEvent(QKeyEvent* Event) {
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    // Ctrl moves by a pixel; plain arrows by the grid.
    const double step = (Event->modifiers() & Qt::ControlModifier) ? 1.0 : frxDesignerGrid;
    switch (Event->key()) {
        case Qt::Key_Left: FDesigner.MoveSelected(-step, 0, shift); break;
        case Qt::Key_Right: FDesigner.MoveSelected(step, 0, shift); break;
        case Qt::Key_Up: FDesigner.MoveSelected(0, -step, shift); break;
        case Qt::Key_Down: FDesigner.MoveSelected(0, step, shift); break;
        case Qt::Key_Delete: FDesigner.DeleteSelected(); break;
        case Qt::Key_Escape: FDesigner.Select(nullptr); break;
        default: QWidget::keyPressEvent(Event); return;
    }
    Event->accept();
}

