/*
 * Finds the command that the first one or two words name, parses the remaining arguments against
 * its option table and runs it. The same tables produce the synopses and help texts, so a new
 * option needs no change here. Errors in the command line travel as ECliUsage from the parser, the
 * TCliArgs getters or the command itself up to RunCliCommand, which prints them with the usage and
 * returns status 2.
 */
#include "cli/cli_command.h"

#include <cstdlib>

#include "cli/commands.h"
#include "platform/number_format.h"

#ifndef QREP_VERSION
// Used when the build defines no version; --version then prints "qrep-cli 0".
#define QREP_VERSION "0"
#endif

namespace {
// Stands in no command's own list: the parser tests it before them and CliCommandHelp adds its
// row, so a command cannot use these names for itself.
const TCliOption kHelpOption{"--help", "-h", "", "print this help and exit"};

bool Named(const TCliOption& o, std::string_view name) { return o.Name == name || (!o.Short.empty() && o.Short == name); }

// The short name wins when there is one: "--output", "-o", "OUT" gives "[-o OUT]", and a required
// option loses the brackets.
std::string OptionSynopsis(const TCliOption& o) {
    std::string s = o.Short.empty() ? o.Name : o.Short;
    if (!o.Value.empty()) s += " " + o.Value;
    return o.Required ? s : "[" + s + "]";
}

std::string Spaces(size_t n) { return std::string(n, ' '); }

// Never returns, which Parse relies on: it uses `opt` right after the test for null.
[[noreturn]] void Usage(const std::string& message) { throw ECliUsage(message); }
}  // namespace

const std::vector<TCliCommand>& CliCommands() {
    // Built once, on the first call, and const after that, so pointers to its elements, as
    // Matching returns them, stay valid.
    static const std::vector<TCliCommand> all = [] {
        std::vector<TCliCommand> v;
        AddDataCommands(v);
        AddXmlCommands(v);
        AddScriptCommands(v);
        AddTemplateCommands(v);
        AddFp3Commands(v);
        AddCalcCommands(v);
        AddRenderCommands(v);
        AddPrintCommands(v);
        return v;
    }();
    return all;
}

std::string TCliArgs::Value(std::string_view option, const std::string& fallback) const {
    auto it = FValues.find(std::string(option));
    // The fallback is only for an absent option: "--password=" yields an empty string, not the
    // fallback.
    return it == FValues.end() ? fallback : it->second;
}

int TCliArgs::IntValue(std::string_view option, int fallback, int lo, int hi) const {
    if (!Has(option)) return fallback;
    int32_t n = 0;
    if (!TryStrToInt(Value(option), n) || n < lo || n > hi)
        throw ECliUsage("option " + std::string(option) + " must be a whole number from " + std::to_string(lo) +
                        " to " + std::to_string(hi));
    return n;
}

double TCliArgs::TimeLimit() const {
    if (!Has("--time-limit")) return 0;
    const std::string text = Value("--time-limit");
    char* end = nullptr;
    const double limit = std::strtod(text.c_str(), &end);
    // *end refuses trailing text such as "5s". Written as !(limit > 0), the test also refuses NaN,
    // which limit <= 0 would let through. An explicit 0 is an error, because 0 tells callers there
    // is no limit.
    if (text.empty() || !end || *end || !(limit > 0)) throw ECliUsage("invalid time limit: " + text);
    return limit;
}

std::vector<std::string> TCliArgs::Values(std::string_view option) const {
    auto it = FAllValues.find(std::string(option));
    return it == FAllValues.end() ? std::vector<std::string>{} : it->second;
}

