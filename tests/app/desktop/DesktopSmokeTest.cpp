// The executable under Xvfb: the window's size and caption, the frame-rate caption, the exit
// code on close, the read-error box before any window, and SIGTERM and SIGINT before the window
// and on every thread. Skipped only without Xvfb.
#include "app/desktop/DesktopSupport.h"
#include "platform/window/QuitSignals.h"
#include "support/GameDataFiles.h"
#include "support/Waits.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace qv::test::desktop {
namespace {

// A hex field of /proc/<pid>/status (SigBlk, ShdPnd, ...); 0 when it cannot be read.
unsigned long long StatusMask(const fs::path& status, const std::string& key) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stoull(line.substr(key.size() + 1), nullptr, 16);
    }
    return 0;
}

constexpr unsigned long long kQuitMask = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));

// The game's threads that would take SIGTERM or SIGINT: each one that does not block them, but
// the signals' own thread, which waits for them. A signal such a thread took would end the game
// at once by its default action, with no exit code, or reach the waiter only by the kernel's
// choice. threads counts the threads seen, waiters the signals' threads among them.
std::vector<std::string> ThreadsTakingQuitSignals(pid_t game, int* threads, int* waiters) {
    std::vector<std::string> takers;
    *threads = 0;
    *waiters = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(game) + "/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        ++*threads;
        if (name == qv::window::kQuitSignalsThreadName) {
            ++*waiters;
            continue;
        }
        std::ifstream status(task.path() / "status");
        if (!status) continue;  // ended meanwhile
        if ((StatusMask(task.path() / "status", "SigBlk") & kQuitMask) != kQuitMask)
            takers.push_back(task.path().filename().string() + " (" + name + ")");
    }
    return takers;
}

void ExpectOnlyTheWaiterTakesQuitSignals(pid_t game, const std::string& when) {
    int threads = 0;
    int waiters = 0;
    const std::vector<std::string> takers = ThreadsTakingQuitSignals(game, &threads, &waiters);
    std::printf("desktop signals: %s: %d threads, %zu taking the quit signals\n", when.c_str(),
                threads, takers.size());
    std::string list;
    for (const std::string& t : takers) list += " " + t;
    EXPECT_TRUE(takers.empty()) << when << ": threads but the signals' own take them:" << list;
    EXPECT_EQ(waiters, 1) << when << ": the signals' thread";
}

class DesktopSmokeTest : public DesktopTest {};

TEST_F(DesktopSmokeTest, WindowShowsTheFrameRateAndClosingEndsWithCode0) {
    WriteSettings(",0");
    qv::test::WriteEmptyGameData(folder_);
    const pid_t game = game_ = StartGame();
    const Found w = FindGame();
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
    const Found fps = WaitFor(
        x_,
        [](const Found& f) {
            return f.name.rfind("Quorvanta -- FramePerSec : ", 0) == 0 &&
                   f.name != "Quorvanta -- FramePerSec : 0";
        },
        kPatience);
    EXPECT_NE(fps.window, 0u) << "caption stayed " << w.name;
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-window.png");
    // No sound device here: its notice disables the game window, whose close box closes nothing
    // while it is open. Answered, it gives the window back on its own thread: the close box is
    // pressed until the game hears it.
    const Found notice = WaitFor(
        x_, [](const Found& f) { return f.name == "オーディオデバイス未検出"; }, kPatience);
    ASSERT_NE(notice.window, 0u) << "no notice of the missing sound device";
    SendClose(x_, notice.window);
    int status = 0;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!ended && std::chrono::steady_clock::now() < end) {
        SendClose(x_, w.window);
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = waitpid(game, &status, WNOHANG) == game;
            if (!ended) std::this_thread::sleep_for(10ms);
        }
    }
    if (!ended) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
    }
    ASSERT_TRUE(ended) << "the close box did not end the game";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every thread of the running game blocks SIGTERM and SIGINT but the one that waits for them:
// the game window's, the ui thread's and the sound's alike (the built game, so that the sound
// has its files and no notice stops the frames).
TEST_F(DesktopSmokeTest, EveryThreadButTheSignalsOwnBlocksTheQuitSignals) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    WriteSettings(",0");
    const pid_t game = StartGame("dummy");
    const Found fps = WaitFor(
        x_,
        [](const Found& f) {
            return f.name.rfind("Quorvanta -- FramePerSec : ", 0) == 0 &&
                   f.name != "Quorvanta -- FramePerSec : 0";
        },
        kPatience);
    ASSERT_NE(fps.window, 0u) << "no frames";
    ExpectOnlyTheWaiterTakesQuitSignals(game, "with frames");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, kPatience), 0);
}

