#include "platform/fs/System.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every processor the game builds for passes the start-up test; only x86 reports SSE.
TEST(Cpu, PassesTheStartUpTestOnThisMachine) {
    EXPECT_TRUE(qv::fs::IsCpuidSupported());
    // The flag tests put the flags back: repeated calls keep working.
    EXPECT_TRUE(qv::fs::IsCpuidSupported());
#if defined(__x86_64__)
    EXPECT_TRUE(qv::fs::CpuidHasSse());  // every x86-64 processor has SSE
#elif !defined(__i386__)                 // a 32-bit x86 may have SSE or not
    EXPECT_FALSE(qv::fs::CpuidHasSse());  // no CPUID: the plain vector forms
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
    if (geteuid() != 0 && getpriority(PRIO_PROCESS, 0) > 9)
        GTEST_SKIP() << "the suite runs niced past the first class asked";
    const int code = InChild([] {
        // Start from nice 0 where root runs the suite; an ordinary user starts from its own.
        if (geteuid() == 0 && setpriority(PRIO_PROCESS, 0, 0) != 0) return 10;
        if (geteuid() == 0 && setuid(65534) != 0) return 1;  // run as an ordinary user
        const int start = getpriority(PRIO_PROCESS, 0);
        errno = 0;
        if (!qv::fs::SetProcessPriorityClass(0x4000)) return 2;
        if (getpriority(PRIO_PROCESS, 0) != start + 10) return 3;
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

// A player started from a niced shell: normal keeps the niceness without asking the system, the
// classes below it step down from there, and a raise an ordinary user is refused keeps it too.
TEST(Priority, StepsFromTheStartingNicenessAndNormalKeepsIt) {
    const struct {
        int start;
        std::uint32_t windowsClass;
        bool applied;
        int nice;
    } cases[] = {
        {5, 0x20, true, 5},    {0, 0x20, true, 0},     {19, 0x20, true, 19},  {5, 0x4000, true, 15},
        {0, 0x4000, true, 10}, {12, 0x4000, true, 19}, {5, 0x40, true, 19},   {5, 0x8000, false, 5},
        {5, 0x80, false, 5},   {5, 0x100, false, 5},   {5, 0x1234, false, 5},
    };
    for (const auto& c : cases) {
        if (geteuid() != 0 && getpriority(PRIO_PROCESS, 0) > c.start) continue;
        const int code = InChild([&] {
            if (setpriority(PRIO_PROCESS, 0, c.start) != 0) return 10;
            // An ordinary user who may not raise at all, whoever runs the suite.
            const rlimit noRaise{0, 0};
            if (setrlimit(RLIMIT_NICE, &noRaise) != 0) return 11;
            if (geteuid() == 0 && setuid(65534) != 0) return 12;
            errno = 0;
            if (qv::fs::SetProcessPriorityClass(c.windowsClass) != c.applied) return 1;
            if (!c.applied &&
                qv::fs::LastErrorCode() != (c.windowsClass == 0x1234 ? EINVAL : EACCES))
                return 2;
            return getpriority(PRIO_PROCESS, 0) == c.nice ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << "from nice " << c.start << ", class " << std::hex << c.windowsClass;
    }
}

// Each thread's niceness as the system reports it: field 19 of /proc/self/task/<tid>/stat, the
// 17th after the name in brackets (which may hold blanks and brackets itself).
std::map<long, int> ThreadNiceness() {
    std::map<long, int> nice;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return nice;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos) continue;
        std::istringstream fields(stat.substr(name + 1));
        std::string field;
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        if (fields) nice[std::stol(entry->d_name)] = std::stoi(field);
    }
    closedir(tasks);
    return nice;
}

// Threads that wait until released: the ones a program starts before it reads its settings.
// A niceness given is the one each thread sets itself to first, as SDL lowers its own.
class ParkedThreads {
  public:
    // False when they are not all up within the bound.
    bool Start(int count, std::optional<int> ownNice = std::nullopt) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, ownNice] {
                if (ownNice) setpriority(PRIO_PROCESS, 0, *ownNice);
                std::unique_lock lock(mutex_);
                ++started_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            });
        }
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return started_ == static_cast<int>(threads_.size()); });
    }
    ~ParkedThreads() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
    int started_ = 0;
    bool released_ = false;
};

