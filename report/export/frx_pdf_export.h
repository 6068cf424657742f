// Prepared pages as one PDF file: each page drawn on Qt's PDF writer (text
// as text with embedded subset fonts, lines and frames as vectors, each
// picture once), on its own paper size; the outline as bookmarks and the
// objects' URLs as links.
#pragma once

#include "platform/strings.h"
#include "report/export/frx_export.h"

class TStream;

class TfrxPDFExport : public TfrxCustomExport {
public:
    using TfrxCustomExport::TfrxCustomExport;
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
};
