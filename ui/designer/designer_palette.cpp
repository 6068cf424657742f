// Inserting bands and objects: the "Вставка" menu and the palette tool bar.
#include "ui/designer/designer_palette.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/designer_window.h"

namespace {
constexpr double kBandHeight = 24;
// Room above a band for its caption.
constexpr double kBandGap = 20;

QString FromAnsi(const AnsiString& s) { return QString::fromStdString(AnsiToUtf8(s)); }
AnsiString ToAnsi(const QString& s) { return Utf8ToAnsi(s.toStdString()); }
double Snap(double v) { return std::round(v / frxDesignerGrid) * frxDesignerGrid; }
double SnapUp(double v) { return std::ceil(v / frxDesignerGrid - 1e-9) * frxDesignerGrid; }

struct TSize {
    const char* ClassName;
    double Width, Height;
};
constexpr TSize kSizes[] = {{"TfrxMemoView", 96, 20},   {"TfrxPictureView", 64, 64}, {"TfrxLineView", 96, 0},
                            {"TfrxShapeView", 64, 64},  {"TfrxSubreport", 96, 20},   {"TfrxSysMemoView", 96, 20},
                            {"TfrxCheckBoxView", 16, 16}};

TSize SizeOf(const char* ClassName) {
    for (const TSize& s : kSizes)
        if (std::string_view(s.ClassName) == ClassName) return s;
    return {ClassName, 96, 20};
}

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

TfrxDataSet* GlobalDataSet(const AnsiString& UserName) {
    return TfrxGlobalDataSetList::Instance().Scan(
        [&](TfrxDataSet* ds) { return AnsiCompareText(ds->UserName(), UserName) == 0; });
}
}  // namespace

const std::vector<TfrxDesignerPalette::TKind>& TfrxDesignerPalette::BandKinds() {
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
    AskDataSet = [this](const QStringList& names, QString& chosen) {
        bool ok = false;
        chosen = QInputDialog::getItem(&FDesigner, QStringLiteral("Источник данных"),
                                       QStringLiteral("Источник данных бэнда:"), names, 0, false, &ok);
        return ok;
    };
    AskCondition = [this](QString& condition) {
        bool ok = false;
        condition = QInputDialog::getText(&FDesigner, QStringLiteral("Заголовок группы"),
                                          QStringLiteral("Условие группы:"), QLineEdit::Normal, condition, &ok);
        return ok;
    };

    QMenu* insert = Designer.InsertMenu();
    QMenu* bands = insert->addMenu(QStringLiteral("Бэнд"));
    for (const TKind& k : BandKinds()) {
        const char* cls = k.ClassName;
        QAction* a = bands->addAction(QString::fromUtf8(k.Caption), this, [this, cls] { InsertBand(cls); });
        a->setObjectName(QStringLiteral("aInsert") + QString::fromLatin1(cls));
    }
    insert->addSeparator();
    for (const TKind& k : ObjectKinds()) {
        const char* cls = k.ClassName;
        QAction* a = insert->addAction(QString::fromUtf8(k.Caption), this, [this, cls] { InsertObject(cls); });
        a->setObjectName(QStringLiteral("aInsert") + QString::fromLatin1(cls));
    }

    // The tool bar: bands go in at once; an object tool waits for a click
    // on the page where the object goes.
    QToolBar* bar = new QToolBar(QStringLiteral("Палитра"), &Designer);
    bar->setObjectName(QStringLiteral("Palette"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Designer.addToolBarBreak();
    Designer.addToolBar(bar);
    auto* bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("Бэнд"));
    bandButton->setMenu(bands);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    bar->addSeparator();
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TKind& k : ObjectKinds()) {
        const char* cls = k.ClassName;
        QAction* tool = bar->addAction(QString::fromUtf8(k.Caption));
        tool->setObjectName(QStringLiteral("aTool") + QString::fromLatin1(cls));
        tool->setCheckable(true);
        tool->setToolTip(QString::fromUtf8(k.Caption) + QStringLiteral(": щелкните на странице, где он будет"));
        group->addAction(tool);
        connect(tool, &QAction::toggled, this, [this, cls](bool on) {
            if (on) FArmed = cls;
            else if (FArmed == cls) FArmed = nullptr;
        });
        FTools.push_back(tool);
    }
    connect(&Designer, &TfrxDesignerWindow::SelectionChanged, this, [this] { WatchSurfaces(); });
    WatchSurfaces();
}

