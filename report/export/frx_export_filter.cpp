/*
 * Drives an export filter over the selected prepared pages. frxExportPages stamps the filter, runs
 * its dialog, turns the page text into a sorted selection and starts a TfrxExportRun, which takes
 * each page through StartPage, its body and FinishPage. A stop is noticed through the report's
 * Terminated flag and travels as an EExportTerminated exception, so the open page and the filter
 * are still finished on the way out. Other failures mark the filter as failed before Finish, then
 * reach frxExportPages, which shows them through the report.
 */
#include "report/export/frx_export_filter.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/number_format.h"
#include "report/engine/frx_page_selection.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_memo_text.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "report/storage/res_strings.h"

// Empty defaults let a filter override only the calls it uses; one that draws whole pages can do
// with DrawsPages and DrawPage.
void TfrxCustomExportFilter::StartPage(TfrxReportPage*, int) {}
void TfrxCustomExportFilter::ExportObject(TfrxComponent*) {}
void TfrxCustomExportFilter::FinishPage(TfrxReportPage*, int) {}
void TfrxCustomExportFilter::DrawPage(TfrxPreviewPages&, int) {}

// Lives for one run and holds references, so pages, filter and hooks must outlast it. R may be
// null, which leaves the run without progress events and without a way to stop. As the filter's
// friend it also sets the filter's private run state.
class TfrxExportRun {
public:
    TfrxExportRun(TfrxPreviewPages& Pages, TfrxCustomExportFilter& Filter, const TfrxExportHooks& Hooks)
        : P(Pages), F(Filter), H(Hooks), R(Pages.Report()) {}

    // Called twice per export: before the dialog, so that Report() already answers there, and
    // again with the final selection. Both calls clear the failure mark of an earlier run.
    static void SetUp(TfrxCustomExportFilter& F, TfrxReport* R, std::vector<int> Selection) {
        F.FReport = R;
        F.FSelection = std::move(Selection);
        F.FFailed = false;
    }
    static void SetFailed(TfrxCustomExportFilter& F) { F.FFailed = true; }

    void Run() {
        if (F.OnBeginExport) F.OnBeginExport(&F);
        // A refusal returns before End, so neither Finish nor the start and end hooks are called.
        if (!F.Start()) return;
        if (H.OnLongOperationStart) H.OnLongOperationStart();
        if (F.ShowProgress && R && R->OnProgressStart) R->OnProgressStart();
        try {
            for (int index : F.Selection()) {
                ExportPage(index);
                if (H.ProcessMessages) H.ProcessMessages();
            }
        } catch (const EExportTerminated&) {
            // A stop leaves Failed() false when Finish runs.
            End();
            return;
        } catch (...) {
            // Must come before End, because Finish reads Failed() to decide what to do with its
            // output.
            SetFailed(F);
            try {
                End();
            } catch (...) {
                // The first failure is the one to tell.
            }
            throw;
        }
        End();
    }

private:
    void End() {
        if (H.OnLongOperationEnd) H.OnLongOperationEnd();
        if (F.ShowProgress && R && R->OnProgressStop) R->OnProgressStop();
        F.Finish();
    }

    void CheckStop() {
        // Throwing leaves the nested object loops at once, while ExportPage still closes the
        // current page.
        if (R && R->Terminated) throw EExportTerminated("Export stopped");
    }

    void ExportPage(int Index) {
        TfrxReportPage* page = P.PageAt(Index);
        if (!page) return;
        if (F.ShowProgress && R && R->OnProgress) R->OnProgress("Exporting page " + IntToStr(Index + 1));
        F.StartPage(page, Index);
        // Once StartPage has returned, a page body that fails or is stopped still gets its
        // FinishPage and release before the exception goes on.
        try {
            PageBody(page, Index);
        } catch (...) {
            try {
                F.FinishPage(page, Index);
            } catch (...) {
                // The first failure is the one to tell.
            }
            Release(page);
            throw;
        }
        F.FinishPage(page, Index);
        Release(page);
    }

    // A preview keeps the page in its cache; an export on its own drops it,
    // so that no page changed by the export (filled macros, widths) is
    // drawn later.
    void Release(TfrxReportPage* Page) {
        if (H.HasPreview) {
            // Takes back the margin offset PageBody gave the page, since the preview goes on using
            // the same page object.
            Page->SetLeft(0);
            Page->SetTop(0);
        } else {
            P.ClearPageCache();
        }
    }

    void PageBody(TfrxReportPage* page, int Index) {
        if (F.DrawsPages()) {
            F.DrawPage(P, Index);
            // This path never reaches ExportObject, so it needs its own check for a stop.
            CheckStop();
            return;
        }
        // Odd indices are the second, fourth and later even pages. With margins left 20 and right
        // 10, index 0 starts at 20 * fr01cm and index 1 at 10 * fr01cm.
        const bool mirror = page->MirrorMargins && Index % 2 == 1;
        page->SetLeft((mirror ? page->RightMargin : page->LeftMargin) * fr01cm);
        page->SetTop(page->TopMargin * fr01cm);
        {
            // A temporary picture stands for the page's colour, frame and back picture, and covers
            // the area inside the margins. It is gone after this block, so a filter must not keep
            // the pointer.
            TfrxPictureView bg;
            bg.SetName("_pagebackground");
            bg.Color = page->Color();
            bg.Frame()->Assign(*page->Frame());
            bg.Picture()->Assign(*page->BackPicture());
            bg.Stretched = true;
            bg.KeepAspectRatio = false;
            bg.SetBounds(page->Left(), page->Top(),
                         page->Width() - (page->LeftMargin + page->RightMargin) * fr01cm,
                         page->Height() - (page->TopMargin + page->BottomMargin) * fr01cm);
            ExportObject(&bg);
        }
        const int last = P.Count() - 1;
        for (TfrxComponent* c : page->Children()) {
            if (F.SuppressPageHeadersFooters) {
                // First and last are counted over the whole report, not the selection: exporting
                // pages 2-3 of 5 sends neither headers nor footers. Skipping the band skips its
                // objects too.
                if (dynamic_cast<TfrxPageHeader*>(c) && Index != 0) continue;
                if (dynamic_cast<TfrxPageFooter*>(c) && Index != last) continue;
            }
            ExportObject(c);
            // Only the direct children of a band are sent; objects nested deeper are left to the
            // filter.
            if (dynamic_cast<TfrxBand*>(c))
                for (TfrxComponent* o : c->Children()) ExportObject(o);
        }
    }

