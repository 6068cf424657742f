// The preview's status line under the mouse, the export page list and the
// print progress text.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include "platform/graphics/printer.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/app/app_fixture.h"
#include "script/runtime/script.h"
#include "tests/report/engine/engine_fixture.h"
#include "ui/export_dialogs.h"
#include "ui/preview_view.h"
#include "ui/preview_window.h"
#include "ui/print_run.h"
#include "ui/progress_window.h"

namespace {

// Three A4 pages, each with a linked memo at (100, 50) on its band.
struct PreviewAudit : ::testing::Test {
    TfrxReport Report;
    TfrxReportPage* Page = nullptr;
    TfrxMemoView* Link = nullptr;

    PreviewAudit() {
        TestApp();
        Report.EngineOptions()->NewSilentMode = simSilent;
        Page = TfrxComponent::Create<TfrxReportPage>(&Report);
        Page->SetName("Page1");
        Page->SetDefaults();
        auto* band = TfrxComponent::Create<TfrxMasterData>(Page);
        band->SetName("MasterData1");
        band->SetBounds(0, 0, 700, 100);
        Link = TfrxComponent::Create<TfrxMemoView>(band);
        Link->SetName("Link");
        Link->SetBounds(100, 50, 200, 20);
        Link->SetText(u"Our site");
        Link->URL = "https://example.org/";
    }

    // The prepared pages, made from the template as it is now.
    void Prepare() {
        auto* band = Page->Children().at(0);
        TfrxPreviewPages& p = *Report.PreviewPages();
        p.StartPreparation();
        p.RegisterSourcePage(Page);
        p.StartPass();
        for (int i = 0; i < 3; ++i) {
            p.NewPreparedPage(Page);
            band->SetTop(0);
            p.AddBand(static_cast<TfrxBand*>(band));
            if (i == 1) {
                p.Engine.CurY = 200;
                p.AddAnchor("Middle");
            }
        }
        p.EndPreparation();
    }

