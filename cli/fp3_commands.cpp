// qrep-cli fp3 info | draw: prepared report files.
#include <cmath>

#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/graphics/canvas.h"
#include "platform/number_format.h"
#include "report/engine/frx_page_selection.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"

namespace {

void Read(TfrxPreviewPages& pages, const std::string& path) {
    // A false result is turned into the error for a missing file, so callers go on only with pages
    // that were read.
    if (!pages.ReadFromFile(path, true)) ThrowOpenError(path, ENOENT);
}

// Millimetres with at most two decimals, trailing zeros dropped.
std::string MM(Extended v) {
    char buf[32];
    // With two decimals forced there is a point to stop at, so the zeros of the whole part
    // survive: 210.00 shrinks to 210. and then 210, and 215.90 to 215.9.
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Walks the outline depth first. The outline has one current item whose children are numbered from
// 0, so each LevelDown needs its LevelUp before the next entry of this level is read. The caller
// must go to the root first.
void PrintOutline(TfrxOutline& outline, std::ostream& out, int depth) {
    for (int i = 0; i < outline.Count(); ++i) {
        AnsiString text;
        int page = 0, top = 0;
        outline.GetItem(i, text, page, top);
        // Depth 0 is indented by two spaces, depth 1 by four. Pages are stored from 0 and printed
        // from 1.
        out << std::string(static_cast<size_t>(2 * depth + 2), ' ') << AnsiToUtf8(text) << " (page " << page + 1
            << ", top " << top << ")\n";
        TfrxXMLItem* saved = outline.CurItem();
        outline.LevelDown(i);
        // Files come from outside: a nesting that deep is cut, not followed.
        if (depth < 64) PrintOutline(outline, out, depth + 1);
        outline.LevelUp();
        if (outline.CurItem() != saved) outline.LevelRoot();
    }
}

int Info(const TCliArgs& args, std::ostream& out, std::ostream&) {
    TfrxReport report;
    TfrxPreviewPages pages(&report);
    Read(pages, args.Operand(0));
    out << "pages: " << pages.Count() << "\n";
    for (int i = 0; i < pages.Count(); ++i) {
        Extended w = 0, h = 0;
        if (pages.PaperSizeMM(i, w, h)) out << "page " << i + 1 << ": " << MM(w) << " x " << MM(h) << " mm\n";
        else out << "page " << i + 1 << ": unknown size\n";
    }
    out << "outline:\n";
    pages.Outline()->LevelRoot();
    PrintOutline(*pages.Outline(), out, 0);
    return kExitOk;
}

// OUT.png becomes OUT-N.png.
std::string PageFileName(const std::string& output, int page) {
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    // The dot must lie inside the last path part and not right after its slash: out.d/page has no
    // extension and gives out.d/page-1.png, while out/a.jpg gives out/a-1.jpg.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? output.substr(0, dot) : output;
    return stem + "-" + std::to_string(page) + (hasExt ? output.substr(dot) : std::string(".png"));
}

int Draw(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    const int dpi = args.IntValue("--dpi", 96, 10, 1200);
    const std::string path = args.Operand(0), output = args.Value("--output");
    if (output == "-") throw ECliUsage("the pictures cannot go to standard output");
    TfrxReport report;
    TfrxPreviewPages pages(&report);
    Read(pages, path);
    std::vector<int> list;
    try {
        // A malformed list is a mistake on the command line, so the conversion error is passed on
        // as a usage error naming the option.
        list = frxParsePageNumbers(args.Value("--pages"), pages.Count());
    } catch (const EConvertError& e) {
        throw ECliUsage("option --pages: " + e.Message());
    }
    if (list.empty())
        for (int i = 1; i <= pages.Count(); ++i) list.push_back(i);
    // Page sizes are in pixels at 96 dpi: at 300 dpi the scale is 3.125, and a page of 794 by 1123
    // becomes 2481 by 3509.
    const Extended scale = dpi / 96.0L;
    int status = kExitOk;
    // A page that is missing or too large is reported and skipped; the others are still drawn, and
    // the exit status remembers the failure.
    for (int n : list) {
        if (n < 1 || n > pages.Count()) {
            err << "the report has no page " << n << "\n";
            status = kExitFailure;
            continue;
        }
        const auto [pw, ph] = pages.PageSize(n - 1);
        const int w = static_cast<int>(std::lround(static_cast<double>(pw * scale)));
        const int h = static_cast<int>(std::lround(static_cast<double>(ph * scale)));
        // Multiplied in 64 bits, because 50000 by 50000 is already past the range of a 32-bit int,
        // and tested before the bitmap takes its memory.
        if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 200'000'000) {
            err << "page " << n << " is too large to draw at " << dpi << " dpi\n";
            status = kExitFailure;
            continue;
        }
        const std::string name = PageFileName(output, n);
        // The name with the page number is the one compared with the input, since that is the file
        // written.
        CheckNotInput(name, {path});
        TBitmap bitmap(w, h);
        pages.DrawPageTo(n - 1, bitmap.Canvas(), scale, scale, 0, 0);
        bitmap.SaveToFile(name);
        out << name << "\n";
    }
    return status;
}

}  // namespace

void AddFp3Commands(std::vector<TCliCommand>& commands) {
    commands.push_back({"fp3 info", "FILE.fp3", 1, 1, {},
                        "Reads a prepared report file and prints its page count, each page's paper\n"
                        "size in millimetres and the outline as an indented list.\n",
                        Info});
    TCliOption png = OutputOption("the pictures' name: OUT-1.png, OUT-2.png, ... (PNG, JPEG or BMP by the extension)");
    // Draw has no default name to fall back on.
    png.Required = true;
    commands.push_back({"fp3 draw", "FILE.fp3", 1, 1,
                        {png, {"--pages", "", "LIST", "the pages to draw, such as 1-3,7 (default all)"},
                         {"--dpi", "", "D", "resolution, 10 to 1200 (default 96)"}},
                        "Draws pages of a prepared report file, one picture per page, and prints the\n"
                        "name of each picture written.\n",
                        Draw});
}