    void ExportObject(TfrxComponent* Obj) {
        // The parent must be a data band, so under DataOnly the bands themselves and objects lying
        // straight on the page are dropped as well.
        if (F.DataOnly && !dynamic_cast<TfrxDataBand*>(Obj->Parent())) return;
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(Obj)) PrepareMemo(*m);
        F.ExportObject(Obj);
        CheckStop();
    }

    // As a memo is drawn: highlight font, the macros filled in for copy 1,
    // the width its text needs.
    void PrepareMemo(TfrxCustomMemoView& M) {
        // The font and the filled-in text are settled first, because the width worked out at the
        // end depends on both.
        if (M.HighlightActive()) M.Font()->Assign(M.Highlight()->Font);
        const WideString text = M.Text();
        if (text.find(u'[') != WideString::npos) {
            // The name of copy 1 comes from the global variables, as when drawn.
            WideString copyName;
            {
                // The lock covers just the lookup and is released before the macros are applied.
                // Without a value the copy name stays empty.
                std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
                const Variant v = frxGlobalVariables().Get("CopyName1");
                if (!v.IsEmptyOrNull()) copyName = v.AsWideString();
            }
            const WideString filled = frxApplyPageMacros(text, P.Count(), copyName);
            if (filled != text) M.SetText(filled);
        }
        if (M.AutoWidth) {
            // The edge the alignment names stays where it was.
            const Extended old = M.Width(), w = M.CalcWidth();
            // With left 100, old width 80 and new width 50, right alignment moves left to 130
            // (right edge stays 180) and centring to 115 (centre stays 140). Other alignments keep
            // the left edge.
            if (M.HAlign == haRight) M.SetLeft(M.Left() + old - w);
            else if (M.HAlign == haCenter) M.SetLeft(M.Left() + (old - w) / 2);
            M.SetWidth(w);
        }
    }

    TfrxPreviewPages& P;
    TfrxCustomExportFilter& F;
    const TfrxExportHooks& H;
    TfrxReport* R;
};

bool frxExportPages(TfrxPreviewPages& Pages, TfrxCustomExportFilter* Filter, const TfrxExportHooks& Hooks) {
    Pages.CopyNo = 0;
    if (!Filter) return false;
    TfrxReport* R = Pages.Report();
    {
        // Local time, as the operator's clock shows it.
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t secs = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&secs, &local);
        const double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count()) +
                          static_cast<double>(local.tm_gmtoff) * 1000.0;
        // A TDateTime counts days from 30 December 1899, and 25569 is 1 January 1970. Noon of that
        // day in a zone without offset is 43200000 ms, giving 25569.5.
        Filter->CreationTime = ms / 86400000.0 + 25569.0;
    }
    TfrxExportRun::SetUp(*Filter, R, {});
    if (Filter->ShowDialog && !Filter->ShowModal()) return false;
    // Done after the dialog, which may set CurPage; it replaces any page text with the 1-based
    // current page.
    if (Filter->CurPage) Filter->PageNumbers = Hooks.HasPreview ? std::to_string(Hooks.PreviewPage + 1) : "1";
    // Clears a stop left from earlier, which would otherwise end this run at its first check.
    if (R) R->Terminated = false;
    const int count = Pages.Count();
    try {
        std::vector<int> numbers = frxParsePageNumbers(Filter->PageNumbers, count);
        const bool all = numbers.empty() && Filter->PageNumbers.find_first_not_of(' ') == std::string::npos;
        // One flag per page gives page order without repeats: "5,2,2" in a report of 6 pages
        // selects indices 1 and 4. Numbers outside the report are passed over, where
        // TfrxCustomExport::SelectedPages raises an error.
        std::vector<bool> in(static_cast<size_t>(count), all);
        for (int n : numbers)
            if (n >= 1 && n <= count) in[static_cast<size_t>(n - 1)] = true;
        std::vector<int> selection;
        for (int i = 0; i < count; ++i)
            if (in[static_cast<size_t>(i)]) selection.push_back(i);
        TfrxExportRun::SetUp(*Filter, R, std::move(selection));
        TfrxExportRun(Pages, *Filter, Hooks).Run();
    } catch (const Exception& e) {
        // Without a report there is nowhere to show the message, so the caller gets the exception.
        if (!R) throw;
        R->ClearErrors();
        R->AddError(Utf8ToAnsi(e.Message()));
        R->ShowErrors();
        return false;
    }
    return true;
}
