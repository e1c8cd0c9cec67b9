/*
 * Checks how the stage object manager keeps the number of fish up as fish go. RespawnFish only
 * lowers the level's count while others of that level remain, and adds a fresh fish when the one
 * going is the last of its level, which includes a count already at 0. CloneFishAtSpawn always
 * adds a copy from the going fish's template. Each test makes its fish through the FishTest
 * fixture and counts them by level with CountFishByLevel. It then builds the stage-1 spawn areas
 * over WaterRect before any replacement, because a replacement draws its start from that table.
 */
#include <gtest/gtest.h>

#include "FishTestSupport.h"
#include "engine/ObjectManager.h"
#include "game/fish/SpawnAreas.h"

namespace {

using qv::test::Creature;
using qv::test::FishTest;

TEST_F(FishTest, TheLastFishOfALevelIsReplacedWhenItDies) {
    Creature creature;
    creature.typeId = 12;
    BasicGameObject* first = Make(creature);
    Make(creature);
    TheStageObjectManager.CountFishByLevel();
    // Both fish of typeId 12 land in slot 1 of fishCount, so the first respawn below finds another
    // of its level.
    ASSERT_EQ(TheStageObjectManager.fishCount[1], 2u);
    BuildSpawnAreas(&TheSpawnAreaTable, 1, &WaterRect);

    // With two of the level, the count drops from 2 to 1 and no object is added.
    TheStageObjectManager.RespawnFish(Water(first));
    EXPECT_EQ(TheStageObjectManager.fishCount[1], 1u);
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 2u) << "others of its level remain";

    // Now the count is 1, so this fish is the last of its level: the count stays at 1 because the
    // newcomer takes its place, and the newcomer is appended as the third object.
    TheStageObjectManager.RespawnFish(Water(first));
    EXPECT_EQ(TheStageObjectManager.fishCount[1], 1u);
    ASSERT_EQ(TheStageObjectManager.Objects().Count(), 3u);
    BasicGameObject* added = TheStageObjectManager.ObjectAt(2);
    EXPECT_EQ(added->typeId, 12);
    EXPECT_EQ(added->stateBits, 0x81u) << "swimming in";
    const float startX = Water(added)->movePoint.start.x;
    // The newcomer starts its path at one of the two horizontal ends of the water, never inside
    // it.
    EXPECT_TRUE(startX == 0.0f || startX == 640.0f) << startX;

    // The count is forced to 0 to check that RespawnFish treats a count below 1 the same as a last
    // fish.
    TheStageObjectManager.fishCount[1] = 0;
    TheStageObjectManager.RespawnFish(Water(first));
    EXPECT_EQ(TheStageObjectManager.fishCount[1], 1u) << "a count of 0 is the last fish";
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 4u);
}

// A fish made only from a template file counts in slot 0. Cloning it appends a third object and
// leaves the count at 2, even though another fish of the level is still there.
TEST_F(FishTest, ACaughtFishIsAlwaysReplacedFromItsTemplate) {
    Creature creature;
    creature.templateName = "Fish_01_01.txt";
    BasicGameObject* fish = Make(creature, "Fish_01_01.txt");
    Make(creature, "Fish_01_01.txt");
    TheStageObjectManager.CountFishByLevel();
    BuildSpawnAreas(&TheSpawnAreaTable, 1, &WaterRect);
    BasicGameObject* clone = CloneFishAtSpawn(fish);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, fish);
    EXPECT_STREQ(clone->templateFileName, "Fish_01_01.txt");
    EXPECT_EQ(clone->stateBits, 0x81u);
    EXPECT_EQ(TheStageObjectManager.fishCount[0], 2u) << "it takes the place of the one that goes";
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 3u);
}

// Only the fish put on a wander path reacts to the angler 10 px away. The one started with
// StartEscape at the spawn point keeps its swimming-in state.
TEST_F(FishTest, TheLurePassLooksOnlyForWanderingObjects) {
    BasicGameObject* wandering = Make(Creature{});
    Water(wandering)->NewWanderPath(nullptr);
    BasicGameObject* entering = Make(Creature{});
    const Vector2 spawn{300.0f, 300.0f};
    Water(entering)->StartEscape(&spawn);
    Water(entering)->centre = spawn;
    Angler(Vector2{310.0f, 300.0f});
    LureSearchPass();
    // 0x20 in the upper nibble is the state the chase tests read as chasing.
    EXPECT_EQ(wandering->stateBits & 0xF0, 0x20u);
    EXPECT_EQ(entering->stateBits, 0x81u);
}

}  // namespace
