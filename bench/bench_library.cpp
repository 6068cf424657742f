// The script library's own text functions called a million times each,
// directly and through a script (the engine's call overhead), and the cost
// of loading every module into a new script; each figure is a ratio to a
// baseline measured in the same run.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/bench_data.h"
#include "platform/date_format.h"
#include "platform/date_time.h"
#include "platform/number_format.h"
#include "script/lib/lib_format.h"
#include "script/lib/lib_strings.h"
#include "script/lib/sys_functions.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {

// Times formatting and string calls in C++ against snprintf, to_chars or string_view, then through
// compiled scripts against the C++ times just taken, and last the loading of modules. main runs
// the groups in that order because later ratios reuse earlier results: the script rows divide by
// fmt, ff, fdt, its and cp. Best gives the seconds of a whole loop, and Report turns them into a
// figure per call. The timed C++ loops add their result sizes to gSink, so the optimiser can't
// drop the calls.
size_t gSink = 0;

// Both times are totals over the same number of calls, so 0.25 s for 1,000,000 calls prints as 250
// ns. A baseline of zero prints ratio 0 instead of dividing by it.
void Report(const char* what, double seconds, double baseline, int calls, const char* against) {
    const double ns = seconds * 1e9 / calls, base = baseline * 1e9 / calls;
    std::printf("%-40s %8.1f ns/call  %-28s %8.1f ns/call  ratio %6.2f\n", what, ns, against, base,
                base > 0 ? ns / base : 0);
}

// Seconds for the best of three runs of a script's main block (compiled once).
double ScriptSeconds(const std::string& source) {
    // Loading, compiling and construction stay outside the timing; only Execute is measured. A
    // script that doesn't compile ends the whole program with status 1, since the rows after it
    // would have no figure.
    TfsScript script;
    script.LoadModules();
    script.Lines = source;
    if (!script.Compile()) {
        std::fprintf(stderr, "bench script: %s at %s\n", script.ErrorMessage.c_str(), script.ErrorPosition.c_str());
        std::exit(1);
    }
    return Best(3, [&] { script.Execute(); });
}