// Linux keeps the niceness per thread: the threads started before the class is applied (the ui
// and the signals' threads of the game) take it as the main thread does, and one started after
// inherits it. A refused raise leaves every thread where it was. A thread that made itself
// nicer on its own keeps that unless the class asks for nicer still; an ordinary user could not
// bring it back, and the class must not fail for it.
TEST(Priority, EveryThreadOfTheProcessTakesTheNiceness) {
    const struct {
        int start;
        std::uint32_t windowsClass;
        bool asRoot;
        bool applied;
        int nice;
    } cases[] = {
        {0, 0x4000, false, true, 10}, {5, 0x4000, false, true, 15}, {0, 0x40, false, true, 19},
        {5, 0x40, false, true, 19},   {5, 0x20, false, true, 5},    {5, 0x80, false, false, 5},
        {5, 0x80, true, true, -5},    {0, 0x100, true, true, -20},
    };
    for (const auto& c : cases) {
        if (c.asRoot && geteuid() != 0) continue;
        if (geteuid() != 0 && getpriority(PRIO_PROCESS, 0) > c.start) continue;
        const int code = InChild([&] {
            if (setpriority(PRIO_PROCESS, 0, c.start) != 0) return 10;
            if (!c.asRoot) {
                const rlimit noRaise{0, 0};
                if (setrlimit(RLIMIT_NICE, &noRaise) != 0) return 11;
                if (geteuid() == 0 && setuid(65534) != 0) return 12;
            }
            ParkedThreads before;
            if (!before.Start(2)) return 13;
            ParkedThreads lowered;
            if (!lowered.Start(1, 17)) return 15;
            if (qv::fs::SetProcessPriorityClass(c.windowsClass) != c.applied) return 1;
            ParkedThreads after;
            if (!after.Start(1)) return 14;
            const std::map<long, int> nice = ThreadNiceness();
            if (nice.size() != 5) return 2;
            int keptLowered = 0;
            for (const auto& [tid, value] : nice) {
                if (value == std::max(17, c.nice) && value != c.nice) {
                    ++keptLowered;
                } else if (value != c.nice) {
                    return 100 + std::clamp(value - c.nice, -39, 39);
                }
            }
            return keptLowered == (c.nice < 17 ? 1 : 0) ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << "from nice " << c.start << ", class " << std::hex << c.windowsClass
                           << (c.asRoot ? " as root" : "")
                           << " (100 + n: a thread n off the niceness asked)";
    }
}

// A thread started while the niceness is being set, by a thread the walk has not reached yet,
// keeps the old niceness it was started with: the walk goes over the threads again until a pass
// finds none left to set. Here a thread starts others the moment the walk has read the list
// (the first thread listed after the caller has its niceness) and is itself reached only after
// the many threads listed before it.
TEST(Priority, AThreadStartedWhileTheNicenessIsSetTakesItToo) {
    if (geteuid() != 0 && getpriority(PRIO_PROCESS, 0) > 0)
        GTEST_SKIP() << "the suite runs niced: the walk would start from its niceness";
    const int code = InChild([] {
        if (setpriority(PRIO_PROCESS, 0, 0) != 0) return 10;
        std::mutex mutex;
        std::condition_variable wake;  // the parked threads: let go
        bool released = false;
        const auto park = [&] {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return released; });
        };
        std::atomic<long> firstListed{0};
        std::thread first([&] {
            firstListed = static_cast<long>(syscall(SYS_gettid));
            park();
        });
        while (firstListed == 0) std::this_thread::yield();
        ParkedThreads before;
        if (!before.Start(300)) _exit(13);
        std::atomic<bool> watching{false};
        std::vector<std::thread> started;
        std::thread starter([&] {
            watching = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            const auto nice = [](long tid) {
                return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
            };
            while (nice(firstListed) != 10 && std::chrono::steady_clock::now() < end) {
            }
            for (int i = 0; i < 3; ++i) started.emplace_back(park);
            while (nice(0) != 10 && std::chrono::steady_clock::now() < end) {
            }
        });
        while (!watching) std::this_thread::yield();
        const bool applied = qv::fs::SetProcessPriorityClass(0x4000);
        starter.join();
        int old = 0;
        for (const auto& [tid, value] : ThreadNiceness()) old += value != 10 ? 1 : 0;
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
        for (std::thread& t : started) t.join();
        first.join();
        if (!applied) return 1;
        return old == 0 ? 0 : 100 + std::min(old, 99);
    });
    EXPECT_EQ(code, 0) << "(100 + n: n threads kept the old niceness)";
}

TEST(Priority, MapsEveryClassToItsNiceValue) {
    if (geteuid() != 0) GTEST_SKIP() << "raising the priority needs root";
    const struct {
        std::uint32_t windowsClass;
        int nice;
    } cases[] = {{0x100, -20}, {0x80, -10}, {0x8000, -5}, {0x20, 0}, {0x4000, 10}, {0x40, 19}};
    for (const auto& c : cases) {
        const int code = InChild([&] {
            // The steps are from the niceness at start: start from 0 whatever the suite runs at.
            if (setpriority(PRIO_PROCESS, 0, 0) != 0) return 10;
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
