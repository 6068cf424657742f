// The commands of qrep-cli, callable from tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one command line (without the program name); returns the exit status
// (0 success, 1 failure, 2 bad command line). Results go to `out`, messages
// to `err`; errors of the system are raised as exceptions.
int RunCliCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
