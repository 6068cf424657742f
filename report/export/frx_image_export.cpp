/*
 * Draws prepared pages into bitmaps and saves one picture file for each. The export class loops
 * over its selected pages, while the filter is handed pages one at a time; both go through the
 * same function and keep the file names it returns.
 */
#include "report/export/frx_image_export.h"

#include <cmath>

#include "platform/graphics/canvas.h"
#include "platform/number_format.h"
#include "report/engine/frx_preview_pages.h"

std::string frxWritePagePicture(TfrxPreviewPages& Pages, int Index, int Dpi, const std::string& FileName) {
    // Page sizes are in units of 1/96 inch, so 300 dpi gives a scale of 3.125 and a page 800 units
    // wide becomes 2500 dots.
    const Extended scale = Dpi / 96.0L;
    const auto [pw, ph] = Pages.PageSize(Index);
    const double w = std::round(static_cast<double>(pw * scale)), h = std::round(static_cast<double>(ph * scale));
    // Beyond this a page is no longer a picture anyone can open.
    if (w < 1 || h < 1 || w * h > 200e6)
        throw EfrxExportError("Page " + IntToStr(Index + 1) + " is too large to draw at " + IntToStr(Dpi) + " dpi");
    const std::string name = frxPageFileName(FileName, Index + 1);
    TBitmap bitmap(static_cast<int>(w), static_cast<int>(h));
    Pages.DrawPageTo(Index, bitmap.Canvas(), scale, scale, 0, 0);
    bitmap.SaveToFile(name);
    return name;
}

std::vector<std::string> TfrxImageExport::Export(const std::string& FileName) {
    const std::vector<int> list = SelectedPages();
    std::vector<std::string> written;
    for (size_t i = 0; i < list.size(); ++i) {
        // A stop keeps the pictures already saved and returns their names.
        if (!Continue()) break;
        written.push_back(frxWritePagePicture(FPages, list[i], Dpi, FileName));
        Progress(list[i], static_cast<int>(i) + 1, static_cast<int>(list.size()));
    }
    return written;
}

void TfrxImageExportFilter::DrawPage(TfrxPreviewPages& Pages, int Index) {
    Written.push_back(frxWritePagePicture(Pages, Index, Dpi, FileName));
}
