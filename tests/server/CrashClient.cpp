// The client of scripts/server-crash-safety: "register PORT NAME" prints the issued password;
// "upload PORT NAME PASS FROM" uploads the scores FROM, FROM + 1, ... one per connection and
// prints "acked N" (flushed) once each upload's ACK came, until an upload fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/ServerTestSupport.h"

int main(int argc, char** argv) {
    using namespace qv::server::test;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "register" && argc == 4) {
        const std::string pass =
            Register(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], LocalFile({}));
        if (pass.empty()) return 1;
        std::printf("%s\n", pass.c_str());
        return 0;
    }
    if (mode == "upload" && argc == 6) {
        const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
        const std::string name = argv[3];
        for (int score = std::atoi(argv[5]);; ++score) {
            GameClient c(port);
            if (!c.Connect(kRequestUpload, name, argv[4]).accepted) return 1;
            if (c.NextParsed().code != kAcceptSendTables) return 1;
            if (!c.Upload(LocalFile({{1, name, score}}))) return 1;
            std::printf("acked %d\n", score);
            std::fflush(stdout);
        }
    }
    std::fputs("usage: qv_server_crash_client register PORT NAME | upload PORT NAME PASS FROM\n",
               stderr);
    return 1;
}