// A class only because TCliArgs names it as a friend: it fills the private members that commands
// can then only read.
class TCliParser {
public:
    static TCliArgs Parse(const TCliCommand& c, const std::vector<std::string>& args, bool& help) {
        TCliArgs out;
        help = false;
        bool options = true;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // A lone "-" is an operand, as is everything after "--", a second "--" included.
            if (!options || a.size() < 2 || a[0] != '-') {
                out.FOperands.push_back(a);
                continue;
            }
            if (a == "--") {
                options = false;
                continue;
            }
            std::string name = a, value;
            bool attached = false;
            if (a.compare(0, 2, "--") == 0) {
                // Splits at the first "=", so "--sort=a=b" has the value "a=b".
                const size_t eq = a.find('=');
                if (eq != std::string::npos) {
                    name = a.substr(0, eq);
                    value = a.substr(eq + 1);
                    attached = true;
                }
            } else if (a.size() > 2) {
                // "-oOUT"
                name = a.substr(0, 2);
                // All the rest is the value: "-o=OUT" means "=OUT", and short flags cannot be
                // joined as in "-ab".
                value = a.substr(2);
                attached = true;
            }
            // Parsing goes on after --help, so an unknown option beside it is still an error.
            // "--help=x" is not help and ends as an unknown option.
            if (Named(kHelpOption, name) && !attached) {
                help = true;
                continue;
            }
            const TCliOption* opt = nullptr;
            for (const TCliOption& o : c.Options)
                if (Named(o, name)) opt = &o;
            if (!opt) Usage("unknown option " + (name.compare(0, 2, "--") == 0 ? name : a));
            if (opt->Value.empty()) {
                if (attached) Usage("option " + name + " takes no value");
            } else if (!attached) {
                if (i + 1 >= args.size()) Usage("option " + name + " needs a value (" + opt->Value + ")");
                // Takes the next argument whatever it looks like, so "-o -" and "--record -1"
                // work, but a "--" here becomes the value too.
                value = args[++i];
            }
            // Stored under Name, so "-o" and "--output" fill the same entry. The last value wins
            // here, while FAllValues keeps them all.
            out.FValues[opt->Name] = value;
            out.FAllValues[opt->Name].push_back(value);
        }
        // Before the checks below, so that help needs neither operands nor required options.
        if (help) return out;
        for (const TCliOption& o : c.Options)
            if (o.Required && !out.Has(o.Name)) Usage("option " + o.Name + " is required");
        if (out.FOperands.size() < c.MinOperands) Usage("missing " + c.Operands);
        // With more than MaxOperands operands, that index is the first one too many.
        if (out.FOperands.size() > c.MaxOperands) Usage("unexpected argument " + out.FOperands[c.MaxOperands]);
        return out;
    }
};

TCliArgs ParseCliArgs(const TCliCommand& command, const std::vector<std::string>& args, bool& help) {
    return TCliParser::Parse(command, args, help);
}

std::string TCliCommand::Synopsis() const {
    std::string s = "qrep-cli " + Name;
    if (!Operands.empty()) s += " " + Operands;
    for (const TCliOption& o : Options) s += " " + OptionSynopsis(o);
    return s;
}

std::string CliVersion() { return std::string("qrep-cli ") + QREP_VERSION + "\n"; }

std::string CliUsage() {
    std::string s = "usage: qrep-cli COMMAND [OPTION]... [--] [ARGUMENT]...\n"
                    "       qrep-cli --help | -h | --version\n\ncommands:\n";
    for (const TCliCommand& c : CliCommands()) s += "  " + c.Synopsis() + "\n";
    s += "\n"
         "Options may stand before or after the other arguments; \"--opt=value\" is the\n"
         "same as \"--opt value\", and \"--\" ends the options (for a file named \"-x\").\n"
         "\"-o -\" writes to standard output. Files are written whole or not at all.\n"
         "Exit status: 0 success, 1 failure, 2 bad command line.\n"
         "\"qrep-cli COMMAND --help\" describes one command.\n";
    return s;
}