// SIGTERM or SIGINT while the game starts, before its window exists, ends it as its close box
// does once the window is there: with code 0, and the window never waits for a player. The
// start is held where it opens Debug.txt (DEBUGREPORT 1), a pipe here, which blocks the open
// until the test reads it.
TEST_F(DesktopSmokeTest, SignalsBeforeTheWindowEndTheGameWithCode0) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        WriteSettings(",0");
        {
            std::ifstream in(folder_ / "Setting.txt");
            std::string settings((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
            const std::string off = "[DEBUGREPORT]\n,0\n";
            settings.replace(settings.find(off), off.size(), "[DEBUGREPORT]\n,1\n");
            std::ofstream(folder_ / "Setting.txt", std::ios::trunc) << settings;
        }
        qv::test::WriteEmptyGameData(folder_);
        const fs::path log = folder_ / "Debug.txt";
        fs::remove(log);
        ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        const pid_t game = StartGame("dummy");
        // The main thread waits in the open of the pipe: the settings are read, no window yet.
        const fs::path proc = "/proc/" + std::to_string(game);
        const bool held = WaitUntil([&] {
            std::string wchan;
            std::getline(std::ifstream(proc / "wchan"), wchan);
            return wchan == "wait_for_partner";
        });
        if (!held) kill(game, SIGKILL);
        ASSERT_TRUE(held) << "the start never reached Debug.txt";
        EXPECT_TRUE(TopLevels(x_).empty()) << "a window before Debug.txt";
        ExpectOnlyTheWaiterTakesQuitSignals(game, "before the window");
        const auto sent = std::chrono::steady_clock::now();
        kill(game, signal);
        // Taken by the signals' thread before the start goes on.
        EXPECT_TRUE(WaitUntil([&] {
            return (StatusMask(proc / "status", "ShdPnd") & kQuitMask) == 0;
        })) << "the signal is never taken";
        // Read, so that the start goes on and never waits on the log.
        std::thread reader([&log] {
            const int fd = open(log.c_str(), O_RDONLY);
            char buffer[4096];
            while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
            }
            if (fd >= 0) close(fd);
        });
        const int code = WaitExit(game, kPatience);
        reader.join();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - sent)
                            .count();
        std::printf("desktop signals: %s before the window: ended with %d after %lld ms\n",
                    signal == SIGTERM ? "SIGTERM" : "SIGINT", code, static_cast<long long>(ms));
        EXPECT_EQ(code, 0) << "-1: the game went on after the signal";
        EXPECT_LT(ms, 10000) << "the 2 s the game has, with room for a loaded machine";
    }
}

// A start that fails on a read error shows the box, then ends with 1: before any window (the
// settings) and after it, where the entry itself returns as after a normal end (the texture list).
// SIGINT or SIGTERM at the box ends it as its close box does, at once.
struct FailedStart {
    const char* name;
    const char* fullScreenLine;
    bool builtGame;  // on a copy of the built game folder whose texture list is cut short
    int signal = 0;  // sent instead of closing the box
};

class DesktopFailedStartTest : public DesktopTest,
                               public ::testing::WithParamInterface<FailedStart> {};

TEST_P(DesktopFailedStartTest, ShowsTheReadErrorBoxAndEndsWithCode1) {
    const FailedStart& c = GetParam();
    if (c.builtGame) {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        std::ofstream(folder_ / "GeneralTextureFile.txt") << "[NumListObject]\n";  // no value
    }
    WriteSettings(c.fullScreenLine);
    // With sound and its files: no other box (a missing device or sound file) comes first.
    const pid_t game = StartGame("dummy");
    const Found box = WaitFor(
        x_, [](const Found& f) { return f.name == "ﾌｧｲﾙ読み込み時ｴﾗｰ"; }, kPatience);
    ASSERT_NE(box.window, 0u) << "no read-error box";
    std::this_thread::sleep_for(500ms);  // let it draw
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-read-error-" + c.name + ".png");
    ExpectOnlyTheWaiterTakesQuitSignals(game, "with the box open");
    const auto sent = std::chrono::steady_clock::now();
    if (c.signal != 0) {
        kill(game, c.signal);
    } else {
        SendClose(x_, box.window);
    }
    EXPECT_EQ(WaitExit(game, kPatience), 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - sent)
                        .count();
    std::printf("desktop read-error box, %s: ended after %lld ms\n", c.name,
                static_cast<long long>(ms));
    // The 2 s a signal has, with room for a loaded machine.
    if (c.signal != 0) {
        EXPECT_LT(ms, 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopFailedStartTest,
    ::testing::Values(FailedStart{"settings", "FULLSCREEN", false},  // a key where its value goes
                      FailedStart{"texture_list", ",0", true},
                      FailedStart{"settings_sigint", "FULLSCREEN", false, SIGINT},
                      FailedStart{"texture_list_sigterm", ",0", true, SIGTERM}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

}  // namespace
}  // namespace qv::test::desktop
