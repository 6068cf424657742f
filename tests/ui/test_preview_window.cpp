#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/query_result_window.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/app/app_fixture.h"
#include "ui/password_dialog.h"
#include "ui/preview_view.h"
#include "ui/preview_window.h"
#include "ui/print_run.h"
#include "ui/progress_window.h"
#include "ui/report_host.h"

namespace {

QString Sample(const char* path) { return QStringLiteral(QREP_SOURCE_DIR "/samples/") + QString::fromUtf8(path); }

// The workbench with the sample clients loaded and the client list chosen,
// its previews opened without a modal loop.
struct PreviewTest : ::testing::Test {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    std::unique_ptr<TFrmQueryResult> w;
    QStringList errors;

    PreviewTest() {
        TestApp();
        qputenv("HOME", home.path().toLocal8Bit());
        frxPreviewModeless = true;
        w = std::make_unique<TFrmQueryResult>();
        w->ShowError = [this](const QString& text) { errors << text; };
    }
    ~PreviewTest() override {
        delete frxLastPreview();
        w.reset();
        frxPreviewModeless = false;
        qputenv("HOME", oldHome);
    }

    // Shows the report and waits until its pages are prepared.
    TfrxPreviewWindow* ShowAndWait() {
        w->Action("aShowReport")->trigger();
        TfrxPreviewWindow* p = frxLastPreview();
        if (!p) return nullptr;
        p->ShowError = [this](const QString& text) { errors << text; };
        bool done = false;
        QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&done](bool) { done = true; });
        for (int i = 0; i < 600 && !done; ++i) QTest::qWait(10);
        return done ? p : nullptr;
    }
    TfrxPreviewWindow* ClientList() {
        w->LoadDataFiles({Sample("save/clients.bin")});
        w->SetTemplate(Sample("templates/clients.fr3"));
        return ShowAndWait();
    }
    static QString PdfText(const QString& pdf) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(PreviewTest, ShowsTheSampleReportNavigatesSearchesAndExportsToPdf) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(w->DataSources().size(), 1u);
    EXPECT_EQ(w->DataSources()[0]->UserName(), "Dset_clients");
    TfrxDataSet* listed = TfrxGlobalDataSetList::Instance().Scan(
        [](TfrxDataSet* d) { return d->UserName() == "Dset_clients"; });
    EXPECT_EQ(listed, w->DataSources()[0]);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(p->windowTitle().contains("Предварительный просмотр"));
    ASSERT_EQ(p->PageCount(), 7);
    EXPECT_EQ(p->PageNo(), 0);

    auto* box = p->findChild<QLineEdit*>("PageE");
    EXPECT_EQ(box->text(), "1");
    EXPECT_EQ(p->findChild<QLabel*>("PageCountL")->text().trimmed(), "из 7");
    p->Next();
    EXPECT_EQ(p->PageNo(), 1);
    p->Last();
    EXPECT_EQ(p->PageNo(), 6);
    EXPECT_EQ(box->text(), "7");
    p->Next();  // stays on the last page
    EXPECT_EQ(p->PageNo(), 6);
    p->First();
    EXPECT_EQ(p->PageNo(), 0);
    box->setText("4");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(p->PageNo(), 3);

    // Three clients share the name; the search goes on from where it found one.
    p->First();
    ASSERT_TRUE(p->Find("техснаб"));
    EXPECT_EQ(p->FoundPage(), 3);
    EXPECT_EQ(p->PageNo(), 3);
    ASSERT_TRUE(p->FindNext());  // the second is on the same page
    EXPECT_EQ(p->FoundPage(), 3);
    ASSERT_TRUE(p->FindNext());
    EXPECT_EQ(p->FoundPage(), 6);
    EXPECT_EQ(p->PageNo(), 6);
    EXPECT_FALSE(p->FindNext());
    p->First();
    EXPECT_FALSE(p->Find("техснаб", true));
    EXPECT_TRUE(p->Find("Борисов Андрей Юрьевич", true));
    EXPECT_EQ(p->FoundPage(), 6);
    EXPECT_FALSE(p->Find("no such text anywhere"));

    QTemporaryDir out;
    const QString pdf = out.filePath("clients.pdf");
    ASSERT_TRUE(p->ExportToPDF(pdf));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Список клиентов"));
    EXPECT_TRUE(text.contains("АО Техснаб"));
    EXPECT_EQ(text.count('\f'), 7);
}

