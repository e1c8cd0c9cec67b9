// quorvanta-server: the high-score server.
#include <cstdio>
#include <string>
#include <vector>

#include "server/Command.h"

// Passes every argument but the program's name to RunCommand; its result is the exit status.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return qv::server::RunCommand(args, stdout, stderr);
}
