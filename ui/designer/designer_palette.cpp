// Inserting bands and objects: the "Вставка" menu and the palette tool bar.
#include "app/ansi_qstring.h"
#include "ui/designer/designer_palette.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/designer_window.h"

namespace {
// Creates bands and objects on the report page shown, from menu items or by a click on the page.
// The constructor turns the two kind tables into actions: menu items call InsertBand or
// InsertObject at once, while a checkable tool only puts its class name in FArmed. WatchSurfaces
// puts eventFilter on the design surfaces, where the next left press becomes an InsertObject call
// with a position and disarms the tool once it succeeds. Both insert methods settle the page and
// the user's answers or the target band before they create anything, and report the change last.
constexpr double kBandHeight = 24;
// Room above a band for its caption.
constexpr double kBandGap = 20;

// Rounds up to a whole grid step. The 1e-9 keeps a value already on the grid from climbing a step
// through rounding error: 5.0000000001 steps gives 5, while 5.2 gives 6.
double SnapUp(double v) { return std::ceil(v / frxDesignerGrid - 1e-9) * frxDesignerGrid; }

struct TSize {
    const char* ClassName;
    double Width, Height;
};
// Starting sizes of new objects. The line's zero height makes it horizontal.
constexpr TSize kSizes[] = {{"TfrxMemoView", 96, 20},   {"TfrxPictureView", 64, 64}, {"TfrxLineView", 96, 0},
                            {"TfrxShapeView", 64, 64},  {"TfrxSubreport", 96, 20},   {"TfrxSysMemoView", 96, 20},
                            {"TfrxCheckBoxView", 16, 16}};

// Compares text, not pointers, so the name may come from outside the tables. A class without an
// entry gets 96 by 20.
TSize SizeOf(const char* ClassName) {
    for (const TSize& s : kSizes)
        if (std::string_view(s.ClassName) == ClassName) return s;
    return {ClassName, 96, 20};
}

// The search starts at c itself, so a selected band is its own answer; null, or an object outside
// a band, gives null.
TfrxBand* BandOf(TfrxComponent* c) {
    for (; c; c = c->Parent())
        if (auto* b = dynamic_cast<TfrxBand*>(c)) return b;
    return nullptr;
}

// Objects the report owns go through their owner, which holds them.
void Discard(TfrxComponent* c) {
    if (c->Owner()) c->Free();
    else delete c;
}

// Names are compared without regard to case. InsertBand turns to this list only when the report
// has no data set of the name.
TfrxDataSet* GlobalDataSet(const AnsiString& UserName) {
    return TfrxGlobalDataSetList::Instance().Scan(
        [&](TfrxDataSet* ds) { return AnsiCompareText(ds->UserName(), UserName) == 0; });
}

// The dialog has a parent, yet the unique_ptr deletes it as soon as the caller is done, so dialogs
// do not pile up under the window. The caller adds the kind of input: a list or a text.
std::unique_ptr<QInputDialog> MakeQuestion(QWidget& Parent, const QString& Title, const QString& Label) {
    auto dialog = std::make_unique<QInputDialog>(&Parent);
    dialog->setWindowTitle(Title);
    dialog->setLabelText(Label);
    dialog->setOkButtonText(QStringLiteral("OK"));
    dialog->setCancelButtonText(QStringLiteral("Отмена"));
    dialog->setMinimumWidth(320);
    return dialog;
}

// The palette's pictures, drawn here so that they need no image files.
QIcon ToolIcon(std::string_view ClassName) {
    constexpr int kSide = 24;
    QPixmap pixmap(kSide, kSide);
    // A new pixmap has undefined contents, so it is cleared first; a class with no branch below
    // gets a blank icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x30, 0x30), blue(0x2f, 0x6f, 0xc0);
    p.setPen(QPen(ink, 1.5));
    if (ClassName == "TfrxBand") {
        // The strips start at y 3, 10 and 17 and are 5 high, which leaves gaps of 2; the middle
        // one is blue.
        for (int i = 0; i < 3; ++i) {
            p.fillRect(QRectF(3, 3 + i * 7, 18, 5), i == 1 ? blue : QColor(0xa0, 0xb8, 0xe0));
        }
    } else if (ClassName == "TfrxMemoView" || ClassName == "TfrxSysMemoView") {
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        // The pen changes only after the frame is drawn, so that the blue applies to the letter
        // alone.
        p.setPen(ClassName == "TfrxSysMemoView" ? blue : ink);
        p.drawText(QRectF(2, 4, 20, 16), Qt::AlignCenter, ClassName == "TfrxSysMemoView" ? QStringLiteral("Σ")
                                                                                     : QStringLiteral("A"));
    } else if (ClassName == "TfrxPictureView") {
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        p.setBrush(QColor(0x40, 0xa0, 0x40));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(4, 18), QPointF(10, 10), QPointF(14, 15), QPointF(16, 12), QPointF(20, 18)}));
        p.setBrush(QColor(0xe0, 0xb0, 0x20));
        p.drawEllipse(QPointF(16, 8.5), 2, 2);
    } else if (ClassName == "TfrxLineView") {
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(3, 21), QPointF(21, 3));
    } else if (ClassName == "TfrxShapeView") {
        p.setBrush(QColor(0xa0, 0xb8, 0xe0));
        p.drawRect(QRectF(2.5, 2.5, 12, 12));
        p.setBrush(blue);
        p.drawEllipse(QRectF(9.5, 9.5, 12, 12));
    } else if (ClassName == "TfrxSubreport") {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.5, 2.5, 13, 16));
        // The second sheet's white fill hides the part of the first one under it, which makes them
        // look stacked.
        p.drawRect(QRectF(3.5, 6.5, 13, 16));
        p.drawLine(QPointF(6, 11), QPointF(14, 11));
        p.drawLine(QPointF(6, 15), QPointF(14, 15));
    } else if (ClassName == "TfrxCheckBoxView") {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.setPen(QPen(blue, 2.5));
        p.drawPolyline(QPolygonF({QPointF(7, 12), QPointF(10.5, 16), QPointF(17, 7)}));
    }
    // Painting ends before the icon takes the pixmap, so that it gets a finished picture nobody is
    // drawing on.
    p.end();
    return QIcon(pixmap);
}
}  // namespace

