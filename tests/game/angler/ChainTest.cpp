// Chains caught on the real angler and landed: their scores, the combo and catch records, the
// dead fish thrown onto the shore, and the growth into the large look.
#include "AnglerFixture.h"

namespace qv::test {
namespace {

struct ChainFish {
    int level;
    std::uint32_t prey;  // carried when caught
    bool chained;        // it chased the fish caught before it
};

class ChainTest : public AnglerTest {
  protected:
    // Catches the fish in order and lands them; the points the landing scored.
    float CatchAndLand(const std::vector<ChainFish>& chain) {
        // The hook is lowered first, and every fish is made with its prey before any bite.
        Lower(40.0f);
        std::vector<BasicGameObject*> fish;
        for (const ChainFish& f : chain) {
            fish.push_back(NewFish(f.level));
            Water(fish.back())->carriedPrey = f.prey;
        }
        for (std::size_t i = 0; i < fish.size(); ++i) {
            // Fish i+1 is set chasing fish i before fish i bites, so a chained fish is already
            // chasing when the fish before it is caught.
            if (i + 1 < fish.size() && chain[i + 1].chained) {
                Water(fish[i + 1])->target.object = fish[i];
            }
            BiteAndRaise(fish[i]);
            EXPECT_EQ(angler->catchLevel, static_cast<std::uint32_t>(chain[i].level));
        }
        RaiseToTip();
        // Cleared just before landing, so exactly the landing's single addScore call is left. If
        // none is made, -1 is returned and the expectation on the total fails.
        Calls().scores.clear();
        angler->OnActionButton(kButtonLand);
        EXPECT_EQ(angler->catchLevel, 0u);
        EXPECT_EQ(Calls().scores.size(), 1u);
        const float points = Calls().scores.empty() ? -1.0f : Calls().scores.back();
        WaitUntilFree();
        return points;
    }
};

TEST_F(ChainTest, LandedChainsScoreByLevelCountAndChasers) {
    struct Case {
        const char* name;
        std::vector<ChainFish> chain;
        float total;
    };
    // The cases differ one factor at a time. "1, 2, 3" scores 135, chaining its third fish raises
    // that to 200, and one prey on level 3 raises it to 149, 14 more.
    const Case cases[] = {
        {"one level-1 fish", {{1, 0, false}}, 20.0f},
        {"1, 2, 3", {{1, 0, false}, {2, 0, false}, {3, 0, false}}, 135.0f},
        {"1, 2, 3 chained", {{1, 0, false}, {2, 0, false}, {3, 0, true}}, 200.0f},
        {"1, level 2 with 3 prey", {{1, 0, false}, {2, 3, false}}, 72.0f},
        {"1, 2, level 3 with 1 prey", {{1, 0, false}, {2, 0, false}, {3, 1, false}}, 149.0f},
        {"1, 2, 3, 4", {{1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}}, 285.0f},
        {"1, 2, 3, 4 chained", {{1, 0, false}, {2, 0, true}, {3, 0, true}, {4, 0, true}}, 702.5f},
    };
    Play(1);
    // Every case lands on the same stage, one after another; each CatchAndLand waits until the
    // angler is free before returning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CatchAndLand(c.chain), c.total, 1e-3f);
    }
}

TEST_F(ChainTest, ChainedFourLevelsGiveTheComboTheCatchAndThreeDeadFish) {
    struct Case {
        std::uint8_t stage;
        const char* suffix;
    };
    for (const Case& c : {Case{1, "_Dead"}, Case{3, "_DeadHard"}}) {
        SCOPED_TRACE(c.stage);
        Play(c.stage);
        const float before = CurrentStageState->score;
        const float points =
            CatchAndLand({{1, 0, false}, {2, 0, true}, {3, 0, true}, {4, 0, true}});
        EXPECT_FLOAT_EQ(points, 702.5f);
        // The default tables hold the combos of levels 2, 3 and 4 and every record at 0.
        const PendingCombo& combo = ThePlayResult.combos[2];
        EXPECT_EQ(combo.record.level, 4u);
        EXPECT_EQ(combo.newRecord, 1u);
        EXPECT_EQ(combo.record.best, 702);
        EXPECT_EQ(std::vector<std::uint32_t>(combo.record.chainCount, combo.record.chainCount + 3),
                  (std::vector<std::uint32_t>{1, 1, 1}));
        EXPECT_EQ(std::vector<float>(combo.record.multiplier, combo.record.multiplier + 4),
                  (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f}));
        EXPECT_EQ(CurrentStageState->stats.caught[3], 1u);
        EXPECT_FLOAT_EQ(CurrentStageState->stats.caughtScore[3], 702.5f);
        // Catch records and stats are indexed by level minus one, so index 3 is level 4.
        const PendingCount& caught = ThePlayResult.catchRecords[3];
        EXPECT_EQ(caught.record.id, 4u);
        EXPECT_EQ(caught.record.best, 1);
        EXPECT_EQ(caught.newRecord, 1u);
        EXPECT_FLOAT_EQ(CurrentStageState->score - before, 702.5f);
        for (const float m : angler->chainMultipliers) EXPECT_FLOAT_EQ(m, 1.0f);
        // Leaving play lets Play enter the next case's stage afresh.
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

TEST_F(ChainTest, DeadFishOfALandingAreLaunchedFromTheHookByStage) {
    Play(3);
    Lower(40.0f);
    for (int level = 1; level <= 4; ++level) BiteAndRaise(NewFish(level));
    RaiseToTip();
    angler->OnActionButton(kButtonLand);
    const std::vector<BasicGameObject*> dead = StageObjects(kTypeDeadFish);
    // Four levels are caught, but only levels 1 to 3 have dead-fish templates packed; on stage 3
    // the "_DeadHard" ones appear, in level order.
    ASSERT_EQ(dead.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(dead[i]->objectName), "Fish" + std::to_string(i + 1) + "_DeadHard");
        EXPECT_EQ(dead[i]->stateBits, kStateDying);
        // Each dead fish is thrown with a movement on axis 2.
        EXPECT_NE(dead[i]->orientation->FindPhysicsByAxis(2), nullptr);
    }
}

TEST_F(ChainTest, APlainAndAChainedFourLevelChainLeaveTheScoreAt987) {
    Play(1);
    CatchAndLand({{1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}});
    CatchAndLand({{1, 0, false}, {2, 0, true}, {3, 0, true}, {4, 0, true}});
    // The landings score 285 and 702.5, 987.5 in all, and the integer score holds 987.
    EXPECT_EQ(CurrentStageState->integerScore, 987);
}

TEST_F(ChainTest, LandingKeepsTheAnglerBusyForItsLevelsAnimation) {
    struct Case {
        int levels;
        double busyAt;
        double freeBy;
    };
    Play(1);
    // One level frees the angler between 0.79 s and 0.82 s; four levels, between 3.2 s and 3.3 s.
    // The second run covers only the difference, 0.03 s as three 10-ms frames for one level.
    for (const Case& c : {Case{1, 0.79, 0.82}, Case{4, 3.2, 3.3}}) {
        SCOPED_TRACE(c.levels);
        Lower(40.0f);
        for (int level = 1; level <= c.levels; ++level) BiteAndRaise(NewFish(level));
        RaiseToTip();
        angler->OnActionButton(kButtonLand);
        EXPECT_EQ(angler->busy, 1);
        FramesWhile([] { return true; }, c.busyAt);
        EXPECT_EQ(angler->busy, 1);
        FramesWhile([] { return true; }, c.freeBy - c.busyAt);
        EXPECT_EQ(angler->busy, 0);
        EXPECT_EQ(angler->paused, 0);
        EXPECT_EQ(angler->stateBits, kStateDefault);
        EXPECT_FLOAT_EQ(angler->bait->orientation->centre.x, 0.0f);
    }
}

TEST_F(ChainTest, ReachingLevelThreePlaysTheGrowthOnceAndLevelFourNone) {
    Play(1);
    Lower(40.0f);
    BiteAndRaise(NewFish(1));
    BiteAndRaise(NewFish(2));
    OnWaterObjectBite(NewFish(3), angler->bait);
    Frame();
    Hold(kButtonUp, true);
    Frame();
    Release();
    EXPECT_EQ(angler->catchLevel, 3u);
    EXPECT_EQ(angler->paused, 1);
    // At level 3 the angler pauses with this state bit set; at level 4 below, neither happens.
    EXPECT_EQ(angler->stateBits & 0x2000u, 0x2000u);
    // The pause lasts about 0.9 s, measured in 10-ms frames.
    EXPECT_NEAR(FramesWhile([this] { return angler->paused != 0; }), 0.9, 0.02);
    EXPECT_EQ(angler->stateBits, kStateDefault);
    // From the second list now: the large look.
    EXPECT_NE(angler->secondTextures.Head(), nullptr);
    bool fromSecond = false;
    for (PtrListNode* n = angler->secondTextures.Head(); n; n = n->next) {
        fromSecond |= reinterpret_cast<BasicTexture*>(n->value) == angler->currentTexture;
    }
    EXPECT_TRUE(fromSecond);
    OnWaterObjectBite(NewFish(4), angler->bait);
    Frame();
    Hold(kButtonUp, true);
    Frame();
    Release();
    EXPECT_EQ(angler->catchLevel, 4u);
    EXPECT_EQ(angler->paused, 0);
    EXPECT_EQ(angler->stateBits & 0x2000u, 0u);
}

}  // namespace
}  // namespace qv::test
