/*
 * Connects the report's host callbacks to the preview and designer windows. A preview request
 * first disposes of an open preview on the same report, then either builds the report behind a
 * progress window or lets the new preview prepare it from a timer. Whether the window runs modally
 * decides who deletes it. The parent and the last preview are kept in QPointers, which turn null
 * when their widgets are destroyed.
 */
#include "ui/report_host.h"

#include <QPointer>

#include <memory>
#include <QTimer>

#include "app/ansi_qstring.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"
#include "ui/designer/designer_window.h"
#include "ui/preview_window.h"
#include "ui/progress_window.h"

bool frxPreviewModeless = false;

namespace {
QPointer<QWidget> gParent;
QPointer<TfrxPreviewWindow> gLast;
}  // namespace

TfrxPreviewWindow* frxLastPreview() { return gLast.data(); }

void frxShowPreview(QWidget* Parent, TfrxReport& Report, bool Prepare, bool ClearPages, const char* Note) {
    // One preview a report: an open one would show pages that are about to
    // be cleared.
    if (gLast && &gLast->Report() == &Report) {
        // A window in the middle of preparing can't be deleted under its own running call, so the
        // new request is dropped.
        if (gLast->Preparing()) return;
        delete gLast.data();
    }
    if (Prepare && Report.OldStyleProgress) {
        // Prepared first, behind a progress window; nothing shows when it fails.
        std::unique_ptr<TfrxProgressWindow> progress;
        if (Report.ShowProgress) {
            progress = std::make_unique<TfrxProgressWindow>(Report, QStringLiteral("Построение отчета"), Parent);
            progress->show();
        }
        auto old = Report.OnProgress;
        // Chains to the previous handler, which is restored before the locals captured here go
        // away, also when BuildReport throws.
        Report.OnProgress = [&](const AnsiString& text) {
            if (old) old(text);
            if (progress) progress->Step(AnsiToQString(text));
        };
        bool ok = false;
        try {
            ok = Report.BuildReport(ClearPages);
        } catch (...) {
            Report.OnProgress = old;
            throw;
        }
        Report.OnProgress = old;
        if (!ok || Report.Terminated) return;
        // The pages are built now, so the window below only shows them.
        Prepare = false;
    }
    auto* window = new TfrxPreviewWindow(Report, Parent);
    gLast = window;
    if (Note) {
        // The template view of editing: its errors are dropped, as the
        // editing steps drop them.
        window->SetNote(QString::fromUtf8(Note));
        window->SetSilent(true);
    }
    if (Prepare) {
        // Cleared here, before the window looks at the pages; the timer therefore passes false,
        // and Prepare need not clear again.
        if (ClearPages) Report.PreviewPages()->Clear();
        window->PagesReady();
        // The window is the timer's context object, so nothing fires if it is destroyed within the
        // 50 ms. In the modal case the timer runs inside exec's event loop.
        QTimer::singleShot(50, window, [window] { window->Prepare(false); });
    } else {
        window->PagesReady();
    }
    const bool modal = Report.PreviewOptions()->Modal && !frxPreviewModeless;
    if (Report.PreviewOptions()->Maximized && !frxPreviewModeless) window->setWindowState(Qt::WindowMaximized);
    if (modal) {
        window->exec();
        // Deleting the window also resets gLast; the modeless branch leaves this to
        // WA_DeleteOnClose.
        delete window;
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
}

void frxInstallReportHost(QWidget* Parent) {
    gParent = Parent;
    TfrxReportHost& host = frxReportHost();
    // gParent is read at each call, so a later install with another parent takes effect here too.
    host.ShowReport = [](TfrxReport& report, bool clear) { frxShowPreview(gParent, report, true, clear); };
    host.ShowBuiltReport = [](TfrxReport& report) { frxShowPreview(gParent, report, false, false); };
    host.OpenDesigner = [](TfrxReport& report, bool modal) { frxShowDesigner(gParent, report, modal); };
}
