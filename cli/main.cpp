// qrep-cli: headless commands over data files.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/exception.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return RunCliCommand(args, std::cout, std::cerr);
    } catch (const Exception& e) {
        std::cerr << e.Message() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "Out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    return 1;
}