std::string CliCommandHelp(const TCliCommand& c) {
    std::string s = "usage: " + c.Synopsis() + "\n\n" + c.Help;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const TCliOption& o : c.Options) {
        std::string left = o.Short.empty() ? o.Name : o.Short + (o.Name == o.Short ? "" : ", " + o.Name);
        if (!o.Value.empty()) left += " " + o.Value;
        rows.emplace_back(left, o.Help);
    }
    rows.emplace_back("-h, --help", kHelpOption.Help);
    size_t width = 0;
    // The widest left column sets the padding, so the subtraction below cannot go under zero. In
    // calc, "--time-limit SECONDS" has 20 characters, so "--data FILE.bin" with 15 gets 20 - 15 +
    // 2 = 7 spaces.
    for (const auto& r : rows) width = std::max(width, r.first.size());
    s += "\noptions:\n";
    for (const auto& r : rows) s += "  " + r.first + Spaces(width - r.first.size() + 2) + r.second + "\n";
    s += "\nExit status: 0 success, 1 failure, 2 bad command line.\n";
    return s;
}

namespace {
// The commands whose name begins with `words`.
std::vector<const TCliCommand*> Matching(const std::string& words) {
    std::vector<const TCliCommand*> out;
    // The added space makes "xml" match "xml check" but not a longer first word such as "xmlish".
    for (const TCliCommand& c : CliCommands())
        if (c.Name == words || c.Name.compare(0, words.size() + 1, words + " ") == 0) out.push_back(&c);
    return out;
}

// `helpCommand` is empty or ends with a space, since "--help" follows it directly.
int PrintUsageError(std::ostream& err, const std::string& message, const std::string& usage,
                    const std::string& helpCommand) {
    err << "qrep-cli: " << message << "\n" << usage << "Try \"qrep-cli " << helpCommand << "--help\".\n";
    return kExitUsage;
}

std::string GroupUsage(const std::vector<const TCliCommand*>& group) {
    std::string s = "usage:\n";
    for (const TCliCommand* c : group) s += "  " + c->Synopsis() + "\n";
    return s;
}
}  // namespace

// Catches only ECliUsage; other exceptions of a command pass on to the caller.
int RunCliCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return PrintUsageError(err, "missing command", CliUsage(), "");
    if (args[0] == "--help" || args[0] == "-h") {
        out << CliUsage();
        return kExitOk;
    }
    if (args[0] == "--version") {
        out << CliVersion();
        return kExitOk;
    }
    // A command's name is one word or a group and a word ("xml check").
    std::vector<const TCliCommand*> group = Matching(args[0]);
    if (group.empty()) return PrintUsageError(err, "unknown command " + args[0], CliUsage(), "");
    const TCliCommand* command = nullptr;
    size_t words = 1;
    // A one-word command is found only if no group shares its word; otherwise a second word is
    // demanded.
    if (group.size() == 1 && group[0]->Name == args[0]) {
        command = group[0];
    } else {
        // A bare group word is an error with status 2, but with --help the same list goes to `out`
        // with status 0.
        if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
            if (args.size() >= 2) {
                out << GroupUsage(group);
                return kExitOk;
            }
            return PrintUsageError(err, "missing command after " + args[0], GroupUsage(group), args[0] + " ");
        }
        for (const TCliCommand* c : group)
            if (c->Name == args[0] + " " + args[1]) command = c;
        if (!command)
            return PrintUsageError(err, "unknown command " + args[0] + " " + args[1], GroupUsage(group),
                                   args[0] + " ");
        words = 2;
    }
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(words), args.end());
    try {
        bool help = false;
        TCliArgs parsed = ParseCliArgs(*command, rest, help);
        if (help) {
            out << CliCommandHelp(*command);
            return kExitOk;
        }
        return command->Run(parsed, out, err);
    } catch (const ECliUsage& e) {
        // Also reached from Run, as when calc refuses its --record value.
        return PrintUsageError(err, e.Message(), "usage: " + command->Synopsis() + "\n", command->Name + " ");
    }
}
