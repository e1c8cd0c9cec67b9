// The strike on the real angler: the hook meter read from the back buffer, the losses with
// their dead fish, chances and lost animation, a strike the stage's end cuts short, and the
// land button right after a loss.
#include "AnglerFixture.h"
#include "engine/StageClock.h"

namespace qv::test {
namespace {

// Adds to the angler fixture the meter files and the enemy template the strike cases need; every
// test plays stage 1 and lowers the bait before any bite.
class StrikeTest : public AnglerTest {
  protected:
    void SetUp() override {
        AnglerTest::SetUp();
        // Band.txt and TwoSweeps.txt differ only in MeterFile's second argument, -1 against 2;
        // only the time-out test names TwoSweeps.txt.
        Pack("Band.txt", MeterFile(1.0f, -1, 31.0f, 33.0f), "PowerMeter");
        Pack("TwoSweeps.txt", MeterFile(1.0f, 2, 31.0f, 33.0f), "PowerMeter");
        std::string enemy = EngineFixture("Template/Fish01.txt");
        // The enemy is the fish template with its factory line's second value turned from 11 to 1,
        // the field the fish tests' creature texts fill with the type id. Its Fish1_Small name
        // becomes Enemy1_Small.
        enemy = std::regex_replace(enemy, std::regex(",1,11,3,2,0"), ",1,1,3,2,0");
        enemy = std::regex_replace(enemy, std::regex("Fish1_Small"), "Enemy1_Small");
        Pack("Enemy01.txt", enemy, "Template");
    }
    BasicGameObject* NewEnemy() {
        ParseFileInfo info;
        // The parse info is local and dropped; only the new object, made in the stage list, is
        // returned.
        return TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "Enemy01.txt", &info);
    }
    // Seconds until the angler's lost animation lets it go.
    double LostPause() {
        return FramesWhile([this] { return angler->paused != 0; });
    }
};

// Frames(raiseFrame - 1), plus the one frame with up held, puts the raise on frame raiseFrame
// after the bite. With Band.txt, frame 45 lands the fish and frame 20 loses it and one chance.
// WaitUntilFree and the return to the main menu let the next case Play from the start.
TEST_F(StrikeTest, TheRaiseReadsTheMeterUnderItsIndicator) {
    struct Case {
        int raiseFrame;
        std::uint32_t caught;
    };
    for (const Case& c : {Case{45, 1}, Case{20, 0}}) {
        SCOPED_TRACE(c.raiseFrame);
        PackFish(1, "Band.txt");
        Play(1);
        Lower(40.0f);
        // Read after Play, so a missed raise shows as exactly one fewer.
        const std::int32_t chances = CurrentStageState->chances;
        OnWaterObjectBite(NewFish(1), angler->bait);
        ASSERT_EQ(angler->hooked, 1u);
        Frames(c.raiseFrame - 1);
        EXPECT_EQ(angler->hooked, 1u);
        Hold(kButtonUp, true);
        Frame();
        Release();
        EXPECT_EQ(angler->hooked, 0u);
        EXPECT_EQ(angler->catchLevel, c.caught);
        EXPECT_EQ(CurrentStageState->chances, chances - (c.caught ? 0 : 1));
        WaitUntilFree();
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

// Three landed catches raise catchLevel to 3. A fourth bite answered with the wrong direction then
// costs one of the 5 chances, drops the level to 0 and leaves the chain as dead fish, while the
// biter carries one prey.
TEST_F(StrikeTest, AMissAtLevelThreeDropsTheChainAsDeadFishAndTheBiterTakesOneMore) {
    Play(1);
    Lower(40.0f);
    BiteAndRaise(NewFish(1));
    BiteAndRaise(NewFish(2));
    BasicGameObject* third = NewFish(3);
    Water(third)->carriedPrey = 1;
    BiteAndRaise(third);
    ASSERT_EQ(angler->catchLevel, 3u);
    BasicGameObject* biter = NewFish(4);
    OnWaterObjectBite(biter, angler->bait);
    Frame();
    Hold(kButtonRight, true);  // any other direction: the fish gets away
    Frame();
    Release();
    EXPECT_EQ(CurrentStageState->chances, 4);
    EXPECT_EQ(angler->catchLevel, 0u);
    EXPECT_EQ(Water(biter)->carriedPrey, 1u);
    std::vector<std::pair<std::string, float>> dead;
    // Every dead fish must be in state 8. Name and lifeMeter are gathered in list order, the order
    // the expected vector follows.
    for (BasicGameObject* d : StageObjects(kTypeDeadFish)) {
        EXPECT_EQ(d->stateBits, 8u);
        dead.emplace_back(d->objectName,
                          dynamic_cast<DynamicOrientation*>(d->orientation)->lifeMeter);
    }
    const std::vector<std::pair<std::string, float>> expected{
        {"Fish1_Dead", 10.0f}, {"Fish2_Dead", 20.0f}, {"Fish2_Dead", 20.0f}};
    // Asserted rather than expected, so the index loop below cannot read past the end of dead.
    ASSERT_EQ(dead.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dead[i].first, expected[i].first);
        EXPECT_NEAR(dead[i].second, expected[i].second, 0.1f);
    }
}

TEST_F(StrikeTest, LossesAtLevelTwoPlayTheLostAnimationSlowerOnceEach) {
    Play(1);
    struct Case {
        int level;
        double pause;
    };
    for (const Case& c : {Case{2, 2.1}, Case{1, 1.4}, Case{2, 2.1}}) {
        SCOPED_TRACE(c.level);
        Lower(40.0f);
        // Lands fish of levels 1 up to c.level, so the turn loses the bite of level c.level + 1.
        for (int level = 1; level <= c.level; ++level) BiteAndRaise(NewFish(level));
        OnWaterObjectBite(NewFish(c.level + 1), angler->bait);
        angler->OnActionButton(kButtonTurn);  // the turn loses the fish
        // The loss sets bit 0x800 on the angler at once, before any frame runs.
        EXPECT_EQ(angler->stateBits & 0x800u, 0x800u);
        EXPECT_NEAR(LostPause(), c.pause, 0.02);
        // Lets the angler finish before the next case lowers again.
        WaitUntilFree();
    }
}

// An enemy bite while a fish is hooked drops chances from 5 to 3 and lets the fish go, with
// Lost.wav played twice.
TEST_F(StrikeTest, AnEnemyAtTheBaitDuringAStrikeCostsTwoChances) {
    Play(1);
    Lower(40.0f);
    OnWaterObjectBite(NewFish(1), angler->bait);
    ASSERT_EQ(angler->hooked, 1u);
    // Drains the sounds so far, so the count below sees only those after the enemy's bite.
    TakeSounds();
    OnWaterObjectBite(NewEnemy(), angler->bait);
    EXPECT_EQ(CurrentStageState->chances, 3);
    EXPECT_EQ(angler->hooked, 0u);
    const std::vector<std::string> sounds = TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "Lost.wav"), 2);
}

