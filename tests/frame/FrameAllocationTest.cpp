// The frame allocates nothing once it runs: the real entry and message loop on the built game
// folder, headless with the manual clock; 100 frames of the main menu, then 100 of play, each
// frame's allocations counted.
#include <gtest/gtest.h>

#include <array>

#include "app/WinMain.h"
#include "frame/CountingAllocator.h"
#include "game/scene/SceneState.h"
#include "platform/gfx/Presenter.h"
#include "platform/input/Controls.h"
#include "platform/input/ScriptedInput.h"
#include "platform/window/HeadlessWindow.h"
#include "resources/Resources.h"
#include "support/HeadlessGame.h"

namespace qv::test {
namespace {

constexpr int kFrames = 100;
// The first frame counted in a scene is the pass that entered it (the scene change loads).
constexpr int kSettleFrames = 1;

// The allocations of each measured frame of one scene.
struct SceneCount {
    std::array<std::uint64_t, kFrames> perFrame{};
    int frames = 0;
};

// Drives the loop from its pump: each pump is one pass of the message loop, one clock step on.
// The pump notes the allocations of the pass before it, and takes a frame only when one was
// presented in it.
class CountingWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        const std::uint64_t now = AllocationCount();
        const std::uint64_t during = now - last_;
        const bool framed = presenter.Frames() != lastFrames_;
        lastFrames_ = presenter.Frames();
        Step(framed, during);
        last_ = AllocationCount();
        HeadlessWindows::Pump();
        clock->Advance(16);
    }

    window::ManualClock* clock = nullptr;
    input::ScriptedInput* devices = nullptr;
    gfx::CountingPresenter presenter;
    SceneCount menu;
    SceneCount play;

  private:
    void Tap(std::uint16_t key) {
        devices->Key(key, true);
        devices->Key(key, false);
    }
    void Count(SceneCount& c, bool framed, std::uint64_t during) {
        if (!framed) return;
        if (settle_ < kSettleFrames) {
            ++settle_;
            return;
        }
        if (c.frames < kFrames) c.perFrame[c.frames++] = during;
    }
    void Step(bool framed, std::uint64_t during) {
        const std::uint8_t scene = TheSceneState.scene;
        switch (stage_) {
            case 0:  // the main menu's frames
                if (scene != kSceneMainMenu) return;
                Count(menu, framed, during);
                if (menu.frames == kFrames) {
                    Tap(input::kKeyReturn);  // the stage select
                    stage_ = 1;
                }
                return;
            case 1:
                if (scene == kSceneStageSelect) {
                    Tap(input::kKeyReturn);  // "Easy"
                    stage_ = 2;
                }
                return;
            case 2:
                if (scene == kSceneIntro) {
                    Tap(input::kKeyReturn);  // skips the intro
                    stage_ = 3;
                    settle_ = 0;
                }
                return;
            case 3:  // play's frames
                if (scene != kScenePlay) return;
                Count(play, framed, during);
                if (play.frames == kFrames) {
                    stage_ = 4;
                    IsRunning = 0;
                }
                return;
            default:
                return;
        }
    }

    std::uint64_t last_ = 0;
    std::uint64_t lastFrames_ = 0;
    int stage_ = 0;
    int settle_ = 0;
};

class FrameAllocationTest : public HeadlessGameTest {
  protected:
    void SetUp() override {
        windows_.clock = &clock_;
        windows_.devices = &devices_;
        StartHeadless(windows_, windows_.presenter);
    }

    CountingWindows windows_;
};

void ExpectNoAllocations(const SceneCount& c, const char* scene) {
    ASSERT_EQ(c.frames, kFrames) << scene << ": the frames did not all run";
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(c.perFrame[i], 0u) << scene << " frame " << i + kSettleFrames << " allocated";
    }
}

TEST_F(FrameAllocationTest, MainMenuAndPlayFramesAllocateNothing) {
    EXPECT_EQ(WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT), 1);
    EXPECT_TRUE(boxes_.Shown().empty());
    ExpectNoAllocations(windows_.menu, "main menu");
    ExpectNoAllocations(windows_.play, "play");
}

}  // namespace
}  // namespace qv::test
