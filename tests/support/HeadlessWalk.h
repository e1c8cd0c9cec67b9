// A headless play of the built game scripted step by step: the presented frames kept, and a walk
// of steps run one per pump of the message loop, each pump moving the manual clock on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/WinMain.h"
#include "base/ShellGlobals.h"
#include "game/scene/SceneState.h"
#include "platform/gfx/Presenter.h"
#include "platform/input/Controls.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "resources/Resources.h"
#include "support/FrameCapture.h"
#include "support/HeadlessGame.h"

namespace qv::test {

// The walk: steps run one per pump of the message loop, each pump one clock step on.
class Walk {
  public:
    struct Step {
        std::string what;
        std::function<bool()> done;
        int budget;
    };
    void Add(std::string what, std::function<bool()> done, int budget = 1000) {
        steps_.push_back(Step{std::move(what), std::move(done), budget});
    }
    void Tick() {
        if (steps_.empty()) {
            // Past the last step the program must end by itself.
            if (++idle_ == kIdleLimit) {
                ADD_FAILURE() << "the program did not end after the walk";
                IsRunning = 0;
            }
            return;
        }
        if (steps_.front().done()) {
            steps_.pop_front();
            waited_ = 0;
        } else if (++waited_ > steps_.front().budget) {
            ADD_FAILURE() << "the walk got stuck at: " << steps_.front().what;
            steps_.clear();
            IsRunning = 0;
        }
    }
    bool Finished() const { return steps_.empty(); }

  private:
    static constexpr int kIdleLimit = 1000;
    std::deque<Step> steps_;
    int waited_ = 0;
    int idle_ = 0;
};

class WalkWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        HeadlessWindows::Pump();
        if (walk != nullptr) walk->Tick();
        if (clock != nullptr) clock->Advance(stepMs);
    }
    Walk* walk = nullptr;
    window::ManualClock* clock = nullptr;
    std::uint32_t stepMs = 16;
};

// The built game played through the real entry with a walk of steps.
class HeadlessWalkTest : public HeadlessGameTest {
  protected:
    void SetUp() override {
        windows_.walk = &walk_;
        windows_.clock = &clock_;
        StartHeadless(windows_, capture_);
    }

    static std::uint8_t Scene() { return TheSceneState.scene; }
    void Press(const char* what, std::uint16_t key, int framesAfter = 2) {
        walk_.Add(std::string("press ") + what, [this, key] {
            devices_.Key(key, true);
            devices_.Key(key, false);
            return true;
        });
        if (framesAfter > 0) Frames(framesAfter);
    }
    // In play a key counts while it is down in a frame: held over a few pumps.
    void HoldKey(const char* what, std::uint16_t key, int pumps = 3) {
        walk_.Add(std::string("hold ") + what, [this, key] {
            devices_.Key(key, true);
            return true;
        });
        Frames(pumps);
        walk_.Add(std::string("release ") + what, [this, key] {
            devices_.Key(key, false);
            return true;
        });
    }
    // Pumps of the message loop.
    void Frames(int n) {
        auto left = std::make_shared<int>(n);
        walk_.Add("frames", [left] { return --*left <= 0; });
    }
    void Until(std::string what, std::function<bool()> condition, int budget = 1000) {
        walk_.Add(std::move(what), std::move(condition), budget);
    }
    void Check(std::function<void()> checks) {
        walk_.Add("check", [checks] {
            checks();
            return true;
        });
    }
    // From the main menu through the stage select and the skipped intro into play on "Easy".
    void IntoEasyPlay() { IntoPlay(1); }
    // The same on stage 1 to 3: the stage select starts on "Easy", right goes to "Normal" and
    // left wraps to "Hard".
    void IntoPlay(int stage) {
        Until("the main menu", [this] { return Scene() == kSceneMainMenu && capture_.frames > 5; });
        Press("decide", input::kKeyReturn);
        Until("the stage select", [] { return Scene() == kSceneStageSelect; });
        Frames(5);
        if (stage == 2) Press("right", input::kKeyL, 5);
        if (stage == 3) Press("left", input::kKeyJ, 5);
        Press("decide", input::kKeyReturn);
        Until("the intro", [] { return Scene() == kSceneIntro; });
        Frames(10);
        Press("decide", input::kKeyReturn);
        Until("play", [] { return Scene() == kScenePlay; });
    }
    // Runs the program through the walk; the walk must have ended it.
    void RunWalk() {
        WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
        EXPECT_TRUE(walk_.Finished());
    }

    WalkWindows windows_;
    FrameCapture capture_;
    Walk walk_;
};

}  // namespace qv::test
