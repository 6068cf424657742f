// qrep-cli template check | format | paint: report templates.
#include <cmath>

#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Loads without message boxes; false (and the errors printed) when the
// file gave any.
bool Load(TfrxReport& report, const std::string& path, std::ostream& err, const std::string& password) {
    // Must be set before loading, so that problems are gathered in Errors() and printed below
    // instead of shown in message boxes.
    report.EngineOptions()->NewSilentMode = simSilent;
    report.ReportOptions()->HiddenPassword = Utf8ToAnsi(password);
    if (!report.LoadFromFile(path, true)) {
        err << "Cannot open file " << path << "\n";
        return false;
    }
    // As a report made here would have it, so that saving shows no trace.
    report.EngineOptions()->NewSilentMode = simMessageBoxes;
    // LoadFromFile can succeed and still leave errors behind, so both are tested before a report
    // counts as loaded.
    if (report.Errors().empty()) return true;
    for (const AnsiString& e : report.Errors()) err << AnsiToUtf8(e) << "\n";
    return false;
}

int Check(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    TfrxReport report;
    if (!Load(report, args.Operand(0), err, args.Value("--password"))) return kExitFailure;
    int pages = 0, bands = 0, objects = 0;
    // Pages of any kind are counted here, while Paint numbers only TfrxReportPage, so this count
    // can be higher than the last page Paint accepts.
    for (TfrxComponent* c : report.AllObjects()) {
        if (dynamic_cast<TfrxPage*>(c)) ++pages;
        else if (dynamic_cast<TfrxBand*>(c)) ++bands;
        else ++objects;
    }
    out << "OK\n" << "pages: " << pages << ", bands: " << bands << ", objects: " << objects << "\n";
    return kExitOk;
}

int FormatTemplate(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    TfrxReport report;
    if (!Load(report, args.Operand(0), err, args.Value("--password"))) return kExitFailure;
    // The template is wholly read, so formatting a file in place is safe.
    TCliOutput output(args.Value("--output"), out, {});
    report.SaveToStream(output.Stream());
    // Reached only if saving did not throw, so a half-written template is never committed.
    output.Commit();
    return kExitOk;
}

// Draws depth first, each parent before its children, so children land on top. The offsets go down
// unchanged: only the page margins are in them, and no parent's position is added. An invisible
// component hides its whole subtree, while one that is not a TfrxView draws nothing itself but
// still has its children visited.
void PaintTree(TfrxComponent* parent, TCanvas& canvas, Extended scale, Extended ox, Extended oy) {
    for (TfrxComponent* c : parent->Children()) {
        if (!c->Visible()) continue;
        if (auto* v = dynamic_cast<TfrxView*>(c)) v->Paint(canvas, scale, scale, ox, oy);
        if (!c->Children().empty()) PaintTree(c, canvas, scale, ox, oy);
    }
}

int Paint(const TCliArgs& args, std::ostream&, std::ostream& err) {
    // The lower bound of 1 keeps the index pageNo - 1 below from going negative; the upper end is
    // checked against the real page count after loading.
    const int pageNo = args.IntValue("--page", 1, 1, 100000);
    const int dpi = args.IntValue("--dpi", 96, 10, 1200);
    const std::string path = args.Operand(0), output = args.Value("--output");
    // The picture's format follows from the file extension, which "-" does not have.
    if (output == "-") throw ECliUsage("the picture cannot go to standard output");
    TfrxReport report;
    if (!Load(report, path, err, args.Value("--password"))) return kExitFailure;
    std::vector<TfrxReportPage*> pages;
    // Other kinds of page are skipped, so --page counts report pages alone: if the first page is
    // of another kind, page 1 is the second one in the report.
    for (TfrxPage* p : report.Pages())
        if (auto* rp = dynamic_cast<TfrxReportPage*>(p)) pages.push_back(rp);
    if (pageNo > static_cast<int>(pages.size())) {
        err << "the template has " << pages.size() << " report page(s)\n";
        return kExitFailure;
    }
    TfrxReportPage* page = pages[static_cast<size_t>(pageNo - 1)];
    // Page measures are taken at 96 dpi, so 192 dpi gives a scale of 2. A width of 793.7 at 144
    // dpi becomes 1190.55 and rounds to 1191 pixels.
    const Extended scale = dpi / 96.0L;
    const int w = static_cast<int>(std::lround(static_cast<double>(page->Width() * scale)));
    const int h = static_cast<int>(std::lround(static_cast<double>(page->Height() * scale)));
    // The product is taken in 64 bits because two int sides can overflow: 60000 by 60000 is 3.6
    // billion. A bitmap of 14000 by 14000 passes, one of 15000 by 15000 is refused before it is
    // allocated.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 200'000'000) {
        err << "the page is too large to paint at " << dpi << " dpi\n";
        return kExitFailure;
    }
    TBitmap bitmap(w, h);
    TCanvas& canvas = bitmap.Canvas();
    // The page itself is painted from the bitmap's corner and comes first, as its objects must lie
    // over it; they are then shifted by the left and top margins, turned from millimetres into
    // scaled pixels.
    page->PaintPage(canvas, scale, scale, 0, 0);
    const Extended ox = scale * page->LeftMargin * frMM, oy = scale * page->TopMargin * frMM;
    PaintTree(page, canvas, scale, ox, oy);
    // Has to stand before the save, since writing the picture over the template would destroy it.
    CheckNotInput(output, {path});
    bitmap.SaveToFile(output);
    return kExitOk;
}

}  // namespace

void AddTemplateCommands(std::vector<TCliCommand>& commands) {
    // Shared by all three commands, as each of them loads its file through Load.
    const TCliOption password{"--password", "", "P", "the template's password, where it has one"};
    commands.push_back({"template check", "FILE", 1, 1, {password},
                        "Loads FILE as a report and prints OK with the counts of its pages, bands and\n"
                        "objects, or the report's errors on standard error with exit status 1.\n",
                        Check});
    commands.push_back({"template format", "FILE", 1, 1,
                        {OutputOption("write to OUT (\"-\": standard output); OUT may be FILE"), password},
                        "Loads FILE as a report and saves it again, as the program writes templates.\n",
                        FormatTemplate});
    TCliOption png = OutputOption("the picture to write (PNG, JPEG or BMP by its extension)");
    // Unlike format, which can fall back to standard output, paint has nowhere else to write.
    png.Required = true;
    // The defaults and the range in these help texts repeat the IntValue arguments in Paint, so
    // change both together.
    commands.push_back({"template paint", "FILE", 1, 1,
                        {png, {"--page", "", "N", "the report page to draw (default 1)"},
                         {"--dpi", "", "D", "resolution, 10 to 1200 (default 96)"}, password},
                        "Draws one design page of FILE as the designer lays it out: its bands at their\n"
                        "positions with their objects.\n",
                        Paint});
}
