/*
 * Turns a page selection text into 0-based page indices, tells an export between pages whether to
 * stop, and builds the file name for a page written on its own.
 */
#include "report/export/frx_export.h"

#include "platform/number_format.h"
#include "report/engine/frx_page_selection.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"

std::vector<int> TfrxCustomExport::SelectedPages() const {
    const int count = FPages.Count();
    std::vector<int> numbers;
    try {
        numbers = frxParsePageNumbers(PageNumbers, count);
    } catch (const EConvertError& e) {
        throw EfrxExportError("Invalid page selection \"" + PageNumbers + "\": " + e.Message());
    }
    std::vector<int> pages;
    // No numbers means every page only when the text is empty or all spaces; any other text
    // without numbers ends in the error below. Listed numbers keep their order and repeats: 3 then
    // 1 gives indices 2, 0.
    if (numbers.empty() && PageNumbers.find_first_not_of(' ') == std::string::npos) {
        for (int i = 0; i < count; ++i) pages.push_back(i);
        return pages;
    }
    for (int n : numbers) {
        if (n < 1 || n > count)
            throw EfrxExportError("The report has no page " + IntToStr(n) + " (it has " + IntToStr(count) + ")");
        pages.push_back(n - 1);
    }
    if (pages.empty()) throw EfrxExportError("The page selection \"" + PageNumbers + "\" names no page");
    return pages;
}

bool TfrxCustomExport::Continue() {
    TfrxReport* report = FPages.Report();
    // FCancelled is never reset here, so clearing Terminated later does not resume the export.
    if (report && report->Terminated) FCancelled = true;
    return !FCancelled;
}

void TfrxCustomExport::Progress(int Index, int Done, int Total) {
    if (OnProgress) OnProgress(Index + 1, Done, Total);
}

std::string frxPageFileName(const std::string& FileName, int PageNo) {
    const size_t slash = FileName.rfind('/');
    const size_t dot = FileName.rfind('.');
    // A dot counts only inside the last path part and not as its first character after a slash:
    // "v1.2/out" for page 3 gives "v1.2/out-3.png".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? FileName.substr(0, dot) : FileName;
    return stem + "-" + std::to_string(PageNo) + (hasExt ? FileName.substr(dot) : std::string(".png"));
}