// The window as the README shows it; QREP_SCREENSHOT=FILE.png keeps the picture
// (scripts/make_preview_screenshot.sh).
TEST_F(PreviewTest, DrawsItsPagesWithThumbnails) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    p->resize(960, 680);
    p->show();
    p->findChild<QAction*>("ThumbB")->trigger();
    p->SetZoomText("По ширине");
    QTest::qWait(20);
    const QImage shot = p->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(960, 680));
    // Paper in the page view, the grey desk beside the thumbnails.
    const QRect view(p->View()->viewport()->mapTo(p, QPoint(0, 0)), p->View()->viewport()->size());
    EXPECT_EQ(shot.pixel(view.center()), qRgb(255, 255, 255));
    int dark = 0;
    for (int y = view.top(); y < view.bottom(); y += 2)
        for (int x = view.left(); x < view.right(); x += 2)
            if (qGray(shot.pixel(x, y)) < 80) ++dark;
    EXPECT_GT(dark, 500);  // text and frames
    EXPECT_TRUE(p->Thumbnails()->isVisible());
    const QByteArray keep = qgetenv("QREP_SCREENSHOT");
    if (!keep.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(keep)));
    }
}

TEST_F(PreviewTest, KeysPageAndZoom) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    p->show();
    QApplication::setActiveWindow(p);
    QTest::keyClick(p, Qt::Key_PageDown);
    EXPECT_EQ(p->PageNo(), 1);
    QTest::keyClick(p, Qt::Key_End);
    EXPECT_EQ(p->PageNo(), 6);
    QTest::keyClick(p, Qt::Key_PageUp);
    EXPECT_EQ(p->PageNo(), 5);
    QTest::keyClick(p, Qt::Key_Home);
    EXPECT_EQ(p->PageNo(), 0);

    TfrxPreviewView* v = p->View();
    p->SetZoomText("200%");
    EXPECT_DOUBLE_EQ(v->Zoom(), 2.0);
    QTest::keyClick(p, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Zoom(), 1.5);
    QTest::keyClick(p, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Zoom(), 2.0);
    p->SetZoomText("По ширине");
    EXPECT_EQ(v->ZoomMode(), zmPageWidth);
    const int width = static_cast<int>(794 * v->Zoom());
    EXPECT_NEAR(width, v->viewport()->width() - 20, 2);
    p->SetZoomText("Целая страница");
    EXPECT_LE(1123 * v->Zoom(), v->viewport()->height());
    EXPECT_EQ(p->findChild<QComboBox*>("ZoomCB")->currentText(), "Целая страница");
    // A page drawn at the view's zoom is the page's own size, white paper.
    p->SetZoomText("100%");
    const QImage page = v->PageImage(0);
    EXPECT_EQ(page.size(), QSize(794, 1123));
    EXPECT_EQ(page.pixel(3, 3), qRgb(255, 255, 255));
}

TEST_F(PreviewTest, PreparedReportFilesSaveLoadAndABadFileKeepsThePages) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    QTemporaryDir out;
    const QString fp3 = out.filePath("clients.fp3");
    ASSERT_TRUE(p->SaveFile(fp3));
    ASSERT_TRUE(QFile::exists(fp3));

    QFile bad(out.filePath("bad.fp3"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<?xml version=\"1.0\"?><preparedreport><previewpages><page");
    bad.close();
    errors.clear();
    EXPECT_FALSE(p->LoadFile(bad.fileName()));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(p->PageCount(), 7);

    p->Report().PreviewPages()->Clear();
    p->PagesReady();
    EXPECT_EQ(p->PageCount(), 0);
    ASSERT_TRUE(p->LoadFile(fp3));
    EXPECT_EQ(p->PageCount(), 7);
    EXPECT_TRUE(p->Find("АО Техснаб"));
}

TEST_F(PreviewTest, ShowWithoutTemplateShowsAnEmptyReport) {
    TfrxPreviewWindow* p = ShowAndWait();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_LE(p->PageCount(), 1);
}

TEST_F(PreviewTest, EditCreatesTheDefaultTemplateAndShowsItWithANote) {
    const QString path = home.filePath("qrep/temp.fr3");
    ASSERT_FALSE(QFile::exists(path));
    EXPECT_FALSE(w->Action("aSave")->isEnabled());
    w->Action("aEditReport")->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(QFile::exists(path));
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Note().contains("недоступно"));
    EXPECT_TRUE(w->Action("aSave")->isEnabled());
    EXPECT_TRUE(w->Action("aUnsave")->isEnabled());
    // The file holds the design-time report: its script and an A4 page.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("TfrxReportPage"));
    EXPECT_TRUE(bytes.contains("PaperSize=\"9\""));
    EXPECT_TRUE(bytes.contains("TfrxDataPage"));
    // A second use opens the same file and leaves it as it was.
    w->Action("aUnsave")->trigger();
    w->Action("aEditReport")->trigger();
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), bytes);
    EXPECT_TRUE(w->Action("aSave")->isEnabled());
}

