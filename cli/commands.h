// The commands of qrep-cli, callable from tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one command line (without the program name); returns the exit status.
// Errors of the system are raised as exceptions.
int RunCliCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The command groups that live in their own sources. `args[0]` is the group
// name; `usage` is the program's usage text, printed on a bad command line.
int RunXmlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const char* usage);
// script run: compiles and runs a script file (cli/script_run.cpp).
int RunScriptRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* usage);
int RunScriptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const char* usage);
