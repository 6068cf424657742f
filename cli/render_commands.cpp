// qrep-cli render: a template prepared over data files (or a prepared
// report file), written as a prepared report file, a PDF file or pictures.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/cli_command.h"
#include "cli/report_data.h"
#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/number_format.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/export/frx_image_export.h"
#include "report/export/frx_pdf_export.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_report.h"

namespace {

// Stops the report after a time: sets Terminated from its own thread; the
// scripts, which must not be touched from there, stop themselves on their
// next line.
class TTimeLimit {
public:
    // Puts a line hook on both scripts of the report's evaluator and starts the waiting thread.
    // Zero, negative and NaN limits do neither, so Expired stays false. The hooks and the thread
    // hold references: Report must outlive this object, and its scripts must not run after it.
    TTimeLimit(TfrxReport& Report, double Seconds) : FReport(Report) {
        if (!(Seconds > 0)) return;
        for (TfsScript* s : {Report.Evaluator()->Script(), &Report.Evaluator()->Cache().Script()}) {
            // A handler already set is kept and called after the check, so the limit does not take
            // another listener's place.
            TfsRunLineEvent previous = s->OnRunLine;
            s->OnRunLine = [this, s, previous](TfsScript* Sender, const AnsiString& Unit, const AnsiString& Pos) {
                // Relaxed order is enough: no other data is read on the strength of the flag, and
                // a late sight of it costs one more line.
                if (FExpired.load(std::memory_order_relaxed)) s->Terminate();
                if (previous) previous(Sender, Unit, Pos);
            };
        }
        // Started in the constructor's body, when the mutex, the condition and FDone, declared
        // after FThread, already exist.
        FThread = std::thread([this, Seconds] {
            std::unique_lock lock(FMutex);
            // True means the destructor set FDone in time. The predicate also keeps a spurious
            // wake-up from counting as the end of the time.
            if (FWake.wait_for(lock, std::chrono::duration<double>(Seconds), [this] { return FDone; })) return;
            // Set before Terminated, so that when the report stops for the limit, Expired already
            // tells why.
            FExpired = true;
            // Again and again: preparing starts by clearing the flag.
            do std::atomic_ref<bool>(FReport.Terminated).store(true);
            while (!FWake.wait_for(lock, std::chrono::milliseconds(10), [this] { return FDone; }));
        });
    }
    ~TTimeLimit() {
        if (!FThread.joinable()) return;
        {
            // FDone changes under the mutex, or the thread could miss the notification between
            // testing it and going to sleep. The lock is released before join, since the thread
            // needs it to leave its wait.
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    bool Expired() const { return FExpired; }

private:
    TfrxReport& FReport;
    std::atomic<bool> FExpired{false};
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;
    // Guarded by FMutex; FExpired is atomic because it is read without the lock.
    bool FDone = false;
};

// Works in four steps: settle options and names, load the data files, prepare the template or read
// the prepared pages, and export by the output's extension. Usage errors for the options and the
// operand count are thrown before the slow steps.
int Render(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    const std::string input = args.Operand(0), output = args.Value("--output");
    if (output.empty() || output == "-") throw ECliUsage("the output cannot go to standard output: give -o OUT");
    const std::string kind = LowerExtension(output);
    if (kind != ".fp3" && kind != ".pdf" && kind != ".png")
        throw ECliUsage("the output's extension must be .fp3, .pdf or .png: " + output);
    const int dpi = args.IntValue("--dpi", 96, 10, 1200);
    if (kind == ".fp3" && args.Has("--pages")) throw ECliUsage("option --pages: a prepared report file holds every page");
    const double limit = args.TimeLimit();
    // The limit as typed, for the messages: 2.50 is told as 2.50.
    const std::string limitText = args.Value("--time-limit");
    const bool quiet = args.Has("--quiet");
    const bool progress = !quiet && &err == &std::cerr && isatty(STDERR_FILENO);
    CheckNotInput(output, args.Operands());
    if (kind == ".png")
        for (const std::string& in : args.Operands()) CheckNotInput(frxPageFileName(output, 1), {in});

    // The tables and their data sources: needed only while preparing.
    auto tables = std::make_unique<TComponent>();
    const bool prepared = LowerExtension(input) == ".fp3";
    if (prepared && args.Operands().size() > 1)
        throw ECliUsage("a prepared report file takes no data files");
    for (size_t i = 1; i < args.Operands().size(); ++i) LoadReportData(*tables, args.Operand(i), err, quiet);

    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    // Long reports go to the temporary file once pages pass MaxMemSize, so
    // memory does not grow with the page count.
    report.EngineOptions()->UseFileCache = true;
    TfrxPreviewPages& pages = *report.PreviewPages();
    bool progressShown = false;
    // A progress line has no line feed of its own, so one is written before other text. The flag
    // makes a second call do nothing.
    const auto endProgress = [&] {
        if (progressShown) err << "\n";
        progressShown = false;
    };
    // The time starts here, after the data files are loaded, and runs on through preparing and
    // exporting. Declared after report, the timer is destroyed first, so its thread never writes
    // to a dead report.
    TTimeLimit timer(report, limit);
    if (prepared) {
        if (!pages.ReadFromFile(input, true)) ThrowOpenError(input, ENOENT);
    } else {
        report.ReportOptions()->HiddenPassword = Utf8ToAnsi(args.Value("--password"));
        if (!report.LoadFromFile(input, true)) ThrowOpenError(input, ENOENT);
        if (!report.Errors().empty()) {
            PrintReportErrors(report, err);
            return kExitFailure;
        }
        // The template's list names data sources that exist only now.
        for (auto& item : report.Datasets())
            if (!item->DataSet()) item->SetDataSetName(item->DataSetName());
        if (progress)
            report.Engine()->OnProgress = [&](const AnsiString& Text) {
                // The carriage return goes back to the line's start, and the escape sequence
                // erases what a longer earlier text left there.
                err << "\r" << AnsiToUtf8(Text) << "\033[K" << std::flush;
                progressShown = true;
            };
        const bool built = report.BuildReport();
        endProgress();
        // Asked before the result of the build, so a report stopped by the timer is told as a time
        // limit and not as a failed build.
        if (timer.Expired()) {
            err << "Report terminated: time limit of " << limitText << " s exceeded\n";
            return kExitFailure;
        }
        if (!built || !report.Errors().empty()) {
            PrintReportErrors(report, err);
            // A build can fail without listing an error; the user still gets a line.
            if (report.Errors().empty()) err << "The report was not prepared\n";
            return kExitFailure;
        }
        // The pages are drawn from the store alone: what preparing read
        // goes before the export, which then needs no memory per row.
        report.Datasets().clear();
        report.EnabledDataSets().clear();
        // Only after the lists above are empty, since they refer to data sets that tables owns.
        tables.reset();
        // Memory preparing freed stays resident with the allocator until
        // used again; given back now, it does not add to the export's peak.
        malloc_trim(0);
    }

    // Takes whether the export finished and answers whether the command must fail. The reason is
    // added only when the time limit has expired.
    const auto stopped = [&](bool finished) {
        endProgress();
        if (finished) return false;
        err << "Export terminated";
        if (timer.Expired()) err << ": time limit of " << limitText << " s exceeded";
        err << "\n";
        return true;
    };
    const auto onPage = [&](int PageNo, int, int) {
        if (!progress) return;
        err << "\rExporting page " << PageNo << "\033[K" << std::flush;
        progressShown = true;
    };
    try {
        if (kind == ".fp3") {
            pages.WriteToFile(output);
        } else if (kind == ".pdf") {
            TfrxPDFExport pdf(pages);
            pdf.PageNumbers = args.Value("--pages");
            pdf.OnProgress = onPage;
            pdf.Title = report.ReportOptions()->Name;
            if (stopped(pdf.Export(output))) return kExitFailure;
        } else {
            TfrxImageExport png(pages);
            png.PageNumbers = args.Value("--pages");
            png.Dpi = dpi;
            png.OnProgress = onPage;
            const std::vector<std::string> names = png.Export(output);
            endProgress();
            // Printed before the cancel check, so the names Export returned are given even when it
            // was cut short.
            for (const std::string& n : names) out << n << "\n";
            if (stopped(!png.Cancelled())) return kExitFailure;
        }
    } catch (const EfrxExportError& e) {
        endProgress();
        err << e.Message() << "\n";
        return kExitFailure;
    } catch (...) {
        // Closes the progress line, so whoever reports the exception starts on a fresh one.
        endProgress();
        throw;
    }
    return kExitOk;
}

}  // namespace

void AddRenderCommands(std::vector<TCliCommand>& commands) {
    TCliOption outputOption{"--output", "-o", "OUT",
                            "OUT.fp3 the prepared report file, OUT.pdf a PDF file, OUT.png one picture a page "
                            "(OUT-1.png, ...)",
                            true};
    // Operands beyond the first are data files, without an upper limit; for a prepared file Render
    // itself refuses them.
    commands.push_back(
        {"render", "TEMPLATE.fr3 [DATA.bin ...]", 1, static_cast<size_t>(-1),
         {outputOption,
          {"--pages", "", "LIST", "the pages to write, such as 1-3,7 or 3- (default all)"},
          {"--dpi", "", "D", "resolution of the pictures, 10 to 1200 (default 96)"},
          {"--time-limit", "", "SECONDS", "stop the report after SECONDS"},
          {"--password", "", "P", "the template's password"},
          {"--quiet", "", "", "no progress and no warnings on standard error"}},
         "Prepares the template over the data files, each loaded as the workbench loads it\n"
         "(data source Dset_<base name>), and writes the pages by OUT's extension. A\n"
         "prepared report file (.fp3) in place of the template is written without\n"
         "preparing it again. Report errors go to standard error, with exit status 1.\n",
         Render});
}
