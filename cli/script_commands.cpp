// qrep-cli script check | tree | run: script sources.
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "cli/cli_command.h"
#include "platform/stream.h"
#include "script/parser/il_parser.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {
// Script files are UTF-8 on this side; the engine works on ANSI text.
// Bytes that are not UTF-8 are taken as ANSI already.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n counts the bytes that must follow: 0 for ASCII, 1 after 0xC3, since 0xC3 >> 5 is 6,
        // and 3 at the most; a byte that cannot start a character gets 4.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        // A sequence cut off by the end of the text is refused: 0xC3 as the last of 5 bytes gives
        // 4 + 1 >= 5. For ASCII the added 1 keeps the test false, so a plain letter at the end
        // passes.
        if (n == 4 || i + n >= s.size() + (n == 0)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    // Empty and pure ASCII texts count as UTF-8.
    return true;
}

// The language a file's extension suggests, where --language is not given.
std::string LanguageOfExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".cpp" || ext == ".c" || ext == ".h" || ext == ".cc") return "R++Edizor";
    if (ext == ".vb" || ext == ".bas" || ext == ".vbs") return "ZezorAzudav";
    if (ext == ".js") return "JScript";
    // Also the answer for a file without an extension.
    return "RiroreVazuru";
}

// "FILE:LINE:COLUMN: ", with the unit's name in place of FILE for an error in a used unit.
std::string Where(const std::string& path, const AnsiString& unit, const AnsiString& pos) {
    std::string file = unit.empty() ? path : AnsiToUtf8(unit);
    return file + ":" + (pos.empty() ? std::string("1:1") : pos) + ": ";
}

// Sets what the script needs before parsing: text, language and search path. Compile and Run both
// call it right after creating the script.
void LoadSource(TfsScript& script, const TCliArgs& args) {
    const std::string& path = args.Operand(0);
    std::string bytes = ReadFileBytes(path);
    script.Lines = IsUtf8(bytes) ? Utf8ToAnsi(bytes) : bytes;
    // An explicit --language wins over the extension.
    script.SyntaxType = Utf8ToAnsi(args.Value("--language", LanguageOfExtension(path)));
    // Used units are looked for next to the file.
    script.IncludePaths = {std::filesystem::path(path).parent_path().string()};
}

// Serves both check and tree: they parse alike and differ only in what a well-formed source
// prints. The script is not executed.
int Compile(const TCliArgs& args, std::ostream& out, std::ostream& err, bool tree) {
    const std::string& path = args.Operand(0);
    TfsScript script;
    LoadSource(script, args);
    TfsILParser parser(&script);
    if (!parser.BuildIL()) {
        // The parser can fail without leaving a message, so a general one stands in.
        std::string message = script.ErrorMessage.empty() ? "Syntax error" : AnsiToUtf8(script.ErrorMessage);
        err << Where(path, script.ErrorUnitName, script.ErrorPosition) << message << "\n";
        return kExitFailure;
    }
    if (tree) out << AnsiToUtf8(parser.ILText(true));
    else out << "OK\n";
    return kExitOk;
}

int Run(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    const std::string& path = args.Operand(0);
    const double limit = args.TimeLimit();
    const std::string limitText = args.Value("--time-limit");
    TfsScript script;
    LoadSource(script, args);
    // The library and WriteLn are declared before compiling, because the compiler has to know the
    // names the source calls.
    script.LoadModules();
    script.DeclareMethod("procedure WriteLn(S: Variant)",
                         [&out](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                             // A call without arguments prints an empty line. The stream is held
                             // by reference, which holds because the script ends before Run
                             // returns.
                             out << AnsiToUtf8(a.empty() ? AnsiString() : VarToStr(a[0])) << "\n";
                             return Variant::Null();
                         });
    if (!script.Compile()) {
        err << Where(path, script.ErrorUnitName, script.ErrorPosition) << AnsiToUtf8(script.ErrorMessage) << "\n";
        return kExitFailure;
    }
    bool timedOut = false;
    if (limit > 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        int64_t calls = 0;
        script.OnRunLine = [&](TfsScript*, const AnsiString&, const AnsiString&) {
            if ((++calls & 1023) == 0 && std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                script.Terminate();
            }
        };
    }
    // Only the execution is guarded here; exceptions from loading or compiling go on to the
    // caller.
    try {
        script.Execute();
    } catch (const Exception& e) {
        // What the script printed goes out before the error text, so the two appear in order on a
        // shared terminal.
        out.flush();
        // Unlike a compile error, a runtime error without a known position prints its message
        // alone.
        if (!script.RuntimeErrorPos.empty()) err << Where(path, script.RuntimeErrorUnit, script.RuntimeErrorPos);
        err << AnsiToUtf8(e.Message()) << "\n";
        return kExitFailure;
    }
    if (timedOut) {
        err << "Script terminated: time limit of " << limitText << " s exceeded\n";
        return kExitFailure;
    }
    return kExitOk;
}

// Shared by the three commands. The text repeats the choices of LanguageOfExtension, so the two
// must be changed together.
const TCliOption kLanguage{"--language", "", "NAME",
                           "RiroreVazuru, R++Edizor, ZezorAzudav or JScript (default: by the file's\n"
                           "extension, .cpp R++Edizor, .vb ZezorAzudav, .js JScript, else RiroreVazuru)"};
}  // namespace

// Check and tree wrap Compile in a lambda, because a command's handler takes three arguments and
// Compile a fourth that picks the output.
void AddScriptCommands(std::vector<TCliCommand>& commands) {
    commands.push_back({"script check", "FILE", 1, 1, {kLanguage},
                        "Prints OK when the source is well-formed, or FILE:LINE:COLUMN: message on\n"
                        "standard error (the unit's name in place of FILE when the error is in a used\n"
                        "unit) with exit status 1. Units named in a uses clause are looked for beside FILE.\n",
                        [](const TCliArgs& a, std::ostream& out, std::ostream& err) { return Compile(a, out, err, false); }});
    commands.push_back({"script tree", "FILE", 1, 1, {kLanguage},
                        "Prints the program's syntax tree as indented XML: one element per statement,\n"
                        "declaration and expression with its pos (line:column).\n",
                        [](const TCliArgs& a, std::ostream& out, std::ostream& err) { return Compile(a, out, err, true); }});
    commands.push_back({"script run", "FILE", 1, 1,
                        {kLanguage, {"--time-limit", "", "SECONDS", "stop the script after SECONDS"}},
                        "Compiles FILE with the built-in library and one host procedure,\n"
                        "WriteLn(S: Variant), which prints its value and a line feed, and runs its main\n"
                        "block. Message boxes write to standard error and answer their default button.\n"
                        "A compile error prints FILE:LINE:COLUMN: message, an uncaught exception its\n"
                        "message (with the statement's line:column where known); both exit with\n"
                        "status 1.\n",
                        Run});
}