// AddStageTime leaves one second of stage time before the bite, and the 40 frames carry the stage
// into the outro. The outro must drop the fish with no chance lost, no dead fish and no Lost.wav.
TEST_F(StrikeTest, TimeRunningOutDuringAStrikeEndsItQuietly) {
    PackFish(1, "TwoSweeps.txt");
    Play(1);
    Lower(40.0f);
    AddStageTime(-(CurrentStageState->remainingSeconds - 1));
    TheStageObjectManager.accumulator = 0.5;
    OnWaterObjectBite(NewFish(1), angler->bait);
    ASSERT_EQ(angler->hooked, 1u);
    TakeSounds();
    Frames(40);  // past the stage's end
    ASSERT_EQ(TheSceneState.scene, kSceneOutro);
    EXPECT_EQ(angler->hooked, 0u);
    Frames(400);  // the outro runs to its result screen; the meter's sweeps would be long used
    EXPECT_EQ(TheSceneState.scene, kSceneOutro);
    // The outro has stopped on its result screen, which has three menu entries.
    EXPECT_EQ(TheSceneState.running, 0);
    EXPECT_EQ(TheSceneState.menuEntryCount, 3);
    EXPECT_EQ(CurrentStageState->chances, 5);
    EXPECT_TRUE(StageObjects(kTypeDeadFish).empty());
    const std::vector<std::string> sounds = TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "Lost.wav"), 0);
}

// A turn loses the fish. A dead fish in state 8 set just beside the hook is then taken by the land
// button and counted in stats, with its lifeMeter as score. The next lowering plays one splash
// whose name starts with WSMini0 and adds one object.
TEST_F(StrikeTest, RightAfterALossTheLandButtonWorksAndTheNextLoweringSplashesOnce) {
    Play(1);
    Lower(40.0f);
    OnWaterObjectBite(NewFish(1), angler->bait);
    angler->OnActionButton(kButtonTurn);
    WaitUntilFree();
    EXPECT_EQ(angler->baitInWater, 0);
    ParseFileInfo info;
    BasicGameObject* dead =
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "Fish01_Dead.txt", &info);
    dead->SetState(8, nullptr, 1);
    dynamic_cast<DynamicOrientation*>(dead->orientation)->lifeMeter = 7.0f;
    // 10 px right of the hook at the hook's height, within the land button's reach as this test
    // expects.
    dead->orientation->SetPosition(nullptr, HookPosition.x + 10.0f, HookPosition.y);
    angler->OnActionButton(kButtonLand);
    EXPECT_EQ(dead->stateBits, kStateRemove);
    EXPECT_EQ(CurrentStageState->stats.deadFish[0], 1u);
    EXPECT_FLOAT_EQ(CurrentStageState->stats.deadFishScore[0], 7.0f);
    // Landing leaves the angler busy, so WaitUntilFree must run before the next Lower.
    EXPECT_EQ(angler->busy, 1);
    WaitUntilFree();
    TakeSounds();
    // Counted before lowering, so the check below can see the splash add exactly one object.
    const std::size_t before = TheStageObjectManager.objects.Count();
    Lower(20.0f);
    const std::vector<std::string> sounds = TakeSounds();
    ASSERT_EQ(sounds.size(), 1u);
    // rfind at position 0 is a starts-with test; the sound's name is streamed on failure.
    EXPECT_EQ(sounds[0].rfind("WSMini0", 0), 0u) << sounds[0];
    EXPECT_EQ(TheStageObjectManager.objects.Count(), before + 1);
}

}  // namespace
}  // namespace qv::test