TEST_F(PreviewTest, EditWhereTheFolderCannotBeMadeShowsTheErrorAndKeepsTheActions) {
    // "qrep" is a file: neither the folder nor the template can be made.
    QFile blocker(home.filePath("qrep"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w->Action("aEditReport")->trigger();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(w->Action("aSave")->isEnabled());
    EXPECT_FALSE(w->Action("aUnsave")->isEnabled());
    EXPECT_EQ(frxLastPreview(), nullptr);
}

TEST_F(PreviewTest, ShortcutsAreInTheTooltips) {
    struct Case { const char* action; const char* key; };
    for (const Case& c : {Case{"aShowReport", "F9"}, Case{"aEditReport", "Ctrl+E"}, Case{"AClose", "Ctrl+Q"},
                          Case{"aLoadData", "Ctrl+O"}, Case{"aLoadTemplate", "Ctrl+T"}}) {
        QAction* a = w->Action(c.action);
        ASSERT_NE(a, nullptr) << c.action;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.key))) << c.action;
    }
    EXPECT_TRUE(w->Action("aShowReport")->toolTip().endsWith("(F9)"));
    EXPECT_TRUE(w->Action("aEditReport")->toolTip().contains("Ctrl+E"));
}

TEST_F(PreviewTest, ButtonsFollowThePreviewOptions) {
    TfrxReport report;
    report.PreviewOptions()->Buttons = (1 << pbPrint) | (1 << pbNavigator);
    TfrxPreviewWindow p(report);
    const auto visible = [&](const char* name) {
        QAction* a = p.findChild<QAction*>(name);
        return a && a->isVisible();
    };
    EXPECT_TRUE(visible("PrintB"));
    EXPECT_TRUE(visible("NextB"));
    EXPECT_FALSE(visible("FindB"));
    EXPECT_FALSE(visible("PdfB"));
    EXPECT_FALSE(visible("SaveB"));
    EXPECT_FALSE(visible("ZoomInB"));
    EXPECT_TRUE(visible("CloseB"));
    report.PreviewOptions()->Buttons = 4095 | (1 << pbNoClose);
    TfrxPreviewWindow q(report);
    EXPECT_FALSE(q.findChild<QAction*>("CloseB")->isVisible());
    EXPECT_TRUE(q.findChild<QAction*>("FindB")->isVisible());
}

TEST_F(PreviewTest, OutlineAndZoomOptionsApply) {
    TfrxReport report;
    report.PreviewOptions()->OutlineVisible = true;
    report.PreviewOptions()->OutlineWidth = 150;
    report.PreviewOptions()->Zoom = 0.5;
    TfrxPreviewWindow p(report);
    EXPECT_FALSE(p.OutlineTree()->isHidden());
    EXPECT_DOUBLE_EQ(p.View()->Zoom(), 0.5);
    report.PreviewOptions()->OutlineVisible = false;
    report.PreviewOptions()->ZoomMode = zmPageWidth;
    TfrxPreviewWindow q(report);
    EXPECT_TRUE(q.OutlineTree()->parentWidget()->parentWidget()->isHidden());
    EXPECT_EQ(q.View()->ZoomMode(), zmPageWidth);
}

TEST_F(PreviewTest, ClosingWhilePreparingStopsThePreparation) {
    w->LoadDataFiles({Sample("save/clients.bin"), Sample("save/orders.bin"), Sample("save/goods.bin")});
    w->SetTemplate(Sample("templates/orders_by_client.fr3"));
    w->Action("aShowReport")->trigger();
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    bool done = false, ok = true;
    QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&](bool result) {
        done = true;
        ok = result;
    });
    // The first page that appears closes the window.
    TfrxPreviewPages* pages = p->Report().PreviewPages();
    QObject::connect(p->View(), &TfrxPreviewView::PageChanged, p, [p, pages](int) {
        if (pages->Count() > 0) p->close();
    });
    p->Report().OnProgress = [p](const AnsiString&) { p->close(); };
    for (int i = 0; i < 600 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_FALSE(ok);
    EXPECT_LT(pages->Count(), 33);
    p->Report().OnProgress = nullptr;
}

TEST(ProgressWindow, CancelSetsTerminated) {
    TestApp();
    TfrxReport report;
    TfrxProgressWindow progress(report, "Экспорт");
    progress.Step("Exporting page 3", 3, 10);
    EXPECT_EQ(progress.Text(), "Exporting page 3");
    EXPECT_FALSE(report.Terminated);
    progress.findChild<QPushButton*>("CancelB")->click();
    EXPECT_TRUE(report.Terminated);
    EXPECT_TRUE(progress.Cancelled());
}

