// qrep-cli script ...
#include "cli/commands.h"

int RunScriptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const char* usage) {
    (void)args;
    (void)out;
    err << usage;
    return 2;
}
