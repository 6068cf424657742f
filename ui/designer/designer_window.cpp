#include "ui/designer/designer_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/qt_image.h"
#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

bool frxDesignerModeless = false;

namespace {
QPointer<TfrxDesignerWindow> gCurrent;
constexpr int kGap = 20;
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;

QString FromAnsi(const AnsiString& s) { return QString::fromStdString(AnsiToUtf8(s)); }
AnsiString ToAnsi(const QString& s) { return Utf8ToAnsi(s.toStdString()); }

double Snap(double v) { return std::round(v / frxDesignerGrid) * frxDesignerGrid; }

bool Has(const TfrxComponent& c, TfrxRestriction r) { return (c.Restrictions() & (1u << r)) != 0; }
}  // namespace

// ---------------------------------------------------------------- surface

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

    if (TfrxComponent* s = FDesigner.Selected(); s && s->Page() == &FPage) {
        const QPointF tl = ToWidget(static_cast<double>(s->AbsLeft()), static_cast<double>(s->AbsTop()));
        const QRectF r(tl, QSizeF(static_cast<double>(s->Width()) * z, static_cast<double>(s->Height()) * z));
        p.setPen(QPen(QColor(0, 0, 0xc0), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0xc0));
        for (QPointF h : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            p.drawRect(QRectF(h - QPointF(2.5, 2.5), QSizeF(5, 5)));
    }
}

void TfrxDesignSurface::mousePressEvent(QMouseEvent* Event) {
    setFocus();
    if (Event->button() != Qt::LeftButton) return;
    TfrxComponent* hit = ObjectAt(Event->position().toPoint());
    FDesigner.Select(hit);
    if (hit) {
        FDragging = true;
        FDragStart = Event->position();
        FStartLeft = static_cast<double>(hit->Left());
        FStartTop = static_cast<double>(hit->Top());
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

// ---------------------------------------------------------------- window

TfrxDesignerWindow::TfrxDesignerWindow(TfrxReport& Report, QWidget* Parent) : QMainWindow(Parent), FReport(Report) {
    gCurrent = this;
    FTabs = new QTabWidget(this);
    setCentralWidget(FTabs);
    for (TfrxPage* page : Report.Pages()) {
        auto* rp = dynamic_cast<TfrxReportPage*>(page);
        if (!rp) continue;
        auto* scroll = new QScrollArea(FTabs);
        scroll->setBackgroundRole(QPalette::Dark);
        auto* surface = new TfrxDesignSurface(*this, *rp, scroll);
        scroll->setWidget(surface);
        FSurfaces.push_back(surface);
        FTabs->addTab(scroll, FromAnsi(rp->Name()));
    }

    FInspector = new QTableWidget(0, 2, this);
    FInspector->setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    FInspector->verticalHeader()->hide();
    FInspector->horizontalHeader()->setStretchLastSection(true);
    connect(FInspector, &QTableWidget::itemChanged, this, &TfrxDesignerWindow::InspectorChanged);
    auto* dock = new QDockWidget(QStringLiteral("Инспектор объектов"), this);
    dock->setObjectName(QStringLiteral("Inspector"));
    dock->setWidget(FInspector);
    addDockWidget(Qt::LeftDockWidgetArea, dock);

    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { Save(); });
    auto* zoomIn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), this);
    connect(zoomIn, &QShortcut::activated, this, [this] { SetZoom(FZoom * 1.25); });
    auto* zoomIn2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
    connect(zoomIn2, &QShortcut::activated, this, [this] { SetZoom(FZoom * 1.25); });
    auto* zoomOut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), this);
    connect(zoomOut, &QShortcut::activated, this, [this] { SetZoom(FZoom / 1.25); });

    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    AskSave = [this] {
        const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("Сохранить изменения в отчете?"),
                                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        return answer == QMessageBox::Save ? saSave : answer == QMessageBox::Discard ? saDiscard : saCancel;
    };
    resize(1100, 760);
    UpdateTitle();
    FillInspector();
}

TfrxDesignerWindow::~TfrxDesignerWindow() {
    if (gCurrent == this) gCurrent = nullptr;
}

TfrxDesignerWindow* TfrxDesignerWindow::Current() { return gCurrent.data(); }

