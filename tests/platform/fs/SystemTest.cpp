#include "platform/fs/System.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

TEST(Cpu, ReportsCpuidAndSseOnThisMachine) {
#if defined(__x86_64__)
    EXPECT_TRUE(qv::fs::IsCpuidSupported());
    EXPECT_TRUE(qv::fs::CpuidHasSse());  // every x86-64 processor has SSE
    // The flag tests put the flags back: repeated calls keep working.
    EXPECT_TRUE(qv::fs::IsCpuidSupported());
#else
    EXPECT_FALSE(qv::fs::IsCpuidSupported());
    EXPECT_FALSE(qv::fs::CpuidHasSse());
#endif
}

// Runs body in a child process (priorities cannot be lowered back) and returns its exit code.
template <typename Body>
int InChild(Body body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Priority, LowersAsAskedAndReportsRefusalToRaise) {
    if (geteuid() != 0 && getpriority(PRIO_PROCESS, 0) > 10)
        GTEST_SKIP() << "the suite runs niced past the first class asked";
    const int code = InChild([] {
        // Start from the normal priority, as the game does: a suite run under nice would
        // otherwise already be below the first class asked.
        if (geteuid() == 0 && setpriority(PRIO_PROCESS, 0, 0) != 0) return 10;
        if (geteuid() == 0 && setuid(65534) != 0) return 1;  // run as an ordinary user
        errno = 0;
        if (!qv::fs::SetProcessPriorityClass(0x4000)) return 2;
        if (getpriority(PRIO_PROCESS, 0) != 10) return 3;
        if (!qv::fs::SetProcessPriorityClass(0x40)) return 4;
        if (getpriority(PRIO_PROCESS, 0) != 19) return 5;
        if (qv::fs::SetProcessPriorityClass(0x80)) return 6;
        if (qv::fs::LastErrorCode() != EACCES) return 7;
        if (getpriority(PRIO_PROCESS, 0) != 19) return 8;
        if (qv::fs::SetProcessPriorityClass(0x1234) || errno != EINVAL) return 9;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(Priority, MapsEveryClassToItsNiceValue) {
    if (geteuid() != 0) GTEST_SKIP() << "raising the priority needs root";
    const struct {
        std::uint32_t windowsClass;
        int nice;
    } cases[] = {{0x100, -20}, {0x80, -10}, {0x8000, -5}, {0x20, 0}, {0x4000, 10}, {0x40, 19}};
    for (const auto& c : cases) {
        const int code = InChild([&] {
            if (!qv::fs::SetProcessPriorityClass(c.windowsClass)) return 1;
            return getpriority(PRIO_PROCESS, 0) == c.nice ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << std::hex << c.windowsClass;
    }
}

TEST(UserName, IsTheEffectiveUsersLoginName) {
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(qv::fs::UserName(), entry->pw_name);
}

}  // namespace
