/*
 * Exercises the spawn area table that BuildSpawnAreas fills per stage and that ChooseSpawnPosition
 * draws from, along with the lower-level area picker and band picker. The fixture fixes the water
 * to x 0..640 and y 160..480 with its line at 160, and seeds the random generator so every run
 * draws the same positions. Its destructor resets the table and the stage so no test's areas reach
 * the next. Leave builds a stage's table and draws 1,000 positions for one fish of a level at a
 * given centre, keeping only their extent. ExpectOver then checks that this extent fills the
 * expected band.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Random.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "game/fish/SpawnAreas.h"
#include "game/fish/WaterCreatureOrientation.h"

namespace {

// Starts inverted so that the first Add sets both ends; an empty Spread keeps lo above hi.
struct Spread {
    float lo = 1e9f;
    float hi = -1e9f;
    void Add(float v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

struct Draws {
    Spread x, y;
};

class SpawnAreasTest : public testing::Test {
  protected:
    SpawnAreasTest() {
        WaterLineY = 160.0f;
        WaterRect = RECT{0, 160, 640, 480};
        // A fixed seed keeps the 1,000 draws, and so the measured extents, the same on every run.
        SeedRandom(11);
    }
    ~SpawnAreasTest() override {
        TheSpawnAreaTable.Reset();
        CurrentStage = 0xFF;
    }

    // 1,000 spawn positions for a fish of the level leaving from (x, y) on the stage.
    static Draws Leave(std::uint8_t stage, std::uint32_t level, float x, float y) {
        // The stage is set globally as well as passed to BuildSpawnAreas, so the table and the
        // current stage agree.
        CurrentStage = stage;
        BuildSpawnAreas(&TheSpawnAreaTable, stage, &WaterRect);
        WaterCreatureOrientation fish;
        fish.waterKind = kWaterObjectFish;
        fish.level = level;
        fish.centre = Vector2{x, y};
        Draws d;
        for (int i = 0; i < 1000; ++i) {
            // Starting at (-1, -1) means a draw that writes nothing falls below every band and
            // fails the lower-bound check.
            Vector2 p{-1.0f, -1.0f};
            ChooseSpawnPosition(&TheSpawnAreaTable, &p, &fish);
            d.x.Add(p.x);
            d.y.Add(p.y);
        }
        return d;
    }
};

// Within [lo, hi) and spread over it: the draws come within a tenth of both ends.
void ExpectOver(const Spread& s, float lo, float hi) {
    // For example, a band of 240..320 has a tenth of 8, so the draws must reach below 248 and
    // above 312, which 1,000 uniform draws do.
    const float tenth = (hi - lo) * 0.1f;
    EXPECT_GE(s.lo, lo);
    EXPECT_LT(s.hi, hi);
    EXPECT_LT(s.lo, lo + tenth);
    EXPECT_GT(s.hi, hi - tenth);
}

// Each case shows that a fish does not return to the band it left. For example, level 1 leaving at
// y 200, in its first area 160..240, comes back in 240..320, and leaving at 450 in the last area
// it comes back in 160..240. From x 100 on stage 1 it always comes back in the right half.
TEST_F(SpawnAreasTest, FishComeBackInTheBandOfTheAreaTheyLeft) {
    struct Case {
        std::uint32_t level;
        float fromY;
        float lo, hi;
    };
    for (const Case c :
         {Case{1, 200, 240, 320}, Case{1, 450, 160, 240}, Case{2, 300, 373.33334f, 480},
          Case{3, 300, 320, 368}, Case{3, 400, 272, 320}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " from y " << c.fromY);
        const Draws d = Leave(1, c.level, 100.0f, c.fromY);
        ExpectOver(d.y, c.lo, c.hi);
        ExpectOver(d.x, 320, 640);
    }
    // Level 4 has a single area, and every draw lands at the same depth: 160 + 320 × 0.8358974,
    // about 427.487.
    const Draws deepest = Leave(1, 4, 100.0f, 300.0f);
    EXPECT_FLOAT_EQ(deepest.y.lo, 160.0f + 320.0f * 0.8358974f);
    EXPECT_FLOAT_EQ(deepest.y.hi, deepest.y.lo) << "one depth every time";
    EXPECT_NEAR(deepest.y.lo, 427.487f, 0.001f);
}

// The halves split at x 320. On stage 1, a fish just left of the split is sent right; on stage 2,
// one exactly at 320 counts as on the right and is sent left.
TEST_F(SpawnAreasTest, StagesOneAndTwoSendTheFishToTheOtherHalf) {
    ExpectOver(Leave(1, 1, 319.9f, 200.0f).x, 320, 640);
    ExpectOver(Leave(2, 1, 320.0f, 200.0f).x, 0, 320);
}

// The regions end at x 640, so a fish at 640 is in no area and its y spans the whole water, while
// its x still goes to the left half. Stage 3 builds no areas, so there both x and y span the whole
// water.
TEST_F(SpawnAreasTest, OutsideEveryAreaAndOnHardTheWholeWater) {
    const Draws outside = Leave(1, 1, 640.0f, 200.0f);
    ExpectOver(outside.y, 160, 480);
    ExpectOver(outside.x, 0, 320);
    const Draws hard = Leave(3, 2, 100.0f, 300.0f);
    ExpectOver(hard.y, 160, 480);
    ExpectOver(hard.x, 0, 640);
}

// Level 1 gets four full-width areas of 80 px each, level 2 three, level 3 two and level 4 one.
// Every area has priority 1, and each list ends at the water's bottom, 480.
TEST_F(SpawnAreasTest, AreasOfTheTable) {
    CurrentStage = 1;
    BuildSpawnAreas(&TheSpawnAreaTable, 1, &WaterRect);
    auto bottoms = [](const std::vector<SpawnArea>& areas) {
        std::vector<std::int32_t> out;
        for (const SpawnArea& a : areas) {
            EXPECT_EQ(a.region.left, 0);
            EXPECT_EQ(a.region.right, 640);
            EXPECT_EQ(a.priority, 1);
            out.push_back(a.region.bottom);
        }
        return out;
    };
    EXPECT_EQ(bottoms(TheSpawnAreaTable.fishAreas[0]),
              (std::vector<std::int32_t>{240, 320, 400, 480}));
    EXPECT_EQ(bottoms(TheSpawnAreaTable.fishAreas[1]), (std::vector<std::int32_t>{266, 372, 480}));
    EXPECT_EQ(bottoms(TheSpawnAreaTable.fishAreas[2]), (std::vector<std::int32_t>{320, 480}));
    EXPECT_EQ(bottoms(TheSpawnAreaTable.fishAreas[3]), (std::vector<std::int32_t>{480}));
    // Stages 3, 200 and 255 all record the stage number but leave every level's list empty.
    for (const std::uint8_t stage : {3, 200, 255}) {
        BuildSpawnAreas(&TheSpawnAreaTable, stage, &WaterRect);
        EXPECT_EQ(TheSpawnAreaTable.stage, stage);
        for (const auto& list : TheSpawnAreaTable.fishAreas) EXPECT_TRUE(list.empty());
    }
}

// PickSpawnArea returns the bands of the area of highest priority that holds the point: the first
// area when priorities are equal, and nothing when every area has priority 0.
TEST_F(SpawnAreasTest, PickerChoosesTheFirstOfEqualPriorityAndLeavesShortBandsToTheWhole) {
    std::vector<SpawnArea> areas(2);
    const RandomBand x{0, 640, 1.0f, 0};
    const RandomBand y{160, 480, 1.0f, 0};
    const std::vector<RandomBand> first{{0.1f, 0.2f, -1.0f, 0}};
    const std::vector<RandomBand> second{{0.3f, 0.4f, -1.0f, 0}};
    areas[0].Set(1, &x, &y, &first, &WaterRect);
    areas[1].Set(1, &x, &y, &second, &WaterRect);
    const Vector2 at{10, 200};
    EXPECT_EQ(PickSpawnArea(&areas, &at), &areas[0].bands);
    areas[1].priority = 2;
    EXPECT_EQ(PickSpawnArea(&areas, &at), &areas[1].bands);
    areas[0].priority = areas[1].priority = 0;
    EXPECT_EQ(PickSpawnArea(&areas, &at), nullptr) << "priority 0 is never chosen";

    // Shares summing to 0.25: draws beyond them take the whole depth.
    const std::vector<RandomBand> shortBands{{0.0f, 0.25f, 1.0f, 0}};
    // A picker over x 0..640 and y 0..100 with one interval covering the first quarter of the
    // depth.
    const RandomBandArea picker(0, 640, 0, 100, &shortBands);
    ASSERT_EQ(picker.intervals.size(), 1u);
    Spread s;
    for (int i = 0; i < 1000; ++i) {
        Vector2 p{};
        picker.PickPoint(&p, 0);
        s.Add(p.y);
    }
    // A draw above 90 lies well beyond the 0..25 share, which shows that draws past the shares use
    // the full 0..100 depth.
    EXPECT_GT(s.hi, 90.0f);
    // A null point is accepted; the test needs only that the call returns.
    picker.PickPoint(nullptr, 0);
}

}  // namespace
