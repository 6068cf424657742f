// qrep-cli script run: output, compile and run-time errors, time limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_run.h"

namespace {
// Uses a folder of its own, apart from that of the other script tests. Both sets write files such
// as bad.pas and could overwrite each other when run side by side.
std::string Write(const std::string& name, const std::string& text) {
    auto dir = std::filesystem::temp_directory_path() / "qrep_cli_script_run";
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(CliScriptRun, PrintsWhatWriteLnGets) {
    CliRun r = Cli({"script", "run", Write("hello.pas",
        "var d: TDateTime;\nbegin\n  WriteLn('Привет');\n  WriteLn(1 / 4);\n  WriteLn(Null);\n  WriteLn(2 * 21)\nend.\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The fraction is printed with a decimal comma, and Null gives an empty line rather than no
    // line at all.
    EXPECT_EQ(r.out, "Привет\n0,25\n\n42\n");
}

TEST(CliScriptRun, LanguageFromTheExtensionOrTheOption) {
    struct {
        const char* name;
        const char* text;
    } files[] = {
        {"a.js", "var x = 2; WriteLn(x * 3);"},
        {"a.vb", "x = 2\nWriteLn(x * 3)\n"},
        {"a.cpp", "{ int x = 2; WriteLn(x * 3); }"},
        {"a.pas", "begin WriteLn(6) end."},
    };
    // No language is passed here, so the extension alone has to select it. Each file computes 6 in
    // its own syntax; a wrong choice would fail to compile or print something else.
    for (const auto& f : files) {
        CliRun r = Cli({"script", "run", Write(f.name, f.text)});
        EXPECT_EQ(r.status, 0) << f.name << ": " << r.err;
        EXPECT_EQ(r.out, "6\n") << f.name;
    }
    // The extension .txt belongs to none of the languages above, so here the option decides.
    CliRun r = Cli({"script", "run", "--language", "JScript", Write("js.txt", "WriteLn(1 + 1);")});
    EXPECT_EQ(r.out, "2\n");
}

TEST(CliScriptRun, ErrorsExitWithOne) {
    std::string bad = Write("bad.pas", "var i: Integer;\nbegin\n  i := 'x'\nend.\n");
    CliRun r = Cli({"script", "run", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bad + ":3:8: Incompatible types: 'Integer', 'String'\n");

    std::string boom = Write("boom.pas", "var i: Integer;\nbegin\n  WriteLn('before');\n  i := 1 div 0\nend.\n");
    r = Cli({"script", "run", boom});
    EXPECT_EQ(r.status, 1);
    // Output written before a run-time error is kept.
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.err, boom + ":4:3: Division by zero\n");

    // A procedure that calls itself without end has to finish as an ordinary script error and not
    // bring down the test process.
    r = Cli({"script", "run", Write("deep.pas", "procedure p; begin p end;\nbegin p end.\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Stack overflow"), std::string::npos) << r.err;
}

TEST(CliScriptRun, TimeLimitStopsEndlessScripts) {
    // The loop body is empty, so the limit has to take effect without help from any library call
    // in the script.
    std::string forever = Write("forever.pas", "procedure spin; begin while True do ; end;\nbegin spin end.\n");
    CliRun r = Cli({"script", "run", "--time-limit", "0.2", forever});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Script terminated: time limit of 0.2 s exceeded\n");
    // The counterpart: a script that ends well within its limit is not disturbed by it.
    r = Cli({"script", "run", "--time-limit", "5", Write("quick.pas", "begin WriteLn(1) end.")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
}
}  // namespace

namespace {
TEST(CliScriptRun, TheLibraryIsLoaded) {
    // The dialog texts go to the process's own error stream and not into r.err, so the capture has
    // to enclose the Cli call.
    testing::internal::CaptureStderr();
    CliRun r = Cli({"script", "run", Write("library.pas",
        "var l: TStringList;\nbegin\n  WriteLn(Format('%.2f|%5s', [1.5, 'ab']));\n  l := TStringList.Create;\n"
        "  l.CommaText := 'b,a'; l.Sort; WriteLn(l.CommaText); l.Free;\n  ShowMessage('shown');\n"
        "  WriteLn(MessageDlg('Sure?', mtConfirmation, mbYesNoCancel, 0) = mrYes);\nend.\n")});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 0) << r.err;
    // The format pads "ab" to five characters with three blanks. MessageDlg has nobody to ask, and
    // the script still gets mrYes back, so the last line is True.
    EXPECT_EQ(r.out, "1,50|   ab\na,b\nTrue\n");
    EXPECT_EQ(err, "shown\nConfirm: Sure?\n");
}
}  // namespace
