// Prepared pages as one PDF file: each page drawn on Qt's PDF writer (text
// as text with embedded subset fonts, lines and frames as vectors, each
// picture once), on its own paper size; the outline as bookmarks and the
// objects' URLs as links.
#pragma once

#include <memory>

#include "platform/strings.h"
#include "report/export/frx_export.h"
#include "report/export/frx_export_filter.h"

class TStream;
class TAtomicFileStream;

class TfrxPDFExport : public TfrxCustomExport {
public:
    explicit TfrxPDFExport(TfrxPreviewPages& Pages);
    ~TfrxPDFExport() override;
    // The drawing resolution: positions are whole dots at it.
    int Dpi = 600;
    bool Outline = true;
    bool Links = true;
    AnsiString Title;
    // Written whole or not at all; false, and nothing written, when the
    // report's Terminated stopped it. EfrxExportError, EFCreateError,
    // EWriteError.
    bool Export(const std::string& FileName);
    bool Export(TStream& Out);

    // The steps of Export, one page at a time, for the export filter: the
    // pages List will hold (for links between them), each page, then the
    // file into Out; DropFile forgets a file begun.
    void BeginFile(TStream& Out, const std::vector<int>& List);
    void AddPage(int Index);
    void EndFile();
    void DropFile();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The PDF export as an export filter: FileName is written whole when the
// run finishes, or not at all (an error, a stop).
class TfrxPDFExportFilter : public TfrxCustomExportFilter {
public:
    explicit TfrxPDFExportFilter(TfrxPreviewPages& Pages);
    ~TfrxPDFExportFilter() override;
    // Its options (Dpi, Outline, Links, Title).
    TfrxPDFExport Export;

    bool Start() override;
    bool DrawsPages() const override { return true; }
    void DrawPage(TfrxPreviewPages& Pages, int Index) override;
    void Finish() override;

private:
    std::unique_ptr<TAtomicFileStream> FFile;
};
