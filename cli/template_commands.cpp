// qrep-cli template ...
#include <cmath>

#include "cli/commands.h"
#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Loads without message boxes; false (and the errors printed) when the
// file gave any.
bool Load(TfrxReport& report, const std::string& path, std::ostream& out, const std::string& password = "") {
    report.EngineOptions()->NewSilentMode = simSilent;
    report.ReportOptions()->HiddenPassword = Utf8ToAnsi(password);
    if (!report.LoadFromFile(path, true)) {
        out << "Cannot open file " << path << "\n";
        return false;
    }
    // As a report made here would have it, so that saving shows no trace.
    report.EngineOptions()->NewSilentMode = simMessageBoxes;
    if (report.Errors().empty()) return true;
    for (const AnsiString& e : report.Errors()) out << AnsiToUtf8(e) << "\n";
    return false;
}

// The --password option of every template command, taken out of the list.
std::string TakePassword(std::vector<std::string>& args) {
    std::string password;
    for (size_t i = 2; i + 1 < args.size(); ++i)
        if (args[i] == "--password") {
            password = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    return password;
}

int Check(std::vector<std::string> args, std::ostream& out, std::ostream& err, const char* usage) {
    const std::string password = TakePassword(args);
    if (args.size() != 3) { err << usage; return 2; }
    TfrxReport report;
    if (!Load(report, args[2], out, password)) return 1;
    int pages = 0, bands = 0, objects = 0;
    for (TfrxComponent* c : report.AllObjects()) {
        if (dynamic_cast<TfrxPage*>(c)) ++pages;
        else if (dynamic_cast<TfrxBand*>(c)) ++bands;
        else ++objects;
    }
    out << "OK\n" << "pages: " << pages << ", bands: " << bands << ", objects: " << objects << "\n";
    return 0;
}

int FormatTemplate(std::vector<std::string> args, std::ostream& out, std::ostream& err, const char* usage) {
    const std::string password = TakePassword(args);
    std::string path, output;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" && i + 1 < args.size()) output = args[++i];
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else { err << "unknown argument: " << a << "\n" << usage; return 2; }
    }
    if (path.empty()) { err << usage; return 2; }
    TfrxReport report;
    if (!Load(report, path, err, password)) return 1;
    if (output.empty()) {
        TMemoryStream s;
        report.SaveToStream(s);
        out << s.Data();
    } else {
        report.SaveToFile(output);
    }
    return 0;
}

void PaintTree(TfrxComponent* parent, TCanvas& canvas, Extended scale, Extended ox, Extended oy) {
    for (TfrxComponent* c : parent->Children()) {
        if (!c->Visible()) continue;
        if (auto* v = dynamic_cast<TfrxView*>(c)) v->Paint(canvas, scale, scale, ox, oy);
        if (!c->Children().empty()) PaintTree(c, canvas, scale, ox, oy);
    }
}

int Paint(std::vector<std::string> args, std::ostream&, std::ostream& err, const char* usage) {
    const std::string password = TakePassword(args);
    std::string path, output;
    int pageNo = 1, dpi = 96;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        int32_t n = 0;
        if (a == "-o" && more) output = args[++i];
        else if (a == "--page" && more && TryStrToInt(args[i + 1], n) && n >= 1) pageNo = n, ++i;
        else if (a == "--dpi" && more && TryStrToInt(args[i + 1], n) && n >= 10 && n <= 1200) dpi = n, ++i;
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else { err << "unknown argument: " << a << "\n" << usage; return 2; }
    }
    if (path.empty() || output.empty()) { err << usage; return 2; }
    TfrxReport report;
    if (!Load(report, path, err, password)) return 1;
    std::vector<TfrxReportPage*> pages;
    for (TfrxPage* p : report.Pages())
        if (auto* rp = dynamic_cast<TfrxReportPage*>(p)) pages.push_back(rp);
    if (pageNo > static_cast<int>(pages.size())) {
        err << "the template has " << pages.size() << " report page(s)\n";
        return 1;
    }
    TfrxReportPage* page = pages[static_cast<size_t>(pageNo - 1)];
    const Extended scale = dpi / 96.0L;
    const int w = static_cast<int>(std::lround(static_cast<double>(page->Width() * scale)));
    const int h = static_cast<int>(std::lround(static_cast<double>(page->Height() * scale)));
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 200'000'000) {
        err << "the page is too large to paint at " << dpi << " dpi\n";
        return 1;
    }
    TBitmap bitmap(w, h);
    TCanvas& canvas = bitmap.Canvas();
    page->PaintPage(canvas, scale, scale, 0, 0);
    const Extended ox = scale * page->LeftMargin * frMM, oy = scale * page->TopMargin * frMM;
    PaintTree(page, canvas, scale, ox, oy);
    bitmap.SaveToFile(output);
    return 0;
}

}  // namespace

int RunTemplateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const char* usage) {
    if (args.size() >= 2 && args[1] == "check") return Check(args, out, err, usage);
    if (args.size() >= 2 && args[1] == "format") return FormatTemplate(args, out, err, usage);
    if (args.size() >= 2 && args[1] == "paint") return Paint(args, out, err, usage);
    err << usage;
    return 2;
}
