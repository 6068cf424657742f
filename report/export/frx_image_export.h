// Prepared pages as pictures, one file a page (OUT-1.png, OUT-2.png, ...).
#pragma once

#include "report/export/frx_export.h"
#include "report/export/frx_export_filter.h"

class TfrxImageExport : public TfrxCustomExport {
public:
    using TfrxCustomExport::TfrxCustomExport;
    int Dpi = 96;
    // PNG, or JPEG or BMP by FileName's extension. Each file is written
    // whole or not at all; returns the names written, in page order.
    std::vector<std::string> Export(const std::string& FileName);
};

// The picture export as an export filter: OUT-N.png for page N, each file
// whole or not at all.
class TfrxImageExportFilter : public TfrxCustomExportFilter {
public:
    int Dpi = 96;
    std::vector<std::string> Written;
    bool Start() override {
        Written.clear();
        return true;
    }
    bool DrawsPages() const override { return true; }
    void DrawPage(TfrxPreviewPages& Pages, int Index) override;
};

// Page Index drawn at Dpi into frxPageFileName(FileName, Index + 1); the
// name written. EfrxExportError for a page too large, EFCreateError.
std::string frxWritePagePicture(TfrxPreviewPages& Pages, int Index, int Dpi, const std::string& FileName);