    QPointF OnLink() const {
        return {static_cast<double>(Page->LeftMargin * fr01cm + 110), static_cast<double>(Page->TopMargin * fr01cm + 55)};
    }
};

TEST_F(PreviewAudit, TheLinkTextLeavesTheStatusLineWithTheMouse) {
    Prepare();
    TfrxPreviewWindow w(Report);
    w.UrlOpener = [](const QUrl&) { return true; };
    w.PagesReady();
    auto* status = w.findChild<QLabel*>("Status");
    ASSERT_NE(status, nullptr);
    w.OnHover(0, OnLink());
    EXPECT_EQ(status->text(), "https://example.org/");
    w.OnHover(0, QPointF(2, 2));
    EXPECT_EQ(status->text(), "");
    w.OnHover(0, OnLink());
    w.OnHover(-1, QPointF(0, 0));  // off the pages
    EXPECT_EQ(status->text(), "");
    // Other news in the status line stays while the mouse moves.
    status->setText("Текст не найден");
    w.OnHover(0, QPointF(2, 2));
    EXPECT_EQ(status->text(), "Текст не найден");
}

TEST_F(PreviewAudit, AnObjectsOwnCursorShowsOverIt) {
    Link->Cursor = -3;  // the cross
    Prepare();
    TfrxPreviewWindow w(Report);
    w.UrlOpener = [](const QUrl&) { return true; };
    w.PagesReady();
    w.OnHover(0, OnLink());
    EXPECT_EQ(w.View()->viewport()->cursor().shape(), Qt::CrossCursor);
    w.OnHover(0, QPointF(2, 2));
    EXPECT_EQ(w.View()->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// Right clicks and double clicks reach the objects' click routines with
// their button and shift flags.
TEST_F(PreviewAudit, EveryButtonAndDoubleClicksReachTheClickRoutines) {
    Link->URL = "";
    Link->OnPreviewClick = "Clicked";
    Link->OnPreviewDblClick = "Twice";
    Report.ScriptText()->Clear();
    for (const char* l :
         {"var Log: String;",
          "procedure Clicked(Sender: TfrxComponent; Button: Integer; Shift: Integer; var Modified: Boolean);",
          "begin Log := Log + 'c' + IntToStr(Button) + '/' + IntToStr(Shift) + ' '; end;",
          "procedure Twice(Sender: TfrxComponent; Button: Integer; Shift: Integer; var Modified: Boolean);",
          "begin Log := Log + 'd' + IntToStr(Button) + '/' + IntToStr(Shift) + ' '; end;", "begin Log := ''; end."})
        Report.ScriptText()->Add(l);
    ASSERT_TRUE(Report.Evaluator()->RunScript());
    Prepare();
    TfrxPreviewWindow w(Report);
    w.UrlOpener = [](const QUrl&) { return true; };
    w.resize(900, 700);
    w.show();
    w.PagesReady();
    QApplication::processEvents();
    TfrxPreviewView* v = w.View();
    // A point of the viewport on the link of the first page.
    QPoint at(-1, -1);
    for (int y = 0; y < v->viewport()->height() && at.x() < 0; y += 2)
        for (int x = 0; x < v->viewport()->width(); x += 2) {
            QPointF on;
            if (v->PageAtPoint(QPoint(x, y), &on) != 0) continue;
            const QPointF link = OnLink();
            if (std::abs(on.x() - link.x()) < 3 && std::abs(on.y() - link.y()) < 3) {
                at = QPoint(x, y);
                break;
            }
        }
    ASSERT_GE(at.x(), 0) << "the link is not in sight";
    QTest::mouseClick(v->viewport(), Qt::RightButton, Qt::ShiftModifier, at);
    // A double click: the press, then the double click itself.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    const AnsiString log = Report.Evaluator()->Script()->GetVariableValue("Log").AsString();
    // Shift and right button; the left button, then with the double flag.
    EXPECT_EQ(log, "c1/17 c0/8 d0/72 ");
}

// Links followed by the window go where a click on them goes.
TEST_F(PreviewAudit, FollowedLinksShowTheirPage) {
    Prepare();
    TfrxPreviewWindow w(Report);
    w.resize(900, 700);
    w.PagesReady();
    const struct {
        const char* Link;
        int From, To;
    } cases[] = {{"#middle", 0, 1}, {"#Nowhere", 2, 2}, {"@2", 0, 1}, {"@9", 0, 2}, {"@0", 2, 0}, {"@x", 1, 1}};
    for (const auto& c : cases) {
        w.SetPageNo(c.From);
        ASSERT_EQ(w.PageNo(), c.From) << c.Link;
        w.FollowLink(c.Link);
        EXPECT_EQ(w.PageNo(), c.To) << c.Link;
    }
}

// An odd page with mirrored margins starts at its right margin, for the
// link look-up as for the mouse.
TEST_F(PreviewAudit, MirroredMarginsMoveTheLinksOfOddPages) {
    Page->MirrorMargins = true;
    Page->LeftMargin = 10;
    Page->RightMargin = 30;
    Prepare();
    TfrxPreviewWindow w(Report);
    w.UrlOpener = [](const QUrl&) { return true; };
    w.PagesReady();
    const QPointF byLeft(10 * 3.77953 + 110, static_cast<double>(Page->TopMargin * fr01cm + 55));
    const QPointF byRight(30 * 3.77953 + 110, byLeft.y());
    EXPECT_EQ(w.LinkAt(0, byLeft), "https://example.org/");
    EXPECT_EQ(w.LinkAt(1, byLeft), "");
    EXPECT_EQ(w.LinkAt(1, byRight), "https://example.org/");
    auto* status = w.findChild<QLabel*>("Status");
    w.OnHover(1, byRight);
    EXPECT_EQ(status->text(), "https://example.org/");
}

TEST(ExportDialogsAudit, APageListMayRunToTheLastPage) {
    TestApp();
    TfrxPageRangeBox box;
    box.ListRB->setChecked(true);
    const struct {
        const char* Text;
        bool Valid;
    } cases[] = {{"3-", true},  {"1,3-", true},  {" 2 , 4 - ", true}, {"1-2-", false},
                 {"3-,5", false}, {"-", false}, {"-3", false},       {"1,-", false}};
    for (const auto& c : cases) {
        box.ListE->setText(QString::fromUtf8(c.Text));
        EXPECT_EQ(box.Valid(), c.Valid) << c.Text;
    }
}

// Tells the progress window's text as each further sheet starts.
class TWatchingPrinter : public TRecordingPrinter {
public:
    QStringList Shown;
    void BeginPage() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrxProgressWindow*>(w); p && !p->Text().isEmpty()) Shown << p->Text();
        TRecordingPrinter::BeginPage();
    }
};

TEST_F(PreviewAudit, PrintProgressNamesEachPageByItsNumber) {
    Report.ShowProgress = true;
    Report.PrintOptions()->PageNumbers = "3,1,2";
    Prepare();
    TWatchingPrinter printer;
    ASSERT_TRUE(frxPrintWithDialog(nullptr, *Report.PreviewPages(), &printer,
                                   [](TfrxPrintOptions&, TfrxDuplexMode&) { return true; }));
    EXPECT_EQ(printer.Shown, (QStringList{"Printing page 3", "Printing page 1"}));
    EXPECT_EQ(printer.Sheets.size(), 3u);
}

// A click on a collapsed drill-down group opens it, a second one closes it.
struct PreviewDrillDown : EngineTest {};

TEST_F(PreviewDrillDown, AClickOnAGroupHeaderTogglesItInTheNextRun) {
    TestApp();
    Source("G", {"a"}, {{Variant(AnsiString("x"))}, {Variant(AnsiString("y"))}});
    auto* g = Band<TfrxGroupHeader>("G1", 10, 20);
    g->Condition = "G.\"a\"";
    g->DrillDown = true;
    Memo(g, "G1M", "G1 [G.\"a\"]");
    auto* d = Band<TfrxMasterData>("D", 40, 20);
    d->SetDataSetName("G");
    Memo(d, "DM", "D [G.\"a\"]");
    ASSERT_TRUE(Build());
    ASSERT_EQ(Texts(), (std::vector<std::string>{"G1 x", "G1 y"}));
    TfrxPreviewWindow w(*R);
    w.UrlOpener = [](const QUrl&) { return true; };
    w.PagesReady();
    // The first header lies at the top of the margin-less page.
    TfrxComponent* header = R->PreviewPages()->PageAt(0)->Children().at(0);
    const QPointF onHeader(5, static_cast<double>(header->AbsTop()) + 5);
    w.OnClick(0, onHeader);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"G1 x", "D x", "G1 y"}));
    w.OnClick(0, onHeader);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"G1 x", "G1 y"}));
}

}  // namespace
