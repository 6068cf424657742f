// Runs a qrep-cli command line in process, catching the system's errors as
// the program's main() does.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/exception.h"

struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun Cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    CliRun r{0, "", ""};
    try {
        r.status = RunCliCommand(args, out, err);
    } catch (const Exception& e) {
        err << e.Message();
        r.status = 1;
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}