const std::vector<TfrxDesignerPalette::TKind>& TfrxDesignerPalette::BandKinds() {
    // Built at the first call and kept until the program ends. The names are literals, so callers
    // may hold the ClassName pointers. Each name must be known to FindClass, or its menu item does
    // nothing.
    static const std::vector<TKind> kinds = {
        {"TfrxReportTitle", "Заголовок отчета"},
        {"TfrxReportSummary", "Подвал отчета"},
        {"TfrxPageHeader", "Заголовок страницы"},
        {"TfrxPageFooter", "Подвал страницы"},
        {"TfrxHeader", "Заголовок данных"},
        {"TfrxFooter", "Подвал данных"},
        {"TfrxMasterData", "Данные 1 уровня"},
        {"TfrxDetailData", "Данные 2 уровня"},
        {"TfrxSubdetailData", "Данные 3 уровня"},
        {"TfrxDataBand4", "Данные 4 уровня"},
        {"TfrxDataBand5", "Данные 5 уровня"},
        {"TfrxDataBand6", "Данные 6 уровня"},
        {"TfrxGroupHeader", "Заголовок группы"},
        {"TfrxGroupFooter", "Подвал группы"},
        {"TfrxChild", "Дочерний бэнд"},
        {"TfrxColumnHeader", "Заголовок колонки"},
        {"TfrxColumnFooter", "Подвал колонки"},
        {"TfrxOverlay", "Фон страницы"},
    };
    return kinds;
}

const std::vector<TfrxDesignerPalette::TKind>& TfrxDesignerPalette::ObjectKinds() {
    // Feeds the menu, the tool bar and Arm. A kind added here also wants an entry in kSizes and a
    // branch in ToolIcon, or it gets the fallback size and a blank icon.
    static const std::vector<TKind> kinds = {
        {"TfrxMemoView", "Текст"},          {"TfrxPictureView", "Рисунок"},
        {"TfrxLineView", "Линия"},          {"TfrxShapeView", "Фигура"},
        {"TfrxSubreport", "Вложенный отчет"}, {"TfrxSysMemoView", "Системный текст"},
        {"TfrxCheckBoxView", "Флажок"},
    };
    return kinds;
}

