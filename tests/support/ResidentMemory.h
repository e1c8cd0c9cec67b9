// The process's resident size for the memory checks of floods. Under AddressSanitizer what its
// quarantine holds back from reuse is let go first: the sanitizer's own keeping, which the game
// without it does not have.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ASAN 1
#endif
#endif
#if defined(QV_TEST_ASAN)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace qv::test {

// A line of /proc/self/status in kB ("VmRSS:"); 0 when missing.
inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

inline long ResidentKb() {
#if defined(QV_TEST_ASAN)
    __sanitizer_purge_allocator();
#endif
    return StatusKb("VmRSS:");
}

}  // namespace qv::test
