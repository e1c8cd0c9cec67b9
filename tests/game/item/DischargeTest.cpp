// The electric ball: its two discharges at least two seconds apart and its end, the rings'
// damage, growth and fade, and what a ring does to the enemies and fish it reaches.
#include <cmath>

#include "game/item/ItemTestSupport.h"

namespace qv::test {
namespace {

// Adds a helper that makes one discharge ring of a ball of the given level, and one that steps
// whole seconds of frames.
class DischargeTest : public ItemTest {
  protected:
    // A discharge of a ball of the level, already in the stage list at (x, y).
    EBallEffect* Ring(std::uint8_t level, float x = 300.0f, float y = 300.0f) {
        // SpawnDischarge at time 0 puts a ring at the head of the ball's discharge list, and that
        // ring is what is returned.
        auto* ball = static_cast<EBallItem*>(Afloat(kItemElectricBall, level, x, y));
        ball->SpawnDischarge(0.0);
        return static_cast<EBallEffect*>(
            reinterpret_cast<BasicGameObject*>(ball->discharges.Head()->value));
    }
    void Seconds(double seconds, double dt = 0.1) {
        // The number of frames is rounded, so 1.9 s at 0.1 s per frame is exactly 19 frames.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / dt)); ++i) Frame(dt);
    }
};

// Fired at 1.9 s, the ball does nothing; at 2.1 s it makes its first ring, with a sound and a
// reverse flash of 1.9 s. At 3.0 s it is refused, and at 4.2 s it makes its second, which leaves
// none and starts it dying with a Death02 effect.
TEST_F(DischargeTest, TwoDischargesAtLeastTwoSecondsApartThenTheBallGoes) {
    auto* ball = static_cast<EBallItem*>(Afloat(kItemElectricBall, 1));
    Seconds(1.9);
    FireEBallItems();
    EXPECT_EQ(CountType(TheStageObjectManager, kTypeDischarge), 0u);
    Seconds(0.2);
    audio_.ClearCalls();
    FireEBallItems();
    EXPECT_EQ(CountType(TheStageObjectManager, kTypeDischarge), 1u);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ShibireDama.wav"});
    Effect* flash = FindEffect("ElectricBallReverseFlash01.txt", ball);
    ASSERT_NE(flash, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(flash->segments[0].points[0]->element.duration), 1.9f);
    // The reverse flash marks the ball with the flash effect bit.
    EXPECT_NE(ball->effectBits & kEffectBitFlash, 0u);
    Seconds(0.9);  // 3.0 s: 0.9 s since the first
    FireEBallItems();
    EXPECT_EQ(ball->dischargesLeft, 1);
    Seconds(1.2);  // 4.2 s
    FireEBallItems();
    EXPECT_EQ(ball->dischargesLeft, 0);
    EXPECT_EQ(ball->stateBits, kStateDying);
    EXPECT_NE(FindEffect("Death02.txt", ball), nullptr);
    // The discharge count stays at 2 after this call.
    FireEBallItems();  // a dying ball never discharges
    EXPECT_EQ(ball->discharges.Count(), 2u);

    // It stays while a ring or its death effect lasts, and goes by itself after both.
    int frames = 0;
    // The loop stops after 2000 frames so that a ball that never leaves fails the test instead of
    // hanging it. The state read just before the ball is removed must show no ring left and no
    // effect bit set.
    while (TheStageObjectManager.Contains(ball) && frames < 2000) {
        const bool ringsLeft = ball->discharges.Count() > 0;
        const bool dying = ball->effectBits != 0;
        Frame(0.016);
        ++frames;
        if (!TheStageObjectManager.Contains(ball)) {
            EXPECT_FALSE(ringsLeft);
            EXPECT_FALSE(dying);
        }
    }
    EXPECT_FALSE(TheStageObjectManager.Contains(ball));
    EXPECT_EQ(CountType(TheStageObjectManager, kTypeDischarge), 0u);
}

// The damage is truncated before comparing. It is 10 at the centre and still at 10 px for level 1.
// At 45 px it falls to 6, 7, 8 or 9 for levels 1 to 4, level 4 still deals 10 at 25 px, and 200 px
// deals nothing.
TEST_F(DischargeTest, DamageByLevelAndDistance) {
    struct Case {
        std::uint8_t level;
        float distance;
        float damage;
    };
    const Case cases[] = {{1, 0.0f, 10}, {1, 10.0f, 10}, {1, 45.0f, 6}, {2, 45.0f, 7},
                          {3, 45.0f, 8}, {4, 25.0f, 10}, {4, 45.0f, 9}, {1, 200.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " at " + std::to_string(c.distance));
        EBallEffect* ring = Ring(c.level);
        EXPECT_EQ(std::trunc(ring->DamageAt(c.distance)), c.damage);
    }
}

// Counts the 0.016 s frames in which the ring's power stays at or above 0.45, and keeps the radius
// at the last of them. Level 1 gives 121 frames, about 1.94 s, and reaches 16.1; level 4 gives 243
// frames and reaches 40.7.
TEST_F(DischargeTest, ARingShocksWhileStrongAndGrowsByItsLevel) {
    struct Case {
        std::uint8_t level;
        int shockingFrames;
        float radius;
    };
    for (const Case& c : {Case{1, 121, 16.1f}, Case{4, 243, 40.7f}}) {
        SCOPED_TRACE(c.level);
        EBallEffect* ring = Ring(c.level);
        int frames = 0;
        float radius = 0.0f;
        // The cap of 1000 frames stops a ring that never dies from hanging the test.
        for (int i = 0; i < 1000 && ring->IsAlive(); ++i) {
            ring->Update(0.016);
            if (ring->power >= 0.45f) {
                ++frames;
                radius = ring->radius;
            }
        }
        EXPECT_EQ(frames, c.shockingFrames);
        EXPECT_NEAR(radius, c.radius, 0.05f);
        EXPECT_EQ(ring->stateBits, kStateDying);
        TheStageObjectManager.RemoveAllObjects();
    }
}

// One enemy of each of levels 1 to 3 sits at the ring's centre. Each is scored (41, 80 and 43) and
// paralysed for 10 s with a hit effect, a sound and its own paralysis entry. Once the 10 s run
// out, it is freed alive, with no sparks left.
TEST_F(DischargeTest, EnemiesScoreAndStayParalysedTenSeconds) {
    struct Case {
        std::uint32_t level;
        float score;
    };
    const Case cases[] = {{1, 41.0f}, {2, 80.0f}, {3, 43.0f}};
    EBallEffect* ring = Ring(1);
    std::vector<BasicGameObject*> enemies;
    for (const Case& c : cases) enemies.push_back(Water(kWaterObjectEnemy, c.level, 300, 300));
    audio_.ClearCalls();
    ring->PostUpdate();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].level);
        // The stats arrays are indexed by the enemy's level minus one, so the level-1 enemy is
        // slot 0.
        EXPECT_EQ(CurrentStageState->stats.enemies[i], 1u);
        EXPECT_FLOAT_EQ(CurrentStageState->stats.enemyScore[i], cases[i].score);
        EXPECT_EQ(enemies[i]->stateBits & 0x100000, 0x100000u);
        EXPECT_EQ(enemies[i]->paused, 1);
        EXPECT_FLOAT_EQ(WaterOf(enemies[i])->rampDuration, 10.0f);
        EXPECT_EQ(WaterOf(enemies[i])->storedShockDamage, 10);
        EXPECT_NE(FindEffect("ElectricHit01.txt", enemies[i]), nullptr);
    }
    EXPECT_EQ(Sounds(),
              (std::vector<std::string>{"ShibireHit.wav", "ShibireHit.wav", "ShibireHit.wav"}));
    ASSERT_EQ(TheShibireList.Entries().size(), 3u);
    EXPECT_FLOAT_EQ(TheShibireList.Entries().front().duration, 10.0f);
    TheStageObjectManager.RemoveObject(ring);
    // At 9.9 s the entry has had sparks at 2, 4, 6 and 8 s, four in all.
    Seconds(9.9);
    EXPECT_EQ(TheShibireList.Entries().front().sparks, 4);
    Seconds(0.3);
    for (BasicGameObject* enemy : enemies) {
        EXPECT_TRUE(enemy->IsAlive());
        EXPECT_EQ(enemy->stateBits & 0x100000, 0u) << "the hit effect's end clears it";
        EXPECT_EQ(enemy->paused, 0);
        EXPECT_EQ(enemy->children.Count(), 0u);
    }
}

