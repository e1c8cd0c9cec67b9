// What a fish chooses to chase and how often it counts a chase, and where the replacement of a
// fish that goes comes in.
#include <gtest/gtest.h>

#include "FishTestSupport.h"
#include "engine/ObjectManager.h"
#include "game/fish/SpawnAreas.h"
#include "game/item/AfloatItem.h"
#include "game/item/Item.h"

namespace {

using qv::test::Creature;
using qv::test::FishTest;
using qv::test::Layer;

// Adds a helper that puts level-tagged ground bait in the water through AfloatItem, for the target
// tests.
class TargetChoiceTest : public FishTest {
  protected:
    // A ground bait of the level afloat at (x, y).
    BasicItem* GroundBait(float x, float y, std::uint8_t level = 1) {
        return qv::test::AfloatItem(kItemGroundBait, level, x, y);
    }
};

// The fish sits at x 300 with the bait 30 px to its left at 270. A hook 30 px away (at 330 or 329)
// wins the tie or is nearer, a hook 31 px away loses, and a hook and bait both on the fish still
// go to the hook.
TEST_F(TargetChoiceTest, TheNearestWinsAndTheHookWinsATie) {
    struct Case {
        float hookX;
        float baitX;
        bool hook;  // the hook is chased, else the ground bait
    };
    for (const Case c : {Case{330, 270, true}, Case{331, 270, false}, Case{329, 270, true},
                         Case{300, 300, true}}) {
        SCOPED_TRACE(testing::Message() << "hook at " << c.hookX << ", bait at " << c.baitX);
        BasicGameObject* fish = Make(Creature{});
        WaterCreatureOrientation* w = Water(fish);
        w->centre = Vector2{300.0f, 300.0f};
        BasicGameObject* hook = Angler(Vector2{c.hookX, 300.0f});
        BasicItem* bait = GroundBait(c.baitX, 300.0f);
        // SpotTarget returns 1 when it has chosen something to chase.
        ASSERT_EQ(w->SpotTarget(), 1);
        EXPECT_EQ(w->target.object, c.hook ? hook : static_cast<BasicGameObject*>(bait));
        // Each case makes a new angler, so the old one is deleted and CurrentPlayer cleared before
        // the next case.
        TheStageObjectManager.RemoveAllObjects();
        CurrentPlayer = nullptr;
        delete angler_;
        angler_ = nullptr;
    }
}

// The fish first chases bait 30 px away at x 330. A second bait at 271, 29 px away, makes
// SearchTarget return 0 and take over the chase. At 270 (equally far) or 269 (farther),
// SearchTarget returns 2 and the first chase goes on.
TEST_F(TargetChoiceTest, AtASegmentEndOnlyANearerCandidateTakesOverTheChase) {
    struct Case {
        float otherX;  // the chased bait is 30 px away
        bool switches;
    };
    for (const Case c : {Case{271, true}, Case{270, false}, Case{269, false}}) {
        SCOPED_TRACE(testing::Message() << "other bait at " << c.otherX);
        WaterCreatureOrientation* w = Water(Make(Creature{}));
        w->centre = Vector2{300.0f, 300.0f};
        BasicItem* chased = GroundBait(330.0f, 300.0f);
        ASSERT_EQ(w->SpotTarget(), 1);
        ASSERT_EQ(w->target.object, chased);
        BasicItem* other = GroundBait(c.otherX, 300.0f);
        // SearchTarget's return tells a switch (0) from keeping the same target (2).
        EXPECT_EQ(w->SearchTarget(), c.switches ? 0 : 2);
        EXPECT_EQ(w->target.object, c.switches ? other : chased);
        TheStageObjectManager.RemoveAllObjects();
    }
}

// Ground bait of a level draws only some water objects. In these cases, type 11 follows level-1
// bait, type 12 needs level 2, type 13 follows level 3 but type 14 does not, and type 2 follows
// level-2 bait while type 3 does not.
TEST_F(TargetChoiceTest, GroundBaitDrawsWaterObjectsUpToItsLevel) {
    struct Case {
        int typeId;
        std::uint8_t baitLevel;
        bool drawn;
    };
    const Case cases[] = {{11, 1, true},  {12, 1, false}, {12, 2, true}, {13, 3, true},
                          {14, 3, false}, {2, 2, true},   {3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.typeId << ", bait level " << static_cast<int>(c.baitLevel));
        Creature creature;
        creature.typeId = c.typeId;
        // Each type is made from its own template file name, so the fish made for one case share
        // nothing with the others.
        BasicGameObject* fish = Make(creature, "Type" + std::to_string(c.typeId) + ".txt");
        GroundBait(330.0f, 300.0f, c.baitLevel);
        EXPECT_EQ(Water(fish)->SpotTarget(), c.drawn ? 1 : 0);
        TheStageObjectManager.RemoveAllObjects();
    }
}

// Spotting the hook counts one chase, and aiming at it again after the first segment counts a
// second. Spotting ground bait counts none at either point.
TEST_F(TargetChoiceTest, ChasingGroundBaitCountsNoChase) {
    for (const bool item : {true, false}) {
        SCOPED_TRACE(item ? "ground bait" : "the hook");
        Creature creature;
        creature.layers = {Layer{100.0f, 0.0f, 0.0f, 0.2f}};
        BasicGameObject* fish = Make(creature);
        WaterCreatureOrientation* w = Water(fish);
        w->NewWanderPath(nullptr);
        if (item) {
            GroundBait(360.0f, 300.0f);
        } else {
            Angler(Vector2{360.0f, 300.0f});
        }
        ASSERT_EQ(w->SpotTarget(), 1);
        EXPECT_FLOAT_EQ(w->chaseCount, item ? 0.0f : 1.0f);
        // Past the first segment the target is aimed at again.
        for (int i = 0; i < 12; ++i) Frame(0.02);
        ASSERT_EQ(fish->stateBits & 0xF0, 0x20u) << "still chasing";
        EXPECT_FLOAT_EQ(w->chaseCount, item ? 0.0f : 2.0f);
        TheStageObjectManager.RemoveAllObjects();
        CurrentPlayer = nullptr;
        delete angler_;
        angler_ = nullptr;
    }
}

// An ink attack (type 2) needs an age of at least 5 and a target within 100 px; a skull attack
// (type 3) needs at least 4 and 90 px. A landed attack resets age to 0, and a refused one leaves
// age unchanged.
TEST_F(TargetChoiceTest, EnemiesAttackOnlyRestedAndCloseEnough) {
    struct Case {
        int typeId;
        float age;
        float away;
        bool attacks;
    };
    const Case cases[] = {{2, 5.0f, 100.0f, true},  {2, 4.9f, 50.0f, false},
                          {2, 5.0f, 100.5f, false}, {3, 4.0f, 90.0f, true},
                          {3, 3.9f, 50.0f, false},  {3, 4.0f, 90.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.typeId << " age " << c.age << " at " << c.away);
        Creature creature;
        creature.typeId = c.typeId;
        WaterCreatureOrientation* w =
            Water(Make(creature, "Enemy" + std::to_string(c.typeId) + ".txt"));
        w->age = c.age;
        // The target is placed straight to the right, so away is the full distance.
        const Vector2 target{w->centre.x + c.away, w->centre.y};
        const std::int32_t attacked =
            c.typeId == 2 ? w->TryInkAttack(target) : w->TrySkullAttack(target);
        EXPECT_EQ(attacked, c.attacks ? 1 : 0);
        EXPECT_FLOAT_EQ(w->age, c.attacks ? 0.0f : c.age);
        TheStageObjectManager.RemoveAllObjects();
    }
}

// On stage 1, a fish going at x 100 is replaced in the right half and one going at 500 in the left
// half, whether it was caught or killed. The replacement comes in at the level-4 depth of about
// 427.49, and its move ends at its own starting x.
TEST_F(TargetChoiceTest, AReplacementComesInAtItsSpawnPositionNotWhereTheFishWent) {
    struct Case {
        const char* name;
        bool caught;  // replaced by CloneFishAtSpawn, else RespawnFish
        float x;      // where the fish goes
        float minX;   // where its replacement settles
        float maxX;
    };
    const Case cases[] = {{"caught on the left", true, 100.0f, 320.0f, 640.0f},
                          {"caught on the right", true, 500.0f, 0.0f, 320.0f},
                          {"killed on the left", false, 100.0f, 320.0f, 640.0f},
                          {"killed on the right", false, 500.0f, 0.0f, 320.0f}};
    // The table is built once for all cases; RemoveAllObjects between cases leaves it in place.
    CurrentStage = 1;
    BuildSpawnAreas(&TheSpawnAreaTable, 1, &WaterRect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Creature creature;
        creature.typeId = 14;  // a level-4 fish comes back at one depth
        BasicGameObject* fish = Make(creature);
        WaterCreatureOrientation* w = Water(fish);
        w->centre = Vector2{c.x, 200.0f};
        // A count of 1 makes RespawnFish treat this fish as the last of its level, so it adds a
        // replacement.
        TheStageObjectManager.fishCount[3] = 1;  // the last of its level
        BasicGameObject* added = nullptr;
        if (c.caught) {
            added = CloneFishAtSpawn(fish);
        } else {
            TheStageObjectManager.RespawnFish(w);
            added = TheStageObjectManager.ObjectAt(1);
        }
        ASSERT_NE(added, nullptr);
        ASSERT_NE(added, fish);
        const WaterCreatureOrientation* r = Water(added);
        EXPECT_GE(r->initialCentre.x, c.minX);
        EXPECT_LT(r->initialCentre.x, c.maxX);
        EXPECT_NEAR(r->initialCentre.y, 160.0f + 0.8358974f * 320.0f, 0.01f);
        EXPECT_EQ(r->movePoint.end.x, r->initialCentre.x);
        TheStageObjectManager.RemoveAllObjects();
    }
    // The shared table is emptied so stage-1 areas do not carry into later tests.
    TheSpawnAreaTable.Reset();
}

}  // namespace
