// The executable under Xvfb: the window's size and caption, the frame-rate caption, the exit
// code on close, and the read-error box before any window. Skipped only without Xvfb.
#include "app/desktop/DesktopSupport.h"
#include "support/GameDataFiles.h"

namespace qv::test::desktop {
namespace {

class DesktopSmokeTest : public DesktopTest {};

TEST_F(DesktopSmokeTest, WindowShowsTheFrameRateAndClosingEndsWithCode1) {
    WriteSettings(",0");
    qv::test::WriteEmptyGameData(folder_);
    const pid_t game = StartGame();
    const Found w = WaitFor(
        x_, [](const Found& f) { return f.name.rfind("Quorvanta", 0) == 0; }, 15s);
    ASSERT_NE(w.window, 0u) << "no game window";
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
    const Found fps = WaitFor(
        x_,
        [](const Found& f) {
            return f.name.rfind("Quorvanta -- FramePerSec : ", 0) == 0 &&
                   f.name != "Quorvanta -- FramePerSec : 0";
        },
        10s);
    EXPECT_NE(fps.window, 0u) << "caption stayed " << w.name;
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-window.png");
    SendClose(x_, w.window);
    EXPECT_EQ(WaitExit(game, 15s), 1);
}

TEST_F(DesktopSmokeTest, ReadErrorInTheSettingsShowsTheBoxAndEndsWithCode0) {
    WriteSettings("FULLSCREEN");  // a key line where the value line should be
    const pid_t game = StartGame();
    const Found box = WaitFor(
        x_, [](const Found& f) { return f.width > 50 && f.height > 50; }, 15s);
    ASSERT_NE(box.window, 0u) << "no read-error box";
    EXPECT_FALSE(box.width == 640 && box.height == 480);
    std::this_thread::sleep_for(500ms);  // let it draw
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-read-error.png");
    SendClose(x_, box.window);
    EXPECT_EQ(WaitExit(game, 15s), 0);
}

}  // namespace
}  // namespace qv::test::desktop
