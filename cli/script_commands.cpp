// qrep-cli script check|tree [--language NAME] FILE
#include <filesystem>

#include "cli/commands.h"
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
}  // namespace

int RunScriptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const char* usage) {
    if (args.size() >= 2 && args[1] == "run") return RunScriptRun(args, out, err, usage);
    if (args.size() < 2 || (args[1] != "check" && args[1] != "tree")) {
        err << usage;
        return 2;
    }
    std::string language = "RiroreVazuru", path;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--language" && i + 1 < args.size()) language = args[++i];
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else {
            err << "unknown argument: " << a << "\n" << usage;
            return 2;
        }
    }
    if (path.empty()) {
        err << usage;
        return 2;
    }
    std::string bytes = ReadFileBytes(path);
    TfsScript script;
    script.Lines = IsUtf8(bytes) ? Utf8ToAnsi(bytes) : bytes;
    script.SyntaxType = Utf8ToAnsi(language);
    // Used units are looked for next to the file.
    script.IncludePaths = {std::filesystem::path(path).parent_path().string()};
    TfsILParser parser(&script);
    if (!parser.BuildIL()) {
        std::string where = script.ErrorUnitName.empty() ? path : AnsiToUtf8(script.ErrorUnitName);
        std::string message = script.ErrorMessage.empty() ? "Syntax error" : AnsiToUtf8(script.ErrorMessage);
        out << where << ":" << (script.ErrorPosition.empty() ? "1:1" : script.ErrorPosition) << ": " << message << "\n";
        return 1;
    }
    if (args[1] == "check") out << "OK\n";
    else out << AnsiToUtf8(parser.ILText(true));
    return 0;
}