// A level-2 fish with 10 hit points dies to the ring's 10 damage and is scored as shocked in slot
// 1 for 20. A level-3 fish with 20 is left at 10, paralysed, and drops one of its two prey as a
// dead-fish object.
TEST_F(DischargeTest, WeakFishDieAsShockedCatchesAndStrongOnesDropPrey) {
    EBallEffect* ring = Ring(1);
    BasicGameObject* weak = Water(kWaterObjectFish, 2, 300, 300, 10.0f);
    BasicGameObject* strong = Water(kWaterObjectFish, 3, 300, 300, 20.0f);
    WaterOf(strong)->carriedPrey = 2;
    ring->PostUpdate();
    EXPECT_EQ(weak->stateBits, kStateDying);
    EXPECT_EQ(CurrentStageState->stats.shocked[1], 1u);
    EXPECT_FLOAT_EQ(CurrentStageState->stats.shockedScore[1], 20.0f);
    EXPECT_NE(FindEffect("ElectricHit_WithDeath.txt", weak), nullptr);
    EXPECT_FLOAT_EQ(WaterOf(strong)->hitPoints, 10.0f);
    EXPECT_EQ(strong->stateBits & 0x100000, 0x100000u);
    EXPECT_EQ(WaterOf(strong)->carriedPrey, 1u);
    EXPECT_EQ(CountType(TheStageObjectManager, kTypeDeadFish), 1u) << "the dropped prey";
    ASSERT_EQ(TheShibireList.Entries().size(), 1u);
    EXPECT_EQ(TheShibireList.Entries().front().object, strong);

    // Paralysed, it is not hit again by this ring or another.
    ring->PostUpdate();
    Ring(4)->PostUpdate();
    EXPECT_FLOAT_EQ(WaterOf(strong)->hitPoints, 10.0f);
    EXPECT_EQ(WaterOf(strong)->carriedPrey, 1u);
    EXPECT_EQ(CountType(TheStageObjectManager, kTypeDeadFish), 1u);
}

