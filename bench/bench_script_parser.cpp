// The script front end on a generated 20,000-line program per language:
// lines parsed per second by the first stage (source to intermediate
// document), and its time against a pass of the tokenizer alone over the
// same text with the same settings.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_data.h"
#include "script/parser/il_parser.h"
#include "script/runtime/script.h"

namespace {
// One routine of about 16 lines per language: a loop, a condition,
// arithmetic and string expressions, calls.
std::string Routine(const std::string& lang, int n) {
    // The number goes into the routine's name, so P1, P2 and so on stay distinct within one
    // program.
    std::string k = std::to_string(n);
    // Doubled quotes stand for a quote inside a string here, so the last literal reads as a quote,
    // the word and another quote. The tokenizer has to tell these from the closing quote.
    if (lang == "RiroreVazuru")
        return "procedure P" + k + "(a: Integer; b: Integer);\r\n"
               "var i: Integer;\r\n"
               "  s: String;\r\n"
               "begin\r\n"
               "  for i := 1 to a do\r\n"
               "  begin\r\n"
               "    total := total + (i * b - 3) div 2;\r\n"
               "    s := 'line ' + IntToStr(i) + ''' quoted''';\r\n"
               "  end;\r\n"
               "  while total > 100 do\r\n"
               "    total := total - 7;\r\n"
               "  if (a > b) and (b <> 0) then\r\n"
               "    total := total mod b\r\n"
               "  else\r\n"
               "    Memo1.Lines.Add(Format('%d', [total]));\r\n"
               "end;\r\n";
    // Escaped double quotes and a hexadecimal number take the place of the doubled quotes, so
    // other paths of the string and number readers are used.
    if (lang == "R++Edizor")
        return "void P" + k + "(int a, int b) {\r\n"
               "  int i, t = 0;\r\n"
               "  string s;\r\n"
               "  for (i = 1; i <= a; i++) {\r\n"
               "    total = total + (i * b - 3) / 2;\r\n"
               "    s = \"line \" + IntToStr(i) + \"\\\" quoted\";\r\n"
               "  }\r\n"
               "  while (total > 100)\r\n"
               "    total -= 7;\r\n"
               "  if ((a > b) && (b != 0))\r\n"
               "    total = total % b;\r\n"
               "  else\r\n"
               "    Memo1.Lines.Add(Format(\"%d\", [total]));\r\n"
               "  t = 0x1F + a;\r\n"
               "  return;\r\n"
               "}\r\n";
    // Statements end with the line here, and an apostrophe opens a comment instead of a string.
    // The text has 16 lines like the other variants, which keeps the line rates comparable.
    if (lang == "ZezorAzudav")
        return "Sub P" + k + "(a, b)\r\n"
               "  Dim i, s\r\n"
               "  For i = 1 To a\r\n"
               "    total = total + (i * b - 3) \\ 2\r\n"
               "    s = \"line \" & IntToStr(i) & \" quoted\"\r\n"
               "  Next\r\n"
               "  While total > 100\r\n"
               "    total = total - 7\r\n"
               "  Wend\r\n"
               "  If (a > b) And (b <> 0) Then\r\n"
               "    total = total Mod b\r\n"
               "  Else\r\n"
               "    Memo1.Lines.Add(Format(\"%d\", [total]))\r\n"
               "  End If\r\n"
               "  ' a comment line\r\n"
               "End Sub\r\n";
    // Any other language name ends up here; main passes JScript.
    return "function P" + k + "(a, b) {\r\n"
           "  var i, s;\r\n"
           "  for (i = 1; i <= a; i++) {\r\n"
           "    total = total + (i * b - 3) / 2;\r\n"
           "    s = \"line \" + IntToStr(i) + \"\\\" quoted\";\r\n"
           "  }\r\n"
           "  while (total > 100)\r\n"
           "    total -= 7;\r\n"
           "  if ((a > b) && (b != 0))\r\n"
           "    total = total % b;\r\n"
           "  else\r\n"
           "    Memo1.Lines.Add(Format(\"%d\", [total]));\r\n"
           "  // a comment line\r\n"
           "  s = 0x1F + a;\r\n"
           "  return s;\r\n"
           "}\r\n";
}

// Builds a head that declares total, numbered routines and a tail that calls P1. lines must be
// above 4, or no routine is written and the call has no target. The length is approximate: for
// 20000 the loop stops after 1250 routines at 1 + 1250 * 16 = 20001 lines, and the tail adds one
// or three more.
std::string Program(const std::string& lang, int lines) {
    std::string head, tail;
    if (lang == "RiroreVazuru") {
        head = "var total: Integer;\r\n";
        tail = "begin\r\n  P1(1, 2);\r\nend.\r\n";
    } else if (lang == "R++Edizor") {
        head = "int total = 0;\r\n";
        tail = "{\r\n  P1(1, 2);\r\n}\r\n";
    } else if (lang == "ZezorAzudav") {
        head = "Dim total\r\n";
        tail = "P1(1, 2)\r\n";
    } else {
        head = "var total = 0;\r\n";
        tail = "P1(1, 2);\r\n";
    }
    std::string s = head;
    int count = 1;
    for (int n = 1; count < lines - 3; ++n) {
        std::string r = Routine(lang, n);
        // Counts line feeds, so a CR LF pair is one line; main counts the finished text in the
        // same way.
        count += static_cast<int>(std::count(r.begin(), r.end(), '\n'));
        s += r;
    }
    return s + tail;
}

// Every token of the text, read with the public operations as a caller
// would: the baseline.
size_t TokenizeAll(TfsParser& p, const std::string& text) {
    p.SetText(text);
    size_t tokens = 0;
    // Positions start at 1, so the position equal to Size() is still a character to read.
    while (p.Position() <= p.Size()) {
        p.SkipBlanks();
        // Trailing blanks can take the position past the end, where there is nothing left to read.
        if (p.Position() > p.Size()) break;
        // Where line ends matter to the language, they are tokens of their own and are tried
        // before the other readers.
        if (!p.SkipEOL && p.ReadLineEnd()) { ++tokens; continue; }
        // An empty result means no match, and the chain stops at the first reader that returns
        // text, so one turn counts one token.
        if (!p.ReadNumber().empty() || !p.ReadQuoted().empty() || !p.ReadWord().empty() || !p.ReadSymbol().empty()) {
            ++tokens;
            continue;
        }
        // No reader accepted this character. Stepping over it, uncounted, keeps the loop from
        // standing still.
        p.SetPosition(p.Position() + 1);
    }
    return tokens;
}
}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    const char* langs[] = {"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"};
    bool allOk = true;
    for (const char* lang : langs) {
        std::string text = Program(lang, lines);
        int n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        TfsScript script;
        script.SyntaxType = lang;
        script.Lines = text;
        // Read back from the script, so the tokenizer pass and BuildIL get exactly the same text.
        std::string source = script.Lines.Text();

        // A parser of its own supplies the tokenizer with the language's settings. Its
        // LoadLanguage is outside the timing, whereas the build below includes that call.
        TfsILParser tokParser(&script);
        tokParser.LoadLanguage(lang);
        size_t tokens = 0;
        double tokenize = Best(5, [&] { tokens = TokenizeAll(tokParser.Parser(), source); });

        // Loading the language and building the document are timed; freeing
        // the document afterwards is not.
        bool ok = true;
        int64_t steps = 0;
        // Starts far above any real time, so the first run replaces it.
        double build = 1e100;
        for (int run = 0; run < 5; ++run) {
            TfsILParser p(&script);
            build = std::min(build, Seconds([&] {
                p.LoadLanguage(lang);
                ok = p.BuildIL(source);
            }));
            steps = p.Steps();
        }
        // A language that fails to parse makes the exit status 1, but the remaining ones are still
        // measured.
        if (!ok) {
            std::printf("%s: PARSE FAILED: %s at %s\n", lang, script.ErrorMessage.c_str(), script.ErrorPosition.c_str());
            allOk = false;
            continue;
        }
        // Uses the real line count rather than the requested one: 20004 lines in 0.2 s are 100020
        // lines/s, just above the target.
        double rate = n / build;
        std::printf("%-13s %6d lines %7zu tokens  first stage %7.1f ms  %9.0f lines/s (target >= 100000) %s\n", lang, n,
                    tokens, build * 1e3, rate, rate >= 100000 ? "ok" : "SLOW");
        std::printf("%-13s ", "");
        PrintRatio("first stage vs tokenizer pass", build, tokenize, 10);
        std::printf("%-13s grammar element matches: %.1f per source character, %.1f per token\n", "",
                    static_cast<double>(steps) / static_cast<double>(source.size()), static_cast<double>(steps) / static_cast<double>(tokens));
        // The status depends on both limits, the line rate and at most 10 times the tokenizer
        // pass, so one slow language is enough to fail the run.
        allOk = allOk && rate >= 100000 && build <= 10 * tokenize;
    }
    return allOk ? 0 : 1;
}
