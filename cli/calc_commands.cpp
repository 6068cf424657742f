// qrep-cli calc: the value of one expression of a report over data files,
// for debugging a template's expressions.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cli/cli_command.h"
#include "cli/report_data.h"
#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/number_format.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Loads the data files, then the template, links the two, runs the script, moves the sources to
// the record and only then evaluates TEXT. Each stage returns at its first failure, so `out` gets
// text only on success.
int Calc(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    int32_t record = 1;
    if (args.Has("--record") && (!TryStrToInt(args.Value("--record"), record) || record < 1))
        throw ECliUsage("option --record must be a whole number from 1");
    // Read before any file is loaded, so a bad limit is reported at once.
    const double limit = args.TimeLimit();
    const std::string limitText = args.Value("--time-limit");
    // Owns the loaded sources. It stands before `report` so that the report, which points to them,
    // is destroyed first.
    TComponent owner;
    std::vector<TfrxDBDataset*> sources;
    for (const std::string& path : args.Values("--data")) sources.push_back(LoadReportData(owner, path, err));

    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    if (args.Has("--template")) {
        const std::string path = args.Value("--template");
        // Must be set before the load, which may need it.
        report.ReportOptions()->HiddenPassword = Utf8ToAnsi(args.Value("--password"));
        if (!report.LoadFromFile(path, true)) {
            err << "Cannot open file " << path << "\n";
            return kExitFailure;
        }
        if (!report.Errors().empty()) {
            PrintReportErrors(report, err);
            return kExitFailure;
        }
    }
    // The template's list names data sources that exist only now.
    for (auto& item : report.Datasets())
        if (!item->DataSet()) item->SetDataSetName(item->DataSetName());
    // Adds the sources the template does not list, or all of them without a template. The name
    // test avoids a second entry for one already there.
    for (TfrxDBDataset* ds : sources)
        if (!report.GetDataset(ds->UserName())) report.AddDataset(ds);
    // An item still without a data set has no matching --data file. Stopping here also lets the
    // loop over records below use DataSet() without a null test.
    for (auto& item : report.Datasets())
        if (!item->DataSet()) report.AddError(Format(msg::frxDatasetNotExist, {AnsiToUtf8(item->DataSetName())}));
    if (!report.Errors().empty()) {
        PrintReportErrors(report, err);
        return kExitFailure;
    }
    // Gives RunScript a program to run when there is no template or its script is empty.
    if (report.ScriptText()->Count() == 0) report.ScriptText()->SetText("begin end.");
    bool timedOut = false;
    if (limit > 0) {
        TfsScript* script = report.Evaluator()->Script();
        // The time starts here, so loading the files does not count against the limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        int64_t calls = 0;
        TfsScript* expressions = &report.Evaluator()->Cache().Script();
        script->OnRunLine = [&timedOut, deadline, calls, script, expressions](TfsScript*, const AnsiString&,
                                                                             const AnsiString&) mutable {
            // The clock is read only at every 1024th line, to keep the handler cheap; a script of
            // fewer lines is never stopped. Both scripts are ended, since an expression can be
            // running when time is up.
            if ((++calls & 1023) == 0 && std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                script->Terminate();
                expressions->Terminate();
            }
        };
    }
    auto stopped = [&] {
        if (timedOut) err << "Script terminated: time limit of " << limitText << " s exceeded\n";
        return timedOut;
    };
    if (!report.Evaluator()->RunScript()) {
        PrintReportErrors(report, err);
        return kExitFailure;
    }
    if (stopped()) return kExitFailure;
    for (auto& item : report.Datasets()) {
        TfrxDataSet* ds = item->DataSet();
        ds->SetReportRef(&report);
        ds->First();
        // Record 3 is First() and two Next() calls, whatever position the script left. A source
        // with no rows is at Eof at once, so even record 1 fails.
        for (int i = 1; i < record && !ds->Eof(); ++i) ds->Next();
        if (ds->Eof()) {
            err << "Dataset " << AnsiToUtf8(ds->UserName()) << " has no record " << record << "\n";
            return kExitFailure;
        }
    }

    const AnsiString text = Utf8ToAnsi(args.Operand(0));
    std::string shown;
    try {
        if (args.Has("--memo")) {
            // A memo is given a band and a page of its own to sit on. The report owns all three,
            // so nothing is deleted here.
            auto* page = TComponent::Create<TfrxReportPage>(&report);
            page->SetParent(&report);
            page->CreateUniqueName();
            auto* band = TComponent::Create<TfrxMasterData>(&report);
            band->SetParent(page);
            band->CreateUniqueName();
            auto* memo = TComponent::Create<TfrxMemoView>(&report);
            memo->SetParent(band);
            memo->CreateUniqueName();
            memo->SetText(Utf8ToWide(args.Operand(0)));
            memo->BeforePrint();
            memo->GetData();
            WideString t = memo->Text();
            // Drops one closing line break, as `out` gets its own: "Total\r\n" prints as "Total",
            // while a text ending in two breaks keeps one.
            if (t.size() >= 2 && t.compare(t.size() - 2, 2, u"\r\n") == 0) t.resize(t.size() - 2);
            shown = WideToUtf8(t);
        } else {
            shown = AnsiToUtf8(VarToStr(report.Calc(text)));
        }
    } catch (const Exception& e) {
        // The evaluator may have recorded the same message before raising it; the test keeps it
        // from being printed twice.
        if (report.Errors().empty() || report.Errors().back() != e.Message()) report.AddError(e.Message());
    }
    // Asked before the error list, so that a timeout shows its own message and not errors left by
    // the stopped script.
    if (stopped()) return kExitFailure;
    if (!report.Errors().empty()) {
        PrintReportErrors(report, err);
        return kExitFailure;
    }
    out << shown << "\n";
    return kExitOk;
}

}  // namespace

// Calc looks options up by the long names given here. TEXT is one operand, so the shell must quote
// its spaces, and a text such as "-5+2" must follow "--" or it is taken for an option.
void AddCalcCommands(std::vector<TCliCommand>& commands) {
    commands.push_back({"calc", "TEXT", 1, 1,
                        {{"--data", "", "FILE.bin", "load a data file as data source Dset_<base name> (repeatable)"},
                         {"--template", "", "FILE.fr3", "load the template and run its script first"},
                         {"--password", "", "P", "the template's password"},
                         {"--record", "", "N", "move every data source to record N (default 1)"},
                         {"--time-limit", "", "SECONDS", "stop the script after SECONDS"},
                         {"--memo", "", "", "expand TEXT as a memo's text instead of evaluating it"}},
                        "prints the value of the expression TEXT over the data files, or with --memo the\n"
                        "text a memo with TEXT as its template shows; errors exit with status 1\n",
                        Calc});
}
