// A replacement copied from a paralysed fish: what it takes along and what it leaves.
#include <gtest/gtest.h>

#include "FishTestSupport.h"
#include "engine/ObjectManager.h"
#include "game/fish/SpawnAreas.h"
#include "game/paralysis/Shibire.h"

namespace {

using qv::test::Creature;
using qv::test::FishTest;

// Each case paralyses a fish for 10 s and runs 4.5 s of it, so two sparks hang on it as children.
// It then replaces the fish by each route in turn and checks that the copy takes every other field
// but none of the sparks.
TEST_F(FishTest, AReplacementCopiedFromAParalysedFishHasNoSparks) {
    struct Case {
        const char* name;
        bool respawn;  // the last of its level killed, or a fish caught or eaten
    };
    // The cases share the stage globals, so the end of each iteration clears what the next one
    // needs fresh.
    for (const Case& c : {Case{"respawned", true}, Case{"cloned", false}}) {
        SCOPED_TRACE(c.name);
        Creature creature;
        creature.typeId = 12;
        BasicGameObject* fish = Make(creature);
        TheStageObjectManager.CountFishByLevel();
        BuildSpawnAreas(&TheSpawnAreaTable, 1, &WaterRect);
        TheShibireList.Add(10.0f, fish);
        TheShibireList.Update(4.5f);
        ASSERT_EQ(fish->children.Count(), 2u) << "two sparks by 4 s";
        BasicGameObject* copy = nullptr;
        if (c.respawn) {
            TheStageObjectManager.RespawnFish(Water(fish));
            // The only fish stays at index 0, so the replacement appended after it is at index 1.
            copy = TheStageObjectManager.ObjectAt(1);
        } else {
            copy = CloneFishAtSpawn(fish);
        }
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, fish);
        // Sparks are children of the paralysed object, so copying the children list would leave
        // the copy showing sparks of an entry it has none of.
        EXPECT_EQ(copy->children.Count(), 0u);
        EXPECT_EQ(copy->textureCount, fish->textureCount) << "the rest is copied";
        // Releasing the paralysis list takes the sparks off the original. This shows they were
        // still attached to it and not moved to the copy.
        TheShibireList.ReleaseAll();
        EXPECT_EQ(fish->children.Count(), 0u);
        // The level count is cleared by hand so the next case's fish is again the last of its
        // level.
        TheStageObjectManager.RemoveAllObjects();
        TheStageObjectManager.fishCount[1] = 0;
    }
}

}  // namespace
