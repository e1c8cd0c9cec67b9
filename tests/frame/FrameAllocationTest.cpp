// The frame allocates nothing once it runs: the real entry and message loop on the built game
// folder, headless with the manual clock; 100 frames of the main menu, then 100 of play, each
// frame's allocations counted. In busy play (both items in the water, a discharge ring, a
// bubble burst, score pop-ups) a frame allocates only when something new appears in it.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "app/WinMain.h"
#include "engine/Effect.h"
#include "engine/GameServices.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "frame/CountingAllocator.h"
#include "game/item/Item.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"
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

// What lives in play: objects and their children, their movements, effects, paralyses and
// bubble bursts.
std::uint64_t CountObjects(const PtrList& objects) {
    std::uint64_t n = 0;
    for (PtrListNode* o = objects.Head(); o != nullptr; o = o->next) {
        const auto* object = reinterpret_cast<const BasicGameObject*>(o->value);
        n += 1 + CountObjects(object->children);
        if (object->orientation != nullptr) n += object->orientation->physics.Count();
    }
    return n;
}
std::uint64_t LiveInPlay() {
    return CountObjects(TheStageObjectManager.Objects()) +
           CountObjects(TheGeneralObjectManager.Objects()) +
           CountObjects(TheUIObjectManager.Objects()) + TheEffectManager.Count() +
           TheShibireList.Entries().size() + TheBubbleBurstList.Bursts().size();
}

// What one frame of busy play did.
struct BusyFrame {
    std::uint64_t allocations = 0;
    std::int64_t liveBlocks = 0;  // heap blocks allocated and not freed in it
    bool grew = false;            // more lives in play after it than before
    bool busy = false;            // both items in the water, a ring, bubbles and two pop-ups
};

bool StageIsBusy() {
    int baits = 0, balls = 0, rings = 0, bubbles = 0, popUps = 0;
    for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (!object->IsAlive()) continue;
        if (object->typeId == kTypeDischarge) ++rings;
        if (auto* item = dynamic_cast<BasicItem*>(object);
            item && item->itemState == kItemInWater) {
            (item->kind == kItemGroundBait ? baits : balls) += 1;
        }
    }
    for (PtrListNode* n = TheUIObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (!object->IsAlive()) continue;
        if (std::string_view(object->objectName) == "Bubble") ++bubbles;
        if (std::string_view(object->objectName) == "ScoreNumber") ++popUps;
    }
    return baits >= 1 && balls >= 1 && rings >= 1 && bubbles >= 1 && popUps >= 2;
}

constexpr int kBusyFrames = 60;

// Plays "Easy": throws the ground bait and the electric ball, discharges it, starts a bubble
// burst and two score pop-ups as the game does, then notes kBusyFrames frames.
class BusyPlayWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        const std::uint64_t during = AllocationCount() - last_;
        const auto live =
            static_cast<std::int64_t>(during) - static_cast<std::int64_t>(FreeCount() - lastFrees_);
        const std::uint64_t now = LiveInPlay();
        const bool framed = presenter.Frames() != lastFrames_;
        lastFrames_ = presenter.Frames();
        if (framed) Step(BusyFrame{during, live, now > before_, false});
        before_ = now;
        last_ = AllocationCount();
        lastFrees_ = FreeCount();
        HeadlessWindows::Pump();
        clock->Advance(16);
    }

    window::ManualClock* clock = nullptr;
    input::ScriptedInput* devices = nullptr;
    gfx::CountingPresenter presenter;
    std::vector<BusyFrame> frames;

  private:
    void Step(BusyFrame frame) {
        const std::uint8_t scene = TheSceneState.scene;
        if (scene != kScenePlay) {
            if (played_ > 0) IsRunning = 0;  // play ended early
            if (scene == kSceneMainMenu || scene == kSceneStageSelect || scene == kSceneIntro) {
                devices->Key(input::kKeyReturn, true);
                devices->Key(input::kKeyReturn, false);
            }
            return;
        }
        const int t = 16 * played_++;  // ms of play
        // Play reads held keys: each is held over a few frames.
        if (t == 1008) devices->Key(input::kKeyPeriod, true);  // the ground bait
        if (t == 1408) devices->Key(input::kKeyPeriod, false);
        if (t == 2000) devices->Key(input::kKeySlash, true);  // the electric ball
        if (t == 2400) devices->Key(input::kKeySlash, false);
        if (t == 5008) devices->Key(input::kKeyApostrophe, true);  // discharge
        if (t == 5056) devices->Key(input::kKeyApostrophe, false);
        if (t == 5200) {
            const Vector2 at{320.0f, 300.0f};
            TheBubbleBurstList.Add(&at, kBurstLoss, 2);
        }
        if (t == 5904) {
            TheGameServices.addScore(120.0f, 0);
            TheGameServices.addScore(45.0f, 0);
        }
        if (t <= 6000) return;  // the frame after this pump is the first one noted
        frame.busy = StageIsBusy();
        frames.push_back(frame);
        if (frames.size() == kBusyFrames + 1) IsRunning = 0;
    }

    std::uint64_t last_ = 0;
    std::uint64_t lastFrames_ = 0;
    std::uint64_t lastFrees_ = 0;
    std::uint64_t before_ = 0;
    int played_ = 0;
};

// The game headless with the test's window backend, which drives it from its pump.
template <class Windows>
class DrivenGameTest : public HeadlessGameTest {
  protected:
    void SetUp() override {
        windows_.clock = &clock_;
        windows_.devices = &devices_;
        StartHeadless(windows_, windows_.presenter);
    }

    Windows windows_;
};

using BusyPlayAllocationTest = DrivenGameTest<BusyPlayWindows>;

// Most busy frames allocate nothing at all. The others start something (a bubble rises, a spark
// or a pop-up comes, a fish turns to the bait and its movement is made anew); a frame after
// which no more lives in play than before leaves no more heap blocks than it found, so nothing
// builds up frame over frame.
TEST_F(BusyPlayAllocationTest, NothingBuildsUpFrameOverFrame) {
    EXPECT_EQ(WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT), 1);
    EXPECT_TRUE(this->boxes_.Shown().empty());
    // The first entry is the pass before the first noted frame.
    const std::vector<BusyFrame>& frames = this->windows_.frames;
    ASSERT_EQ(frames.size(), kBusyFrames + 1u) << "play did not last";
    int quiet = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const BusyFrame& f = frames[i];
        EXPECT_TRUE(frames[i - 1].busy) << "frame " << i << " is not busy play";
        if (f.allocations == 0) ++quiet;
        if (!f.grew) {
            EXPECT_LE(f.liveBlocks, 0) << "frame " << i << " kept blocks for nothing";
        }
    }
    EXPECT_GE(quiet, kBusyFrames * 3 / 4) << "most busy frames allocate nothing";
}

using FrameAllocationTest = DrivenGameTest<CountingWindows>;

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
