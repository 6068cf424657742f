// The workbench's start-up report, its dialogs, its command line and its
// report actions while a preview is still preparing.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/query_result_window.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "tests/app/app_fixture.h"
#include "tests/app/workbench_fixture.h"
#include "ui/designer/designer_window.h"
#include "ui/preview_window.h"
#include "ui/report_host.h"

namespace {

// The window, the scratch HOME and the error list come from WorkbenchTest. Sample takes a path
// below the samples folder, with its subfolder.
struct AuditTest : WorkbenchTest {
    static QString Sample(const char* path) {
        return QStringLiteral(QREP_SOURCE_DIR "/samples/") + QString::fromUtf8(path);
    }
};

TEST_F(AuditTest, TheDesignTimeReportHasOneEmptyScriptADataPageAndAnA4Page) {
    TfrxReport& r = w->Report();
    EXPECT_EQ(r.GetScriptLanguage(), "RiroreVazuru");
    ASSERT_EQ(r.ScriptText()->Count(), 3);
    EXPECT_EQ(r.ScriptText()->Strings(0), "begin");
    EXPECT_EQ(r.ScriptText()->Strings(1), "");
    EXPECT_EQ(r.ScriptText()->Strings(2), "end.");
    const std::vector<TfrxPage*> pages = r.Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(dynamic_cast<TfrxDataPage*>(pages[0]), nullptr);
    EXPECT_EQ(pages[0]->Name(), "Data");
    auto* page = dynamic_cast<TfrxReportPage*>(pages[1]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "Page1");
    EXPECT_EQ(page->PaperSize(), 9);
    // Compared as double, whatever floating type the page keeps its size in.
    EXPECT_DOUBLE_EQ(static_cast<double>(page->PaperWidth()), 210.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(page->PaperHeight()), 297.0);
    EXPECT_EQ(page->Orientation(), poPortrait);

    // The default template written on the first edit holds that script.
    w->Action("aEditReport")->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    QFile f(home.filePath("qrep/temp.fr3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exactly one "end." shows that the script was written once, neither lost nor doubled.
    EXPECT_EQ(f.readAll().count("end."), 1);
}

TEST_F(AuditTest, BothOpenDialogsStartInTheDataFolder) {
    const QString folder = home.filePath("qrep/save");
    // Made before the dialogs open, and required to exist: canonicalPath gives an empty string for
    // a missing folder, so the comparison below would prove nothing.
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        // A pointer to the click handler, so that one loop body can serve both dialogs.
        void (TFrmQueryResult::*click)();
        const char* filter;
        QFileDialog::FileMode mode;
    };
    const Case cases[] = {
        {&TFrmQueryResult::dxBarButton10Click, "Все файлы (*.bin)", QFileDialog::ExistingFiles},
        {&TFrmQueryResult::dxBarButton11Click, "Все файлы (*.fr3)", QFileDialog::ExistingFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Shows that the timer really met a dialog. The lambda may capture locals by reference
        // because the click does not return until the dialog is closed.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen = true;
            EXPECT_EQ(d->windowTitle(), "Выбрать файлы");
            // Canonical paths on both sides, as the scratch folder may be reached through a
            // symbolic link.
            EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(folder).canonicalPath());
            EXPECT_EQ(d->nameFilters(), QStringList({QString::fromUtf8(c.filter)}));
            EXPECT_EQ(d->fileMode(), c.mode);
            d->reject();
        });
        (w.get()->*c.click)();
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(w->TemplatePath(), "");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(AuditTest, CommandLineNamesEveryFileSoThatMissingOnesAreReported) {
    struct Case {
        QStringList args;
        QStringList files;
    };
    // The program's name is dropped, and so is an option such as "-x". After the first "--"
    // everything is a file, even "-odd.bin" or a second "--". Existence is not checked here, so
    // loading can report a missing file.
    const Case cases[] = {
        {{"qrep"}, {}},
        {{"qrep", "a.bin", "b.bin"}, {"a.bin", "b.bin"}},
        {{"qrep", "missing.bin"}, {"missing.bin"}},
        {{"qrep", "-x", "a.bin"}, {"a.bin"}},
        {{"qrep", "--", "-odd.bin", "--"}, {"-odd.bin", "--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(TFrmQueryResult::CommandLineFiles(c.args), c.files);
    }
    // A missing file named there is told, as from the dialog.
    w->LoadDataFiles(TFrmQueryResult::CommandLineFiles({"qrep", home.filePath("none.bin")}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Cannot open file ")) << errors[0].toStdString();
}

// The report actions clear the report the preview is preparing: while it
// prepares they only bring it forward.
TEST_F(AuditTest, ReportActionsWaitForAPreparingPreview) {
    w->LoadDataFiles({Sample("save/clients.bin"), Sample("save/orders.bin"), Sample("save/goods.bin")});
    w->SetTemplate(Sample("templates/orders_by_client.fr3"));
    w->Action("aShowReport")->trigger();
    TfrxPreviewWindow* p = frxLastPreview();
    ASSERT_NE(p, nullptr);
    bool done = false, ok = false, pressed = false;
    // Connected before the event loop runs again, since the preview prepares while the loop below
    // waits.
    QObject::connect(p, &TfrxPreviewWindow::Prepared, p, [&](bool result) {
        done = true;
        ok = result;
    });
    TfrxReport& r = w->Report();
    r.OnProgress = [&](const AnsiString&) {
        // pressed is set before the actions are triggered, so progress calls that follow, nested
        // ones included, do not press them again.
        if (pressed || !p->Preparing()) return;
        pressed = true;
        w->Action("aShowReport")->trigger();
        w->Action("aEditReport")->trigger();
    };
    // Waits in steps of 10 ms, at most 1000 of them, so about ten seconds before the test gives
    // up.
    for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
    // The callback refers to locals of this test, so it is removed before the first ASSERT that
    // could leave the function.
    r.OnProgress = nullptr;
    ASSERT_TRUE(done);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(ok);
    // The same preview, no designer and aSave still disabled: neither action took effect. More
    // than one page shows that the preparation ran on undisturbed.
    EXPECT_EQ(frxLastPreview(), p);
    EXPECT_EQ(TfrxDesignerWindow::Current(), nullptr);
    EXPECT_FALSE(w->Action("aSave")->isEnabled());
    EXPECT_GT(r.PreviewPages()->Count(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Once prepared, the actions work again.
    w->Action("aEditReport")->trigger();
    EXPECT_NE(TfrxDesignerWindow::Current(), nullptr);
    EXPECT_TRUE(w->Action("aSave")->isEnabled());
}

}  // namespace