TEST(PasswordPrompt, AnswersInTheAnsiCodePageOrCancels) {
    TestApp();
    auto prompt = frxPasswordPrompt(nullptr);
    AnsiString answer;
    frxPasswordAnswer = [] { return std::optional<QString>(QStringLiteral("пароль")); };
    EXPECT_TRUE(prompt(answer));
    EXPECT_EQ(answer, Utf8ToAnsi("пароль"));
    frxPasswordAnswer = [] { return std::optional<QString>(); };
    EXPECT_FALSE(prompt(answer));
    frxPasswordAnswer = nullptr;
    TfrxPasswordDialog dialog;
    EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
}

}  // namespace

namespace {

struct PrintRunTest : PreviewTest {};

TEST_F(PrintRunTest, PrintsTheChosenPagesOnThePrinter) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    QTemporaryDir out;
    const QString file = out.filePath("printed.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    ASSERT_TRUE(frxPrintPages(p, p->Report(), *p->Report().PreviewPages(), printer, 2, 4));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+3\\b")));
}

TEST_F(PrintRunTest, ACancelledRunStops) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath("printed.pdf"));
    // The first page's progress step lets this run: the cancel button.
    QTimer::singleShot(0, p, [p] {
        if (auto* progress = p->findChild<TfrxProgressWindow*>()) progress->Cancel();
    });
    EXPECT_FALSE(frxPrintPages(p, p->Report(), *p->Report().PreviewPages(), printer, 0, 0));
}

TEST_F(PreviewTest, APasswordTemplateAsksAndARightAnswerShowsIt) {
    const QString path = home.filePath("secret.fr3");
    {
        TfrxReport r;
        r.LoadFromFile(Sample("templates/clients.fr3").toStdString());
        r.ReportOptions()->Password = "tajna";
        r.SaveToFile(path.toStdString());
    }
    w->LoadDataFiles({Sample("save/clients.bin")});
    w->SetTemplate(path);
    int asked = 0;
    frxPasswordAnswer = [&asked] {
        ++asked;
        return std::optional<QString>(QStringLiteral("wrong"));
    };
    w->Action("aShowReport")->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.join('\n').contains("Invalid password")) << errors.join('\n').toStdString();
    delete frxLastPreview();

    errors.clear();
    frxPasswordAnswer = [&asked] {
        ++asked;
        return std::optional<QString>(QStringLiteral("tajna"));
    };
    TfrxPreviewWindow* p = ShowAndWait();
    frxPasswordAnswer = nullptr;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(p->PageCount(), 7);
}

TEST_F(PreviewTest, OldStyleProgressPreparesFirstAndShowsNothingOnFailure) {
    TfrxReport r;
    r.LoadFromFile(Sample("templates/clients.fr3").toStdString());
    r.OldStyleProgress = true;
    // No data: the template's data source does not exist.
    frxShowPreview(nullptr, r, true, true);
    EXPECT_EQ(frxLastPreview(), nullptr);
    w->LoadDataFiles({Sample("save/clients.bin")});
    frxShowPreview(nullptr, r, true, true);
    ASSERT_NE(frxLastPreview(), nullptr);
    EXPECT_EQ(frxLastPreview()->PageCount(), 7);
    EXPECT_FALSE(frxLastPreview()->Preparing());
    delete frxLastPreview();
}

TEST_F(PreviewTest, LinksShowAHandAndFollow) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    // A link on the title of the first page of the prepared pages.
    TfrxReportPage* page = p->Report().PreviewPages()->PageAt(0);
    ASSERT_NE(page, nullptr);
    TfrxView* title = nullptr;
    for (TfrxComponent* c : page->AllObjects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && m->Text().find(u"Список клиентов") == 0) title = m;
    ASSERT_NE(title, nullptr);
    QStringList opened;
    p->UrlOpener = [&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    struct Case { const char* url; int page; const char* opened; };
    for (const Case& c : {Case{"@5", 4, nullptr}, Case{"https://example.org/a", 0, "https://example.org/a"}}) {
        title->URL = c.url;
        const QPointF at(static_cast<double>(page->LeftMargin * fr01cm + title->AbsLeft() + 5),
                         static_cast<double>(page->TopMargin * fr01cm + title->AbsTop() + 5));
        EXPECT_EQ(p->LinkAt(0, at), c.url);
        EXPECT_TRUE(p->LinkAt(0, QPointF(2, 2)).empty());
        p->First();
        p->FollowLink(p->LinkAt(0, at));
        EXPECT_EQ(p->PageNo(), c.page) << c.url;
        if (c.opened) {
            EXPECT_EQ(opened.value(0), c.opened);
        }
    }
}

}  // namespace
