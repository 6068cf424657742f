// The commands of qrep-cli and their one command-line parser. A command is
// a TCliCommand in the list that CliCommands() returns; its options,
// operands and help text are data, so every command gets --help, --opt=value,
// "--" and the usage errors the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A bad command line: printed with the command's usage, exit status 2.
QREP_EXCEPTION(ECliUsage, Exception)

struct TCliOption {
    std::string Name;   // "--sort", or a short name alone ("-o")
    std::string Short;  // "-o" beside a long name; may be empty
    std::string Value;  // what its value is ("FIELD"); empty for a flag
    std::string Help;
    bool Required = false;
};

// One parsed command line: operands in order, the last value of each option.
class TCliArgs {
public:
    const std::vector<std::string>& Operands() const { return FOperands; }
    const std::string& Operand(size_t i) const { return FOperands.at(i); }
    bool Has(std::string_view option) const { return FValues.count(std::string(option)) != 0; }
    // The option's value, or `fallback` when it was not given.
    std::string Value(std::string_view option, const std::string& fallback = {}) const;
    // A whole-number option in [lo, hi], or `fallback` when it was not given;
    // ECliUsage for anything else.
    int IntValue(std::string_view option, int fallback, int lo, int hi) const;
    // --time-limit: a positive number of seconds, 0 when not given;
    // "invalid time limit: ..." for anything else.
    double TimeLimit() const;
    // Every value the option was given, in order.
    std::vector<std::string> Values(std::string_view option) const;

private:
    friend class TCliParser;
    std::vector<std::string> FOperands;
    std::map<std::string, std::string> FValues;  // by TCliOption::Name; "" for flags
    std::map<std::string, std::vector<std::string>> FAllValues;
};

struct TCliCommand {
    std::string Name;      // its words: "info", "xml check"
    std::string Operands;  // as the usage shows them: "FILE.bin"
    size_t MinOperands = 1;
    size_t MaxOperands = 1;
    std::vector<TCliOption> Options;
    std::string Help;  // what it does; lines end with "\n"
    // Writes results to `out` and messages to `err`; raises the system's
    // errors (exit status 1) and ECliUsage (2).
    std::function<int(const TCliArgs& args, std::ostream& out, std::ostream& err)> Run;

    std::string Synopsis() const;  // "qrep-cli info FILE.bin [-o OUT] ..."
};

// Every command, in the order --help lists them. Each source of commands
// has one Add function, called from CliCommands() (cli_command.cpp).
const std::vector<TCliCommand>& CliCommands();
void AddDataCommands(std::vector<TCliCommand>& commands);    // commands.cpp
void AddXmlCommands(std::vector<TCliCommand>& commands);     // xml_commands.cpp
void AddScriptCommands(std::vector<TCliCommand>& commands);  // script_commands.cpp
void AddTemplateCommands(std::vector<TCliCommand>& commands);  // template_commands.cpp
void AddFp3Commands(std::vector<TCliCommand>& commands);       // fp3_commands.cpp
void AddCalcCommands(std::vector<TCliCommand>& commands);      // calc_commands.cpp
void AddRenderCommands(std::vector<TCliCommand>& commands);    // render_commands.cpp
void AddPrintCommands(std::vector<TCliCommand>& commands);     // print_commands.cpp

// Parses `args` (without the command's words) against `command`; ECliUsage
// on a bad line. Sets `help` when --help or -h came before "--".
TCliArgs ParseCliArgs(const TCliCommand& command, const std::vector<std::string>& args, bool& help);

// The version and the help texts.
std::string CliVersion();
std::string CliUsage();
std::string CliCommandHelp(const TCliCommand& command);
