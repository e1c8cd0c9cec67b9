// The executable under Xvfb: the window's size and caption, the frame-rate caption, the exit
// code on close, and the read-error box before any window. Skipped only without Xvfb.
#include "app/desktop/DesktopSupport.h"
#include "support/GameDataFiles.h"

#include <cstdio>

namespace qv::test::desktop {
namespace {

class DesktopSmokeTest : public DesktopTest {};

TEST_F(DesktopSmokeTest, WindowShowsTheFrameRateAndClosingEndsWithCode0) {
    WriteSettings(",0");
    qv::test::WriteEmptyGameData(folder_);
    const pid_t game = StartGame();
    const Found w = WaitFor(
        x_, [](const Found& f) { return f.name.rfind("Quorvanta", 0) == 0; }, kPatience);
    ASSERT_NE(w.window, 0u) << "no game window";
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
