// How a chase ends: a target that goes from the stage, and a search that must not settle on
// something a bite cannot end.
#include <gtest/gtest.h>

#include <cmath>

#include "FishTestSupport.h"
#include "engine/ObjectManager.h"

namespace {

using qv::test::Creature;
using qv::test::FishTest;
using qv::test::Layer;

float Distance(const Vector2& a, const Vector2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A level-2 fish at (300, 300) that sees 100 px around it, and a level-1 fish in sight.
struct Hunt {
    BasicGameObject* hunter;
    BasicGameObject* prey;
};

class ChaseEndTest : public FishTest {
  protected:
    Hunt StartHunt(float speed = 60.0f) {
        Creature hunter;
        hunter.typeId = 12;
        hunter.maxSpeed = speed;
        hunter.layers = {Layer{100.0f}};
        BasicGameObject* fish = Make(hunter, "Hunter.txt");
        Creature prey;
        prey.typeId = 11;
        prey.x = 380.0f;
        BasicGameObject* target = Make(prey, "Prey.txt");
        EXPECT_EQ(Water(fish)->SpotTarget(), 1);
        EXPECT_EQ(Water(fish)->target.object, target);
        return Hunt{fish, target};
    }
};

TEST_F(ChaseEndTest, AFishWhoseTargetLeavesTheStageSwimsBackToWhereItBit) {
    struct Case {
        const char* name;
        bool marked;  // removed by the list's next update, as an eaten or landed fish is
    };
    for (const Case& c : {Case{"removed", false}, Case{"marked for removal", true}}) {
        SCOPED_TRACE(c.name);
        const Hunt hunt = StartHunt();
        WaterCreatureOrientation* w = Water(hunt.hunter);
        const Vector2 bite = w->target.bitePosition;
        ASSERT_NEAR(Distance(bite, Vector2{300.0f, 300.0f}), 0.0f, 0.01f);
        for (int i = 0; i < 15; ++i) Frame(0.02);
        ASSERT_EQ(w->target.object, hunt.prey) << "still after it";
        if (c.marked) {
            hunt.prey->stateBits = kStateRemove;
        } else {
            TheStageObjectManager.RemoveObject(hunt.prey);
        }
        Frame(0.02);
        EXPECT_EQ(w->target.object, nullptr);
        EXPECT_FLOAT_EQ(w->target.bitePosition.x, bite.x);
        EXPECT_FLOAT_EQ(w->target.bitePosition.y, bite.y);
        // Back within its wander area in 3 s, not off towards the corner of the screen.
        float farthest = 0.0f;
        for (int i = 0; i < 150; ++i) {
            Frame(0.02);
            farthest = std::max(farthest, Distance(w->centre, bite));
        }
        EXPECT_LT(farthest, 50.0f);
        EXPECT_LT(Distance(w->centre, bite), 45.0f);
        TheStageObjectManager.RemoveAllObjects();
    }
}

TEST_F(ChaseEndTest, TheSearchAtASegmentEndTakesOnlyFishAsPrey) {
    struct Case {
        const char* name;
        int typeId;  // of a level-1 water object nearer than the prey
        bool switches;
    };
    for (const Case& c : {Case{"an enemy", 1, false}, Case{"a fish", 11, true}}) {
        SCOPED_TRACE(c.name);
        const Hunt hunt = StartHunt();
        WaterCreatureOrientation* w = Water(hunt.hunter);
        Creature nearer;
        nearer.typeId = c.typeId;
        nearer.x = 330.0f;
        BasicGameObject* other = Make(nearer, "Near" + std::to_string(c.typeId) + ".txt");
        EXPECT_EQ(w->SearchTarget(), c.switches ? 0 : 2);
        EXPECT_EQ(w->target.object, c.switches ? other : hunt.prey);
        TheStageObjectManager.RemoveAllObjects();
    }
}

TEST_F(ChaseEndTest, AFishNeverStaysOnAnEnemyItCannotEat) {
    // A slow fish after its prey for 10 s, a level-1 enemy beside it all the while.
    const Hunt hunt = StartHunt(4.0f);
    WaterCreatureOrientation* w = Water(hunt.hunter);
    Creature enemy;
    enemy.typeId = 1;
    enemy.x = 335.0f;
    enemy.layers = {Layer{1.0f}};
    BasicGameObject* jelly = Make(enemy, "Jelly.txt");
    int onEnemy = 0;
    for (int i = 0; i < 500; ++i) {
        Frame(0.02);
        if (w->target.object == jelly) ++onEnemy;
    }
    EXPECT_EQ(onEnemy, 0);
    EXPECT_EQ(w->target.object, hunt.prey);
}

}  // namespace
