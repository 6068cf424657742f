// qrep-cli print: a template prepared over data files (or a prepared report
// file) printed on one of the system's printers, through the same print run
// as the window's print command.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>

#include "cli/cli_command.h"
#include "cli/report_data.h"
#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/graphics/printer.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/engine/frx_print.h"
#include "report/model/frx_report.h"

namespace {

// The match is exact and in lower case. A missing option and the word default mean the same; other
// text is a usage error.
TfrxPrintMode ModeOf(const std::string& Text) {
    if (Text.empty() || Text == "default") return pmDefault;
    if (Text == "split") return pmSplit;
    if (Text == "join") return pmJoin;
    if (Text == "scale") return pmScale;
    throw ECliUsage("option --mode: default, split, join or scale, not \"" + Text + "\"");
}

int Print(const TCliArgs& args, std::ostream&, std::ostream& err) {
    const std::string input = args.Operand(0);
    // Options are checked before any file is loaded, so a typing mistake is told at once.
    const TfrxPrintMode mode = ModeOf(args.Value("--mode"));
    const int copies = args.IntValue("--copies", 1, 1, 999);
    const bool quiet = args.Has("--quiet");

    // Declared before report, so it is destroyed after it: the report refers to data sets that
    // this component owns.
    TComponent owner;
    // Decides the path below: a prepared file is only read, a template is loaded and built. The
    // case of the extension does not matter.
    const bool prepared = LowerExtension(input) == ".fp3";
    if (prepared && args.Operands().size() > 1) throw ECliUsage("a prepared report file takes no data files");
    // Operand 0 is the report itself. The data sources must exist before the template's data set
    // names are looked up.
    for (size_t i = 1; i < args.Operands().size(); ++i) LoadReportData(owner, args.Operand(i), err, quiet);

    TfrxReport report;
    // Silent while preparing: what goes wrong is taken from Errors and printed below.
    report.EngineOptions()->NewSilentMode = simSilent;
    report.EngineOptions()->UseFileCache = true;
    TfrxPreviewPages& pages = *report.PreviewPages();
    if (prepared) {
        try {
            if (!pages.ReadFromFile(input, true)) ThrowOpenError(input, ENOENT);
        } catch (const EFOpenError&) {
            // A file that cannot be opened keeps its own message; the handler after this one would
            // wrap it as an unreadable report.
            throw;
        } catch (const Exception& e) {
            err << "Cannot read the prepared report file " << input << ": " << e.Message() << "\n";
            return kExitFailure;
        }
    } else {
        // The password has to be in place before the template is loaded.
        report.ReportOptions()->HiddenPassword = Utf8ToAnsi(args.Value("--password"));
        if (!report.LoadFromFile(input, true)) ThrowOpenError(input, ENOENT);
        // Setting an item's own name again repeats the lookup, which can succeed now that the data
        // files are loaded.
        for (auto& item : report.Datasets())
            if (!item->DataSet()) item->SetDataSetName(item->DataSetName());
        // Skipped when loading left errors, so those are printed by the same check that serves the
        // build.
        if (report.Errors().empty()) report.BuildReport();
        if (!report.Errors().empty()) {
            for (const AnsiString& e : report.Errors()) err << AnsiToUtf8(e) << "\n";
            return kExitFailure;
        }
    }
    if (pages.Count() == 0) {
        err << "The report has no pages to print\n";
        return kExitFailure;
    }

    TQtPrinter printer;
    printer.Title = std::filesystem::path(input).filename().string();
    const std::string name = args.Value("--printer");
    if (!name.empty()) {
        const std::vector<std::string> names = printer.Printers();
        // An exact comparison, made before anything is printed, so a misspelt name ends with the
        // list of printers that do exist.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            err << "There is no printer named \"" << name << "\"";
            if (!names.empty()) {
                err << " (printers:";
                for (const std::string& n : names) err << " " << n;
                err << ")";
            }
            err << "\n";
            return kExitFailure;
        }
    }
    TfrxPrintOptions& o = *report.PrintOptions();
    o.ShowDialog = false;
    o.Printer = Utf8ToAnsi(name);
    o.Copies = copies;
    o.PageNumbers = Utf8ToAnsi(args.Value("--pages"));
    o.PrintMode = mode;
    // The messages of the print run go to standard error.
    report.EngineOptions()->NewSilentMode = simMessageBoxes;
    report.OnShowMessage = [&err](const AnsiString& Text) { err << AnsiToUtf8(Text) << "\n"; };
    // Progress is for a person watching: it is left out with --quiet, when err is some other
    // stream, and when standard error is redirected.
    if (!quiet && &err == &std::cerr && isatty(STDERR_FILENO))
        report.OnProgress = [&err](const AnsiString& Text) { err << AnsiToUtf8(Text) << "\n"; };
    return frxPrintPreparedPages(pages, printer) ? kExitOk : kExitFailure;
}

}  // namespace

void AddPrintCommands(std::vector<TCliCommand>& commands) {
    // One operand is required; the largest size_t as upper bound leaves the number of data files
    // open.
    commands.push_back(
        {"print", "TEMPLATE.fr3|FILE.fp3 [DATA.bin ...]", 1, static_cast<size_t>(-1),
         {{"--printer", "", "NAME", "the printer (default: the system's default printer)"},
          {"--copies", "", "N", "number of copies, 1 to 999 (default 1)"},
          {"--pages", "", "LIST", "the pages to print, such as 1-3,7 or 3- (default all)"},
          {"--mode", "", "MODE", "default (a page a sheet), split, join or scale"},
          {"--password", "", "P", "the template's password"},
          {"--quiet", "", "", "no progress and no warnings on standard error"}},
         "Prepares the template over the data files, each loaded as the workbench loads it\n"
         "(data source Dset_<base name>), or reads a prepared report file, and prints its\n"
         "pages on the printer. Errors go to standard error, with exit status 1.\n",
         Print});
}
