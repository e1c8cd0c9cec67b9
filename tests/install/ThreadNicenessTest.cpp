// The game's priority on every thread: the real executable under Xvfb, started at a niceness
// with a PRIORITYLEVEL, and each thread's niceness read from /proc once its window is up (the
// ui and the signals' threads are started before the settings are read). Skipped without Xvfb.
#include "app/desktop/DesktopSupport.h"
#include "support/GameDataFiles.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

namespace qv::test::desktop {
namespace {

struct ThreadNice {
    long tid = 0;
    std::string name;
    int nice = 0;
};

// Each thread's name and niceness: field 19 of /proc/<pid>/task/<tid>/stat, the 17th after the
// name in brackets (which may hold blanks and brackets itself).
std::vector<ThreadNice> ThreadNiceness(pid_t pid) {
    std::vector<ThreadNice> threads;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        if (fields) {
            threads.push_back({std::stol(task.path().filename().string()),
                               stat.substr(open + 1, close - open - 1), std::stoi(field)});
        }
    }
    return threads;
}

struct Case {
    int level;
    int start;
    int nice;  // what every thread must run at
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "PRIORITYLEVEL " << c.level << " from nice " << c.start;
}

class ThreadNicenessTest : public DesktopTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ThreadNicenessTest, EveryThreadRunsAtTheNicenessTheSettingsAsk) {
    const Case& c = GetParam();
    const int own = getpriority(PRIO_PROCESS, 0);
    if (geteuid() != 0 && own > c.start) GTEST_SKIP() << "the tests run at nice " << own;
    WriteEmptyGameData(folder_);
    std::ofstream(folder_ / "Setting.txt")
        << "[GETDH]\n,1\n[EULA]\n,1\n[SHOWFPS]\n,0\n[FULLSCREEN]\n,0\n[PRIORITYLEVEL]\n," << c.level
        << "\n[DEBUGREPORT]\n,0\n[IPURL_DOMAIN]\n,127.0.0.1\n[IPURL_DIR]\n,hs\n"
           "[BUBBLEPOPLEVEL]\n,2\n[SOUNDLEVEL]\n,5\n[HSUSERNAME]\n,a\n[HSPASS]\n,p\n";
    const std::string nice = FindProgram("nice");
    ASSERT_FALSE(nice.empty());
    // nice replaces itself with the game: the pid is the game's.
    const pid_t game = game_ =
        Spawn({nice, "-n", std::to_string(c.start - own), QV_GAME_EXE}, folder_.string(), display_);
    FindGame();
    const std::vector<ThreadNice> threads = ThreadNiceness(game);
    std::string seen;
    for (const ThreadNice& t : threads) seen += " " + t.name + ":" + std::to_string(t.nice);
    std::printf("PRIORITYLEVEL %d from nice %d, each thread's niceness:%s\n", c.level, c.start,
                seen.c_str());
    // The main thread, the ui thread and the signals' thread at least, named as the process; a
    // thread a library named may have made itself nicer (SDL's hotplug thread runs at 19).
    ASSERT_GE(threads.size(), 3u) << seen;
    std::string mainName;
    for (const ThreadNice& t : threads) {
        if (t.tid == game) mainName = t.name;
    }
    for (const ThreadNice& t : threads) {
        if (t.name == mainName) {
            EXPECT_EQ(t.nice, c.nice) << t.name << " of" << seen;
        } else {
            EXPECT_GE(t.nice, c.nice) << t.name << " of" << seen;
        }
    }
    // The sound notice (no audio driver here) disables the close box: ended as a desktop would.
    ASSERT_EQ(kill(game, SIGTERM), 0);
    EXPECT_EQ(WaitExit(game, kPatience), 0);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndStarts, ThreadNicenessTest,
                         ::testing::Values(Case{1, 0, 19}, Case{2, 0, 10}, Case{3, 0, 0},
                                           Case{1, 5, 19}, Case{2, 5, 15}, Case{3, 5, 5}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Level" + std::to_string(info.param.level) + "FromNice" +
                                    std::to_string(info.param.start);
                         });

}  // namespace
}  // namespace qv::test::desktop