TfrxDesignSurface* TfrxDesignerWindow::CurrentSurface() const {
    const int i = FTabs->currentIndex();
    return i >= 0 && i < static_cast<int>(FSurfaces.size()) ? FSurfaces[static_cast<size_t>(i)] : nullptr;
}

void TfrxDesignerWindow::SetZoom(double Value) {
    FZoom = std::clamp(Value, kMinZoom, kMaxZoom);
    for (TfrxDesignSurface* s : FSurfaces) {
        s->UpdateSize();
        s->update();
    }
}

void TfrxDesignerWindow::RepaintSurfaces() {
    for (TfrxDesignSurface* s : FSurfaces) s->update();
}

void TfrxDesignerWindow::UpdateTitle() {
    const QString file = FReport.FileName().empty() ? QStringLiteral("Без имени")
                                                    : QString::fromStdString(FReport.FileName());
    setWindowTitle(QStringLiteral("Дизайнер отчетов - ") + file + (FModified ? QStringLiteral(" *") : QString()));
}

void TfrxDesignerWindow::SetModified() {
    FModified = true;
    UpdateTitle();
    RepaintSurfaces();
}

void TfrxDesignerWindow::Select(TfrxComponent* Object) {
    FSelected = Object;
    FillInspector();
    RepaintSurfaces();
}

