// The executable under Xvfb: the window's size and caption, the frame-rate caption, the exit
// code on close, and the read-error box before any window. Skipped only without Xvfb.
#include "app/desktop/DesktopSupport.h"
#include "support/GameDataFiles.h"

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
    SendClose(x_, w.window);
    EXPECT_EQ(WaitExit(game, kPatience), 0);
}

// A start that fails on a read error shows the box, then ends with 1: before any window (the
// settings) and after it, where the entry itself returns as after a normal end (the texture list).
struct FailedStart {
    const char* name;
    const char* fullScreenLine;
    bool builtGame;  // on a copy of the built game folder whose texture list is cut short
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
    SendClose(x_, box.window);
    EXPECT_EQ(WaitExit(game, kPatience), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopFailedStartTest,
    ::testing::Values(FailedStart{"settings", "FULLSCREEN", false},  // a key where its value goes
                      FailedStart{"texture_list", ",0", true}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

}  // namespace
}  // namespace qv::test::desktop