// A hooked fish killed by a ring first clears the angler's hooked object, then dies.
TEST_F(DischargeTest, KillingTheHookedFishCostsTheStrikeFirst) {
    EBallEffect* ring = Ring(1);
    BasicGameObject* fish = Water(kWaterObjectFish, 1, 300, 300, 5.0f);
    angler_->hooked = 1;
    angler_->hookedObject = fish;
    ring->PostUpdate();
    EXPECT_EQ(angler_->hookedObject, nullptr) << "the strike is lost";
    EXPECT_EQ(fish->stateBits, kStateDying);
}

TEST_F(DischargeTest, ARingReachesOnlyWhatItsRadiusAndTheReactRadiusSpan) {
    EBallEffect* ring = Ring(1, 300, 300);
    // React radius of 40 x 20: 12; ring radius 8: reached up to 20 pixels away.
    BasicGameObject* near = Water(kWaterObjectEnemy, 1, 320, 300);
    // Half a pixel past the 20 px reach, this enemy is left alone.
    BasicGameObject* far = Water(kWaterObjectEnemy, 1, 320.5f, 300);
    ring->PostUpdate();
    EXPECT_EQ(near->stateBits & 0x100000, 0x100000u);
    EXPECT_EQ(far->stateBits & 0x100000, 0u);
}

}  // namespace
}  // namespace qv::test