TfrxDesignerPalette::TfrxDesignerPalette(TfrxDesignerWindow& Designer) : QObject(&Designer), FDesigner(Designer) {
    setObjectName(QStringLiteral("Palette"));
    // The default question. The list cannot be edited, so the answer is one of the names offered;
    // on cancel chosen is left as it was.
    AskDataSet = [this](const QStringList& names, QString& chosen) {
        auto dialog = MakeQuestion(FDesigner, QStringLiteral("Источник данных"), QStringLiteral("Источник данных бэнда:"));
        dialog->setComboBoxItems(names);
        dialog->setComboBoxEditable(false);
        if (dialog->exec() != QDialog::Accepted) return false;
        chosen = dialog->textValue();
        return true;
    };
    // The condition goes both ways: its text fills the dialog, and OK replaces it. Cancel leaves
    // it alone.
    AskCondition = [this](QString& condition) {
        auto dialog = MakeQuestion(FDesigner, QStringLiteral("Заголовок группы"), QStringLiteral("Условие группы:"));
        dialog->setTextValue(condition);
        if (dialog->exec() != QDialog::Accepted) return false;
        condition = dialog->textValue();
        return true;
    };

    TfrxDesignerWindow* d = &Designer;
    const auto onReportPage = [d] { return d->OnReportPage(); };
    QMenu* insert = Designer.InsertMenu();
    QMenu* bands = insert->addMenu(QStringLiteral("Бэнд"));
    for (const TKind& k : BandKinds()) {
        // The lambda copies this pointer, not the loop's reference; it points to a literal and so
        // outlives the loop.
        const char* cls = k.ClassName;
        QAction* a = bands->addAction(QString::fromUtf8(k.Caption), this, [this, cls] { InsertBand(cls); });
        a->setObjectName(QStringLiteral("aInsert") + QString::fromLatin1(cls));
        Designer.EnableWhen(a, onReportPage);
    }
    insert->addSeparator();
    for (const TKind& k : ObjectKinds()) {
        const char* cls = k.ClassName;
        // The menu gives no position, so InsertObject picks the band and the free place by itself.
        QAction* a = insert->addAction(QString::fromUtf8(k.Caption), this, [this, cls] { InsertObject(cls); });
        a->setObjectName(QStringLiteral("aInsert") + QString::fromLatin1(cls));
        Designer.EnableWhen(a, onReportPage);
    }

    // The tool bar: bands go in at once; an object tool waits for a click
    // on the page where the object goes.
    QToolBar* bar = new QToolBar(QStringLiteral("Палитра"), &Designer);
    // The tool bar has the same object name as the palette itself. Of is not confused by this,
    // since it searches by type.
    bar->setObjectName(QStringLiteral("Palette"));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(24, 24));
    Designer.addToolBarBreak();
    Designer.addToolBar(bar);
    auto* bandButton = new QToolButton(bar);
    bandButton->setObjectName(QStringLiteral("BandButton"));
    // The button follows the menu's action: disabled off the report pages.
    bands->menuAction()->setIcon(ToolIcon("TfrxBand"));
    bands->menuAction()->setToolTip(QStringLiteral("Бэнд"));
    bandButton->setDefaultAction(bands->menuAction());
    // Must follow setDefaultAction, which switches the button to a split menu button when the
    // action brings a menu. With InstantPopup the whole button opens the list.
    bandButton->setPopupMode(QToolButton::InstantPopup);
    Designer.EnableWhen(bands->menuAction(), onReportPage);
    bar->addWidget(bandButton);
    bar->addSeparator();
    auto* group = new QActionGroup(this);
    // At most one tool is down, and clicking it again releases it; a plain exclusive group would
    // leave no way to disarm by hand.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TKind& k : ObjectKinds()) {
        const char* cls = k.ClassName;
        QAction* tool = bar->addAction(QString::fromUtf8(k.Caption));
        tool->setObjectName(QStringLiteral("aTool") + QString::fromLatin1(cls));
        tool->setCheckable(true);
        tool->setIcon(ToolIcon(cls));
        Designer.EnableWhen(tool, onReportPage);
        tool->setToolTip(QString::fromUtf8(k.Caption) + QStringLiteral(": щелкните на странице, где он будет"));
        group->addAction(tool);
        // Going from one tool to another sends "off" for the old and "on" for the new. "Off"
        // clears FArmed only while it still names this tool, so the new tool stays armed in
        // whichever order the signals come. Comparing pointers is enough, because FArmed takes its
        // value from the ObjectKinds table.
        connect(tool, &QAction::toggled, this, [this, cls](bool on) {
            if (on) FArmed = cls;
            else if (FArmed == cls) FArmed = nullptr;
        });
        FTools.push_back(tool);
    }
    connect(&Designer, &TfrxDesignerWindow::SelectionChanged, this, [this] { WatchSurfaces(); });
    // A tool armed on a report page does not wait on a page it cannot go to.
    connect(Designer.Tabs(), &QTabWidget::currentChanged, this, [this] {
        if (FArmed && !FDesigner.OnReportPage()) Arm(nullptr);
    });
    // The surfaces that exist already are watched now, without waiting for the first selection
    // change.
    WatchSurfaces();
}

