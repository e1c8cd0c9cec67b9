// Rules of play on the real angler that a single changed line breaks: a hooked fish eaten by a
// bigger one, the prey a lost fish carries away, the dead-fish reach of the land button, the
// hard stage's bait looks, the meter of a fish on a held bait and a throw during a turn.
#include "AnglerFixture.h"
#include "engine/StageClock.h"
#include "engine/Texture.h"
#include "game/item/Item.h"

namespace qv::test {
namespace {

// Shared helpers for the play-rule tests on the angler from AnglerTest.
class PlayRulesTest : public AnglerTest {
  protected:
    // This counts Lost.wav among the sounds TakeSounds returns, that is, how many fish got away
    // since the last take.
    std::size_t Lost() {
        const std::vector<std::string> sounds = TakeSounds();
        return static_cast<std::size_t>(std::count(sounds.begin(), sounds.end(), "Lost.wav"));
    }
    // A ground bait of level 1 hanging on the hook.
    BasicItem* HoldBait() {
        // The level is passed by address to CreateItemObject. The item is appended to the stage
        // manager before Init and is paused before it becomes the angler's held item.
        const std::uint8_t level = 1;
        BasicItem* item = CreateItemObject(nullptr, kItemGroundBait, &level);
        TheStageObjectManager.Append(item);
        item->Init(&TheStageObjectManager);
        item->paused = 1;
        angler->heldItem = item;
        return item;
    }
};

TEST_F(PlayRulesTest, OnlyAHookBelowTheWaterLineStrikes) {
    Play(1);
    // Lowering by 0 leaves the hook at the water line, where a bite strikes nothing. One pixel
    // below is already enough. Chances stay at 5 in every case, and EndStrikeQuietly clears any
    // strike before the next bite.
    for (const float lowered : {0.0f, 1.0f, 40.0f}) {
        SCOPED_TRACE(lowered);
        if (lowered > 0.0f) Lower(lowered);
        OnWaterObjectBite(NewFish(1), angler->bait);
        EXPECT_EQ(angler->hooked, lowered > 0.0f ? 1u : 0u);
        EXPECT_EQ(CurrentStageState->chances, 5);
        angler->EndStrikeQuietly();
    }
}

TEST_F(PlayRulesTest, AtCatchLevelOneOnlyALevelTwoFishIsStruck) {
    Play(1);
    Lower(40.0f);
    BiteAndRaise(NewFish(1));
    ASSERT_EQ(angler->catchLevel, 1u);
    // After one level-1 catch, only the next level strikes. The refused levels 1, 3 and 4 come
    // first, so no strike is left open when level 2 bites last.
    for (const int level : {1, 3, 4, 2}) {
        SCOPED_TRACE(level);
        OnWaterObjectBite(NewFish(level), angler->bait);
        EXPECT_EQ(angler->hooked, level == 2 ? 1u : 0u);
    }
    EXPECT_EQ(CurrentStageState->chances, 5);
}

TEST_F(PlayRulesTest, TheHookMeterStaysAboveTheBottomOfTheScreen) {
    struct Case {
        float top;  // where the meter would start
        float shown;
    };
    Play(1);
    // The hook is placed half the bait's height below the intended top, so the meter would start
    // at c.top. From 416 upward the top is held at 415.
    const float half = angler->bait->orientation->size.y * 0.5f;
    for (const Case& c : {Case{400, 400}, Case{415, 415}, Case{416, 415}, Case{430, 415}}) {
        SCOPED_TRACE(c.top);
        HookPosition = Vector2{200.0f, c.top + half};
        angler->StartHookMeter("Hit.txt");
        EXPECT_FLOAT_EQ(ThePowerMeterPair.meter2.orientation->centre.y, c.shown);
        // Resetting the meter lets each case start it afresh.
        ThePowerMeterPair.meter2.Reset();
    }
}

TEST_F(PlayRulesTest, TheStageEndsWithTheLastChanceOrTheLastSecond) {
    struct Case {
        const char* name;
        std::int32_t chances;
        std::int32_t seconds;
        bool loss;  // a fish gets away, else a second passes
        std::uint8_t scene;
    };
    // The stage ends when chances or seconds reach zero: one chance lost or one second taken from
    // 1 moves to the outro, and from 2 or 5 it does not.
    const Case cases[] = {{"two chances, a loss", 2, 60, true, kScenePlay},
                          {"the last chance, a loss", 1, 60, true, kSceneOutro},
                          {"two seconds, one passes", 5, 2, false, kScenePlay},
                          {"the last second passes", 5, 1, false, kSceneOutro}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play(1);
        CurrentStageState->chances = c.chances;
        CurrentStageState->remainingSeconds = c.seconds;
        if (c.loss) {
            Lower(40.0f);
            OnWaterObjectBite(NewFish(1), angler->bait);
            // Turning while a fish is hooked loses it, which costs the chance.
            angler->OnActionButton(kButtonTurn);
        } else {
            AddStageTime(-1);
        }
        EXPECT_EQ(TheSceneState.scene, c.scene);
        // Returning to the main menu lets the next Play start a new stage.
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

TEST_F(PlayRulesTest, AFishEatingTheHookedFishCostsTheStrike) {
    struct Case {
        const char* name;
        bool hooked;        // the prey is the fish on the hook
        bool paralysed;     // a paralysed prey is not eaten
        std::int32_t lost;  // chances
    };
    // Only the hooked fish being eaten costs a chance and plays Lost.wav. A paralysed prey stays
    // on the hook and the eater carries nothing.
    const Case cases[] = {{"the hooked fish", true, false, 1},
                          {"another fish", false, false, 0},
                          {"the hooked fish, paralysed", true, true, 0}};
    Play(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lower(40.0f);
        BasicGameObject* prey = NewFish(1);
        if (c.hooked) OnWaterObjectBite(prey, angler->bait);
        // Bit 0x100000 is the paralysed mark these tests set on a prey.
        if (c.paralysed) prey->stateBits |= 0x100000;
        ASSERT_EQ(angler->hooked, c.hooked ? 1u : 0u);
        const std::int32_t chances = CurrentStageState->chances;
        TakeSounds();
        BasicGameObject* eater = NewFish(2);
        // A hundred hit points keep the eater alive through the meal.
        Water(eater)->hitPoints = 100.0f;
        OnWaterObjectBite(eater, prey);
        EXPECT_EQ(CurrentStageState->chances, chances - c.lost);
        EXPECT_EQ(Lost(), static_cast<std::size_t>(c.lost));
        EXPECT_EQ(angler->hooked, c.paralysed ? 1u : 0u);
        EXPECT_EQ(angler->hookedObject, c.paralysed ? prey : nullptr);
        EXPECT_EQ(Water(eater)->carriedPrey, c.paralysed ? 0u : 1u);
        EXPECT_EQ((prey->stateBits & kStateDying) != 0, !c.paralysed);
        if (angler->hooked != 0) angler->EndStrikeQuietly();
        // WaitUntilFree lets the angler settle before the next case lowers the bait again.
        WaitUntilFree();
    }
}

TEST_F(PlayRulesTest, TwoParalysedMealsHurtDropPreyThenKillForHalfTheScore) {
    Play(1);
    BasicGameObject* eater = NewFish(2);
    WaterOrientation* e = Water(eater);
    // The eater starts at 10 hit points and carries 5 prey. Each paralysed meal costs the prey's
    // stored 8 shock damage: 10 − 8 = 2, then 2 − 8 = −6.
    ASSERT_FLOAT_EQ(e->hitPoints, 10.0f);
    e->carriedPrey = 5;
    const float score = CurrentStageState->score;
    struct Meal {
        float hitPoints;
        std::uint32_t carried;
        std::size_t dead;  // dead fish in the water
        std::uint32_t shocked;
        float points;
    };
    // The first meal leaves 1 prey carried and 4 dead fish in the water. The second kills the
    // eater, drops its last prey (5 dead) and adds 20 points to both the score and
    // shockedScore[1].
    for (const Meal& m : {Meal{2.0f, 1, 4, 0, 0.0f}, Meal{-6.0f, 0, 5, 1, 20.0f}}) {
        SCOPED_TRACE(m.hitPoints);
        BasicGameObject* prey = NewFish(1);
        prey->stateBits |= 0x100000;
        Water(prey)->storedShockDamage = 8;
        OnWaterObjectBite(eater, prey);
        EXPECT_FLOAT_EQ(e->hitPoints, m.hitPoints);
        EXPECT_EQ(e->carriedPrey, m.carried);
        EXPECT_EQ(StageObjects(kTypeDeadFish).size(), m.dead);
        EXPECT_EQ(CurrentStageState->stats.shocked[1], m.shocked);
        EXPECT_FLOAT_EQ(CurrentStageState->stats.shockedScore[1], m.points);
        EXPECT_FLOAT_EQ(CurrentStageState->score - score, m.points);
        EXPECT_EQ(prey->stateBits & kStateDying, 0u) << "the paralysed prey is not eaten";
        EXPECT_EQ(eater->paused, 1);
    }
    EXPECT_NE(eater->stateBits & kStateDying, 0u);
}

TEST_F(PlayRulesTest, AFishThatGetsAwayCarriesOneMorePreyFromLevelTwo) {
    struct Case {
        int level;
        bool turn;  // lost by the turn button, else by a direction
        std::uint32_t carried;
    };
    Play(1);
    // Level 1 carries nothing away. Level 2 and up carries one prey, whether the fish is lost by
    // the turn button or by a direction.
    for (const Case& c :
         {Case{1, false, 0}, Case{2, false, 1}, Case{2, true, 1}, Case{3, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.turn ? " turn" : ""));
        Lower(40.0f);
        // Catching each lower level first raises the catch level, so that a fish of c.level is the
        // one that strikes.
        for (int level = 1; level < c.level; ++level) BiteAndRaise(NewFish(level));
        BasicGameObject* biter = NewFish(c.level);
        OnWaterObjectBite(biter, angler->bait);
        ASSERT_EQ(angler->hooked, 1u);
        // One frame after the bite, the loss input is applied.
        Frame();
        if (c.turn) {
            angler->OnActionButton(kButtonTurn);
        } else {
            Hold(kButtonLeft, true);
            Frame();
            Release();
        }
        EXPECT_EQ(angler->hooked, 0u);
        EXPECT_EQ(Water(biter)->carriedPrey, c.carried);
        WaitUntilFree();
    }
}

TEST_F(PlayRulesTest, TheLandButtonTakesADeadFishCloserThan32Pixels) {
    struct Case {
        float dx;
        float dy;
        bool taken;
    };
    Play(1);
    // A fish is taken only when it lies strictly under 32 px from the hook: 31.5 is taken and 32
    // is not, whether to the right, to the left or above.
    const Case cases[] = {{31.5f, 0.0f, true},
                          {32.0f, 0.0f, false},
                          {0.0f, -31.5f, true},
                          {0.0f, -32.0f, false},
                          {-32.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        WaitUntilFree();
        ParseFileInfo info;
        BasicGameObject* dead = TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager,
                                                                       "Fish01_Dead.txt", &info);
        dead->SetState(8, nullptr, 1);
        dead->orientation->SetPosition(nullptr, HookPosition.x + c.dx, HookPosition.y + c.dy);
        angler->OnActionButton(kButtonLand);
        // A taken fish is marked kStateRemove. It is marked that way afterwards in every case, so
        // it cannot be taken in a later case.
        EXPECT_EQ(dead->stateBits == kStateRemove, c.taken);
        dead->stateBits = kStateRemove;
    }
}

TEST_F(PlayRulesTest, OnTheHardStageTheBaitShowsLevelsAndBitesInItsOwnNibbles) {
    struct Case {
        std::uint8_t stage;
        std::uint32_t levelMask;
        std::uint32_t levelOne;  // the level look after one catch
        std::uint32_t biteMask;
        std::uint32_t biteAtOne;  // the bite look of the next fish
    };
    // Stage 3 keeps the bait's level look in 0x0F000000 and its bite look in 0xF000. Stages 1 and
    // 2 use 0xF0000 and 0xF00. After one catch each holds 1 in its own nibble.
    for (const Case& c :
         {Case{1, 0xF0000, 0x10000, 0xF00, 0x100}, Case{2, 0xF0000, 0x10000, 0xF00, 0x100},
          Case{3, 0x0F000000, 0x1000000, 0xF000, 0x1000}}) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        Play(c.stage);
        Lower(40.0f);
        BiteAndRaise(NewFish(1));
        const std::uint32_t& bits = angler->bait->stateBits;
        EXPECT_EQ(bits & (0xF0000 | 0x0F000000), c.levelOne);
        OnWaterObjectBite(NewFish(2), angler->bait);
        ASSERT_EQ(angler->hooked, 1u);
        EXPECT_EQ(bits & (0xF00 | 0xF000), c.biteAtOne);
        Frame();
        Hold(kButtonUp, true);
        Frame();
        Release();
        WaitUntilFree();
        // Raising the struck level-2 fish shifts the level look left by one, from 0x10000 to
        // 0x20000 on the first stages.
        EXPECT_EQ(bits & c.levelMask, c.levelOne << 1) << "level 2";
        EXPECT_EQ(bits & c.biteMask, 0u) << "the bite look ends with the strike";
        RaiseToTip();
        angler->OnActionButton(kButtonLand);
        ASSERT_EQ(angler->busy, 1);
        // While the landing is under way, the bait's bits hold nothing but the level-2 look.
        EXPECT_EQ(bits, c.levelOne << 1) << "the landing of the level-2 chain";
        WaitUntilFree();
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

TEST_F(PlayRulesTest, AFishOnAHeldBaitSweepsTheMeterFasterByItsLevel) {
    struct Case {
        int level;
        bool held;
        float period;  // the file's is 1.0
    };
    Play(1);
    // A fish at a held bait divides the meter's period of 1.0 by 1.35, 1.7 and 2 for levels 2 to
    // 4. A bare bait at level 1 keeps 1.0.
    const Case cases[] = {{1, true, 1.0f},
                          {2, true, 0.7407407f},
                          {3, true, 0.5882353f},
                          {4, true, 0.5f},
                          {1, false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.held ? " held" : " bare"));
        Lower(40.0f);
        BasicGameObject* fish = NewFish(c.level);
        if (c.held) {
            OnFishMeetsBait(HoldBait(), fish);
        } else {
            OnWaterObjectBite(fish, angler->bait);
        }
        ASSERT_EQ(angler->hooked, 1u);
        EXPECT_FLOAT_EQ(ThePowerMeterPair.meter2.period, c.period);
        angler->EndStrikeQuietly();
        // Marking the held item and the fish for removal and clearing heldItem lets the next case
        // lower onto an empty hook.
        if (angler->heldItem != nullptr) angler->heldItem->stateBits = kStateRemove;
        angler->heldItem = nullptr;
        fish->stateBits = kStateRemove;
    }
}

TEST_F(PlayRulesTest, AThrowPastTheMiddleOfATurnGoesTheNewWay) {
    struct Case {
        const char* name;
        int turnFrames;  // frames into a turn from facing right; -1 none
        float side;      // where the item flies: +1 right, -1 left
    };
    // A turnFrames of 0 runs frames until the flip texture reports halfWay. Past that point a
    // throw goes left, while one frame into the turn it still goes right.
    const Case cases[] = {
        {"facing right", -1, 1.0f}, {"early in the turn", 1, 1.0f}, {"past its middle", 0, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play(1);
        KONTENA_ItemSlot slots[4];
        slots[0].slotId = 1;
        slots[0].itemLevels = {1};
        angler->SetupItemSlots(slots);
        BasicItem* item = angler->currentItems[0];
        ASSERT_NE(item, nullptr);
        if (c.turnFrames >= 0) {
            angler->OnActionButton(kButtonTurn);
            ASSERT_NE(angler->stateBits & kStateFlipTurnMask, 0u);
            auto* flip = dynamic_cast<FlipTexture*>(angler->currentTexture);
            ASSERT_NE(flip, nullptr);
            if (c.turnFrames > 0) {
                Frames(c.turnFrames);
            } else {
                // Up to 200 frames are allowed to reach the middle of the turn.
                for (int i = 0; i < 200 && flip->halfWay == 0; ++i) Frame();
            }
            ASSERT_NE(angler->stateBits & kStateFlipTurnMask, 0u) << "still turning";
            EXPECT_EQ(flip->halfWay != 0, c.side < 0.0f);
        }
        const float from = angler->orientation->centre.x;
        angler->ThrowItem(0.5f, 1);
        angler->ConsumeSlotItem(1);
        // The item's speed is 219.375 and it starts 32 px from the angler, both signed by the side
        // it flies to.
        EXPECT_FLOAT_EQ(item->flightSpeed, c.side * 219.375f);
        EXPECT_FLOAT_EQ(item->orientation->centre.x - from, c.side * 32.0f);
        item->stateBits = kStateRemove;
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

}  // namespace
}  // namespace qv::test