bool TfrxDesignerWindow::MoveSelected(double DX, double DY, bool Resize) {
    TfrxComponent* s = FSelected;
    if (!s || Has(*s, rfDontModify)) return false;
    if (Resize) {
        if (Has(*s, rfDontSize)) return false;
        const double w = std::max(0.0, static_cast<double>(s->Width()) + DX);
        const double h = std::max(0.0, static_cast<double>(s->Height()) + DY);
        s->SetWidth(w);
        s->SetHeight(h);
    } else {
        if (Has(*s, rfDontMove)) return false;
        s->SetLeft(s->Left() + DX);
        s->SetTop(s->Top() + DY);
    }
    FillInspector();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::PlaceSelected(double Left, double Top) {
    TfrxComponent* s = FSelected;
    if (!s || Has(*s, rfDontModify) || Has(*s, rfDontMove)) return false;
    const double l = Snap(Left), t = Snap(Top);
    if (l == static_cast<double>(s->Left()) && t == static_cast<double>(s->Top())) return false;
    s->SetLeft(l);
    s->SetTop(t);
    FillInspector();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::DeleteSelected() {
    TfrxComponent* s = FSelected;
    if (!s || Has(*s, rfDontDelete) || Has(*s, rfDontModify) || dynamic_cast<TfrxPage*>(s)) return false;
    FSelected = nullptr;
    // Objects the report owns go through their owner, which holds them.
    if (s->Owner()) s->Free();
    else delete s;
    FillInspector();
    SetModified();
    return true;
}

bool TfrxDesignerWindow::Save() {
    std::string file = FReport.FileName();
    if (file.empty()) {
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет"), QString(),
                                                            QStringLiteral("Отчеты (*.fr3)"));
        if (chosen.isEmpty()) return false;
        file = chosen.toStdString();
    }
    try {
        FReport.SaveToFile(file);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    FModified = false;
    UpdateTitle();
    return true;
}

void TfrxDesignerWindow::closeEvent(QCloseEvent* Event) {
    if (FModified) {
        const TSaveAnswer answer = AskSave();
        if (answer == saCancel || (answer == saSave && !Save())) {
            Event->ignore();
            return;
        }
    }
    Event->accept();
}

void TfrxDesignerWindow::FillInspector() {
    FFilling = true;
    FInspector->setRowCount(0);
    const TClassInfo* cls = FSelected ? ClassInfoOf(*FSelected) : nullptr;
    if (cls) {
        const bool locked = Has(*FSelected, rfDontModify);
        for (const TPropInfo* prop : cls->Properties()) {
            if (!prop->CanRead()) continue;
            QString text;
            bool editable = prop->CanWrite() && !locked;
            bool boolean = false;
            bool checked = false;
            try {
                switch (prop->Kind()) {
                    case TPropKind::pkInteger:
                    case TPropKind::pkInt64: text = QString::number(prop->GetOrd(*FSelected)); break;
                    case TPropKind::pkEnumeration:
                        if (prop->EnumType() == &EnumInfoFor<bool>()) {
                            boolean = true;
                            checked = prop->GetOrd(*FSelected) != 0;
                        } else {
                            text = FromAnsi(prop->EnumType() ? prop->EnumType()->NameOf(prop->GetOrd(*FSelected))
                                                             : AnsiString());
                        }
                        break;
                    case TPropKind::pkFloat: text = QString::number(prop->GetFloat(*FSelected), 'g', 12); break;
                    case TPropKind::pkString: text = FromAnsi(prop->GetStr(*FSelected)); break;
                    case TPropKind::pkWString:
                        text = QString::fromStdU16String(prop->GetWideStr(*FSelected));
                        break;
                    default: editable = false; break;
                }
            } catch (const std::exception&) {
                editable = false;
            }
            const int row = FInspector->rowCount();
            FInspector->insertRow(row);
            auto* name = new QTableWidgetItem(FromAnsi(prop->Name()));
            name->setFlags(Qt::ItemIsEnabled);
            FInspector->setItem(row, 0, name);
            auto* value = new QTableWidgetItem(text);
            value->setData(Qt::UserRole, FromAnsi(prop->Name()));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (editable) flags |= boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
            value->setFlags(flags);
            if (boolean) value->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            FInspector->setItem(row, 1, value);
        }
    }
    FFilling = false;
}

void TfrxDesignerWindow::InspectorChanged(QTableWidgetItem* Item) {
    if (FFilling || !FSelected || Item->column() != 1) return;
    const AnsiString name = ToAnsi(Item->data(Qt::UserRole).toString());
    const TPropInfo* prop = GetPropInfo(*FSelected, name);
    if (!prop) return;
    const QString text = Item->text().trimmed();
    bool ok = true;
    try {
        switch (prop->Kind()) {
            case TPropKind::pkInteger:
            case TPropKind::pkInt64: {
                const qlonglong v = text.toLongLong(&ok);
                if (ok) prop->SetOrd(*FSelected, v);
                break;
            }
            case TPropKind::pkEnumeration:
                if (prop->EnumType() == &EnumInfoFor<bool>()) {
                    prop->SetOrd(*FSelected, Item->checkState() == Qt::Checked ? 1 : 0);
                } else if (prop->EnumType()) {
                    const int v = prop->EnumType()->ValueOf(ToAnsi(text));
                    ok = v >= 0;
                    if (ok) prop->SetOrd(*FSelected, v);
                }
                break;
            case TPropKind::pkFloat: {
                // Either decimal separator: users type what their locale shows.
                const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                if (ok) prop->SetFloat(*FSelected, v);
                break;
            }
            case TPropKind::pkString:
                if (prop->Name() == "Name") {
                    const std::vector<TfrxComponent*> all = FReport.AllObjects();
                    const AnsiString n = ToAnsi(text);
                    const bool taken = std::any_of(all.begin(), all.end(), [&](TfrxComponent* c) {
                        return c != FSelected && SameText(c->Name(), n);
                    });
                    if (taken || n.empty()) {
                        ShowError(QStringLiteral("Duplicate name"));
                        ok = false;
                        break;
                    }
                }
                prop->SetStr(*FSelected, ToAnsi(text));
                break;
            case TPropKind::pkWString: prop->SetWideStr(*FSelected, text.toStdU16String()); break;
            default: ok = false; break;
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        ok = false;
    }
    if (ok) SetModified();
    // Shows what the object took (or kept), after the table's own edit ends.
    QMetaObject::invokeMethod(this, [this] { FillInspector(); }, Qt::QueuedConnection);
}

bool frxShowDesigner(QWidget* Parent, TfrxReport& Report, bool Modal) {
    if (gCurrent) {
        gCurrent->raise();
        gCurrent->activateWindow();
        return false;
    }
    auto* window = new TfrxDesignerWindow(Report, Parent);
    window->setWindowFlag(Qt::Window);
    if (Modal && !frxDesignerModeless) {
        QPointer<TfrxDesignerWindow> guard(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        window->show();
        loop.exec();
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    return true;
}