TfrxDesignerPalette* TfrxDesignerPalette::Of(TfrxDesignerWindow& Designer) {
    return Designer.findChild<TfrxDesignerPalette*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrxDesignerPalette::Arm(const char* ClassName) {
    for (QAction* t : FTools)
        t->setChecked(ClassName && t->objectName() == QStringLiteral("aTool") + QString::fromLatin1(ClassName));
    FArmed = nullptr;
    for (const TKind& k : ObjectKinds())
        if (ClassName && std::string_view(k.ClassName) == ClassName) FArmed = k.ClassName;
}

void TfrxDesignerPalette::WatchSurfaces() {
    // Surfaces are made again with the pages; a filter installed twice is
    // still there once.
    for (TfrxDesignSurface* s : FDesigner.Surfaces()) s->installEventFilter(this);
}

bool TfrxDesignerPalette::eventFilter(QObject* Watched, QEvent* Event) {
    if (FArmed && Event->type() == QEvent::MouseButtonPress) {
        auto* surface = qobject_cast<TfrxDesignSurface*>(Watched);
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (surface && mouse->button() == Qt::LeftButton) {
            surface->setFocus();
            const QPointF at = surface->ToReport(mouse->position());
            if (InsertObject(FArmed, &at)) Arm(nullptr);
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

TfrxBand* TfrxDesignerPalette::InsertBand(const char* ClassName) {
    TfrxDesignSurface* surface = FDesigner.CurrentSurface();
    const TClassInfo* cls = FindClass(ClassName);
    if (!cls) return nullptr;
    TfrxReportPage* reportPage = surface ? surface->ReportPage() : nullptr;
    if (!reportPage) {
        FDesigner.ShowError(QStringLiteral("Бэнды и объекты вставляются на страницу отчета"));
        return nullptr;
    }
    TfrxReport& report = FDesigner.Report();
    TfrxReportPage& page = *reportPage;

    TfrxDataSet* source = nullptr;
    AnsiString sourceName, condition;
    // What the kind needs is asked before the band is made.
    const std::unique_ptr<TObject> probe = cls->Create();
    if (dynamic_cast<TfrxDataBand*>(probe.get())) {
        // The report's own data sources first, then the loaded tables.
        QStringList names;
        for (auto& item : report.Datasets()) {
            const AnsiString n = item->DataSet() ? item->DataSet()->UserName() : item->DataSetName();
            if (!n.empty() && !names.contains(FromAnsi(n))) names << FromAnsi(n);
        }
        TfrxGlobalDataSetList::Instance().Scan([&](TfrxDataSet* ds) {
            if (!ds->UserName().empty() && !names.contains(FromAnsi(ds->UserName()))) names << FromAnsi(ds->UserName());
            return false;
        });
        if (!names.isEmpty()) {
            QString chosen;
            if (!AskDataSet(names, chosen)) return nullptr;
            sourceName = ToAnsi(chosen);
            source = report.GetDataset(sourceName);
            if (!source && !sourceName.empty()) source = GlobalDataSet(sourceName);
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
        condition = ToAnsi(text);
    }

    double bottom = 0;
    for (TfrxComponent* c : page.Children())
        if (dynamic_cast<TfrxBand*>(c)) bottom = std::max(bottom, static_cast<double>(c->Top() + c->Height()));
    auto* band = dynamic_cast<TfrxBand*>(TfrxComponent::CreateByClass(*cls, &page));
    if (!band) return nullptr;
    try {
        band->CreateUniqueName();
    } catch (const std::exception& e) {
        Discard(band);
        FDesigner.ShowError(QString::fromUtf8(e.what()));
        return nullptr;
    }
    band->SetBounds(0, SnapUp(bottom + kBandGap), (page.PaperWidth() - page.LeftMargin - page.RightMargin) * frMM,
                    kBandHeight);
    if (auto* data = dynamic_cast<TfrxDataBand*>(band)) {
        if (source) data->SetDataSet(source);
        else if (!sourceName.empty()) data->SetDataSetName(sourceName);
    }
    if (auto* group = dynamic_cast<TfrxGroupHeader*>(band)) group->Condition = condition;
    surface->UpdateSize();
    FDesigner.Select(band);
    FDesigner.SetModified();
    return band;
}

TfrxComponent* TfrxDesignerPalette::InsertObject(const char* ClassName, const QPointF* At) {
    TfrxDesignSurface* surface = FDesigner.CurrentSurface();
    const TClassInfo* cls = FindClass(ClassName);
    if (!cls) return nullptr;
    TfrxReportPage* reportPage = surface ? surface->ReportPage() : nullptr;
    if (!reportPage) {
        FDesigner.ShowError(QStringLiteral("Бэнды и объекты вставляются на страницу отчета"));
        return nullptr;
    }
    TfrxReport& report = FDesigner.Report();
    TfrxReportPage& page = *reportPage;

    TfrxBand* band = nullptr;
    if (At) {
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
        x = std::max(0.0, Snap(At->x() - static_cast<double>(band->AbsLeft())));
        y = std::max(0.0, Snap(At->y() - static_cast<double>(band->AbsTop())));
    } else {
        // Right of what the band holds, else on a new row below it.
        double right = 0, lowest = 0;
        for (TfrxComponent* c : band->Children()) {
            right = std::max(right, static_cast<double>(c->Left() + c->Width()));
            lowest = std::max(lowest, static_cast<double>(c->Top() + c->Height()));
        }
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
    if (newPage) FDesigner.RebuildPages();
    FDesigner.Select(obj);
    FDesigner.SetModified();
    return obj;
}

void frxInstallPalette(TfrxDesignerWindow& Designer) { new TfrxDesignerPalette(Designer); }