// A loop of n turns around one statement, in the script language.
std::string Loop(int n, const std::string& statement) {
    // The script's for loop includes its upper bound, hence n - 1: Loop(10, ...) counts from 0 to
    // 9. The variables are declared for whichever statement is passed in, and d is set once,
    // before the loop.
    return "var i: Integer; s: String; k: Integer; d: TDateTime;\nbegin\n  d := EncodeDate(2024, 1, 1);\n"
           "  for i := 0 to " + std::to_string(n - 1) + " do\n    " + statement + ";\nend.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const TFormatSettings fs = TFormatSettings::Russian();
    std::printf("%d calls each\n", n);

    const AnsiString word = "report";
    const double fmt = Best(3, [&] {
        // The argument list is built anew on each turn, so its cost is part of the figure, as it
        // is for a real caller.
        for (int i = 0; i < n; ++i)
            gSink += lib::Format("%d %s %.2f", {i, word, i * 0.37}, fs).size();
    });
    const double fmtBase = Best(3, [&] {
        char buf[64];
        for (int i = 0; i < n; ++i) gSink += std::snprintf(buf, sizeof buf, "%d %s %.2f", i, word.c_str(), i * 0.37);
    });
    Report("Format('%d %s %.2f', ...)", fmt, fmtBase, n, "snprintf");

    // The baseline prints two decimals but no thousands separators, so the ratio also contains the
    // price of grouping the digits.
    const double ff = Best(3, [&] {
        for (int i = 0; i < n; ++i) gSink += FormatFloat("#,##0.00", i * 12.34567, fs).size();
    });
    const double ffBase = Best(3, [&] {
        char buf[64];
        for (int i = 0; i < n; ++i) gSink += std::snprintf(buf, sizeof buf, "%.2f", i * 12.34567);
    });
    Report("FormatFloat('#,##0.00', x)", ff, ffBase, n, "snprintf %.2f");

    const TDateTime start = EncodeDate(2024, 1, 1);
    const double fdt = Best(3, [&] {
        // A TDateTime counts days, so i / 1440.0 moves the date on by i minutes and the text
        // changes from call to call. The baseline gets ready-made numbers; splitting the date into
        // its parts is therefore charged to FormatDateTime alone.
        for (int i = 0; i < n; ++i) gSink += FormatDateTime("dd.mm.yyyy hh:nn", start + i / 1440.0, fs).size();
    });
    const double fdtBase = Best(3, [&] {
        char buf[64];
        for (int i = 0; i < n; ++i)
            gSink += std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", i % 28 + 1, i % 12 + 1, 2024,
                                   i / 60 % 24, i % 60);
    });
    Report("FormatDateTime('dd.mm.yyyy hh:nn', d)", fdt, fdtBase, n, "snprintf of the parts");

    const double its = Best(3, [&] {
        for (int i = 0; i < n; ++i) gSink += IntToStr(i * 7919).size();
    });
    const double itsBase = Best(3, [&] {
        char buf[24];
        for (int i = 0; i < n; ++i) gSink += static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, i * 7919).ptr - buf);
    });
    Report("IntToStr(i)", its, itsBase, n, "to_chars");

    const AnsiString text = "The quick brown fox jumps over the lazy dog";
    const double cp = Best(3, [&] {
        for (int i = 0; i < n; ++i) {
            // Start positions run from 1 to 30, and 30 + 8 stays inside the 43 characters, so
            // every copy is a full 8 long. Copy and Pos count from 1 where substr and find count
            // from 0: find gives 35 for "lazy", and the baseline adds 1 to get 36. One counted
            // call is the pair of both.
            gSink += lib::Copy(text, i % 30 + 1, 8).size();
            gSink += static_cast<size_t>(lib::Pos("lazy", text));
        }
    });
    const double cpBase = Best(3, [&] {
        const std::string_view view = text;
        for (int i = 0; i < n; ++i) {
            gSink += std::string(view.substr(static_cast<size_t>(i % 30), 8)).size();
            gSink += view.find("lazy") + 1;
        }
    });
    Report("Copy(s, i, 8) and Pos('lazy', s)", cp, cpBase, n, "substr and find");
    // The same through the core module's table, with variant parameters as
    // the interpreter passes them: the lookup and conversions on top.
    const double viaTable = Best(3, [&] {
        Variant result;
        for (int i = 0; i < n; ++i) {
            // The array is rebuilt inside the loop so that making the variants is timed too. The
            // row is set against ff, not snprintf, which leaves only the cost of the table route.
            Variant::Array params = {AnsiString("#,##0.00"), i * 12.34567};
            lib::CallSysFunction("FORMATFLOAT", params, result, fs);
            gSink += result.AsString().size();
        }
    });
    Report("FORMATFLOAT by name, variant parameters", viaTable, ff, n, "FormatFloat called directly");

    // The same calls made by a script: what the engine adds to the
    // platform's formatting (loop, argument passing, result) per call.
    std::printf("\nthrough the script engine, against the platform called directly\n");
    // The script rows below contain this loop cost as well; subtract it to see what a library call
    // alone takes in the engine.
    const double loop = ScriptSeconds(Loop(n, "k := i"));
    Report("script loop alone (k := i)", loop, fmtBase, n, "snprintf of Format's parts");
    Report("Format('%d %s %.2f', [...]) in a script", ScriptSeconds(Loop(n, "s := Format('%d %s %.2f', [i, 'report', i * 0.37])")),
           fmt, n, "lib::Format directly");
    Report("FormatFloat('#,##0.00', x) in a script", ScriptSeconds(Loop(n, "s := FormatFloat('#,##0.00', i * 12.34567)")), ff, n,
           "FormatFloat directly");
    // Loop sets d to the same 1 January 2024 as start above, so script and C++ format the same
    // dates.
    Report("FormatDateTime('dd.mm.yyyy hh:nn', d) in a script",
           ScriptSeconds(Loop(n, "s := FormatDateTime('dd.mm.yyyy hh:nn', d + i / 1440.0)")), fdt, n,
           "FormatDateTime directly");
    Report("IntToStr(i) in a script", ScriptSeconds(Loop(n, "s := IntToStr(i * 7919)")), its, n, "IntToStr directly");
    Report("Copy and Pos in a script",
           ScriptSeconds(Loop(n, "s := Copy('The quick brown fox jumps over the lazy dog', i mod 30 + 1, 8);"
                                 " k := Pos('lazy', 'The quick brown fox jumps over the lazy dog')")),
           cp, n, "lib::Copy and lib::Pos directly");

    // What every script pays before it compiles: all modules loaded into it.
    std::printf("\nloading the library into a script\n");
    const int scripts = 200;
    const double load = Best(3, [&] {
        for (int i = 0; i < scripts; ++i) {
            // Creating and destroying the script object is timed together with LoadModules.
            TfsScript script;
            script.LoadModules();
            gSink += static_cast<size_t>(script.ItemCount());
        }
    });
    // One script loaded beforehand is compiled again and again, which keeps module loading out of
    // the compile time.
    TfsScript loaded;
    loaded.LoadModules();
    const int items = loaded.ItemCount();
    const std::string small = Loop(10, "s := IntToStr(i)");
    const double compile = Best(3, [&] {
        for (int i = 0; i < scripts; ++i) {
            loaded.Lines = small;
            gSink += loaded.Compile() ? 1 : 0;
        }
    });
    // Both totals cover the same 200 scripts, so load / compile needs no division; 0.1 s in all
    // would print as 500 us a script.
    std::printf("%-40s %8.1f us/script (%d items)  %-28s %8.1f us/script  ratio %6.2f\n", "LoadModules", load * 1e6 / scripts,
                items, "compiling a 6-line script", compile * 1e6 / scripts, load / compile);
    // Printing the sum makes it an observable result, which is what keeps the timed work alive.
    std::printf("(checksum %zu)\n", gSink);
}
