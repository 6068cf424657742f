// Export filters and the export run that hands them the prepared pages one
// at a time: start, then for each selected page start page, the page's
// background and its bands with their objects in order (or the whole page
// drawn, for filters that draw pages), finish page; finish at the end.
//
// The window's export commands create a filter (TfrxPDFExportFilter,
// TfrxImageExportFilter or their own), set FileName and the options, and
// call frxExportPages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/strings.h"

class TfrxComponent;
class TfrxPreviewPages;
class TfrxReport;
class TfrxReportPage;

// A stop asked for while exporting: ends the run, not an error.
QREP_EXCEPTION(EExportTerminated, Exception)

class TfrxCustomExportFilter {
public:
    virtual ~TfrxCustomExportFilter() = default;

    bool ShowDialog = true;
    std::string FileName;
    bool ExportNotPrintable = false;
    bool UseFileCache = false;
    std::string DefaultPath;
    bool ShowProgress = true;
    bool OverwritePrompt = false;
    TDateTime CreationTime = 0;
    // Only the objects inside data bands.
    bool DataOnly = false;
    std::function<void(TfrxCustomExportFilter* Sender)> OnBeginExport;
    // Not stored: the filter's page selection ("1,3-5"; empty: all), the
    // current page only, and page headers only on the first page and page
    // footers only on the last.
    std::string PageNumbers;
    bool CurPage = false;
    bool SuppressPageHeadersFooters = false;

    TfrxReport* Report() const { return FReport; }
    // The page indices this run sends, in page order (set before Start).
    const std::vector<int>& Selection() const { return FSelection; }

    // The options dialog: true when closed with OK (no dialog: true).
    virtual bool ShowModal() { return true; }
    // False: nothing is exported.
    virtual bool Start() { return true; }
    virtual void StartPage(TfrxReportPage* Page, int Index);
    virtual void ExportObject(TfrxComponent* Obj);
    virtual void FinishPage(TfrxReportPage* Page, int Index);
    // Also after an error: a filter that writes a file drops it then
    // (Failed), so nothing is left half-written.
    virtual void Finish() {}
    // Filters that draw whole pages get DrawPage in place of the objects.
    virtual bool DrawsPages() const { return false; }
    virtual void DrawPage(TfrxPreviewPages& Pages, int Index);

protected:
    bool Failed() const { return FFailed; }

private:
    friend class TfrxExportRun;
    TfrxReport* FReport = nullptr;
    std::vector<int> FSelection;
    bool FFailed = false;
};

struct TfrxExportHooks {
    // The preview, when there is one: its current page (0-based), told that
    // a long operation starts and ends.
    bool HasPreview = false;
    int PreviewPage = 0;
    std::function<void()> OnLongOperationStart, OnLongOperationEnd;
    std::function<void()> ProcessMessages;
};

// False when there is no filter, its dialog was cancelled or the export
// failed; the failure's message then replaces the report's errors and is
// shown after "The following error(s) have occured:" as NewSilentMode
// says. A stop (the report's Terminated) ends the run early and gives true.
bool frxExportPages(TfrxPreviewPages& Pages, TfrxCustomExportFilter* Filter, const TfrxExportHooks& Hooks = {});
