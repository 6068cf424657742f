// Exports of prepared pages: the part every export shares (which pages,
// progress, stopping). Pages are built, drawn and dropped one at a time, so
// that an export of a long report never holds its page objects at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/exception.h"

class TfrxPreviewPages;

// An export that cannot run: a page selection naming no page of the report,
// a page too large to draw.
QREP_EXCEPTION(EfrxExportError, Exception)

class TfrxCustomExport {
public:
    explicit TfrxCustomExport(TfrxPreviewPages& Pages) : FPages(Pages) {}
    virtual ~TfrxCustomExport() = default;
    TfrxCustomExport(const TfrxCustomExport&) = delete;
    TfrxCustomExport& operator=(const TfrxCustomExport&) = delete;

    TfrxPreviewPages& Pages() const { return FPages; }
    // The pages to write, as a page selection text ("1-3,7", "3-"); empty:
    // every page.
    std::string PageNumbers;
    // Told after each page is written: its 1-based number, how many pages
    // are done and how many there are to do.
    std::function<void(int PageNo, int Done, int Total)> OnProgress;

    // The 0-based indices PageNumbers selects, in its order. EfrxExportError
    // for a malformed text or a page the report does not have.
    std::vector<int> SelectedPages() const;
    // Set by the report's Terminated (the cancel button, a time limit):
    // true when the export stopped early. Nothing is written then.
    bool Cancelled() const { return FCancelled; }

protected:
    // Between pages: false when the export is to stop.
    bool Continue();
    void Progress(int Index, int Done, int Total);
    TfrxPreviewPages& FPages;
    bool FCancelled = false;
};

// OUT.png becomes OUT-N.png; a name without extension gets ".png".
std::string frxPageFileName(const std::string& FileName, int PageNo);
