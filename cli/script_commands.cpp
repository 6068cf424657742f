// qrep-cli script check | tree [--language NAME] FILE
#include <filesystem>

#include "cli/cli_command.h"
#include "platform/stream.h"
#include "script/parser/il_parser.h"
#include "script/runtime/script.h"

namespace {
// Script files are UTF-8 on this side; the engine works on ANSI text.
// Bytes that are not UTF-8 are taken as ANSI already.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        if (n == 4 || i + n >= s.size() + (n == 0)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

int Compile(const TCliArgs& args, std::ostream& out, std::ostream& err, bool tree) {
    const std::string& path = args.Operand(0);
    std::string bytes = ReadFileBytes(path);
    TfsScript script;
    script.Lines = IsUtf8(bytes) ? Utf8ToAnsi(bytes) : bytes;
    script.SyntaxType = Utf8ToAnsi(args.Value("--language", "RiroreVazuru"));
    // Used units are looked for next to the file.
    script.IncludePaths = {std::filesystem::path(path).parent_path().string()};
    TfsILParser parser(&script);
    if (!parser.BuildIL()) {
        std::string where = script.ErrorUnitName.empty() ? path : AnsiToUtf8(script.ErrorUnitName);
        std::string message = script.ErrorMessage.empty() ? "Syntax error" : AnsiToUtf8(script.ErrorMessage);
        err << where << ":" << (script.ErrorPosition.empty() ? "1:1" : script.ErrorPosition) << ": " << message << "\n";
        return kExitFailure;
    }
    if (tree) out << AnsiToUtf8(parser.ILText(true));
    else out << "OK\n";
    return kExitOk;
}

const TCliOption kLanguage{"--language", "", "NAME",
                           "RiroreVazuru (the default), R++Edizor, ZezorAzudav or JScript"};
}  // namespace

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
}
