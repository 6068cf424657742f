// Prepared pages as pictures, one file a page (OUT-1.png, OUT-2.png, ...).
#pragma once

#include "report/export/frx_export.h"

class TfrxImageExport : public TfrxCustomExport {
public:
    using TfrxCustomExport::TfrxCustomExport;
    int Dpi = 96;
    // PNG, or JPEG or BMP by FileName's extension. Each file is written
    // whole or not at all; returns the names written, in page order.
    std::vector<std::string> Export(const std::string& FileName);
};
