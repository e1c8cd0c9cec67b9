// The processor test, process priority, last error and user name.
#include "platform/fs/System.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qv::fs {

namespace {

#if defined(__x86_64__)
// Flips one bit of RFLAGS and reports whether the change stuck; the flags are put back at once.
// The stack pointer steps over the red zone first, since pushes would overwrite it.
bool FlagBitSticks(std::uint64_t bit) {
    std::uint64_t original = 0;
    std::uint64_t changed = 0;
    asm volatile(
        "leaq -128(%%rsp), %%rsp\n\t"
        "pushfq\n\t"
        "popq %0\n\t"
        "movq %0, %1\n\t"
        "xorq %2, %1\n\t"
        "pushq %1\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "popq %1\n\t"
        "pushq %0\n\t"
        "popfq\n\t"
        "leaq 128(%%rsp), %%rsp\n\t"
        : "=&r"(original), "=&r"(changed)
        : "r"(bit)
        : "cc", "memory");
    return ((original ^ changed) & bit) != 0;
}
#elif defined(__i386__)
// The same on 32-bit x86, which has no red zone.
bool FlagBitSticks(std::uint32_t bit) {
    std::uint32_t original = 0;
    std::uint32_t changed = 0;
    asm volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl %2, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl\n\t"
        : "=&r"(original), "=&r"(changed)
        : "r"(bit)
        : "cc", "memory");
    return ((original ^ changed) & bit) != 0;
}
#endif

// How far each class moves the niceness the game started with. Normal is where the player put
// it: on Windows a process may always take the normal class, but here going back up from a
// niced shell is a raise an ordinary user is refused.
std::optional<int> NiceStepForClass(std::uint32_t windowsClass) {
    switch (windowsClass) {
        case 0x40:
            return 19;
        case 0x4000:
            return 10;
        case 0x20:
            return 0;
        case 0x8000:
            return -5;
        case 0x80:
            return -10;
        case 0x100:
            return -20;
        default:
            return std::nullopt;
    }
}

constexpr int kNicest = 19;
constexpr int kLeastNice = -20;

// Linux keeps a niceness per thread and setpriority(PRIO_PROCESS, 0) moves the caller's alone:
// every thread of the process is set, the caller first, so that the threads it starts from now
// on inherit the niceness. A thread started meanwhile by another thread inherits that one's
// old value, so the walk repeats until a pass finds every thread set. A thread that has ended
// since it was listed is no failure. A thread a library made nicer than the process on its own
// (SDL's hotplug thread runs at 19) keeps that unless the niceness asked is nicer still: moving
// it back up would be a raise, which an ordinary user is refused.
bool SetEveryThreadNiceness(int from, int nice) {
    if (setpriority(PRIO_PROCESS, 0, nice) != 0) return false;
    constexpr int kMaxPasses = 16;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr) return false;
        int changed = 0;
        int failure = 0;
        while (const dirent* entry = readdir(tasks)) {
            char* end = nullptr;
            const long tid = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || tid <= 0) continue;
            const id_t id = static_cast<id_t>(tid);
            errno = 0;
            const int current = getpriority(PRIO_PROCESS, id);
            if (current == -1 && errno != 0) {
                if (errno != ESRCH) failure = errno;
                continue;
            }
            if (current == nice || (current > from && current > nice)) continue;
            if (setpriority(PRIO_PROCESS, id, nice) == 0) {
                ++changed;
            } else if (errno != ESRCH) {
                failure = errno;
            }
        }
        closedir(tasks);
        if (failure != 0) {
            errno = failure;
            return false;
        }
        if (changed == 0) return true;
    }
    return true;
}

}  // namespace

bool IsCpuidSupported() {
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned kAlignmentCheck = 1u << 18;
    constexpr unsigned kId = 1u << 21;
    if (!FlagBitSticks(kAlignmentCheck) || !FlagBitSticks(kId)) return false;
    unsigned int maxLeaf = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, maxLeaf, ebx, ecx, edx);
    return maxLeaf >= 1;
#else
    // The test guards x86 vector code; elsewhere the raster has its own portable form.
    return true;
#endif
}

bool CpuidHasSse() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 25)) != 0;
#else
    return false;
#endif
}

bool SetProcessPriorityClass(std::uint32_t windowsClass) {
    std::optional<int> step = NiceStepForClass(windowsClass);
    if (!step) {
        errno = EINVAL;
        return false;
    }
    if (*step == 0) return true;
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0) return false;
    const int target = std::clamp(current + *step, kLeastNice, kNicest);
    return SetEveryThreadNiceness(current, target);
}

int LastErrorCode() {
    return errno;
}

std::string UserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

}  // namespace qv::fs
