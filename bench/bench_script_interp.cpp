// The interpreter on four small programs, each against the same program in
// Lua 5.4 (lua5.4, run by this benchmark), and a report expression
// evaluated a million times through the expression cache against calling
// its host function directly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "script/expr/expression_cache.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {
using Clock = std::chrono::steady_clock;

// Reads a monotonic clock, so a change of the system time during a run can't distort the figure or
// turn it negative.
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The two sources have to do the same work, because the ratio compares nothing but their times:
// the script's result is kept in gLast, while Lua's output goes to /dev/null.
struct Program {
    const char* name;
    const char* script;  // RiroreVazuru
    const char* lua;
};

// The results are known: loop gives 14285714 * 21 + 1 + 2 = 299999997, fib gives 2178309 after
// about 7 million calls, arr gives 100000 * 4950 = 495000000 and str gives 100000. They all fit in
// a signed 32-bit integer.
const Program kPrograms[] = {
    {"loop", "var i, s: Integer; begin s := 0; for i := 1 to 100000000 do s := s + i mod 7; WriteLn(s) end.",
     "local s = 0 for i = 1, 100000000 do s = s + i % 7 end print(s)"},
    {"fib", "function fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2) end; "
            "begin WriteLn(fib(32)) end.",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end print(fib(32))"},
    {"arr", "var a: array[1..10000000] of Integer; i, s: Integer; begin for i := 1 to 10000000 do a[i] := i mod 100; "
            "s := 0; for i := 1 to 10000000 do s := s + a[i]; WriteLn(s) end.",
     "local a = {} for i = 1, 10000000 do a[i] = i % 100 end local s = 0 for i = 1, 10000000 do s = s + a[i] end print(s)"},
    {"str", "var s: String; i: Integer; begin s := ''; for i := 1 to 100000 do s := s + 'x'; WriteLn(Length(s)) end.",
     "local s = '' for i = 1, 100000 do s = s .. 'x' end print(#s)"},
};

// Holds the text of the last WriteLn. It isn't cleared between runs, so a program has to write its
// result for main to print the right one.
std::string gLast;

// The clock starts before the script object exists, so loading the modules and compiling count
// towards the result, just as RunLua counts the start of the Lua process.
double RunScript(const char* source) {
    auto start = Clock::now();
    TfsScript s;
    s.LoadModules();
    s.DeclareMethod("procedure WriteLn(S: Variant)", [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
        gLast = VarToStr(a[0]);
        return Variant::Null();
    });
    // Declared after LoadModules and only if the name is still free, so a Length that is already
    // there is used as it is.
    if (!s.FindVariable("Length"))
        s.DeclareMethod("function Length(S: Variant): Integer", [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
            return Variant(static_cast<int32_t>(a[0].AsString().size()));
        });
    s.Lines = source;
    if (!s.Compile()) {
        std::fprintf(stderr, "compile error: %s at %s\n", s.ErrorMessage.c_str(), s.ErrorPosition.c_str());
        std::exit(1);
    }
    s.Execute();
    return Seconds(start);
}

// The source is written before the clock starts. The temporary stream is destroyed at the end of
// its statement, which flushes and closes the file before Lua opens it. A failed run returns -1,
// which main prints as a ratio of 0.
double RunLua(const char* source) {
    const char* path = "/tmp/qrep_bench_script.lua";
    std::ofstream(path) << source << "\n";
    auto start = Clock::now();
    int rc = std::system("lua5.4 /tmp/qrep_bench_script.lua > /dev/null");
    double t = Seconds(start);
    return rc == 0 ? t : -1;
}

void Expression() {
    TfsScript report;
    report.LoadModules();
    double qty = 0;
    // The value grows by one with each call, so an evaluation that reused an earlier result would
    // change the sum and show up as MISMATCH. The first term is 1 * 1.2 + 1 = 2.2.
    auto get = [&qty](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array&) { return Variant(qty += 1); };
    report.DeclareMethod("function Get(Name: String): Variant", get);
    TfsExpressionCache cache(&report);
    AnsiString error;
    const int n = 1000000;
    auto start = Clock::now();
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += cache.Calc("<Dset.\"qty\"> * 1.2 + 1", &report, error).AsDouble();
    double calc = Seconds(start);
    // Baseline: the host function called directly and the same arithmetic.
    qty = 0;
    Variant::Array args{Variant("Dset.\"qty\"")};
    // This copy of the lambda still refers to the same qty, which was just reset, so both loops
    // see 1, 2, 3 and so on. The sums can therefore be compared for exact equality.
    TfsCallMethodEvent direct = get;
    start = Clock::now();
    double check = 0;
    for (int i = 0; i < n; ++i) check += direct(nullptr, nullptr, "GET", args).AsDouble() * 1.2 + 1;
    double base = Seconds(start);
    std::printf("expression <Dset.\"qty\"> * 1.2 + 1: %.0f ns per evaluation (%.1f x calling the host function directly)%s\n",
                calc / n * 1e9, calc / base, sum == check && error.empty() ? "" : " MISMATCH");
}
}  // namespace

int main() {
    const bool lua = std::system("command -v lua5.4 > /dev/null 2>&1") == 0;
    if (!lua) std::printf("lua5.4 not found (make bench installs it): no ratios\n");
    for (const Program& p : kPrograms) {
        double ours = RunScript(p.script);
        std::string result = gLast;
        if (!lua) {
            std::printf("%-5s %.3f s (result %s)\n", p.name, ours, result.c_str());
            continue;
        }
        double theirs = RunLua(p.lua);
        std::printf("%-5s %.3f s, lua5.4 %.3f s: %.2f x Lua (result %s)\n", p.name, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0, result.c_str());
    }
    Expression();
    return 0;
}
