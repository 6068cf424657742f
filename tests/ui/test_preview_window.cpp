/*
 * Drives the preview window, mostly over the sample client list, and checks paging, search, zoom,
 * files, export, printing, links, passwords and kept settings. Most tests load the data, set the
 * template, trigger the show action, fetch the window through frxLastPreview and turn the event
 * loop until Prepared arrives. Dialogs, the printer and the opening of links are replaced by
 * callbacks set on the window or by globals, so no test waits for a person. Error texts gather in
 * the fixture's errors list, which tests clear before a step whose messages they count. Many
 * expected numbers, such as the 7 pages and the pages where a name is found, belong to the sample
 * files and change with them.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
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
#include "platform/exception.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/app/app_fixture.h"
#include "tests/app/workbench_fixture.h"
#include "ui/export_dialogs.h"
#include "ui/page_setup_dialog.h"
#include "ui/password_dialog.h"
#include "ui/preview_view.h"
#include "ui/designer/designer_window.h"
#include "ui/preview_window.h"
#include "platform/graphics/printer.h"
#include "ui/progress_window.h"
#include "ui/report_host.h"

namespace {

// QREP_SOURCE_DIR is pasted in at compile time and must be a string literal, so the samples are
// found whatever the working directory is.
QString Sample(const char* path) { return QStringLiteral(QREP_SOURCE_DIR "/samples/") + QString::fromUtf8(path); }

// The workbench with the sample clients loaded and the client list chosen,
// its previews opened without a modal loop.
struct PreviewTest : WorkbenchTest {
    // Shows the report and waits until its pages are prepared.
    TfrxPreviewWindow* ShowAndWait() {
        w->Action("aShowReport")->trigger();
        TfrxPreviewWindow* p = frxLastPreview();
        // Null here means that the action opened no window; callers assert on it before they touch
        // the result.
        if (!p) return nullptr;
        // From here on the window's errors go to the list. Errors raised inside trigger() come
        // earlier and do not pass through this hook.
        p->ShowError = [this](const QString& text) { errors << text; };
        bool done = false;
        // The connection is made after the action has run, so the wait works only because Prepared
        // comes later, from the event loop that qWait turns. The result flag is ignored: a failed
        // preparation also ends the wait, and callers look at errors to tell the two apart.
        QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&done](bool) { done = true; });
        // At most 600 turns of 10 ms, roughly 6 seconds. A preparation that never ends gives null
        // and a failed assertion instead of a hung test run.
        for (int i = 0; i < 600 && !done; ++i) QTest::qWait(10);
        return done ? p : nullptr;
    }
    TfrxPreviewWindow* ClientList() {
        // The data has to be there before the report is shown: the template names its data source,
        // and without the table the preparation ends in an error.
        w->LoadDataFiles({Sample("save/clients.bin")});
        w->SetTemplate(Sample("templates/clients.fr3"));
        return ShowAndWait();
    }
    // Returns the text of the PDF, or an empty string when pdftotext does not start, runs past 30
    // seconds or exits with an error. The last "-" sends the text to standard output, where
    // pdftotext ends a page with a form feed; callers count those to get the number of pages.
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
    // The pointers are compared, so the global list must hold the very object the workbench has,
    // not another one of the same name.
    TfrxDataSet* listed = TfrxGlobalDataSetList::Instance().Scan(
        [](TfrxDataSet* d) { return d->UserName() == "Dset_clients"; });
    EXPECT_EQ(listed, w->DataSources()[0]);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(p->windowTitle().contains("Предварительный просмотр"));
    ASSERT_EQ(p->PageCount(), 7);
    EXPECT_EQ(p->PageNo(), 0);

    // The box counts pages from 1 and PageNo from 0: box "1" is page 0, and box "7" is page 6, the
    // last.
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
    // Setting the text alone moves nothing; Return commits it, and "4" leads to PageNo 3.
    box->setText("4");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(p->PageNo(), 3);

    // Three clients share the name; the search goes on from where it found one.
    p->First();
    // The three hits lie on pages 3, 3 and 6 (from 0). The fourth search returns false, so
    // FindNext does not wrap round to the first hit. The lower-case word also shows that case is
    // ignored by default.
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
    // With true as second argument the case must match, so the lower-case word is no longer found
    // while the client's name in its exact spelling is.
    EXPECT_FALSE(p->Find("техснаб", true));
    EXPECT_TRUE(p->Find("Борисов Андрей Юрьевич", true));
    EXPECT_EQ(p->FoundPage(), 6);
    EXPECT_FALSE(p->Find("no such text anywhere"));

    QTemporaryDir out;
    const QString pdf = out.filePath("clients.pdf");
    ASSERT_TRUE(p->ExportToPDF(pdf));
    // The export itself has been checked by now; only reading the text back needs the tool, so its
    // absence skips the remaining checks.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Список клиентов"));
    EXPECT_TRUE(text.contains("АО Техснаб"));
    // One form feed for a page, so 7 of them mean that the whole report was written.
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
    // Gives the resize, the thumbnail panel and the new zoom time to be laid out and painted
    // before the picture is taken.
    QTest::qWait(20);
    const QImage shot = p->grab().toImage();
    // The grabbed picture has the window's size in device pixels, so the comparison holds at a
    // device pixel ratio of 1.
    ASSERT_EQ(shot.size(), QSize(960, 680));
    // Paper in the page view, the grey desk beside the thumbnails.
    const QRect view(p->View()->viewport()->mapTo(p, QPoint(0, 0)), p->View()->viewport()->size());
    EXPECT_EQ(shot.pixel(view.center()), qRgb(255, 255, 255));
    // Every second pixel in both directions is looked at, a quarter of the view. The count of dark
    // ones proves that text was drawn and not just blank paper.
    int dark = 0;
    for (int y = view.top(); y < view.bottom(); y += 2)
        for (int x = view.left(); x < view.right(); x += 2)
            if (qGray(shot.pixel(x, y)) < 80) ++dark;
    EXPECT_GT(dark, 500);  // text and frames
    EXPECT_TRUE(p->Thumbnails()->isVisible());
    // When the variable is not set the value is empty and no picture is saved, so ordinary runs
    // leave no file behind.
    const QByteArray keep = qgetenv("QREP_SCREENSHOT");
    if (!keep.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(keep)));
    }
}

TEST_F(PreviewTest, KeysPageAndZoom) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    p->show();
    // Window shortcuts fire only in the active window, so it is made active before the keys are
    // sent.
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
    // The keys walk through zoom steps: 200% goes down to 150%, and the equals key, which is plus
    // without Shift, goes back up to 200%.
    QTest::keyClick(p, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Zoom(), 1.5);
    QTest::keyClick(p, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Zoom(), 2.0);
    p->SetZoomText("По ширине");
    EXPECT_EQ(v->ZoomMode(), zmPageWidth);
    // An A4 page is 794 pixels wide at 100%. Fitted to the width it leaves 20 pixels of the
    // viewport free, and the tolerance of 2 absorbs the cast to int, which cuts off the fraction.
    const int width = static_cast<int>(794 * v->Zoom());
    EXPECT_NEAR(width, v->viewport()->width() - 20, 2);
    p->SetZoomText("Целая страница");
    // A whole page must fit in height, so the 1123 pixels of an A4 page times the zoom may not
    // exceed the viewport.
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
    // The XML breaks off inside a tag, so the reader fails after it has already begun. The pages
    // on show must outlive that: one error is told and the count stays 7.
    bad.write("<?xml version=\"1.0\"?><preparedreport><previewpages><page");
    bad.close();
    errors.clear();
    EXPECT_FALSE(p->LoadFile(bad.fileName()));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(p->PageCount(), 7);

    // The window is emptied first, so that the 7 pages counted after loading can only come from
    // the file. PagesReady has to follow a change made directly to the pages, as it brings the
    // window up to date.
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
    // Both no page and a single empty page are accepted here; what counts is that a window appears
    // and the wait ends.
    EXPECT_LE(p->PageCount(), 1);
}

TEST_F(PreviewTest, EditCreatesTheDefaultTemplateAndOpensTheDesigner) {
    // With no template chosen, editing falls back on this path in the home folder. The file must
    // not exist yet, or the test would not see it being created.
    const QString path = home.filePath("qrep/temp.fr3");
    ASSERT_FALSE(QFile::exists(path));
    EXPECT_FALSE(w->Action("aSave")->isEnabled());
    w->Action("aEditReport")->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_NE(TfrxDesignerWindow::Current(), nullptr);
    // Both actions start disabled and become available only once there is a template to work on.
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
    delete TfrxDesignerWindow::Current();
    w->Action("aUnsave")->trigger();
    w->Action("aEditReport")->trigger();
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The comparison is byte for byte: opening an existing default template must not write it
    // again, or a user's changes to it would be lost.
    EXPECT_EQ(again.readAll(), bytes);
    EXPECT_TRUE(w->Action("aSave")->isEnabled());
}

TEST_F(PreviewTest, EditingATemplateThatCannotBePreparedShowsNoError) {
    // The client list without its table: its data source does not exist.
    w->SetTemplate(Sample("templates/clients.fr3"));
    w->Action("aEditReport")->trigger();
    // The designer opens on the template; it does not prepare it.
    ASSERT_NE(TfrxDesignerWindow::Current(), nullptr);
    // The designer is closed before errors is read, so the check covers its opening and its
    // closing alike.
    delete TfrxDesignerWindow::Current();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(w->Action("aSave")->isEnabled());
    // Showing it reports the error.
    ShowAndWait();
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(PreviewTest, EditWhereTheFolderCannotBeMadeShowsTheErrorAndKeepsTheActions) {
    // "qrep" is a file: neither the folder nor the template can be made.
    QFile blocker(home.filePath("qrep"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w->Action("aEditReport")->trigger();
    // The failure is told once, and it has to stop the action before the two file actions are
    // enabled and before any window opens.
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
        // Key sequences are compared and not their texts, so the spelling of a shortcut on the
        // platform does not matter.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.key))) << c.action;
    }
    EXPECT_TRUE(w->Action("aShowReport")->toolTip().endsWith("(F9)"));
    EXPECT_TRUE(w->Action("aEditReport")->toolTip().contains("Ctrl+E"));
}

TEST_F(PreviewTest, ButtonsFollowThePreviewOptions) {
    TfrxReport report;
    // Buttons is a bit mask in which the value of a pb constant is the bit's position. Only
    // printing and navigation are switched on here.
    report.PreviewOptions()->Buttons = (1 << pbPrint) | (1 << pbNavigator);
    TfrxPreviewWindow p(report);
    // Asks the action and not its button, so the answer does not depend on the window being shown.
    // An action that does not exist counts as not visible, the same as a hidden one.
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
    // 4095 sets bits 0 to 11. pbNoClose works the other way round from its neighbours: setting it
    // hides the close button, which is why CloseB was visible above without any bit of its own.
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
    // The window is never shown, so isVisible would be false for any child; isHidden tells whether
    // the widget itself was hidden.
    EXPECT_FALSE(p.OutlineTree()->isHidden());
    EXPECT_DOUBLE_EQ(p.View()->Zoom(), 0.5);
    report.PreviewOptions()->OutlineVisible = false;
    report.PreviewOptions()->ZoomMode = zmPageWidth;
    TfrxPreviewWindow q(report);
    // What gets hidden is the panel two levels above the tree, so the question goes to that widget
    // and not to the tree.
    EXPECT_TRUE(q.OutlineTree()->parentWidget()->parentWidget()->isHidden());
    EXPECT_EQ(q.View()->ZoomMode(), zmPageWidth);
}

TEST_F(PreviewTest, ClosingWhilePreparingStopsThePreparation) {
    w->LoadDataFiles({Sample("save/clients.bin"), Sample("save/orders.bin"), Sample("save/goods.bin")});
    w->SetTemplate(Sample("templates/orders_by_client.fr3"));
    w->Action("aShowReport")->trigger();
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    // ok starts as true, so a false at the end can only have come from the signal.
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
    // A second way to the same close: whichever comes first, a changed page with something on it
    // or a progress message, shuts the window in the middle of the preparation.
    p->Report().OnProgress = [p](const AnsiString&) { p->close(); };
    for (int i = 0; i < 600 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_FALSE(ok);
    // close() leaves the window and its report alive here, which is why the pages can still be
    // counted and the handler taken off below.
    EXPECT_LT(pages->Count(), 33);
    // The handler holds the window's pointer, so it is removed before the report can call it
    // again.
    p->Report().OnProgress = nullptr;
}

TEST(ProgressWindow, CancelSetsTerminated) {
    TestApp();
    TfrxReport report;
    // The window is declared after the report it refers to and is therefore destroyed before it.
    TfrxProgressWindow progress(report, "Экспорт");
    progress.Step("Exporting page 3", 3, 10);
    EXPECT_EQ(progress.Text(), "Exporting page 3");
    EXPECT_FALSE(report.Terminated);
    // click() runs the handler at once, without the event loop. Cancelling sets two flags:
    // Terminated on the report, which the work in progress can watch, and Cancelled on the window.
    progress.findChild<QPushButton*>("CancelB")->click();
    EXPECT_TRUE(report.Terminated);
    EXPECT_TRUE(progress.Cancelled());
}

TEST(PasswordPrompt, AnswersInTheAnsiCodePageOrCancels) {
    TestApp();
    auto prompt = frxPasswordPrompt(nullptr);
    AnsiString answer;
    // The global answers in place of the dialog: a value stands for a confirmed password, an empty
    // optional for Cancel, and the prompt returns false for the latter.
    frxPasswordAnswer = [] { return std::optional<QString>(QStringLiteral("пароль")); };
    EXPECT_TRUE(prompt(answer));
    // The password comes back in the ANSI code page and not in UTF-8, so a Cyrillic one only
    // compares equal after the same conversion.
    EXPECT_EQ(answer, Utf8ToAnsi("пароль"));
    frxPasswordAnswer = [] { return std::optional<QString>(); };
    EXPECT_FALSE(prompt(answer));
    // The answer is global and would otherwise serve later tests too.
    frxPasswordAnswer = nullptr;
    TfrxPasswordDialog dialog;
    EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
}

}  // namespace

namespace {

// The print run from the window, on a printer that records its sheets.
struct PrintRunTest : PreviewTest {
    TRecordingPrinter printer;
    TfrxPreviewWindow* Window() {
        TfrxPreviewWindow* p = ClientList();
        if (!p) return nullptr;
        // The window gets only the address; the recording printer stays a member of the fixture,
        // where the tests set its failures and read its sheets.
        p->Printer = &printer;
        // Messages from the report are in the ANSI code page and are turned into UTF-8 for the
        // same list as the window's errors.
        p->Report().OnShowMessage = [this](const AnsiString& text) { errors << QString::fromStdString(AnsiToUtf8(text)); };
        return p;
    }
    // Lays the sheets end to end in the order of printing and gives the page indexes from 0, so
    // order and repeats can be compared in one go.
    std::vector<int> PrintedPages() const {
        std::vector<int> out;
        for (const auto& sheet : printer.Sheets)
            for (const auto& placed : sheet.Pages) out.push_back(placed.PageIndex);
        return out;
    }
};

TEST_F(PrintRunTest, PrintsWhatTheDialogChose) {
    TfrxPreviewWindow* p = Window();
    ASSERT_NE(p, nullptr);
    int asked = 0;
    p->PrintDialog = [&asked](TfrxPrintOptions& o, TfrxDuplexMode&) {
        ++asked;
        // Pages are typed from 1 and recorded from 0, so "2-4" becomes 1, 2, 3. Two collated
        // copies repeat the whole run, 1 2 3 1 2 3; uncollated ones would be expected to give 1 1
        // 2 2 3 3.
        o.PageNumbers = "2-4";
        o.Copies = 2;
        o.Collate = true;
        return true;
    };
    p->Print();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(PrintedPages(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // The options are as they were before the dialog.
    EXPECT_EQ(p->Report().PrintOptions()->Copies, 1);
    // Both copies go out as one print document.
    EXPECT_EQ(printer.Documents, 1);
}

TEST_F(PrintRunTest, ACancelledDialogPrintsNothing) {
    TfrxPreviewWindow* p = Window();
    ASSERT_NE(p, nullptr);
    p->PrintDialog = [](TfrxPrintOptions&, TfrxDuplexMode&) { return false; };
    p->Print();
    // Cancelling must come before the document is started, so the printer sees nothing at all, and
    // it is no error either.
    EXPECT_EQ(printer.Documents, 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PrintRunTest, FailuresAreToldAndTheWindowStaysUsable) {
    TfrxPreviewWindow* p = Window();
    ASSERT_NE(p, nullptr);
    p->PrintDialog = [](TfrxPrintOptions&, TfrxDuplexMode&) { return true; };
    printer.FailAtSheet = 3;  // the printer goes away on the third sheet
    p->Print();
    // One message and one abort: the document begun is given up, not left open.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(printer.Aborted, 1);
    errors.clear();
    // An empty list of names stands for a system without printers, which is told by a message of
    // its own.
    printer.Names.clear();
    p->Print();
    EXPECT_EQ(errors, QStringList{"No printers installed on your system"});
    p->Next();
    EXPECT_EQ(p->PageNo(), 1);
}

TEST_F(PreviewTest, APasswordTemplateAsksAndARightAnswerShowsIt) {
    const QString path = home.filePath("secret.fr3");
    {
        // Makes a copy of the sample template that carries a password; the sample itself is left
        // untouched.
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
    // A wrong answer is not asked for again: one question, then the error. Both happen inside
    // trigger(), so no wait is needed.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.join('\n').contains("Invalid password")) << errors.join('\n').toStdString();
    // Removes whatever window the failed attempt left, so that the next one found is new. Deleting
    // null does nothing.
    delete frxLastPreview();

    errors.clear();
    frxPasswordAnswer = [&asked] {
        ++asked;
        return std::optional<QString>(QStringLiteral("tajna"));
    };
    TfrxPreviewWindow* p = ShowAndWait();
    frxPasswordAnswer = nullptr;
    ASSERT_NE(p, nullptr);
    // The counter runs on from the first attempt, so 2 means one question for each showing.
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
    // The report r was loaded outside the workbench, yet it finds the data loaded here, because
    // sources are looked up by name in the global list.
    w->LoadDataFiles({Sample("save/clients.bin")});
    frxShowPreview(nullptr, r, true, true);
    ASSERT_NE(frxLastPreview(), nullptr);
    // No waiting here: in this mode the pages are complete when frxShowPreview returns, and
    // Preparing is already false.
    EXPECT_EQ(frxLastPreview()->PageCount(), 7);
    EXPECT_FALSE(frxLastPreview()->Preparing());
    // The window refers to the local report r, so it has to go before r does.
    delete frxLastPreview();
}

TEST_F(PreviewTest, LinksShowAHandAndFollow) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    // A link on the title of the first page of the prepared pages.
    TfrxReportPage* page = p->Report().PreviewPages()->PageAt(0);
    ASSERT_NE(page, nullptr);
    TfrxView* title = nullptr;
    // Finds the title by the start of its text; position 0 excludes memos that merely contain the
    // words.
    for (TfrxComponent* c : page->AllObjects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && m->Text().find(u"Список клиентов") == 0) title = m;
    ASSERT_NE(title, nullptr);
    QStringList opened;
    p->UrlOpener = [&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    struct Case { const char* url; int page; const char* opened; };
    // "@5" is a page link counted from 1, so it leads to PageNo 4 and opens nothing. The web
    // address goes to the opener and leaves the window on page 0.
    for (const Case& c : {Case{"@5", 4, nullptr}, Case{"https://example.org/a", 0, "https://example.org/a"}}) {
        title->URL = c.url;
        // Margins are in millimetres and fr01cm turns them into pixels, about 3.78 for each: a
        // margin of 10 gives some 38 pixels. The object's own position is added, and 5 more to
        // land inside it.
        const QPointF at(static_cast<double>(page->LeftMargin * fr01cm + title->AbsLeft() + 5),
                         static_cast<double>(page->TopMargin * fr01cm + title->AbsTop() + 5));
        EXPECT_EQ(p->LinkAt(0, at), c.url);
        // The point (2, 2) lies in the page margin, where there is no link.
        EXPECT_TRUE(p->LinkAt(0, QPointF(2, 2)).empty());
        p->First();
        // The link is first followed directly and then, below, through hover and click; both ways
        // must end on the same page.
        p->FollowLink(p->LinkAt(0, at));
        EXPECT_EQ(p->PageNo(), c.page) << c.url;
        if (c.opened) {
            EXPECT_EQ(opened.value(0), c.opened);
        }
        // The mouse: a hand over the link, the arrow beside it; a click follows it.
        opened.clear();
        p->First();
        p->OnHover(0, at);
        EXPECT_EQ(p->View()->viewport()->cursor().shape(), Qt::PointingHandCursor) << c.url;
        p->OnHover(0, QPointF(2, 2));
        EXPECT_EQ(p->View()->viewport()->cursor().shape(), Qt::ArrowCursor);
        p->OnClick(0, at);
        EXPECT_EQ(p->PageNo(), c.page) << c.url;
        if (c.opened) {
            EXPECT_EQ(opened.value(0), c.opened);
        }
    }
    // A report's link never starts a local file or program.
    opened.clear();
    errors.clear();
    for (const char* url : {"file:///bin/sh", "/usr/bin/xterm", "javascript:alert(1)"}) {
        title->URL = url;
        p->OnClick(0, QPointF(static_cast<double>(page->LeftMargin * fr01cm + title->AbsLeft() + 5),
                              static_cast<double>(page->TopMargin * fr01cm + title->AbsTop() + 5)));
    }
    EXPECT_TRUE(opened.isEmpty());
    // A refused link is also told to the user, one message for each of the three, and the opener
    // is never called.
    EXPECT_EQ(errors.size(), 3);
}

}  // namespace

namespace {

TEST_F(PreviewTest, AScriptThatLoopsStillLetsTheWindowCloseIt) {
    QString text;
    {
        QFile f(Sample("templates/clients.fr3"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
    }
    const QString empty = QStringLiteral("ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\"");
    // Guards the replacement below: if the sample's script text changed, nothing would be replaced
    // and the test would run without its endless loop.
    ASSERT_TRUE(text.contains(empty));
    // The script sits in an XML attribute, so its line breaks are written as character references.
    // The loop has no exit, so the preparation can end only by being stopped.
    text.replace(empty, QStringLiteral("ScriptText.Text=\"var i: Integer;&#13;&#10;begin&#13;&#10;  while True do"
                                       "&#13;&#10;    i := i + 1;&#13;&#10;end.\""));
    const QString path = home.filePath("loop.fr3");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    w->LoadDataFiles({Sample("save/clients.bin")});
    w->SetTemplate(path);
    w->Action("aShowReport")->trigger();
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    bool done = false, ok = true;
    QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&](bool result) {
        done = true;
        ok = result;
    });
    // The clock starts before the 200 ms timer, so the limit of 2000 ms includes the wait for the
    // close.
    QElapsedTimer clock;
    clock.start();
    // The timer fires in the window's thread and so needs events to be processed while the script
    // is looping.
    QTimer::singleShot(200, p, [p] { p->close(); });
    for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_FALSE(ok);
    // The close landed within a fraction of a second of being asked.
    EXPECT_LT(clock.elapsed(), 2000);
}

}  // namespace

namespace {

TEST_F(PreviewTest, ReturnInThePageBoxOnlyMovesThePage) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    p->show();
    p->Find("Техснаб");
    // The search is open with a hit behind it, the state in which Return could also be taken as a
    // request for the next hit.
    p->findChild<QAction*>("FindB")->trigger();
    auto* box = p->findChild<QLineEdit*>("PageE");
    box->setFocus();
    box->setText("2");
    QTest::keyClick(box, Qt::Key_Return);
    // This is the telling check: the next hit also lies on page 3, so a stray search would leave
    // FoundPage as it is but pull the window away from page 1.
    EXPECT_EQ(p->PageNo(), 1);
    EXPECT_EQ(p->FoundPage(), 3);
}

}  // namespace

namespace {

TEST_F(PreviewTest, ExportsPngPagesAndAFailedExportIsToldAndLeavesNothing) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    QTemporaryDir out;
    // The given name is a pattern: the page number, from 1, is put before the extension, so
    // page.png becomes page-1.png to page-7.png.
    ASSERT_TRUE(p->ExportToPNG(out.filePath("page.png")));
    EXPECT_EQ(QDir(out.path()).entryList({"page-*.png"}, QDir::Files).size(), 7);
    QImage first(out.filePath("page-1.png"));
    EXPECT_EQ(first.size(), QSize(794, 1123));

    errors.clear();
    const QString missing = out.filePath("no/such/folder/report.pdf");
    // The folder does not exist, so the file cannot be created. The failure gives false, one
    // message and no file, and the prepared pages stay usable.
    EXPECT_FALSE(p->ExportToPDF(missing));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(p->PageCount(), 7);
}

}  // namespace

namespace {

TEST_F(PreviewTest, AModalPreviewPreparesInsideItsLoopAndIsFreedWhenClosed) {
    frxPreviewModeless = false;
    w->LoadDataFiles({Sample("save/clients.bin")});
    w->SetTemplate(Sample("templates/clients.fr3"));
    // A value of -1 at the end would mean that the timer never found a prepared window.
    int pages = -1;
    bool modal = false;
    // trigger() blocks for as long as the modal window is open, so everything to be seen in
    // between has to be read from a timer that runs inside its loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrxPreviewWindow* p = frxLastPreview();
        // Ticks before the window exists or while it is still preparing are passed over; closing
        // too early would stop the preparation.
        if (!p || p->Preparing() || p->PageCount() == 0) return;
        pages = p->PageCount();
        modal = p->isModal();
        p->close();
    });
    poll.start(20);
    w->Action("aShowReport")->trigger();  // returns when the window is closed
    poll.stop();
    EXPECT_EQ(pages, 7);
    EXPECT_TRUE(modal);
    // A modal preview is gone once its loop returns, so no pointer to it may be used after this.
    EXPECT_EQ(frxLastPreview(), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace

namespace {

TEST(PreviewView, RedrawsThePageStillBeingFilled) {
    TestApp();
    TfrxReport report;
    auto* page = TfrxComponent::Create<TfrxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    auto* band = TfrxComponent::Create<TfrxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 718, 200);
    auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 718, 200);
    memo->Color = clBlack;
    TfrxPreviewPages& pages = *report.PreviewPages();
    // The engine's steps by hand and in their order: the source page is registered before the pass
    // starts, and a prepared page must exist before a band can be added.
    pages.StartPreparation();
    pages.RegisterSourcePage(page);
    pages.StartPass();
    pages.NewPreparedPage(page);
    // Marks the preparation as still going on, so the view treats the page as one that may yet
    // grow.
    pages.Engine.Running = true;

    TfrxPreviewView view;
    view.resize(900, 700);
    view.SetPages(&pages);
    ASSERT_EQ(view.PageCount(), 1);
    // The picture taken before the band is added is the measure for the redraw: a view that kept
    // its first picture would return the same one below.
    const QImage empty = view.PageImage(0);
    pages.AddBand(band);
    // Tells the view that the pages have changed; the number of pages is the same as before, only
    // the content of page 0 is new.
    view.UpdatePages();
    const QImage filled = view.PageImage(0);
    EXPECT_NE(empty, filled);
    // The pixel (100, 100) lies inside the page margins and on the black memo, which is 718 wide
    // and 200 high.
    EXPECT_EQ(filled.pixel(100, 100), qRgb(0, 0, 0));
    pages.EndPreparation();
    pages.Engine.Running = false;
}

}  // namespace

namespace {

TEST_F(PreviewTest, TheOutlineListsItsItemsAndGoesToTheirPages) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    TfrxPreviewPages& pages = *p->Report().PreviewPages();
    TfrxOutline& outline = *pages.Outline();
    // An item takes the page that is current when it is added, so CurPage is set before each
    // AddItem.
    pages.CurPage = 4;
    // LevelRoot returns to the top level. After an AddItem the next one goes a level deeper, which
    // makes the second item a child of the first.
    outline.LevelRoot();
    outline.AddItem(Utf8ToAnsi("Итоги"), 100);
    pages.CurPage = 6;
    outline.AddItem(Utf8ToAnsi("Конец"), 0);  // under the first
    outline.LevelRoot();
    // The items were added behind the window's back; PagesReady makes it build the tree anew.
    p->PagesReady();
    QTreeWidget* tree = p->OutlineTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Итоги");
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), "Конец");
    EXPECT_TRUE(top->isExpanded());  // OutlineExpand
    // The signal is emitted by hand in place of a mouse click, so the tree need not be visible.
    emit tree->itemClicked(top, 0);
    EXPECT_EQ(p->PageNo(), 4);
    emit tree->itemClicked(top->child(0), 0);
    EXPECT_EQ(p->PageNo(), 6);
}

}  // namespace

namespace {

TEST_F(PreviewTest, ATemplateThatCannotBeReadIsReported) {
    const QString path = home.filePath("broken.fr3");
    {
        // The file is closed at the end of the block, so its bytes are on disk before the template
        // is read.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=");
    }
    w->SetTemplate(path);
    w->Action("aShowReport")->trigger();
    // The error is raised while the action runs, so it is there without waiting for a preparation.
    EXPECT_EQ(errors.size(), 1);
    // The window goes on: another template shows.
    errors.clear();
    w->LoadDataFiles({Sample("save/clients.bin")});
    w->SetTemplate(Sample("templates/clients.fr3"));
    delete frxLastPreview();
    TfrxPreviewWindow* p = ShowAndWait();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PageCount(), 7);
}

}  // namespace

namespace {

TEST_F(PreviewTest, ThumbnailsFollowThePageAndCtrlFOpensTheSearch) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    p->show();
    QApplication::setActiveWindow(p);
    p->findChild<QAction*>("ThumbB")->trigger();
    // The thumbnails report the page from 0, so the window goes to page 5, the sixth.
    emit p->Thumbnails()->PageClicked(5, QPointF(10, 10));
    EXPECT_EQ(p->PageNo(), 5);
    auto* find = p->findChild<QLineEdit*>("FindE");
    EXPECT_FALSE(find->isVisible());
    QTest::keyClick(p, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(find->isVisible());
    find->setText("Техснаб");
    QTest::keyClick(find, Qt::Key_Return);
    // The hits lie on pages 3, 3 and 6. Starting at page 5 the search passes over the first two.
    EXPECT_EQ(p->FoundPage(), 6);  // from the current page on
}

}  // namespace

namespace {

// Returns the page count that pdfinfo prints, for instance 3 from "Pages: 3", or -1 when the tool
// fails, takes longer than 30 seconds or prints no such line.
int PdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST_F(PreviewTest, ThePdfOptionsDialogChoosesPagesAndCancelExportsNothing) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    QTemporaryDir out;
    const QString pdf = out.filePath("part.pdf");
    int shown = 0;
    // Stands in for running the dialog: the callback may change its fields and returns the result
    // code that a user's button would give.
    p->ExecDialog = [&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    };
    // The first argument chooses the format, true for PDF and false for pictures. A rejected
    // dialog ends the call before any file is created.
    EXPECT_FALSE(p->ExportWithOptions(true, pdf));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(QFile::exists(pdf));

    QList<QUrl> opened;
    p->UrlOpener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    p->ExecDialog = [&](QDialog& d) {
        auto* dialog = dynamic_cast<TfrxPDFExportDialog*>(&d);
        EXPECT_NE(dialog, nullptr);
        // An ASSERT cannot be used in a lambda that returns a value, so a wrong dialog type is
        // recorded by the EXPECT and then left by rejecting.
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_TRUE(dialog->Range->AllRB->isChecked());
        EXPECT_TRUE(dialog->OutlineCB->isChecked());
        EXPECT_TRUE(dialog->LinksCB->isChecked());
        EXPECT_FALSE(dialog->OpenAfterCB->isChecked());
        dialog->Range->ListRB->setChecked(true);
        // The list "2, 4-5" names pages 2, 4 and 5, hence the 3 pages counted in the finished
        // file.
        dialog->Range->ListE->setText("2, 4-5");
        dialog->OutlineCB->setChecked(false);
        dialog->OpenAfterCB->setChecked(true);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(p->ExportWithOptions(true, pdf));
    ASSERT_EQ(opened.size(), 1);
    // Opening after the export goes through UrlOpener as a local file address, once and only for
    // the export that was accepted.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(pdf));
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(PdfPages(pdf), 3);
}

TEST(ExportDialogs, APageListMustHoldOnlyNumbersCommasAndDashes) {
    TestApp();
    TfrxPageRangeBox box;
    // As long as the list option is not chosen, its empty text does not count and the box is
    // valid.
    EXPECT_TRUE(box.Valid());
    box.ListRB->setChecked(true);
    const struct {
        const char* Text;
        bool Valid;
    } cases[] = {{"1", true}, {"1,3-5", true}, {" 2 - 4 , 7 ", true}, {"", false}, {"1,,2", false},
                 {"a", false}, {"-3", false},  {"1-", true}};
    // Blanks around numbers are allowed. An empty list or an empty piece as in "1,,2" is not, nor
    // is a range without a start; "1-" is a range with its end left open.
    for (const auto& c : cases) {
        box.ListE->setText(QString::fromUtf8(c.Text));
        EXPECT_EQ(box.Valid(), c.Valid) << c.Text;
    }
}

TEST_F(PreviewTest, ThePngOptionsDialogSetsTheResolutionAndTheCurrentPage) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    // Page index 3 gives the file page-4.png, since file names count from 1.
    p->SetPageNo(3);
    p->ExecDialog = [](QDialog& d) {
        auto* dialog = dynamic_cast<TfrxImageExportDialog*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_EQ(dialog->DpiE->value(), 96);
        dialog->Range->CurrentRB->setChecked(true);
        dialog->DpiE->setValue(192);
        return int(QDialog::Accepted);
    };
    QTemporaryDir out;
    ASSERT_TRUE(p->ExportWithOptions(false, out.filePath("page.png")));
    EXPECT_EQ(QDir(out.path()).entryList({"page-*.png"}, QDir::Files), QStringList{"page-4.png"});
    const QImage page(out.filePath("page-4.png"));
    // Twice the default 96 dpi doubles both sides, 794 to 1588 and 1123 to 2246; the tolerance
    // leaves room for rounding.
    EXPECT_NEAR(page.width(), 2 * 794, 2);
    EXPECT_NEAR(page.height(), 2 * 1123, 2);
}

TEST_F(PreviewTest, TheWindowKeepsItsZoomPanelsAndSizeInTheReportsSettings) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    // The registry-like name becomes a path below the configuration folder in the home directory,
    // with folders for its parts and .ini at the end.
    p->Report().IniFile = "\\Software\\QRepPreviewTest";
    p->SetZoomText("150%");
    p->findChild<QAction*>("ThumbB")->trigger();
    p->showNormal();
    p->resize(640, 480);
    // Closing writes the settings, so zoom, panels and size must be set before it.
    p->close();
    EXPECT_TRUE(QFile::exists(home.filePath(".config/qrep/Software/QRepPreviewTest.ini")));
    {
        TfrxPreviewWindow again(p->Report());
        // A fixed percentage is kept as the default mode plus the zoom value, unlike the fit
        // modes, which are kept as a mode.
        EXPECT_EQ(again.View()->ZoomMode(), zmDefault);
        EXPECT_DOUBLE_EQ(again.View()->Zoom(), 1.5);
        // The window is not shown, so the question is whether the panel would be visible along
        // with it.
        EXPECT_TRUE(again.Thumbnails()->isVisibleTo(&again));
        EXPECT_EQ(again.size(), QSize(640, 480));
        again.SetZoomText("По ширине");
        // This window is never closed by a user, so its settings are written explicitly for the
        // third one to read.
        again.SaveSettings();
    }
    TfrxPreviewWindow third(p->Report());
    EXPECT_EQ(third.View()->ZoomMode(), zmPageWidth);
    // Closed unmaximized, it opens so even where the template asks otherwise.
    third.setWindowState(Qt::WindowMaximized);
    third.show();
    // The kept state is applied when the window is shown and wins over the maximized state set
    // just before.
    EXPECT_FALSE(third.isMaximized());
}

TEST_F(PreviewTest, PageSetupTurnsThePagesAndF11TogglesFullScreen) {
    TfrxPreviewWindow* p = ClientList();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->findChild<QAction*>("PageSetupB")->isEnabled());
    p->ExecDialog = [](QDialog& d) {
        auto* dialog = dynamic_cast<TfrxPageSetupDialog*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_EQ(dialog->PaperCB->currentText(), "A4");
        EXPECT_TRUE(dialog->PortraitRB->isChecked());
        dialog->LandscapeRB->setChecked(true);
        dialog->LeftE->setValue(25);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(p->PageSetup());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The first page and the seventh are both checked, so the new paper size must have reached
    // more than the page on show. A4 turned on its side is 297 by 210 mm.
    for (int i : {0, 6}) {
        Extended w = 0, h = 0;
        ASSERT_TRUE(p->Report().PreviewPages()->PaperSizeMM(i, w, h));
        EXPECT_NEAR(static_cast<double>(w), 297, 0.01);
        EXPECT_NEAR(static_cast<double>(h), 210, 0.01);
    }
    // A lower sheet holds fewer rows.
    EXPECT_GT(p->PageCount(), 7);
    const TfrxReportPage* page = p->Report().PreviewPages()->PageAt(0);
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(static_cast<double>(page->LeftMargin), 25, 0.01);

    p->ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    // Counted after the new layout, so the rejected dialog is measured against the landscape pages
    // and not the original 7.
    const int count = p->PageCount();
    EXPECT_FALSE(p->PageSetup());
    EXPECT_EQ(p->PageCount(), count);

    // Pages read from a file have no template to lay out again.
    QTemporaryDir out;
    ASSERT_TRUE(p->SaveFile(out.filePath("r.fp3")));
    ASSERT_TRUE(p->LoadFile(out.filePath("r.fp3")));
    // The button is disabled, and calling PageSetup directly is refused as well, so the rule does
    // not hang on the button alone.
    EXPECT_FALSE(p->findChild<QAction*>("PageSetupB")->isEnabled());
    EXPECT_FALSE(p->PageSetup());

    p->show();
    QTest::keyClick(p, Qt::Key_F11);
    EXPECT_TRUE(p->FullScreen());
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_FALSE(p->FullScreen());
    EXPECT_TRUE(p->isVisible());  // Esc left full screen, it did not close
}

}  // namespace