// The empty name matches any object name, so the type decides. The constructor makes the palette a
// direct child of the window; null means none was installed.
TfrxDesignerPalette* TfrxDesignerPalette::Of(TfrxDesignerWindow& Designer) {
    return Designer.findChild<TfrxDesignerPalette*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrxDesignerPalette::Arm(const char* ClassName) {
    // Checking the buttons runs their toggled handlers, which change FArmed too; the value is
    // therefore settled after this loop. Null or an unknown name releases all tools.
    for (QAction* t : FTools)
        t->setChecked(ClassName && t->objectName() == QStringLiteral("aTool") + QString::fromLatin1(ClassName));
    FArmed = nullptr;
    // Stores the table's pointer rather than the caller's, so the caller's string may go away and
    // the toggled handler's pointer comparison holds.
    for (const TKind& k : ObjectKinds())
        if (ClassName && std::string_view(k.ClassName) == ClassName) FArmed = k.ClassName;
}

void TfrxDesignerPalette::WatchSurfaces() {
    // Surfaces are made again with the pages; a filter installed twice is
    // still there once.
    for (TfrxDesignSurface* s : FDesigner.Surfaces()) s->installEventFilter(this);
}

bool TfrxDesignerPalette::eventFilter(QObject* Watched, QEvent* Event) {
    // The type is checked before the cast to QMouseEvent below. With no tool armed, presses pass
    // on to the surface as usual.
    if (FArmed && Event->type() == QEvent::MouseButtonPress) {
        auto* surface = qobject_cast<TfrxDesignSurface*>(Watched);
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (surface && mouse->button() == Qt::LeftButton) {
            surface->setFocus();
            const QPointF at = surface->ToReport(mouse->position());
            // A click that places nothing, such as one outside the bands, keeps the tool armed for
            // another try. The press is swallowed either way, so it does not also reach the
            // surface's own handling.
            if (InsertObject(FArmed, &at)) Arm(nullptr);
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

TfrxReportPage* TfrxDesignerPalette::TargetPage() const {
    TfrxDesignSurface* surface = FDesigner.CurrentSurface();
    TfrxReportPage* page = surface ? surface->ReportPage() : nullptr;
    // Covers both cases: no surface at all, and a surface that shows something other than a report
    // page.
    if (!page) FDesigner.ShowError(QStringLiteral("Бэнды и объекты вставляются на страницу отчета"));
    return page;
}

TfrxBand* TfrxDesignerPalette::InsertBand(const char* ClassName) {
    const TClassInfo* cls = FindClass(ClassName);
    // An unknown class returns null without a message; TargetPage, which shows one, is asked only
    // for a known class.
    TfrxReportPage* target = cls ? TargetPage() : nullptr;
    if (!target) return nullptr;
    TfrxReport& report = FDesigner.Report();
    TfrxReportPage& page = *target;

    TfrxDataSet* source = nullptr;
    AnsiString sourceName, condition;
    // What the kind needs is asked before the band is made.
    const std::unique_ptr<TObject> probe = cls->Create();
    // The probe only tells which family the class belongs to. It is never put on the page, so
    // returning on cancel leaves the report without a stray band.
    if (dynamic_cast<TfrxDataBand*>(probe.get())) {
        // The report's own data sources first, then the loaded tables.
        QStringList names;
        for (auto& item : report.Datasets()) {
            // An entry may hold just a name with no data set behind it; that name is offered as
            // well.
            const AnsiString n = item->DataSet() ? item->DataSet()->UserName() : item->DataSetName();
            if (!n.empty() && !names.contains(AnsiToQString(n))) names << AnsiToQString(n);
        }
        for (TfrxDataSet* ds : frxDesignerDataSets(&report))
            if (!names.contains(AnsiToQString(ds->UserName()))) names << AnsiToQString(ds->UserName());
        // With nothing to offer the question is skipped and the data band is made without a
        // source.
        if (!names.isEmpty()) {
            QString chosen;
            if (!AskDataSet(names, chosen)) return nullptr;
            sourceName = QStringToAnsi(chosen);
            // The report's own data sets win over global ones of the same name. If neither has it,
            // source stays null and only the name is given to the band below.
            source = report.GetDataset(sourceName);
            if (!source && !sourceName.empty()) source = GlobalDataSet(sourceName);
            // An entry counts as listed when it holds the same data set or has the same name, so
            // choosing a source twice does not add it twice.
            bool listed = false;
            for (auto& item : report.Datasets())
                listed = listed || (source && item->DataSet() == source) ||
                         AnsiCompareText(item->DataSetName(), sourceName) == 0;
            // A table chosen for a band is one the report's expressions use.
            if (source && !listed) report.AddDataset(source);
        }
    } else if (dynamic_cast<TfrxGroupHeader*>(probe.get())) {
        QString text;
        if (!AskCondition(text)) return nullptr;
        condition = QStringToAnsi(text);
    }

    // The lowest edge of the page's bands, in whatever order they are stored. A last band ending
    // at 44 puts the new one at SnapUp(64); on an empty page it goes to SnapUp(20).
    double bottom = 0;
    for (TfrxComponent* c : page.Children())
        if (dynamic_cast<TfrxBand*>(c)) bottom = std::max(bottom, static_cast<double>(c->Top() + c->Height()));
    auto* band = dynamic_cast<TfrxBand*>(TfrxComponent::CreateByClass(*cls, &page));
    if (!band) return nullptr;
    try {
        band->CreateUniqueName();
    } catch (const std::exception& e) {
        // The unnamed band is removed before the message appears, so the page does not hold it
        // while the user reads.
        Discard(band);
        FDesigner.ShowError(QString::fromUtf8(e.what()));
        return nullptr;
    }
    // The width is what the margins leave of the paper, converted from millimetres: 210 with
    // margins of 10 and 10 gives 190 * frMM.
    band->SetBounds(0, SnapUp(bottom + kBandGap), (page.PaperWidth() - page.LeftMargin - page.RightMargin) * frMM,
                    kBandHeight);
    if (auto* data = dynamic_cast<TfrxDataBand*>(band)) {
        if (source) data->SetDataSet(source);
        else if (!sourceName.empty()) data->SetDataSetName(sourceName);
    }
    if (auto* group = dynamic_cast<TfrxGroupHeader*>(band)) group->Condition = condition;
    if (TfrxDesignSurface* surface = FDesigner.CurrentSurface()) surface->UpdateSize();
    FDesigner.Select(band);
    // Comes last, because the undo history takes its snapshot when it hears of a change; anything
    // set later would be missing from this step.
    FDesigner.SetModified();
    return band;
}

TfrxComponent* TfrxDesignerPalette::InsertObject(const char* ClassName, const QPointF* At) {
    const TClassInfo* cls = FindClass(ClassName);
    TfrxReportPage* target = cls ? TargetPage() : nullptr;
    if (!target) return nullptr;
    TfrxReport& report = FDesigner.Report();
    TfrxReportPage& page = *target;

    TfrxBand* band = nullptr;
    if (At) {
        // Positions are compared in page coordinates with the edges included. Where bands overlap
        // or touch, the last match in the list wins.
        for (TfrxComponent* c : page.AllObjects()) {
            auto* b = dynamic_cast<TfrxBand*>(c);
            if (!b) continue;
            const double l = static_cast<double>(b->AbsLeft()), t = static_cast<double>(b->AbsTop());
            if (At->x() >= l && At->y() >= t && At->x() <= l + static_cast<double>(b->Width()) &&
                At->y() <= t + static_cast<double>(b->Height()))
                band = b;
        }
        if (!band) {
            FDesigner.ShowError(QStringLiteral("Объект ставится в бэнд: щелкните внутри бэнда"));
            return nullptr;
        }
    } else {
        band = BandOf(FDesigner.Selected());
        // A selection left on another page must not receive the object; the current page's first
        // band is used instead.
        if (band && band->Page() != &page) band = nullptr;
        if (!band) band = page.FindBand<TfrxBand>();
        if (!band) {
            FDesigner.ShowError(QStringLiteral("На странице нет бэндов: сначала вставьте бэнд"));
            return nullptr;
        }
    }

    const TSize size = SizeOf(ClassName);
    double x = 0, y = 0;
    if (At) {
        // Turns the page position into one relative to the band before snapping: a click at y 75
        // in a band at 40 snaps 35. The lower bound of 0 keeps the object from starting outside
        // the band's top left corner.
        x = std::max(0.0, frxSnapToGrid(At->x() - static_cast<double>(band->AbsLeft())));
        y = std::max(0.0, frxSnapToGrid(At->y() - static_cast<double>(band->AbsTop())));
    } else {
        // Right of what the band holds, else on a new row below it.
        double right = 0, lowest = 0;
        for (TfrxComponent* c : band->Children()) {
            right = std::max(right, static_cast<double>(c->Left() + c->Width()));
            lowest = std::max(lowest, static_cast<double>(c->Top() + c->Height()));
        }
        // With contents reaching 96 in a band 150 wide, another 96 does not fit, so the object
        // starts a new row at x 0 under the lowest one. In an empty band it stays at 0, 0 even
        // when too wide, as a new row would gain nothing.
        x = SnapUp(right);
        if (right > 0 && x + size.Width > static_cast<double>(band->Width())) {
            x = 0;
            y = SnapUp(lowest);
        }
    }

    TfrxComponent* obj = TfrxComponent::CreateByClass(*cls, band);
    if (!obj) return nullptr;
    try {
        obj->CreateUniqueName();
    } catch (const std::exception& e) {
        Discard(obj);
        FDesigner.ShowError(QString::fromUtf8(e.what()));
        return nullptr;
    }
    obj->SetBounds(x, y, size.Width, size.Height);
    // The band only grows: an object 20 high at y 40 stretches a band of 24 to 60.
    if (static_cast<double>(band->Height()) < y + size.Height) band->SetHeight(y + size.Height);
    bool newPage = false;
    if (auto* sub = dynamic_cast<TfrxSubreport*>(obj)) {
        // A subreport prints a page of its own.
        auto* subPage = TfrxComponent::Create<TfrxReportPage>(&report);
        subPage->CreateUniqueName();
        subPage->SetDefaults();
        sub->SetPage(subPage);
        newPage = true;
    }
    // The new page needs its own surface. This comes before Select, so that the selection is made
    // on the rebuilt pages.
    if (newPage) FDesigner.RebuildPages();
    FDesigner.Select(obj);
    FDesigner.SetModified();
    return obj;
}

// Not a leak: the window is the palette's QObject parent and deletes it.
void frxInstallPalette(TfrxDesignerWindow& Designer) { new TfrxDesignerPalette(Designer); }
