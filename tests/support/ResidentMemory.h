// The process's resident size for the memory checks of floods. Under AddressSanitizer what its
// quarantine holds back from reuse is let go first: the sanitizer's own keeping, which the game
// without it does not have. Under ThreadSanitizer the size also holds the shadow of every byte
// the program has touched, which grows with the traffic and is never given back: there a test
// leaves the resident figure to the benchmarks (bench/, built without it).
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
#if defined(__SANITIZE_THREAD__)
#define QV_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TEST_TSAN 1
#endif
#endif
#if defined(QV_TEST_ASAN)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace qv::test {

// Whether ResidentKb follows what the program holds, so that a bound on it means something.
#if defined(QV_TEST_TSAN)
inline constexpr bool kResidentSizeIsOurs = false;
#else
inline constexpr bool kResidentSizeIsOurs = true;
#endif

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
