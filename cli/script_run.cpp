// qrep-cli script run [--language NAME] [--time-limit SECONDS] FILE
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <filesystem>

#include "cli/commands.h"
#include "platform/stream.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {
// Walks the text one sequence at a time: the lead byte gives n, the number of continuation bytes
// that must follow, with 4 marking a byte that cannot lead. Empty and pure ASCII texts pass.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        // i + n is the index of the sequence's last byte, so a two-byte lead at index 4 of a
        // 5-byte text needs index 5 and fails here, before the loop below reads past the end.
        if (n == 4 || i + n >= s.size() + (n == 0)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

std::string LanguageOfExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".cpp" || ext == ".c" || ext == ".h" || ext == ".cc") return "R++Edizor";
    if (ext == ".vb" || ext == ".bas" || ext == ".vbs") return "ZezorAzudav";
    if (ext == ".js") return "JScript";
    return "RiroreVazuru";
}

// An empty unit stands for the script file itself, so path "a.js" with no unit and no position
// gives "a.js:1:1: ".
std::string Where(const std::string& path, const AnsiString& unit, const AnsiString& pos) {
    std::string file = unit.empty() ? path : AnsiToUtf8(unit);
    return file + ":" + (pos.empty() ? std::string("1:1") : pos) + ": ";
}
}  // namespace

int RunScriptRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* usage) {
    std::string language, path, limitText;
    double limit = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--language" && i + 1 < args.size()) {
            language = args[++i];
        } else if (a == "--time-limit" && i + 1 < args.size()) {
            char* end = nullptr;
            limitText = args[++i];
            limit = std::strtod(limitText.c_str(), &end);
            // Trailing text, as in "5s", leaves *end non-zero. The negated comparison refuses NaN
            // as well as zero, negatives and an empty text.
            if (!end || *end || !(limit > 0)) {
                err << "invalid time limit: " << args[i] << "\n" << usage;
                return 2;
            }
        } else if (path.empty() && !a.empty() && a[0] != '-') {
            // A second file name, or an option lacking its value, falls through to the error
            // below.
            path = a;
        } else {
            err << "unknown argument: " << a << "\n" << usage;
            return 2;
        }
    }
    if (path.empty()) {
        err << usage;
        return 2;
    }
    if (language.empty()) language = LanguageOfExtension(path);
    std::string bytes = ReadFileBytes(path);
    TfsScript script;
    // Bytes that are not valid UTF-8 are taken as ANSI already.
    script.Lines = IsUtf8(bytes) ? Utf8ToAnsi(bytes) : bytes;
    script.SyntaxType = Utf8ToAnsi(language);
    script.IncludePaths = {std::filesystem::path(path).parent_path().string()};
    script.LoadModules();
    script.DeclareMethod("procedure WriteLn(S: Variant)",
                         [&out](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                             out << AnsiToUtf8(a.empty() ? AnsiString() : VarToStr(a[0])) << "\n";
                             return Variant::Null();
                         });
    if (!script.Compile()) {
        err << Where(path, script.ErrorUnitName, script.ErrorPosition) << AnsiToUtf8(script.ErrorMessage) << "\n";
        return 1;
    }
    bool timedOut = false;
    if (limit > 0) {
        // The time starts after compiling, so the limit covers the run alone.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        int64_t calls = 0;
        script.OnRunLine = [&](TfsScript*, const AnsiString&, const AnsiString&) {
            // The clock is read on calls 1024, 2048 and so on, not on every one.
            if ((++calls & 1023) == 0 && std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                script.Terminate();
            }
        };
    }
    try {
        script.Execute();
    } catch (const Exception& e) {
        // Flushed first so that what the script wrote comes before the error when both streams
        // share a terminal.
        out.flush();
        if (!script.RuntimeErrorPos.empty())
            err << Where(path, script.RuntimeErrorUnit, script.RuntimeErrorPos);
        err << AnsiToUtf8(e.Message()) << "\n";
        return 1;
    }
    // Execute can return normally after Terminate, so this flag is what tells a stopped run from a
    // finished one.
    if (timedOut) {
        err << "Script terminated: time limit of " << limitText << " s exceeded\n";
        return 1;
    }
    return 0;
}
