// The line as the player sees it: the built game headless on "Easy", its stage list without the
// fish and enemies, the angler turned and the bait lowered, read from the presented frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/DataFileCache.h"
#include "engine/GameObject.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "platform/gfx/ImageCodec.h"
#include "support/GameDataFiles.h"
#include "support/HeadlessWalk.h"

namespace qv::test {
namespace {

// Fixture that puts a stage list without the water objects into the built game's data. Red reads
// the captured frame. Splashes counts live splash objects.
class LineOnStageTest : public HeadlessWalkTest {
  protected:
    void SetUp() override {
        HeadlessWalkTest::SetUp();
        // The stage list is read from the data directory, two levels above QV_FIXTURES. An empty
        // result means the file was missing or unreadable, which the assert below catches.
        std::ifstream in(std::string(QV_FIXTURES) + "/../../data/Stage01ObjectList.txt",
                         std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        ASSERT_FALSE(source.empty());
        const std::string list = WithoutWaterObjects(source);
        // This checks that the stripped list no longer holds a factory entry of this form, so no
        // water objects are built on the stage.
        ASSERT_EQ(list.find("[GeneralFactoryInfo]\n,1,"), std::string::npos);
        // The stripped text is packed under its plain .txt name into the .bfe that the game loads.
        WritePackedFile(std::filesystem::path(game_.Path()) / "Stage01ObjectList.bfe",
                        "Stage01ObjectList.txt", list);
        // The cache is cleared after the write, so that the next load of the stage list reads the
        // packed file just written.
        TheDataFileCache.Clear();
    }
    // Red of the presented frame.
    int Red(int x, int y) const { return static_cast<int>(capture_.At(x, y) >> 16); }
    // A splash is recognised here by an orientation whose base width is exactly 128. Objects
    // already marked kStateRemove are not counted, so a fading splash stops counting once it is
    // flagged.
    static int Splashes() {
        int n = 0;
        for (PtrListNode* p = TheStageObjectManager.objects.Head(); p; p = p->next) {
            auto* o = reinterpret_cast<BasicGameObject*>(p->value);
            if (o->orientation != nullptr && o->orientation->baseSize.x == 128.0f &&
                o->stateBits != kStateRemove) {
                ++n;
            }
        }
        return n;
    }
};

TEST_F(LineOnStageTest, TurnedLeftTheLoweredLineHangsLightOverTheWaterAtTheRodTip) {
    // This is a shared_ptr because the lambdas below are only queued and run later in RunWalk. By
    // value, each copy shares the one bait height.
    auto baitBefore = std::make_shared<float>(0.0f);
    IntoEasyPlay();
    Frames(3);
    HoldKey("turn", input::kKeySemicolon);
    // The turn has ended when the flip-turn bits are clear. A negative heading x means the angler
    // faces left.
    Until("the turn ends facing left", [] {
        return (CurrentPlayer->stateBits & kStateFlipTurnMask) == 0 &&
               CurrentPlayer->orientation->heading.x < 0.0f;
    });
    Frames(2);
    Check([this, baitBefore] {
        // Facing left, the rod tip sits at 289, 160, so the line hangs at x 289.
        EXPECT_NEAR(CurrentPlayer->rodTip.x, 289.0f, 1e-3f);
        EXPECT_NEAR(CurrentPlayer->rodTip.y, 160.0f, 1e-3f);
        // Thirty pixels below the tip must still be dark before lowering. That way the later light
        // reading at the same point can only come from the line.
        EXPECT_LT(Red(289, 190), 100) << "water below the rod tip before lowering";
        *baitBefore = CurrentPlayer->bait->orientation->centre.y;
    });
    // 55 frames of 16 ms with the lower key held: 75 px/s, 66 px.
    auto until = std::make_shared<std::uint64_t>(0);
    // This step presses K and records the frame count 55 frames ahead. The Until below releases K
    // once the capture reaches that count.
    walk_.Add("hold lower", [this, until] {
        devices_.Key(input::kKeyK, true);
        *until = capture_.frames + 55;
        return true;
    });
    Until("55 frames of lowering", [this, until] {
        if (capture_.frames < *until) return false;
        devices_.Key(input::kKeyK, false);
        return true;
    });
    Frames(2);
    Check([baitBefore] {
        // At 16 ms a frame, 55 frames is 0.88 s, and 0.88 s × 75 px/s gives 66 px of lowering.
        EXPECT_NEAR(CurrentPlayer->bait->orientation->centre.y - *baitBefore, 66.0f, 0.01f);
    });
    // The test waits up to 600 frames, so that no splash overlaps the pixels read below.
    Until(
        "the splash is gone", [] { return Splashes() == 0; }, 600);
    Frames(2);
    Check([this] {
        // At y 250 the bait's own column must still show water, and not the line, across x 288 to
        // 290.
        for (int x = 288; x <= 290; ++x) {
            SCOPED_TRACE(x);
            EXPECT_LT(Red(x, 250), 100) << "water below the bait";
        }
        // Taking the brightest of three columns lets the line be drawn one pixel off x 289 and
        // still pass.
        const int light = std::max({Red(288, 190), Red(289, 190), Red(290, 190)});
        EXPECT_GT(light, 160) << "the line at x 289 +- 1, y 190";
        gfx::WritePngFile(std::string(QV_SHOT_DIR) + "/line-on-stage.png", capture_.pixels.data(),
                          640, 480, 640);
    });
    // Clearing IsRunning ends the game loop once the checks are done. RunWalk then runs every
    // queued step in order.
    Check([] { IsRunning = 0; });
    RunWalk();
    // No message box may have been shown at any point of the walk.
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace qv::test
