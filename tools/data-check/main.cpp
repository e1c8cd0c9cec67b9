// qv-data-check GAME_DIR: prints every failed check of the game folder; exit code 1 when
// anything failed, 2 for wrong usage.
#include <cstdio>

#include "check/DataCheck.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-data-check GAME_DIR\n");
        return 2;
    }
    const auto findings = qv::datacheck::CheckGameFolder(argv[1]);
    for (const auto& f : findings) std::printf("%s\n", qv::datacheck::FormatFinding(f).c_str());
    if (findings.empty()) {
        std::printf("qv-data-check: %s passes\n", argv[1]);
        return 0;
    }
    std::printf("qv-data-check: %zu failed checks in %s\n", findings.size(), argv[1]);
    return 1;
}
