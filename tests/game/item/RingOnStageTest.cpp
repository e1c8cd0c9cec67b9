// The discharge ring as the player sees it: the built game headless on "Easy" (the day lake) and
// "Hard" (the night sea), their stage lists without fish and enemies, an electric ball set off
// in the water and the growing ring read from the presented frame against the water before it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/DataFileCache.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "game/item/Item.h"
#include "platform/gfx/ImageCodec.h"
#include "support/GameDataFiles.h"
#include "support/HeadlessWalk.h"

namespace qv::test {
namespace {

constexpr float kBallX = 320.0f;
constexpr float kBallY = 300.0f;

// The largest difference of one channel between two colours.
int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        most = std::max(most, std::abs(d));
    }
    return most;
}

class RingOnStageTest : public HeadlessWalkTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        HeadlessWalkTest::SetUp();
        const std::string stem = "Stage0" + std::to_string(GetParam()) + "ObjectList";
        std::ifstream in(std::string(QV_FIXTURES) + "/../../data/" + stem + ".txt",
                         std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        ASSERT_FALSE(source.empty());
        WritePackedFile(std::filesystem::path(game_.Path()) / (stem + ".bfe"), stem + ".txt",
                        WithoutWaterObjects(source));
        TheDataFileCache.Clear();
    }
};

// Every point of the ring, all round it, stands out of the water it grows over: a channel at
// least 60 apart from the same pixel of the frame before, at every sampled angle.
TEST_P(RingOnStageTest, TheGrowingRingStandsOutOfTheWater) {
    IntoPlay(GetParam());
    Frames(30);
    auto water = std::make_shared<std::vector<std::uint32_t>>();
    auto ball = std::make_shared<EBallItem*>(nullptr);
    Check([this, water, ball] {
        *water = capture_.pixels;
        const std::uint8_t level = 1;  // the slowest ring, and the first to fade
        BasicItem* item = nullptr;
        CreateItemObject(&item, 2, &level);
        *ball = dynamic_cast<EBallItem*>(item);
        ASSERT_NE(*ball, nullptr);
        item->orientation->SetPosition(nullptr, kBallX, kBallY);
        TheStageObjectManager.Append(item);
        item->Init(&TheStageObjectManager);
        (*ball)->SpawnDischarge(0.0);
    });
    // While it grows, a second and a half in: still shocking, a little faded.
    Frames(90);
    Check([this, water, ball] {
        ASSERT_EQ((*ball)->discharges.Count(), 1u);
        const auto* ring = reinterpret_cast<const EBallEffect*>((*ball)->discharges.Head()->value);
        const float radius = ring->radius;
        EXPECT_GT(radius, 12.0f) << "the ring has grown past the ball";
        int faint = 0;
        std::string where;
        for (int step = 0; step < 24; ++step) {
            const double a = step * 3.14159265358979 / 12.0;
            // The brightest difference across the ring's stroke at this angle.
            int best = 0;
            for (float r = radius - 4.0f; r <= radius + 1.0f; r += 0.5f) {
                const int x = static_cast<int>(std::lround(kBallX + r * std::cos(a)));
                const int y = static_cast<int>(std::lround(kBallY + r * std::sin(a)));
                best = std::max(best, ChannelDifference(capture_.At(x, y), (*water)[y * 640 + x]));
            }
            if (best < 60) {
                ++faint;
                where += " " + std::to_string(step * 15) + "deg:" + std::to_string(best);
            }
        }
        EXPECT_EQ(faint, 0) << "faint at" << where << " (radius " << radius << ")";
        gfx::WritePngFile(
            std::string(QV_SHOT_DIR) + "/ring-on-stage-" + std::to_string(GetParam()) + ".png",
            capture_.pixels.data(), 640, 480, 640);
    });
    Check([] { IsRunning = 0; });
    RunWalk();
    EXPECT_TRUE(boxes_.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(EasyAndHard, RingOnStageTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 1 ? std::string("Easy") : std::string("Hard");
                         });

}  // namespace
}  // namespace qv::test
