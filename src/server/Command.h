// The command line of quorvanta-server: serve, and the administration subcommands.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qv::server {

inline constexpr char kDefaultConfigPath[] = "/etc/quorvanta/server.conf";

// The status: 0 done, 1 a bad argument or setting (serve: also an unreadable store), 2 a store
// the administration commands cannot open.
int RunCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace qv::server
